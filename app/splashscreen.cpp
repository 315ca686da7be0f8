#include "app/splashscreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "app/pictures.h"

namespace vx {

TForm3::TForm3(QWidget* owner, int intervalMs) : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(QPixmap::fromImage(SplashLogo()));
    image1->setScaledContents(true);
    image1->setGeometry(0, 0, 425, 142);
    setFixedSize(425, 142);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    Timer1.setSingleShot(true);
    Timer1.setInterval(intervalMs);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1.start();  // runs from the moment the window is created
}

void TForm3::Timer1Timer() {
    Timer1.stop();
    accept();
}

}  // namespace vx
