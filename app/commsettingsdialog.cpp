#include "app/commsettingsdialog.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/uistyle.h"

namespace vx {

TForm2::TForm2(QWidget* owner, CommSetup& setup, CommSettings& settings, SerialPort& port)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      setup_(setup), settings_(settings), port_(port) {
    setWindowTitle(QStringLiteral("通信設定"));
    setFont(SongtiFont());
    setFixedSize(245, 183);
    move(390, 174);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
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
    ComboBox1 = list(12);
    for (const char* e : kPortEntries) ComboBox1->addItem(QString::fromUtf8(e));
    label("超时", 16, 44, true);
    ComboBox3 = list(40);
    for (const char* e : kTimeoutEntries) ComboBox3->addItem(QString::fromUtf8(e));
    label("[ms]", 184, 44, false);
    label("波特率", 16, 72, true);
    ComboBox2 = list(68);
    for (const char* e : kBaudEntries) ComboBox2->addItem(QString::fromUtf8(e));
    label("[bps]", 184, 72, false);
    label("站号", 16, 100, true);
    ComboBox4 = list(96);
    for (int i = 0; i < kStationCount; ++i) ComboBox4->addItem(QString::fromStdString(StationEntry(i)));
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setGeometry(32, 148, 80, 25);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setGeometry(136, 148, 80, 25);
    setTabOrder(ComboBox1, ComboBox3);
    setTabOrder(ComboBox3, ComboBox2);
    setTabOrder(ComboBox2, ComboBox4);
    setTabOrder(ComboBox4, Button1);
    setTabOrder(Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

std::optional<std::string> TForm2::S1Click() {
    ComboBox1->setCurrentIndex(settings_.portIndex);
    ComboBox3->setCurrentIndex(settings_.timeoutIndex);
    ComboBox2->setCurrentIndex(settings_.baudIndex);
    ComboBox4->setCurrentIndex(settings_.stationIndex);
    applied_.reset();
    exec();
    return applied_;
}

void TForm2::Button1Click() {
    const CommChoice choice{ComboBox1->currentIndex(), ComboBox3->currentIndex(), ComboBox2->currentIndex(),
                            ComboBox4->currentIndex()};
    applied_ = setup_.ApplyChoice(choice, settings_, port_);
    accept();
}

void TForm2::Button2Click() {
    reject();
}

}  // namespace vx
