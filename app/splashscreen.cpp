/*
 * Shows the logo in a frameless window centred on the primary screen and accepts the dialog when a
 * single-shot timer runs out.
 */
#include "app/splashscreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "app/pictures.h"

namespace vx {

SplashScreen::SplashScreen(QWidget* owner, int intervalMs)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(QPixmap::fromImage(SplashLogo()));
    logo->setScaledContents(true);
    logo->setGeometry(0, 0, 425, 142);
    setFixedSize(425, 142);
    // Needs the fixed size set above: rect().center() is then (212, 70), and a screen centre of
    // (959, 539) puts the corner at (747, 469).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    closeTimer.setSingleShot(true);
    closeTimer.setInterval(intervalMs);
    connect(&closeTimer, &QTimer::timeout, this, &QDialog::accept);
    closeTimer.start();  // runs from the moment the window is created
}

}  // namespace vx
