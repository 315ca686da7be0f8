#include "analysis/acquisition.h"

#include <charconv>
#include <cmath>

namespace vx {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
}  // namespace

bool ParseAcquisitionTable(const std::string& text, AcquisitionBuffer& samples, std::string& error) {
    AcquisitionBuffer table{};
    std::size_t pos = 0;
    int row = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        ++lineNo;
        bool blank = true;
        for (char c : line) blank = blank && IsSpace(c);
        if (blank) continue;
        if (row == kSampleRows) {
            error = "line " + std::to_string(lineNo) + ": more than 128 rows";
            return false;
        }
        std::size_t at = 0;
        for (int col = 0; col < kSampleColumns; ++col) {
            while (at < line.size() && IsSpace(line[at])) ++at;
            // from_chars takes a leading "-" only; tables written by other tools may sign with "+".
            if (at + 1 < line.size() && line[at] == '+' && line[at + 1] != '-' && line[at + 1] != '+') ++at;
            double v = 0;
            const auto [ptr, ec] = std::from_chars(line.data() + at, line.data() + line.size(), v);
            if (ec != std::errc() || !std::isfinite(v)) {
                error = "line " + std::to_string(lineNo) + ", column " + std::to_string(col + 1) +
                        ": not a number";
                return false;
            }
            at = static_cast<std::size_t>(ptr - line.data());
            while (at < line.size() && IsSpace(line[at])) ++at;
            const bool last = col == kSampleColumns - 1;
            if (!last) {
                if (at >= line.size() || line[at] != ',') {
                    error = "line " + std::to_string(lineNo) + ": " + std::to_string(col + 1) +
                            " numbers, expected 9";
                    return false;
                }
                ++at;
            } else if (at != line.size()) {
                error = "line " + std::to_string(lineNo) + ": more than 9 numbers";
                return false;
            }
            table[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = v;
        }
        ++row;
    }
    if (row != kSampleRows) {
        error = std::to_string(row) + " rows, expected 128";
        return false;
    }
    samples = table;
    return true;
}

std::string FormatAcquisitionTable(const AcquisitionBuffer& samples) {
    std::string out;
    char buf[64];
    for (const auto& row : samples) {
        for (int col = 0; col < kSampleColumns; ++col) {
            const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, row[static_cast<std::size_t>(col)]);
            out.append(buf, ptr);
            out.push_back(col + 1 < kSampleColumns ? ',' : '\n');
        }
    }
    return out;
}

}  // namespace vx
