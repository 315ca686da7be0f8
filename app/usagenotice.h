#pragma once
// The usage notice shown at start-up until the operator confirms it.
#include <QDialog>

class QPushButton;

namespace vx {

class TForm5 : public QDialog {
public:
    explicit TForm5(QWidget* owner);
    QPushButton* Button1;

private:
    void Button1Click();
};

}  // namespace vx
