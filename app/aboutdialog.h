#pragma once
// The version information dialog.
#include <QDialog>

class QPushButton;

namespace vx {

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* owner);
    QPushButton* OKButton;
};

}  // namespace vx
