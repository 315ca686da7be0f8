/*
 * Builds a fixed-size information box with a framed panel, an icon, four text lines and one button
 * that accepts the dialog, all placed by pixel coordinates without a layout.
 */
#include "app/aboutdialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/pictures.h"
#include "app/uistyle.h"

namespace vx {

AboutDialog::AboutDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(tr("版本信息"));
    setFont(SongtiFont());
    setFixedSize(313, 158);
    auto* panel = new QFrame(this);
    // A lowered outer and a raised inner bevel.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(8, 8, 297, 105);
    auto* icon = new QLabel(panel);
    icon->setPixmap(QPixmap::fromImage(ProgramIcon()));
    icon->setScaledContents(true);
    icon->setGeometry(8, 8, 65, 57);
    struct Line {
        const char* text;
        int x, y;
    };
    const Line lines[] = {{"Vexolan(for MERIVO)", 88, 16},
                          {"Ver.1.00", 88, 40},
                          {"Vexolan developers", 88, 64},
                          {"Servo tuning tools", 91, 80}};
    for (const Line& l : lines) {
        auto* label = new QLabel(QString::fromUtf8(l.text), panel);
        // A label outside a layout is not sized to its text by itself, so adjustSize is needed to
        // keep longer lines from being cut.
        label->move(l.x, l.y);
        label->adjustSize();
    }
    okButton = new QPushButton(tr("确定"), this);
    okButton->setGeometry(119, 124, 75, 25);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    // Subtracting the dialog's own centre gives the top-left corner that centres it on the primary
    // screen; this relies on the fixed size set above.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

}  // namespace vx
