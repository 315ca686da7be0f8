#include "app/commsettingsdialog.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/uistyle.h"

namespace vx {

CommSettingsDialog::CommSettingsDialog(QWidget* owner, CommSetup& setup, CommSettings& settings,
                                       SerialPort& port)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      setup_(setup),
      settings_(settings),
      port_(port) {
    setWindowTitle(QStringLiteral("通信設定"));
    setFont(SongtiFont());
    setFixedSize(245, 183);
    move(390, 174);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(8, 8, 231, 129);
    auto label = [&](const char* text, int x, int y, bool bold) {
        auto* l = new QLabel(QString::fromUtf8(text), panel);
        l->setFont(SongtiFont(bold));
        l->move(x, y);
        l->adjustSize();
    };
    auto list = [&](int y) {
        auto* c = new QComboBox(panel);
        c->setGeometry(92, y, 84, 20);
        c->setEditable(false);
        return c;
    };
    label("端口设定", 16, 16, true);
    portList = list(12);
    for (const char* e : kPortEntries) portList->addItem(QString::fromUtf8(e));
    label("超时", 16, 44, true);
    timeoutList = list(40);
    for (const char* e : kTimeoutEntries) timeoutList->addItem(QString::fromUtf8(e));
    label("[ms]", 184, 44, false);
    label("波特率", 16, 72, true);
    baudList = list(68);
    for (const char* e : kBaudEntries) baudList->addItem(QString::fromUtf8(e));
    label("[bps]", 184, 72, false);
    label("站号", 16, 100, true);
    stationList = list(96);
    for (int i = 0; i < kStationCount; ++i) stationList->addItem(QString::fromStdString(StationEntry(i)));
    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setGeometry(32, 148, 80, 25);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setGeometry(136, 148, 80, 25);
    setTabOrder(portList, timeoutList);
    setTabOrder(timeoutList, baudList);
    setTabOrder(baudList, stationList);
    setTabOrder(stationList, okButton);
    setTabOrder(okButton, cancelButton);
    connect(okButton, &QPushButton::clicked, this, &CommSettingsDialog::apply);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<std::string> CommSettingsDialog::edit() {
    portList->setCurrentIndex(settings_.portIndex);
    timeoutList->setCurrentIndex(settings_.timeoutIndex);
    baudList->setCurrentIndex(settings_.baudIndex);
    stationList->setCurrentIndex(settings_.stationIndex);
    applied_.reset();
    exec();
    return applied_;
}

void CommSettingsDialog::apply() {
    const CommChoice choice{portList->currentIndex(), timeoutList->currentIndex(), baudList->currentIndex(),
                            stationList->currentIndex()};
    applied_ = setup_.ApplyChoice(choice, settings_, port_);
    accept();
}

}  // namespace vx
