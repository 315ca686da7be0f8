#pragma once
// The program's own pictures, drawn in code.
#include <QImage>

namespace vx {

QImage SplashLogo();          // 425 x 142
QImage StartButtonPicture();  // 139 x 50: a signal trace ending in an arrow, and START in red
QImage StopButtonPicture();   // 139 x 50: the same with STOP
QImage ProgramIcon();         // 32 x 32: a blue response curve on a grid
QImage WarningSign();         // 37 x 37: yellow triangle with an exclamation mark
QImage OpenFolderPicture();   // 16 x 16 menu pictures
QImage DiskettePicture();
QImage PrinterPicture();
QImage ExitDoorPicture();

}  // namespace vx
