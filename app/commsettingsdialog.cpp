#include "app/commsettingsdialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/messages.h"
#include "app/uistyle.h"

namespace vx {

namespace {

// Room for the device beside the port list: a /dev/ttyUSB0 or a udev name in full; a long
// /dev/serial/by-id/ name is shortened in its middle.
constexpr int kDeviceRoom = 200;

}  // namespace

CommSettingsDialog::CommSettingsDialog(QWidget* owner, CommSetup& setup, CommSettings& settings,
                                       SerialPort& port, SerialPort::PortResolver devicePathOf)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      setup_(setup),
      settings_(settings),
      port_(port),
      devicePathOf_(std::move(devicePathOf)) {
    setWindowTitle(tr("通信設定"));
    setFont(SongtiFont());
    // Wider than the lists alone need by the room for the device beside the port list.
    setFixedSize(245 + kDeviceRoom, 183);
    move(390, 174);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(8, 8, 231 + kDeviceRoom, 129);
    auto label = [&](const QString& text, int x, int y, bool bold) {
        auto* l = new QLabel(text, panel);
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
    label(tr("端口设定"), 16, 16, true);
    portList = list(12);
    for (const char* e : kPortEntries) portList->addItem(QString::fromUtf8(e));
    deviceLabel = new QLabel(panel);
    deviceLabel->setFont(SongtiFont(false));
    deviceLabel->setGeometry(184, 16, panel->width() - 184 - 8, QFontMetrics(deviceLabel->font()).height());
    label(tr("超时"), 16, 44, true);
    timeoutList = list(40);
    for (const char* e : kTimeoutEntries) timeoutList->addItem(QString::fromUtf8(e));
    label(QStringLiteral("[ms]"), 184, 44, false);
    label(tr("波特率"), 16, 72, true);
    baudList = list(68);
    for (const char* e : kBaudEntries) baudList->addItem(QString::fromUtf8(e));
    label(QStringLiteral("[bps]"), 184, 72, false);
    label(tr("站号"), 16, 100, true);
    stationList = list(96);
    for (int i = 0; i < kStationCount; ++i) stationList->addItem(QString::fromStdString(StationEntry(i)));
    okButton = new QPushButton(tr("确定"), this);
    okButton->setGeometry(32, 148, 80, 25);
    cancelButton = new QPushButton(tr("取消"), this);
    cancelButton->setGeometry(136, 148, 80, 25);
    setTabOrder(portList, timeoutList);
    setTabOrder(timeoutList, baudList);
    setTabOrder(baudList, stationList);
    setTabOrder(stationList, okButton);
    setTabOrder(okButton, cancelButton);
    connect(portList, &QComboBox::currentIndexChanged, this, &CommSettingsDialog::showDevice);
    connect(okButton, &QPushButton::clicked, this, &CommSettingsDialog::apply);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    showDevice();
}

std::optional<std::string> CommSettingsDialog::edit() {
    portList->setCurrentIndex(settings_.portIndex);
    timeoutList->setCurrentIndex(settings_.timeoutIndex);
    baudList->setCurrentIndex(settings_.baudIndex);
    stationList->setCurrentIndex(settings_.stationIndex);
    // Also when the index stays: the mapping or the device may have changed since the last time.
    showDevice();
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

void CommSettingsDialog::showDevice() {
    const std::string path =
        devicePathOf_ ? devicePathOf_(portList->currentText().toStdString()) : std::string();
    std::error_code error;
    // exists() follows links: a by-id link whose adapter is unplugged counts as missing.
    const bool present = !path.empty() && std::filesystem::exists(path, error);
    const QString mark = present ? DeviceExists() : DeviceMissing();
    const QString whole = QString::fromStdString(path);
    // The mark must always show; a path too long for the label gives way in its middle.
    const QFontMetrics metrics(deviceLabel->font());
    const QString shown =
        metrics.elidedText(whole, Qt::ElideMiddle, deviceLabel->width() - metrics.horizontalAdvance(mark));
    deviceLabel->setText(shown + mark);
    deviceLabel->setToolTip(whole + mark);
}

}  // namespace vx
