#pragma once
// The version information dialog.
#include <QDialog>

class QPushButton;

namespace vx {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* owner);
    QPushButton* okButton;
};

}  // namespace vx
