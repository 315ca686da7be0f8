/*
 * Turns an analysis into CSV text and saves it. WriteCsvExport has CsvExportText build the whole
 * file in memory, with the point values going through FormatCsvNumber, and hands the text to
 * WriteFileAtomically in one piece. The digits come from the exact decimal expansion of the
 * double, so the locale cannot put a comma inside a number and break the columns.
 */
#include "files/csvexport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bode/decimal.h"
#include "platform/atomicfile.h"

namespace vx {

std::string FormatCsvNumber(double v) {
    if (!std::isfinite(v)) return NonFiniteText(v);
    const ExactDecimal exact = ExpandExactly(v);
    int exponent = exact.leading;
    std::string digits = RoundToPower(exact, exponent - 6);
    if (digits.size() > 7) {  // 9.9999995 and the like round up to the next power of ten
        // 9.9999999 rounds to the eight digits 10000000; without the last zero and with the
        // exponent raised to 1 it prints as 1.000000E+01.
        digits.resize(7);
        ++exponent;
    }
    std::string out;
    if (v < 0) out.push_back('-');
    out += digits.substr(0, 1) + "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += tail;
    return out;
}

std::string CsvExportText(const std::array<BodePoint, kResultCapacity>& points, const ExcitationConditions& c,
                          std::int32_t ampId) {
    std::string text;
    // A row takes 42 bytes when only gain and phase are negative: 12 + 13 + 13, two commas and CR
    // LF.
    text.reserve(192 * 42 + 120);
    for (const BodePoint& p : points) {
        text += FormatCsvNumber(p.frequency);
        text += ',';
        text += FormatCsvNumber(p.gain);
        text += ',';
        text += FormatCsvNumber(p.phase);
        text += "\r\n";
    }
    text += "\r\n\r\n";
    text += "mode," + std::to_string(c.mode) + "\r\n";
    text += "additional torque," + std::to_string(c.torque) + "\r\n";
    text += "permission stroke," + std::to_string(c.stroke) + "\r\n";
    text += "notch filter," + std::to_string(c.notch) + "\r\n";
    char id[32];
    std::snprintf(id, sizeof id, "AmpID,0x%04X\r\n", static_cast<unsigned>(ampId));
    text += id;
    return text;
}

bool WriteCsvExport(const std::string& path, const std::array<BodePoint, kResultCapacity>& points,
                    const ExcitationConditions& conditions, std::int32_t ampId, std::string& error) {
    return WriteFileAtomically(path, CsvExportText(points, conditions, ampId), error);
}

}  // namespace vx
