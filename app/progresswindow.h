#pragma once
// The analysis progress window: always on top, no title-bar buttons.
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace vx {

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* owner);
    QProgressBar* progressBar;
    QLineEdit* statusField;
    // The bar keeps its own step, which stepIt adds.
    void setStep(int step) { step_ = step; }
    int step() const { return step_; }
    void stepIt();

private:
    int step_ = 10;
};

}  // namespace vx
