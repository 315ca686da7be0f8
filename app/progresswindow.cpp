#include "app/progresswindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/uistyle.h"

namespace vx {

TForm4::TForm4(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("分析进行中！！"));
    setFont(SongtiFont());
    setFixedSize(273, 78);
    setModal(false);
    Label1 = new QLabel(QStringLiteral("进行状況："), this);
    Label1->setFont(SongtiFont(true));
    Label1->move(16, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(80, 14, 185, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label2 = new QLabel(QStringLiteral("状态："), this);
    Label2->setFont(SongtiFont(true));
    Label2->move(16, 48);
    Memo1 = new QLineEdit(this);
    Memo1->setGeometry(80, 45, 185, 17);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, kCream);
    Memo1->setPalette(pal);
    move(372, 460);
}

void TForm4::StepIt() {
    // Like the platform's bar: stepping past the maximum starts again from the minimum.
    int next = ProgressBar1->value() + Step;
    if (next > ProgressBar1->maximum()) next = ProgressBar1->minimum() + (next - ProgressBar1->maximum());
    ProgressBar1->setValue(next);
}

}  // namespace vx
