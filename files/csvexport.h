#pragma once
// The CSV export: the 192 plotted points, two empty lines, the conditions and the code.
#include <array>
#include <cstdint>
#include <string>

#include "analysis/conditions.h"
#include "bode/resultset.h"

namespace vx {

// Seven significant digits in scientific notation, halves away from zero, "." as the
// decimal separator whatever the locale: 2.441406E+00.
std::string FormatCsvNumber(double v);

std::string CsvExportText(const std::array<BodePoint, kResultCapacity>& points,
                          const ExcitationConditions& conditions, std::int32_t ampId);

[[nodiscard]] bool WriteCsvExport(const std::string& path,
                                  const std::array<BodePoint, kResultCapacity>& points,
                                  const ExcitationConditions& conditions, std::int32_t ampId,
                                  std::string& error);

}  // namespace vx
