#pragma once
// The splash window: the logo, alone on the screen, until its timer closes it.
#include <QDialog>
#include <QTimer>

namespace vx {

class TForm3 : public QDialog {
public:
    explicit TForm3(QWidget* owner, int intervalMs = 2000);
    QTimer Timer1;

    // Esc does not close it: only its timer does.
    void reject() override {}

private:
    void Timer1Timer();
};

}  // namespace vx
