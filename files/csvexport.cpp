#include "files/csvexport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/atomicfile.h"

namespace vx {

std::string FormatCsvNumber(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // The exact decimal expansion of a double has at most 767 significant digits, so this
    // prints it unrounded and the rounding below decides on the true value. to_chars never
    // looks at the locale.
    char exact[840];
    const auto [end, ec] = std::to_chars(exact, exact + sizeof exact, std::fabs(v),
                                         std::chars_format::scientific, 800);
    (void)ec;  // the buffer always fits
    const std::string_view text(exact, static_cast<std::size_t>(end - exact));
    const std::size_t e = text.find('e');
    int digits[8];
    for (std::size_t i = 0, n = 0; n < 8; ++i)
        if (text[i] >= '0' && text[i] <= '9') digits[n++] = text[i] - '0';
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    if (v == 0) exponent = 0;
    if (digits[7] >= 5) {
        int i = 6;
        while (i >= 0 && digits[i] == 9) digits[i--] = 0;
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = 1;
            ++exponent;
        }
    }
    std::string out;
    if (v < 0) out.push_back('-');
    out.push_back(static_cast<char>('0' + digits[0]));
    out.push_back('.');
    for (int i = 1; i < 7; ++i) out.push_back(static_cast<char>('0' + digits[i]));
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += tail;
    return out;
}

std::string CsvExportText(const std::array<BodePoint, kResultCapacity>& points,
                          const ExcitationConditions& c, std::int32_t ampId) {
    std::string text;
    text.reserve(192 * 42 + 120);
    for (const BodePoint& p : points) {
        text += FormatCsvNumber(p.Frequency);
        text += ',';
        text += FormatCsvNumber(p.Gain);
        text += ',';
        text += FormatCsvNumber(p.Phase);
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
