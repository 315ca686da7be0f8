#pragma once
// A push button whose caption may span two lines.
#include <QPushButton>

namespace vx {

class TButtondl : public QPushButton {
public:
    explicit TButtondl(QWidget* parent = nullptr) : QPushButton(parent) {}
    // Captions carry "\r\n"; the button shows each part on its own line.
    void SetCaption(const QString& caption);
};

}  // namespace vx
