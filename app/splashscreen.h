#pragma once
// The splash window: the logo, alone on the screen, until its timer closes it.
#include <QDialog>
#include <QTimer>

namespace vx {

class SplashScreen : public QDialog {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* owner, int intervalMs = 2000);
    QTimer closeTimer;

    // Esc does not close it: only its timer does.
    void reject() override {}
};

}  // namespace vx
