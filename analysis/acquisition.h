#pragma once
// The acquisition table as text: 128 lines of 9 comma-separated numbers.
#include <string>
#include <vector>

#include "analysis/response.h"

namespace vx {

// Parses the table; on failure leaves `samples` unchanged and says where it failed.
[[nodiscard]] bool ParseAcquisitionTable(const std::string& text, AcquisitionBuffer& samples,
                                         std::string& error);

// Several tables one after another (a multiple of 128 rows), as an averaged measurement keeps
// its analyses; on failure leaves `records` unchanged and says where it failed.
[[nodiscard]] bool ParseAcquisitionTables(const std::string& text, std::vector<AcquisitionBuffer>& records,
                                          std::string& error);

// The table in the form ParseAcquisitionTable reads, every value written so that it reads
// back to the same bits.
std::string FormatAcquisitionTable(const AcquisitionBuffer& samples);

}  // namespace vx
