#pragma once
// The program's own pictures, drawn in code.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

namespace vx {

QImage SplashLogo();  // 425 x 142
// The line under the name on the splash, the box it is drawn in (24 pixels from either edge)
// and its font: the largest up to 15 pixels high in which the line fits the box.
inline constexpr QRect kSplashSubtitleBox{24, 104, 425 - 2 * 24, 30};
QString SplashSubtitle();
QFont SplashSubtitleFont();
QImage StartButtonPicture();  // 139 x 50: a signal trace ending in an arrow, and START in red
QImage StopButtonPicture();   // 139 x 50: the same with STOP
QImage ProgramIcon();         // 32 x 32: a blue response curve on a grid
QImage WarningSign();         // 37 x 37: yellow triangle with an exclamation mark
QImage OpenFolderPicture();   // 16 x 16 menu pictures
QImage DiskettePicture();
QImage PrinterPicture();
QImage ExitDoorPicture();

}  // namespace vx
