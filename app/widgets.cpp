#include "app/widgets.h"

namespace vx {

void TButtondl::SetCaption(const QString& caption) {
    QString text = caption;
    setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

}  // namespace vx
