#pragma once
// The quality table of an averaged measurement: each plotted point with the coherence behind
// it. Text like the CSV export: one point a line, frequency,gain,phase,coherence in the export's
// number format, CR LF, no header.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "bode/resultset.h"

namespace vx {

struct QualityPoint {
    double frequency = 0;  // Hz
    double gain = 0;       // dB
    double phase = 0;      // degrees
    double coherence = 0;  // 0..1
    bool operator==(const QualityPoint&) const = default;
};
using QualityTable = std::vector<QualityPoint>;

// The plotted points up to the end marker with their coherence (as PlottedCoherence gives it).
QualityTable QualityTableOf(const BodeResultSet& result,
                            const std::array<double, kResultCapacity>& plottedCoherence);

std::string QualityTableText(const QualityTable& table);

// Written whole or not at all. Refuses (false, nothing written) a table ParseQualityTable would
// refuse, so whatever is written can be read back.
[[nodiscard]] bool WriteQualityTable(const std::string& path, const QualityTable& table, std::string& error);

// Takes 1..192 lines of four numbers (LF or CR LF; empty lines only at the end), frequencies
// above 0 and rising, coherence within 0..1. On failure `table` is left alone and `error` says
// which line and what is wrong with it.
[[nodiscard]] bool ParseQualityTable(std::string_view text, QualityTable& table, std::string& error);
[[nodiscard]] bool ReadQualityTable(const std::string& path, QualityTable& table, std::string& error);

}  // namespace vx
