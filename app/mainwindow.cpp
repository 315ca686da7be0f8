#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>

#include "sequence/analysissequence.h"
#include "app/widgets.h"
#include "app/aboutdialog.h"
#include "app/usagenotice.h"
#include "app/splashscreen.h"
#include "app/pictures.h"
#include "app/progresswindow.h"
#include "app/commsettingsdialog.h"
#include "app/uistyle.h"
#include "bode/cursor.h"
#include "files/bodfile.h"
#include "files/print.h"
#include "files/save.h"
#include "link/amplink.h"
#include "link/paramwrite.h"
#include "platform/handover.h"
#include "platform/instancelock.h"
#include "platform/qttimer.h"
#include "platform/settingsstore.h"
#include "serial/serialport.h"

namespace vx {

namespace {
const QString kExtensionWarning = QStringLiteral("文件无法打开。\n扩展名不是BOD。");
const QString kCloseQuestion = QStringLiteral("结束程序时分析结果未保存。\n保存吗？");
constexpr const char* kNewResultName = "newname.bod";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The cursor frequency with the decimal separator of the user's locale. The parameter write
// reads "." and "," back, so any other separator is shown as ".".
QString LocaleDecimal(const std::string& text) {
    QString s = Q(text);
    if (QLocale().decimalPoint() == QStringLiteral(",")) s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}
}  // namespace

bool RefuseSecondStart(InstanceLock& lock, Prompts& prompts) {
    if (lock.Acquire()) return false;
    prompts.Warning(QStringLiteral("警告"), QStringLiteral("本程序不能进行二重启动！！"));
    return true;
}

// ---- TSpinEdit ----

TSpinEdit::TSpinEdit(int minimum, int maximum, int initial, int maxLength, QWidget* parent)
    : QSpinBox(parent), maxLength_(maxLength) {
    setRange(minimum, maximum);
    setValue(initial);
    lineEdit()->setMaxLength(maxLength);
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { SetValue(Value()); });
}

int TSpinEdit::Value() const {
    bool ok = false;
    const int v = lineEdit()->text().trimmed().toInt(&ok);
    if (!ok) return minimum();
    return std::clamp(v, minimum(), maximum());
}

void TSpinEdit::SetValue(int v) {
    setValue(std::clamp(v, minimum(), maximum()));
    lineEdit()->setText(QString::number(value()));
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
    if (input.size() > maxLength_) return QValidator::Invalid;
    for (const QChar c : input)
        if (!c.isDigit()) return QValidator::Invalid;
    return QValidator::Acceptable;
}

int TSpinEdit::valueFromText(const QString& text) const {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::clamp(v, minimum(), maximum()) : minimum();
}

void TSpinEdit::fixup(QString& input) const { input = QString::number(valueFromText(input)); }

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    const int corrected = Value();
    QSpinBox::focusOutEvent(event);
    SetValue(corrected);
}

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(const QString& caption, const QString& item0, const QString& item1, QWidget* parent)
    : QGroupBox(caption, parent) {
    setFont(SongtiFont(true));
    items_[0] = new QRadioButton(item0, this);
    items_[1] = new QRadioButton(item1, this);
    for (int i = 0; i < 2; ++i) {
        items_[i]->setFont(SongtiFont());
        items_[i]->setGeometry(8 + 74 * i, 17, 70, 18);
    }
    items_[0]->setChecked(true);
}

int TRadioGroup::ItemIndex() const { return items_[1]->isChecked() ? 1 : 0; }

void TRadioGroup::SetItemIndex(int index) { items_[index == 1 ? 1 : 0]->setChecked(true); }

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Picture);
}

// ---- TForm1 ----

TForm1::TForm1(AppOptions options) : options_(std::move(options)) {
    if (options_.prompts) {
        prompts_ = options_.prompts;
    } else {
        ownPrompts_ = std::make_unique<QtPrompts>(this);
        prompts_ = ownPrompts_.get();
    }
    setWindowTitle(QStringLiteral("Vexolan"));
    setFont(SongtiFont());
    BuildControls();
    BuildMenu();
    form4_ = new TForm4(this);
    form4_->hide();

    handover_ = std::make_unique<HandOver>();
    notifier_ = std::make_unique<HandOverNotifier>(*handover_);
    const std::string registry = options_.registryPath;
    rs232c1_ = MakeAmplifierPort(*handover_, {}, [registry](const std::string& name) {
        const SettingsStore store = registry.empty() ? SettingsStore() : SettingsStore(registry);
        return store.DevicePath(name);
    });
    timers_ = std::make_unique<QtTimerSource>();
    link_ = std::make_unique<AmpLink>(*rs232c1_, *timers_, *this, session_);
    sequence_ = std::make_unique<AnalysisSequence>(*link_, *timers_);
    writer_ = std::make_unique<ParameterWriter>(*link_);
}

TForm1::~TForm1() {
    // The port goes first, while the engine its handlers call still exists.
    if (rs232c1_) {
        rs232c1_->onPacket = nullptr;
        rs232c1_->onLineError = nullptr;
        rs232c1_->Close();
    }
}

void TForm1::BuildControls() {
    resize(728, 454);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(368, 240));
    auto* central = new QWidget(this);
    setCentralWidget(central);

    PageControl1 = new QTabWidget(central);
    PageControl1->setGeometry(8, 8, 177, 401);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("  动作设定  "));
    PageControl1->addTab(TabSheet2, QStringLiteral("    监视 　 "));
    // Both captions must fit the 177-pixel control side by side, as they did originally.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 1px; min-width: 0px; }"));

    Panel1 = new QFrame(central);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(192, 8, 529, 401);
    Image1 = new TImage(Panel1);
    Image1->setGeometry(16, 16, 497, 377);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, Panel1);
    ScrollBar1->setGeometry(40, 16, 481, 17);
    ScrollBar1->setRange(0, 0);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(1);
    ScrollBar1->setFocusPolicy(Qt::StrongFocus);  // the arrow keys move the cursor too
    ScrollBar1->installEventFilter(this);
    ScrollBar1->raise();
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Change(); });

    StatusBar1 = new QStatusBar(this);
    setStatusBar(StatusBar1);
    StatusBar1->setFixedHeight(20);

    // Page 1: excitation settings.
    RadioGroup1 = new TRadioGroup(QStringLiteral("加振模式"), QStringLiteral("通常"), QStringLiteral("上下"), TabSheet1);
    RadioGroup1->setGeometry(4, 8, 157, 41);
    auto group = [](const QString& caption, QWidget* parent, int x, int y, int w, int h) {
        auto* g = new QGroupBox(caption, parent);
        g->setFont(SongtiFont(true));
        g->setGeometry(x, y, w, h);
        return g;
    };
    auto label = [](const QString& text, QWidget* parent, int x, int y) {
        auto* l = new QLabel(text, parent);
        l->setFont(SongtiFont());
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    QGroupBox* groupBox2 = group(QStringLiteral("加振转矩"), TabSheet1, 4, 56, 157, 65);
    SpinEdit1 = new TSpinEdit(1, 200, 50, 3, groupBox2);
    SpinEdit1->setFont(SongtiFont());
    SpinEdit1->setGeometry(32, 20, 49, 21);
    label(QStringLiteral("[％]"), groupBox2, 90, 24);
    label(QStringLiteral("[范围：1～200]"), groupBox2, 32, 48);
    QGroupBox* groupBox3 = group(QStringLiteral("许可行程"), TabSheet1, 4, 128, 157, 65);
    SpinEdit2 = new TSpinEdit(1, 30, 3, 2, groupBox3);
    SpinEdit2->setFont(SongtiFont());
    SpinEdit2->setGeometry(32, 20, 49, 21);
    label(QStringLiteral("[转]"), groupBox3, 86, 23);
    label(QStringLiteral("[范围:1～30]"), groupBox3, 32, 48);
    RadioGroup2 = new TRadioGroup(QStringLiteral("陷波滤波器"), QStringLiteral("无效"), QStringLiteral("有效"), TabSheet1);
    RadioGroup2->setGeometry(4, 200, 157, 41);
    QGroupBox* groupBox5 = group(QStringLiteral("分析启动／停止"), TabSheet1, 4, 261, 157, 97);
    BitBtn1 = new QPushButton(groupBox5);
    BitBtn1->setGeometry(6, 26, 143, 55);
    BitBtn1->setIconSize(QSize(139, 50));
    BitBtn1->setIcon(QPixmap::fromImage(StartButtonPicture()));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The start/stop button is the window's default button.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, [this] {
            // Enter clicks the focused button, else the start/stop button, but only while it is
            // on show: it sets the motor moving.
            if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                focused->click();
            else if (BitBtn1->isVisible() && BitBtn1->isEnabled())
                BitBtn1->click();
        });
    }

    // Page 2: cursor monitor and parameter setting.
    QGroupBox* groupBox1 = group(QStringLiteral("光标位置监视"), TabSheet2, 8, 8, 153, 129);
    auto valueBox = [&](int y, const QColor& colour) {
        auto* m = new QLineEdit(QStringLiteral("0"), groupBox1);
        m->setFont(SongtiFont());
        m->setGeometry(56, y, 41, 17);
        m->setReadOnly(true);
        m->setAlignment(Qt::AlignRight);
        m->setFocusPolicy(Qt::NoFocus);
        QPalette pal = m->palette();
        pal.setColor(QPalette::Base, colour);
        m->setPalette(pal);
        return m;
    };
    label(QStringLiteral("频率"), groupBox1, 16, 26);
    Memo1 = valueBox(24, kSkyBlue);
    label(QStringLiteral("[Hz]"), groupBox1, 104, 26);
    label(QStringLiteral("增益"), groupBox1, 16, 58);
    Memo2 = valueBox(56, kMoneyGreen);
    label(QStringLiteral("[dB]"), groupBox1, 104, 58);
    label(QStringLiteral("相位"), groupBox1, 16, 90);
    Memo3 = valueBox(88, kCream);
    label(QStringLiteral("[deg]"), groupBox1, 104, 90);

    QGroupBox* groupBox4 = group(QStringLiteral("参数设定"), TabSheet2, 8, 152, 153, 209);
    auto pickList = [&](int y, const QColor& colour, std::initializer_list<const char*> items) {
        auto* c = new QComboBox(groupBox4);
        c->setFont(SongtiFont());
        c->setGeometry(8, y, 137, 20);
        c->setEditable(false);
        for (const char* item : items) c->addItem(QString::fromUtf8(item));
        QPalette pal = c->palette();
        pal.setColor(QPalette::Button, colour);
        pal.setColor(QPalette::Base, colour);
        c->setPalette(pal);
        c->setCurrentIndex(0);
        return c;
    };
    ComboBox1 = pickList(24, kSkyBlue,
                         {"陷波滤波器１频率", "陷波滤波器２频率", "反共振频率０", "反共振频率１", "反共振频率２", "反共振频率３"});
    ComboBox1->setEnabled(false);
    Buttondl1 = new TButtondl(groupBox4);
    Buttondl1->setFont(SongtiFont());
    Buttondl1->setGeometry(16, 56, 121, 33);
    Buttondl1->setEnabled(false);
    connect(Buttondl1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ComboBox2 = pickList(104, kMoneyGreen, {"陷波滤波器１衰减量", "陷波滤波器２衰减量"});
    SpinEdit3 = new TSpinEdit(0, 40, 0, 2, groupBox4);
    SpinEdit3->setFont(SongtiFont());
    SpinEdit3->setGeometry(56, 136, 49, 21);
    label(QStringLiteral("[db]"), groupBox4, 112, 140);
    Button2 = new QPushButton(QStringLiteral("衰减量設定"), groupBox4);
    Button2->setFont(SongtiFont());
    Button2->setGeometry(16, 168, 121, 33);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    PageControl1->setCurrentWidget(TabSheet2);
}

void TForm1::BuildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    Open1 = file->addAction(QIcon(QPixmap::fromImage(OpenFolderPicture())), QStringLiteral("打开(&O)"));
    Save1 = file->addAction(QIcon(QPixmap::fromImage(DiskettePicture())), QStringLiteral("保存(&S)"));
    file->addSeparator();
    Print1 = file->addAction(QIcon(QPixmap::fromImage(PrinterPicture())), QStringLiteral("打印(&P)"));
    file->addSeparator();
    Exit1 = file->addAction(QIcon(QPixmap::fromImage(ExitDoorPicture())), QStringLiteral("结束(&Q)"));
    N5 = menuBar()->addAction(QStringLiteral("通信设定(&T)"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    HELPH2 = help->addAction(QStringLiteral("主题检索(&H)"));
    help->addSeparator();
    A1 = help->addAction(QStringLiteral("版本信息(&A)"));
    Save1->setEnabled(false);
    Print1->setEnabled(false);
    connect(Open1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(Save1, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(Print1, &QAction::triggered, this, [this] { ToolButton5Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(N5, &QAction::triggered, this, [this] { S1Click(); });
    connect(HELPH2, &QAction::triggered, this, [this] { HELPH2Click(); });
    connect(A1, &QAction::triggered, this, [this] { A1Click(); });
}

void TForm1::FormCreate() {
    if (options_.startupWindows) {
        TForm3 splash(this, options_.splashMs);
        splash.exec();
        TForm5 notice(this);
        notice.exec();
    }
    Buttondl1->SetCaption(QStringLiteral("光标位置的\r\n  频率设定"));
    show();
    session_.ResultUnsaved = 0;
    const SettingsStore store = options_.registryPath.empty() ? SettingsStore() : SettingsStore(options_.registryPath);
    session_.ProductFolder = store.ProductFolder();
    session_.ToolFolder = store.ToolFolder();
    helpFile_ = session_.ToolFolder + "vxlguide.hlp";
    session_.ResultFromFile = 0;
    DrawChartFrame();
}

void TForm1::CreateSettingsDialog() {
    setup_.onError = [this](const std::string& text) { prompts_->Error(Q(text)); };
    form2_ = new TForm2(this, setup_, settings_, *rs232c1_);
    SetCaption(setup_.ReadSettingsFile(session_.ProductFolder, settings_, *rs232c1_));
    link_->State().StationNumber = settings_.stationNumber;
    link_->State().ResponseTimeoutMs = settings_.replyTimeoutMs;
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (session_.ResultUnsaved != 1) {
        event->accept();
        return;
    }
    switch (prompts_->AskYesNoCancel(kCloseQuestion)) {
    case CloseAnswer::Cancel:
        event->ignore();
        return;
    case CloseAnswer::Yes:
        if (ToolButton2Click() == SaveResult::Failed) {
            event->ignore();
            return;
        }
        break;
    case CloseAnswer::No:
        break;
    }
    event->accept();
}

void TForm1::Exit1Click() { close(); }

void TForm1::HELPH2Click() {
    if (!QFileInfo(Q(helpFile_)).isFile()) {
        prompts_->Error(QStringLiteral("不能打开文件 ") + Q(helpFile_) + QStringLiteral("."));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(helpFile_))))
        prompts_->Error(QStringLiteral("不能打开文件 ") + Q(helpFile_) + QStringLiteral("."));
}

void TForm1::A1Click() {
    TAboutBox box(this);
    box.exec();
}

void TForm1::S1Click() {
    if (const auto caption = form2_->S1Click()) {
        SetCaption(*caption);
        link_->State().StationNumber = settings_.stationNumber;
        link_->State().ResponseTimeoutMs = settings_.replyTimeoutMs;
    }
}

void TForm1::BitBtn1Click() { sequence_->BitBtn1Click(); }
void TForm1::Button1Click() { writer_->Button1Click(); }
void TForm1::Button2Click() { writer_->Button2Click(); }

// ---- chart and cursor ----

void TForm1::ShowChart() { Image1->Show(chart_.ChartBitmap()); }

void TForm1::DrawChartFrame() {
    CursorShown = 0;
    ScrollBar1->setMaximum(0);
    chart_.DrawChartFrame();
    ShowChart();
}

void TForm1::PlotResponse(const std::vector<ChartSegment>& segments) {
    chart_.DrawSegments(segments);
    ShowChart();
}

void TForm1::PlaceCursor() {
    CursorShown = 0;
    Button10Click();
}

void TForm1::DrawCursorLine(int x) {
    // Red, two pixels wide, from row 20 down to row 360 (its end left out).
    const QRgb red = qRgb(255, 0, 0);
    DrawLine(Image1->Picture, std::int64_t{x} - 1, 20, std::int64_t{x} - 1, 360, red, LineStyle::Solid);
    DrawLine(Image1->Picture, x, 20, x, 360, red, LineStyle::Solid);
    Image1->update();
}

void TForm1::ShowCursorValues(const BodePoint& p) {
    Memo1->setText(LocaleDecimal(FormatCursorFrequency(p.Frequency)));
    Memo2->setText(Q(FormatCursorInteger(p.Gain)));
    Memo3->setText(Q(FormatCursorInteger(p.Phase)));
}

void TForm1::Button10Click() {
    CursorIndex = 0;
    ScrollBar1->setValue(0);
    const auto& result = session_.BodeResultSet;
    ScrollBar1->setMaximum(std::max(result.LastPlottedIndex, 0));
    DrawCursorLine(result.ScreenPoints[0].X);
    ShowCursorValues(PointFromPixels(result.ScreenPoints[0]));
    CursorShown = 1;
}

// Qt's scroll bar steps backwards on the right arrow (its controls are inverted for the wheel);
// the cursor follows the arrows' direction.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBar1 && event->type() == QEvent::KeyPress) {
        QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
        case Qt::Key_Right:
        case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
        case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
        case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
        case Qt::Key_Home: action = QAbstractSlider::SliderToMinimum; break;
        case Qt::Key_End: action = QAbstractSlider::SliderToMaximum; break;
        default: break;
        }
        if (action != QAbstractSlider::SliderNoAction) {
            ScrollBar1->triggerAction(action);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::ScrollBar1Change() {
    ShowChart();
    const auto& result = session_.BodeResultSet;
    CursorIndex = std::clamp(ScrollBar1->value(), 0, kResultCapacity - 1);
    if (CursorShown == 1) DrawCursorLine(result.ScreenPoints[static_cast<std::size_t>(CursorIndex)].X);
    ShowCursorValues(result.PlottedPoints[static_cast<std::size_t>(CursorIndex)]);
}

// ---- files ----

SaveResult TForm1::ToolButton2Click() {
    const QString path = prompts_->SaveFileName();
    if (path.isEmpty()) return SaveResult::Cancelled;
    BodFile file;
    file.points = session_.BodeResultSet.PlottedPoints;
    file.conditions = session_.ExcitationConditions;
    file.ampId = session_.AmpIdCode;
    std::string error;
    switch (SaveResultAs(path.toStdString(), file, error)) {
    case SaveOutcome::Refused:
        prompts_->Warning(QStringLiteral("警告"), kExtensionWarning);
        return SaveResult::Refused;
    case SaveOutcome::Failed:
        prompts_->Error(QStringLiteral("不能创建文件 ") + path + QStringLiteral("."));
        return SaveResult::Failed;
    case SaveOutcome::Saved:
        break;
    }
    session_.CurrentFileName = NameFromPath(path.toStdString());
    SetCaption("Vexolan - " + session_.CurrentFileName);
    session_.ResultUnsaved = 0;
    return SaveResult::Saved;
}

void TForm1::ToolButton1Click() {
    const QString path = prompts_->OpenFileName();
    if (path.isEmpty()) return;
    ScrollBar1->setValue(0);
    const std::string file = path.toStdString();
    if (FormatForPath(file) != SaveFormat::Bod) {
        prompts_->Warning(QStringLiteral("警告"), kExtensionWarning);
        return;
    }
    BodFile content;
    std::time_t mtime = 0;
    std::string error;
    if (ReadBodFile(file, content, mtime, error) != ReadError::None) {
        prompts_->Error(QStringLiteral("不能打开文件 ") + path + QStringLiteral("."));
        return;
    }
    session_.FileTimestamp = TwoSecondStamp(mtime);
    const AcceptedFields ok = ApplyFileConditions(content, session_.ExcitationConditions, session_.FileConditions,
                                                  session_.AmpIdCode);
    const ExcitationConditions& c = session_.ExcitationConditions;
    if (ok.mode) RadioGroup1->SetItemIndex(c.mode);
    if (ok.torque) SpinEdit1->SetValue(c.torque);
    if (ok.stroke) SpinEdit2->SetValue(c.stroke);
    if (ok.notch) RadioGroup2->SetItemIndex(c.notch);
    session_.CurrentFileName = NameFromPath(file);
    SetCaption("Vexolan - " + session_.CurrentFileName);

    auto& result = session_.BodeResultSet;
    result.PlottedPoints = content.points;
    const std::vector<ChartSegment> segments = RebuildScreenPoints(result);
    Image1->Show(QImage());
    DrawChartFrame();
    chart_.DrawSegments(segments);
    Print1->setEnabled(true);
    ScrollBar1->setMaximum(result.LastPlottedIndex);
    ShowChart();
    CursorShown = 0;
    Button10Click();
    CursorIndex = 0;
    EnableCursorFrequencyWrite();
    session_.ResultFromFile = 1;
}

std::string TForm1::PrintedFileName() const {
    // A result of an analysis that has not been saved yet goes by the name the caption shows.
    if (session_.ResultFromFile == 0 && session_.ResultUnsaved == 1) return kNewResultName;
    return session_.CurrentFileName;
}

void TForm1::ToolButton5Click() {
    QPrinter printer(QPrinter::HighResolution);
    if (!prompts_->SetUpPrinter(printer)) return;
    const bool fromFile = session_.ResultFromFile == 1;
    const ExcitationConditions c = fromFile ? session_.FileConditions : ReadExcitationControls();
    const QDateTime when = fromFile ? QDateTime::fromSecsSinceEpoch(session_.FileTimestamp) : QDateTime::currentDateTime();
    PrintPage page;
    page.dateLine = PrintDateLine(when, QLocale());
    page.fileName = Q(PrintedFileName());
    page.chart = chart_.ChartBitmap();
    page.conditionLines = {
        c.mode == 0 ? QStringLiteral("加振模式：通常") : QStringLiteral("加振模式：上下"),
        QStringLiteral("加振转矩：") + QString::number(c.torque) + QStringLiteral("﹪"),
        QStringLiteral("许可回转数：") + QString::number(c.stroke) + QStringLiteral("回转"),
        c.notch == 0 ? QStringLiteral("陷波滤波器：无效") : QStringLiteral("陷波滤波器：有效"),
        QStringLiteral("伺服放大器ID编码：") + QString::number(session_.AmpIdCode),
    };
    QPainter painter;
    if (!painter.begin(&printer)) {
        prompts_->Error(QStringLiteral("打印机无法使用。"));
        return;
    }
    PaintPage(painter, page);
    painter.end();
}

// ---- LinkView ----

void TForm1::ShowWarning(const std::string& text) { prompts_->Warning(QStringLiteral("警告"), BoxText(text)); }
void TForm1::ShowInformation(const std::string& text) { prompts_->Information(QStringLiteral("Vexolan"), BoxText(text)); }
void TForm1::ShowProgress() { form4_->show(); }
void TForm1::HideProgress() { form4_->hide(); }
void TForm1::SetProgressText(const std::string& text) { form4_->Memo1->setText(Q(text)); }
void TForm1::SetProgressPosition(int position) { form4_->ProgressBar1->setValue(position); }
void TForm1::SetProgressStep(int step) { form4_->Step = step; }
void TForm1::ProgressStepIt() { form4_->StepIt(); }

bool TForm1::LoadButtonGlyph(const std::string& path) {
    QImage picture;
    const bool loaded = picture.load(Q(path));
    if (!loaded) {
        const bool stop = path.size() >= 8 && path.compare(path.size() - 8, 8, "stop.bmp") == 0;
        picture = stop ? StopButtonPicture() : StartButtonPicture();
    }
    BitBtn1->setIcon(QPixmap::fromImage(picture));
    return loaded;
}

void TForm1::EnableSave() { Save1->setEnabled(true); }
void TForm1::EnablePrint() { Print1->setEnabled(true); }
void TForm1::EnableCursorFrequencyWrite() {
    ComboBox1->setEnabled(true);
    Buttondl1->setEnabled(true);
}
void TForm1::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

ExcitationConditions TForm1::ReadExcitationControls() {
    return ExcitationConditions{RadioGroup1->ItemIndex(), SpinEdit1->Value(), SpinEdit2->Value(),
                                RadioGroup2->ItemIndex()};
}
std::string TForm1::CursorFrequencyText() { return Memo1->text().toStdString(); }
int TForm1::FrequencyTargetIndex() { return ComboBox1->currentIndex(); }
int TForm1::DepthTargetIndex() { return ComboBox2->currentIndex(); }
int TForm1::DepthValue() { return SpinEdit3->Value(); }

}  // namespace vx
