/*
 * Turns the text form of sample tables into buffers and back. One row parser reads for both entry
 * points, which differ in how many rows they accept and how they cut them into tables. Both
 * collect into local storage and write the caller's samples or records only after the last check,
 * so a failed parse leaves those as they were.
 */
#include "analysis/acquisition.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vx {

namespace {
// Lines are split at '\n' alone, so '\r' has to count as space or CRLF text would fail after its
// ninth number.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
}  // namespace

namespace {

// Every row of the text, a table's rows one after another; false with the reason at the first
// malformed line.
bool ParseRows(const std::string& text, std::vector<std::array<double, kSampleColumns>>& rows,
               std::size_t maxRows, std::string& error) {
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        // After a last line without a newline this is one past the size, which still ends the
        // loop.
        pos = end + 1;
        // Counted before blank lines are skipped, so that messages give the line's place in the
        // text, not its row number.
        ++lineNo;
        bool blank = true;
        for (char c : line) blank = blank && IsSpace(c);
        if (blank) continue;
        if (rows.size() == maxRows) {
            error = "line " + std::to_string(lineNo) + ": more than " + std::to_string(maxRows) + " rows";
            return false;
        }
        std::array<double, kSampleColumns> row{};
        std::size_t at = 0;
        for (int col = 0; col < kSampleColumns; ++col) {
            while (at < line.size() && IsSpace(line[at])) ++at;
            // from_chars takes a leading "-" only; tables written by other tools may sign with "+".
            if (at + 1 < line.size() && line[at] == '+' && line[at + 1] != '-' && line[at + 1] != '+') ++at;
            double v = 0;
            const auto [ptr, ec] = std::from_chars(line.data() + at, line.data() + line.size(), v);
            // from_chars also reads "inf" and "nan", which isfinite turns away; a number too large
            // for a double, such as 1e999, comes back as an error code.
            if (ec != std::errc() || !std::isfinite(v)) {
                error = "line " + std::to_string(lineNo) + ", column " + std::to_string(col + 1) +
                        ": not a number";
                return false;
            }
            // Parsing stops at the first character that is not part of the number: "12x" leaves
            // `at` on the x, and the separator check below refuses the line.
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
            row[static_cast<std::size_t>(col)] = v;
        }
        rows.push_back(row);
    }
    return true;
}

// An averaged measurement keeps at most this many analyses (measure --repeat's limit is lower).
constexpr std::size_t kMaxTables = 1000;

}  // namespace

bool ParseAcquisitionTable(const std::string& text, AcquisitionBuffer& samples, std::string& error) {
    std::vector<std::array<double, kSampleColumns>> rows;
    if (!ParseRows(text, rows, kSampleRows, error)) return false;
    // Only too few rows can get here, since ParseRows already refuses the 129th.
    if (rows.size() != kSampleRows) {
        error = std::to_string(rows.size()) + " rows, expected 128";
        return false;
    }
    std::copy(rows.begin(), rows.end(), samples.begin());
    return true;
}

bool ParseAcquisitionTables(const std::string& text, std::vector<AcquisitionBuffer>& records,
                            std::string& error) {
    std::vector<std::array<double, kSampleColumns>> rows;
    if (!ParseRows(text, rows, kSampleRows * kMaxTables, error)) return false;
    // Zero rows need their own test because 0 is a multiple of 128 as well; 300 rows fail with 44
    // left over.
    if (rows.empty() || rows.size() % kSampleRows != 0) {
        error = std::to_string(rows.size()) + " rows, expected 128 or a multiple of 128";
        return false;
    }
    std::vector<AcquisitionBuffer> tables(rows.size() / kSampleRows);
    // Row 130, counted from 0, becomes row 2 of table 1.
    for (std::size_t i = 0; i < rows.size(); ++i) tables[i / kSampleRows][i % kSampleRows] = rows[i];
    records = std::move(tables);
    return true;
}

std::string FormatAcquisitionTable(const AcquisitionBuffer& samples) {
    std::string out;
    // The shortest form that reads back to the same double takes at most 24 characters, so
    // to_chars cannot run out of room.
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
