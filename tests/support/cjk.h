// The first Chinese, Japanese or full-width character of a UTF-8 text, for the checks that an
// English run prints none.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <string>

namespace vx::test {

// CJK radicals to unified ideographs (with kana and CJK punctuation), and the half- and
// full-width forms.
inline bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// The first such code point, with its position in code points; nullopt when there is none.
inline std::optional<std::pair<std::size_t, char32_t>> FirstCjk(const std::string& utf8) {
    const auto points = QString::fromStdString(utf8).toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i)
        if (IsCjk(points[i])) return std::pair{static_cast<std::size_t>(i), points[i]};
    return std::nullopt;
}

}  // namespace vx::test
