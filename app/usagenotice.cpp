/*
 * Builds the start-up notice at fixed pixel positions, without a layout; the button accepts the
 * dialog.
 */
#include "app/usagenotice.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/pictures.h"
#include "app/uistyle.h"

namespace vx {

// CustomizeWindowHint turns off the default title bar, so only the hints listed here appear: a
// title, the system menu and a close button.
UsageNotice::UsageNotice(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("使用上的注意"));
    setFont(SongtiFont());
    setFixedSize(375, 126);
    auto* sign = new QLabel(this);
    sign->setPixmap(QPixmap::fromImage(WarningSign()));
    sign->setGeometry(21, 13, 35, 35);
    struct Line {
        const char* text;
        int x, y;
    };
    // QT_TR_NOOP only marks the texts for the translation tools; tr() in the loop looks them up.
    const Line lines[] = {{QT_TR_NOOP("多台伺服放大器RS485连接场合、"), 71, 13},
                          {QT_TR_NOOP("请确认各伺服放大器的站号是否已设定。"), 70, 29},
                          {QT_TR_NOOP("站号重复的状态下发生通信错误，"), 70, 53},
                          {QT_TR_NOOP("Vexolan功能可能无法正常进行。"), 70, 69}};
    for (const Line& l : lines) {
        auto* label = new QLabel(tr(l.text), this);
        label->move(l.x, l.y);
        // With no layout to size it, a label would keep its default size and could cut the text.
        label->adjustSize();
    }
    okButton = new QPushButton(tr("确定"), this);
    okButton->setGeometry(148, 94, 77, 21);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

}  // namespace vx
