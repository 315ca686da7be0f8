#pragma once
// The analysis progress window: always on top, no title-bar buttons.
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace vx {

class TForm4 : public QDialog {
public:
    explicit TForm4(QWidget* owner);
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QLabel* Label2;
    QLineEdit* Memo1;
    // The bar's step, as the original progress bar kept it.
    int Step = 10;
    void StepIt();
};

}  // namespace vx
