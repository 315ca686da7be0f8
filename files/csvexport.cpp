#include "files/csvexport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/atomicfile.h"

namespace vx {

std::string FormatCsvNumber(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // The exact decimal expansion of a double has at most 767 significant digits, so this
    // prints it unrounded and the rounding below decides on the true value.
    char exact[840];
    std::snprintf(exact, sizeof exact, "%.800e", std::fabs(v));
    int digits[8];
    for (int i = 0, j = 0; i < 8; ++j) {
        if (exact[j] == '.') continue;
        digits[i++] = exact[j] - '0';
    }
    const char* e = std::strchr(exact, 'e');
    int exponent = std::atoi(e + 1);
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
