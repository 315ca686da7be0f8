#pragma once
// The font and the named colours the windows use.
#include <QColor>

#include "bode/chart.h"  // SongtiFont

namespace vx {

inline const QColor kSkyBlue{0xA6, 0xCA, 0xF0};
inline const QColor kMoneyGreen{0xC0, 0xDC, 0xC0};
inline const QColor kCream{0xFF, 0xFB, 0xF0};

}  // namespace vx
