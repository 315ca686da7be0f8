/*
 * A small modeless window that pairs a progress bar with a read-only status field. The constructor
 * lays both out at fixed positions, and they are public members, so a caller can set value and
 * text directly or advance the bar with stepIt.
 */
#include "app/progresswindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "app/uistyle.h"

namespace vx {

ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(tr("分析进行中！！"));
    setFont(SongtiFont());
    setFixedSize(273, 78);
    setModal(false);
    auto* progressLabel = new QLabel(tr("进行状況："), this);
    progressLabel->setFont(SongtiFont(true));
    progressLabel->move(16, 16);
    progressBar = new QProgressBar(this);
    progressBar->setGeometry(80, 14, 185, 17);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    auto* statusLabel = new QLabel(tr("状态："), this);
    statusLabel->setFont(SongtiFont(true));
    statusLabel->move(16, 48);
    statusField = new QLineEdit(this);
    statusField->setGeometry(80, 45, 185, 17);
    statusField->setReadOnly(true);
    statusField->setFocusPolicy(Qt::NoFocus);
    QPalette pal = statusField->palette();
    pal.setColor(QPalette::Base, kCream);
    statusField->setPalette(pal);
    move(372, 460);
}

void ProgressWindow::stepIt() {
    // Stepping past the maximum starts again from the minimum, as a Windows progress bar does.
    int next = progressBar->value() + step_;
    // Only a value beyond the maximum wraps, so a full bar is still shown: with step 10, 90 goes
    // to 100 and then to 10, while 95 goes to 5.
    if (next > progressBar->maximum()) next = progressBar->minimum() + (next - progressBar->maximum());
    progressBar->setValue(next);
}

}  // namespace vx
