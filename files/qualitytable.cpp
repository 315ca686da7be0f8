/*
 * Turns plotted points and their coherence into comma-separated text and back, with one set of
 * rules for both directions. WriteQualityTable runs its own text through ParseQualityTable before
 * anything reaches the disk, and ReadQualityTable uses the same parser on a file's contents. The
 * parser splits lines and fields, ParseNumber converts each field, and CheckPoint judges the
 * finished point against the one before it. The functions share no state; errors travel back
 * through the `error` string.
 */
#include "files/qualitytable.h"

#include <charconv>
#include <cmath>

#include "files/csvexport.h"
#include "platform/atomicfile.h"
#include "platform/wholefile.h"

namespace vx {

namespace {

std::string LineError(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// The export's numbers and any ordinary decimal or scientific notation, whatever the locale.
bool ParseNumber(std::string_view text, double& value) {
    // from_chars takes a leading minus but no plus, so the plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be used up, so "1.5x" fails, and so does "1.5 " with its trailing
    // space. from_chars also reads "inf" and "nan", which isfinite turns away; "1e999" is out of
    // range and fails through ec.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Empty when the point may stand after `previous` (null for the first), else why not.
std::string CheckPoint(const QualityPoint& p, const QualityPoint* previous) {
    // This has to come first: every comparison with NaN is false, so a NaN would slip through the
    // range checks below.
    if (!std::isfinite(p.frequency) || !std::isfinite(p.gain) || !std::isfinite(p.phase) ||
        !std::isfinite(p.coherence))
        return "not a finite number";
    if (p.frequency <= 0) return "frequency " + FormatCsvNumber(p.frequency) + " is not above 0 Hz";
    // Strictly rising, so a repeated frequency is refused too.
    if (previous && p.frequency <= previous->frequency)
        return "frequency " + FormatCsvNumber(p.frequency) + " is not above the previous line's " +
               FormatCsvNumber(previous->frequency);
    if (p.coherence < 0 || p.coherence > 1)
        return "coherence " + FormatCsvNumber(p.coherence) + " is outside 0..1";
    return {};
}

}  // namespace

QualityTable QualityTableOf(const BodeResultSet& result,
                            const std::array<double, kResultCapacity>& plottedCoherence) {
    QualityTable table;
    const int n = PlottedCount(result.plottedPoints);
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const BodePoint& p = result.plottedPoints[k];
        // Curve and coherence are matched by index alone, so both arrays must describe the same
        // plotted points in the same order.
        table.push_back({p.frequency, p.gain, p.phase, plottedCoherence[k]});
    }
    return table;
}

std::string QualityTableText(const QualityTable& table) {
    std::string text;
    // Only an estimate of the length of a line, to save reallocations; longer lines still fit
    // because the string grows.
    text.reserve(table.size() * 56);
    for (const QualityPoint& p : table) {
        text += FormatCsvNumber(p.frequency);
        text += ',';
        text += FormatCsvNumber(p.gain);
        text += ',';
        text += FormatCsvNumber(p.phase);
        text += ',';
        text += FormatCsvNumber(p.coherence);
        text += "\r\n";
    }
    return text;
}

bool WriteQualityTable(const std::string& path, const QualityTable& table, std::string& error) {
    const std::string text = QualityTableText(table);
    // What the reader would refuse is refused here, seven digits and all.
    QualityTable check;
    // The text is checked rather than the table, because rounding can break a rule: two close
    // frequencies that print alike are no longer rising. An empty table gives empty text and is
    // refused as having no points.
    if (!ParseQualityTable(text, check, error)) return false;
    return WriteFileAtomically(path, text, error);
}

bool ParseQualityTable(std::string_view text, QualityTable& table, std::string& error) {
    // Points collect here and move to `table` only at the very end, so no failure on the way
    // changes the caller's table.
    QualityTable read;
    std::size_t lineNo = 0, pos = 0;
    bool ended = false;  // an empty line was seen: only empty lines may follow
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // After a final newline pos equals the text's size and the loop ends, so the CR LF of the
        // last point does not count as an empty line.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            // Not an error yet: it becomes one only if a point follows, and then the point's line
            // is the one reported.
            ended = true;
            continue;
        }
        if (ended) {
            error = LineError(lineNo, "a point after an empty line");
            return false;
        }
        // Tested before the line is added, so a full table is accepted and the first point beyond
        // it is named.
        if (read.size() == static_cast<std::size_t>(kResultCapacity)) {
            error = LineError(lineNo, "more than " + std::to_string(kResultCapacity) + " points");
            return false;
        }
        double v[4];
        std::size_t field = 0, start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            const std::string_view item =
                line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            // The test of field keeps v from being overrun. Further fields are only counted, so
            // "1,2,3,4,5" is reported as 5 fields; an empty field, as in "1,,3,4", is not a
            // number.
            if (field < 4 && !ParseNumber(item, v[field])) {
                error = LineError(lineNo, "'" + std::string(item) + "' is not a number");
                return false;
            }
            ++field;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        // Below this check all four values of v are set; a shorter line would have left some of
        // them uninitialised.
        if (field != 4) {
            error = LineError(lineNo,
                              std::to_string(field) + " fields where frequency,gain,phase,coherence are 4");
            return false;
        }
        const QualityPoint p{v[0], v[1], v[2], v[3]};
        if (const std::string why = CheckPoint(p, read.empty() ? nullptr : &read.back()); !why.empty()) {
            error = LineError(lineNo, why);
            return false;
        }
        read.push_back(p);
    }
    if (read.empty()) {
        error = "no points: a quality table has one line per point, frequency,gain,phase,coherence";
        return false;
    }
    table = std::move(read);
    return true;
}

bool ReadQualityTable(const std::string& path, QualityTable& table, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text, error, FileKind::RegularOnly)) return false;
    if (!ParseQualityTable(text, table, error)) {
        // Only parse errors get the path put before them here; what ReadWholeFile reports is
        // passed on as it is.
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace vx
