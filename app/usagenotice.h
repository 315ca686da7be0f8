#pragma once
// The usage notice shown at start-up until the operator confirms it.
#include <QDialog>

class QPushButton;

namespace vx {

class UsageNotice : public QDialog {
    Q_OBJECT
public:
    explicit UsageNotice(QWidget* owner);
    QPushButton* okButton;
};

}  // namespace vx
