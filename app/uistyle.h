#pragma once
// Fonts and the platform's named colours the windows use.
#include <QColor>
#include <QFont>

namespace vx {

// "宋体" 12 pixels: AR PL UMing, else WenQuanYi Micro Hei.
inline QFont SongtiFont(bool bold = false) {
    QFont font(QStringLiteral("AR PL UMing CN"));
    font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

inline const QColor kSkyBlue{0xA6, 0xCA, 0xF0};
inline const QColor kMoneyGreen{0xC0, 0xDC, 0xC0};
inline const QColor kCream{0xFF, 0xFB, 0xF0};

}  // namespace vx
