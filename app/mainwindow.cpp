/*
 * Builds the main window and joins its parts: the form and menu, the amplifier session, the chart
 * with its cursor, the result files and the history. shown_ holds the result on show and is shared
 * by these parts. The session reports back through the observer methods, which update the controls
 * and emit signals that the history browser and others follow. A result arrives by measurement in
 * ResultComplete(), or from a file or history entry through showOpenedResult(). After construction
 * initialise() and then createCommSettingsDialog() must run before the link has its settings.
 */
#include "app/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <span>
#include <utility>

#include "analysis/accurateresponse.h"
#include "analysis/peaks.h"
#include "app/aboutdialog.h"
#include "app/commsettingsdialog.h"
#include "app/historybrowser.h"
#include "app/messages.h"
#include "app/pictures.h"
#include "app/progresswindow.h"
#include "app/readingcursor.h"
#include "app/resultfiles.h"
#include "app/splashscreen.h"
#include "app/uistyle.h"
#include "app/usagenotice.h"
#include "app/widgets.h"
#include "app/workbenchwindow.h"
#include "bode/cursor.h"
#include "files/bodfile.h"
#include "files/historyrecorder.h"
#include "link/amplink.h"
#include "link/paramwrite.h"
#include "platform/instancelock.h"
#include "platform/qttimer.h"
#include "platform/settingsstore.h"
#include "sequence/amplifiersession.h"
#include "sequence/analysissequence.h"
#include "serial/serialport.h"
#include "ui_mainwindow.h"

namespace vx {

namespace {
// The start/stop button's pictures and the help file, in the parameter tool's folder.
constexpr const char* kStartPicture = "vxl_btn_start.bmp";
constexpr const char* kStopPicture = "vxl_btn_stop.bmp";
constexpr const char* kHelpFileName = "vxlguide.hlp";
// The window as designed: every control has its fixed place in it.
constexpr QSize kDesignedSize{728, 454};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Where the installed manual lies from the program's own folder (set by the build), so an
// installation works from any prefix and the build tree from its own folder.
std::string InstalledManual() {
    // Clean, as Help shows it when no viewer is found.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" VX_MANUAL_FROM_BINDIR))
        .toStdString();
}

// The cursor frequency with the decimal separator of the user's locale. The parameter write
// reads "." and "," back, so any other separator is shown as ".".
QString LocaleDecimal(const std::string& text) {
    QString s = Q(text);
    // 123.4 becomes 123,4 where the locale uses a comma and stays 123.4 elsewhere.
    if (QLocale().decimalPoint() == QStringLiteral(",")) s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// What each write sets, in the order of FrequencyParameter and DepthParameter.
constexpr WrittenParameter kWrittenFrequency[kFrequencyParameterCount] = {
    WrittenParameter::Notch1Freq, WrittenParameter::Notch2Freq, WrittenParameter::AntiRes0,
    WrittenParameter::AntiRes1,   WrittenParameter::AntiRes2,   WrittenParameter::AntiRes3};
// Both tables are indexed by the parameter's enum value and also fill the pick lists, so list
// position, enum value and table entry must stay in step.
constexpr WrittenParameter kWrittenDepth[kDepthParameterCount] = {WrittenParameter::Notch1Depth,
                                                                  WrittenParameter::Notch2Depth};

// The tests find the menu's actions by these names, as the controls by theirs from the form.
void NameObjects(std::initializer_list<std::pair<QObject*, const char*>> objects) {
    for (const auto& [object, name] : objects) object->setObjectName(QLatin1String(name));
}
}  // namespace

// True means that the operator has been warned and the caller must end. The lock belongs to the
// caller, who has to keep it for as long as the program runs.
bool RefuseSecondStart(InstanceLock& lock, Prompts& prompts) {
    if (lock.Acquire()) return false;
    prompts.Warning(WarningTitle(), SecondStartRefused());
    return true;
}

// Later steps use earlier ones: files_ needs the prompts, the session gets this window as its
// observer along with shown_.result and devicePathOf_, and setUpHistory() sets an action made by
// buildMenu(). Folders and port settings are not read here but in initialise() and
// createCommSettingsDialog().
MainWindow::MainWindow(AppOptions options)
    : ui_(std::make_unique<Ui::MainWindow>()), options_(std::move(options)) {
    // Prompts given in the options are only borrowed and must outlive the window; without them the
    // window makes and owns its own.
    if (options_.prompts) {
        prompts_ = options_.prompts;
    } else {
        ownPrompts_ = std::make_unique<QtPrompts>(this);
        prompts_ = ownPrompts_.get();
    }
    setWindowTitle(QString::fromUtf8(kTitle));
    setFont(SongtiFont());
    buildControls();
    buildMenu();
    files_ = std::make_unique<ResultFiles>(shown_, *prompts_,
                                           [this](const std::string& caption) { setCaption(caption); });
    progressWindow_ = new ProgressWindow(this);
    progressWindow_->hide();

    watches_ = std::make_unique<QtFdWatchSource>();
    // The resolver holds a copy of the path, so it does not depend on this window when others keep
    // it. It makes a new store at each call instead of keeping one, so that a port name is looked
    // up afresh each time.
    const std::string registry = options_.registryPath;
    devicePathOf_ = [registry](const std::string& name) {
        const SettingsStore store = registry.empty() ? SettingsStore() : SettingsStore(registry);
        return store.DevicePath(name);
    };
    timers_ = std::make_unique<QtTimerSource>();
    session_ = std::make_unique<AmplifierSession>(options_.timers ? *options_.timers : *timers_, *watches_,
                                                  *this, shown_.result, devicePathOf_, options_.port);
    setUpHistory();
}

// Defined here, where the headers above make the types held by the unique_ptr members complete, as
// deleting them requires.
MainWindow::~MainWindow() = default;

// Sets up the form's controls and adds the limits, fonts, colours, choices and connections. The
// cursor is made here as well, bound to the scroll bar and the chart view, and reports each point
// it shows to showCursorValues().
void MainWindow::buildControls() {
    ui_->setupUi(this);
    // Smaller would cut off the chart or the settings: nothing moves with the window's edge.
    setMinimumSize(kDesignedSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(368, 240));
    cursor_ = new ReadingCursor(*ui_->cursorScrollBar, *ui_->chartView, shown_.result, chart_, this);
    connect(cursor_, &ReadingCursor::pointShown, this, &MainWindow::showCursorValues);
    // Tab goes from the page tabs to the cursor's scroll bar and then through the page; set once
    // the cursor has let the bar take the focus.
    QWidget::setTabOrder(ui_->settingsTabs->tabBar(), ui_->cursorScrollBar);

    statusLine_ = new QStatusBar(this);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    setStatusBar(statusLine_);
    statusLine_->setFixedHeight(20);

    // The group boxes' captions are bold, what they hold is not.
    for (QGroupBox* box :
         {ui_->torqueBox, ui_->strokeBox, ui_->startStopBox, ui_->cursorBox, ui_->parameterBox})
        box->setFont(SongtiFont(true));
    // A child without a font of its own takes over the group box's bold one, so the plain font is
    // set on each control inside.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_->torqueSpin, ui_->strokeSpin, ui_->frequencyField, ui_->gainField, ui_->phaseField,
             ui_->frequencyTarget, ui_->frequencyWriteButton, ui_->depthTarget, ui_->depthSpin,
             ui_->depthWriteButton})
        control->setFont(SongtiFont());
    // Each label takes the size its text needs in the font at hand.
    for (QLabel* label : centralWidget()->findChildren<QLabel*>()) {
        label->setFont(SongtiFont());
        label->adjustSize();
    }

    // The excitation page.
    ui_->modeGroup->setChoices(tr("通常"), tr("上下"));
    ui_->torqueSpin->setLimits(1, 200, 50, 3);
    ui_->strokeSpin->setLimits(1, 30, 3, 2);
    ui_->notchGroup->setChoices(tr("无效"), tr("有效"));
    // Our own picture stands here until RunningChanged() looks for the parameter tool's, whose
    // folder is not known before initialise().
    ui_->startStopButton->setIcon(QPixmap::fromImage(StartButtonPicture()));
    connect(ui_->startStopButton, &QPushButton::clicked, this, &MainWindow::startOrStop);
    // The start/stop button is the window's default button.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // A shortcut takes the key before the focused widget sees it, which is why a focused
        // button has to be clicked by hand below. Return and the keypad's Enter are different keys
        // to Qt, hence one shortcut for each.
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, [this] {
            // Enter clicks the focused button, else the start/stop button, but only while it is
            // on show: it sets the motor moving.
            if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                focused->click();
            else if (ui_->startStopButton->isVisible() && ui_->startStopButton->isEnabled())
                ui_->startStopButton->click();
        });
    }

    // The monitor page: the cursor's values and the parameter writes.
    for (auto [field, colour] :
         {std::pair{ui_->frequencyField, kSkyBlue}, std::pair{ui_->gainField, kMoneyGreen},
          std::pair{ui_->phaseField, kCream}}) {
        QPalette pal = field->palette();
        pal.setColor(QPalette::Base, colour);
        field->setPalette(pal);
    }
    // Items go in by table order, so that the list's index can later be turned back into a
    // parameter. Which of the two palette roles colours the box depends on the style, so both are
    // set.
    const auto fillPickList = [](QComboBox* c, const QColor& colour,
                                 std::span<const WrittenParameter> items) {
        for (WrittenParameter item : items) c->addItem(ParameterName(item));
        QPalette pal = c->palette();
        pal.setColor(QPalette::Button, colour);
        pal.setColor(QPalette::Base, colour);
        c->setPalette(pal);
        c->setCurrentIndex(0);
    };
    fillPickList(ui_->frequencyTarget, kSkyBlue, kWrittenFrequency);
    connect(ui_->frequencyWriteButton, &QPushButton::clicked, this, &MainWindow::writeCursorFrequency);
    fillPickList(ui_->depthTarget, kMoneyGreen, kWrittenDepth);
    ui_->depthSpin->setLimits(0, 40, 0, 2);
    connect(ui_->depthWriteButton, &QPushButton::clicked, this, &MainWindow::writeNotchDepth);
}

// Creates the actions; saving, printing and moving to the resonance start disabled because there
// is no result yet. The slots are connected last, so that setting the first states here calls none
// of them.
void MainWindow::buildMenu() {
    QMenu* file = menuBar()->addMenu(tr("文件(&F)"));
    openAction_ = file->addAction(QIcon(QPixmap::fromImage(OpenFolderPicture())), tr("打开(&O)"));
    saveAction_ = file->addAction(QIcon(QPixmap::fromImage(DiskettePicture())), tr("保存(&S)"));
    file->addSeparator();
    printAction_ = file->addAction(QIcon(QPixmap::fromImage(PrinterPicture())), tr("打印(&P)"));
    file->addSeparator();
    quitAction_ = file->addAction(QIcon(QPixmap::fromImage(ExitDoorPicture())), tr("结束(&Q)"));
    commSettingsAction_ = menuBar()->addAction(tr("通信设定(&T)"));
    QMenu* tuning = menuBar()->addMenu(tr("调谐(&U)"));
    resonanceCursorAction_ = tuning->addAction(tr("光标移至共振点(&R)"));
    tuning->addSeparator();
    workbenchAction_ = tuning->addAction(tr("调谐工作台(&W)..."));
    tuning->addSeparator();
    historyAction_ = tuning->addAction(tr("保存分析历史(&H)"));
    historyAction_->setCheckable(true);
    historyBrowserAction_ = tuning->addAction(tr("分析历史(&Y)..."));
    resonanceCursorAction_->setEnabled(false);
    // In both languages, so that an operator who reads only one finds it.
    QMenu* language = menuBar()->addMenu(QStringLiteral("语言/&Language"));
    // An action group is exclusive by default, so ticking one language clears the other.
    auto* languages = new QActionGroup(language);
    chineseAction_ = languages->addAction(QStringLiteral("中文"));
    englishAction_ = languages->addAction(QStringLiteral("English"));
    for (QAction* action : languages->actions()) action->setCheckable(true);
    (options_.language == Language::English ? englishAction_ : chineseAction_)->setChecked(true);
    language->addActions(languages->actions());
    QMenu* help = menuBar()->addMenu(tr("帮助(&H)"));
    helpAction_ = help->addAction(tr("主题检索(&H)"));
    help->addSeparator();
    aboutAction_ = help->addAction(tr("版本信息(&A)"));
    // Qt shows them beside the captions, and an action's shortcut works only while it is enabled.
    openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    printAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    saveAction_->setEnabled(false);
    printAction_->setEnabled(false);
    connect(openAction_, &QAction::triggered, this, &MainWindow::openResult);
    connect(saveAction_, &QAction::triggered, this, &MainWindow::saveResult);
    connect(printAction_, &QAction::triggered, this, &MainWindow::printResult);
    connect(quitAction_, &QAction::triggered, this, &MainWindow::close);
    connect(commSettingsAction_, &QAction::triggered, this, &MainWindow::editCommSettings);
    connect(resonanceCursorAction_, &QAction::triggered, this, &MainWindow::placeCursorAtResonance);
    connect(workbenchAction_, &QAction::triggered, this, &MainWindow::showWorkbench);
    connect(historyAction_, &QAction::toggled, this, &MainWindow::keepHistory);
    connect(historyBrowserAction_, &QAction::triggered, this, &MainWindow::showHistoryBrowser);
    connect(chineseAction_, &QAction::triggered, this, [this] { chooseLanguage(Language::Chinese); });
    connect(englishAction_, &QAction::triggered, this, [this] { chooseLanguage(Language::English); });
    connect(helpAction_, &QAction::triggered, this, &MainWindow::showHelp);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::showAbout);
    NameObjects({{openAction_, "openAction"},
                 {saveAction_, "saveAction"},
                 {printAction_, "printAction"},
                 {quitAction_, "quitAction"},
                 {commSettingsAction_, "commSettingsAction"},
                 {resonanceCursorAction_, "resonanceCursorAction"},
                 {workbenchAction_, "workbenchAction"},
                 {historyAction_, "historyAction"},
                 {historyBrowserAction_, "historyBrowserAction"},
                 {chineseAction_, "chineseAction"},
                 {englishAction_, "englishAction"},
                 {helpAction_, "helpAction"},
                 {aboutAction_, "aboutAction"}});
}

// Shows the start-up windows one after the other, then the main window, then reads the folders and
// draws the empty chart. Each exec() returns only when its window has closed.
void MainWindow::initialise() {
    if (options_.startupWindows) {
        SplashScreen splash(this, options_.splashMs);
        splash.exec();
        UsageNotice notice(this);
        notice.exec();
    }
    ui_->frequencyWriteButton->setCaption(tr("光标位置的\r\n  频率设定").toStdString());
    show();
    shown_.unsaved = false;
    const SettingsStore store =
        options_.registryPath.empty() ? SettingsStore() : SettingsStore(options_.registryPath);
    productFolder_ = store.ProductFolder();
    toolFolder_ = store.ToolFolder();
    // The file name is appended without a separator, so the folder's text has to end with one. The
    // same holds for the pictures in RunningChanged().
    helpFile_ = toolFolder_ + kHelpFileName;
    manualFile_ = options_.manualFile.empty() ? InstalledManual() : options_.manualFile;
    shown_.fromFile = false;
    ClearChart();
}

// onError is set first, so that a fault met while reading the settings file can already be shown.
// ReadSettingsFile() is given the settings and the port to fill and returns the caption;
// applyCommSettings() then brings the link into line.
void MainWindow::createCommSettingsDialog() {
    commSetup_.onError = [this](const std::string& text) { prompts_->Error(Q(text)); };
    commSettingsDialog_ =
        new CommSettingsDialog(this, commSetup_, commSettings_, session_->Port(), devicePathOf_);
    setCaption(commSetup_.ReadSettingsFile(productFolder_, commSettings_, session_->Port()));
    applyCommSettings();
}

// The link has its own station and time-out fields, so this must follow every change of
// commSettings_; the port is handled by CommSetup.
void MainWindow::applyCommSettings() {
    session_->Link().Settings().stationNumber = commSettings_.stationNumber;
    session_->Link().Settings().replyTimeoutMs = commSettings_.replyTimeoutMs;
}

// MayClose() decides; an event that is not accepted keeps the window open.
void MainWindow::closeEvent(QCloseEvent* event) { event->setAccepted(files_->MayClose()); }

void MainWindow::showHelp() {
    // The parameter tool's help file when it is there, else our own manual.
    const QString help = Q(helpFile_);
    const QString manual = Q(manualFile_);
    // When neither file exists the choice falls back to the help file, so that the error names
    // that one.
    const QString& shown = QFileInfo(help).isFile() || !QFileInfo(manual).isFile() ? help : manual;
    if (!QFileInfo(shown).isFile())
        prompts_->Error(CannotOpenFile(shown));
    else if (!prompts_->ShowDocument(shown))
        prompts_->Error(NoViewerFor(shown));
}

void MainWindow::showAbout() {
    AboutDialog box(this);
    box.exec();
}

// Without a caption the dialog was left by another way than its OK button and nothing is applied.
// The signal goes out because records of written settings are kept by device and station, and
// either may have changed.
void MainWindow::editCommSettings() {
    if (const auto caption = commSettingsDialog_->edit()) {
        setCaption(*caption);
        applyCommSettings();
        emit writtenSettingsChanged();
    }
}

void MainWindow::startOrStop() { session_->Sequence().StartOrStop(); }

// Notes what an accepted write will have set, then passes the field's text to the writer. The
// noted value is the one sent, scaled to a whole number and scaled back, not the text itself. When
// the target or the text is not valid nothing is expected, but the writer still gets the call.
void MainWindow::writeCursorFrequency() {
    const std::optional<FrequencyParameter> target =
        FrequencyParameterAt(ui_->frequencyTarget->currentIndex());
    const std::string text = ui_->frequencyField->text().toStdString();
    std::uint64_t sent = 0;
    if (target && ScaledFrequencyValue(text, TargetOf(*target).scale, sent) == ValueError::None)
        expectWrite(kWrittenFrequency[static_cast<int>(*target)],
                    UnscaledValue(TargetOf(*target).scale, sent));
    else
        expectWrite(std::nullopt, 0);
    session_->Writer().WriteCursorFrequency(target, text);
}

// The same clamped depth goes into the expectation and into the write, so the record cannot differ
// from what was sent.
void MainWindow::writeNotchDepth() {
    const std::optional<DepthParameter> target = DepthParameterAt(ui_->depthTarget->currentIndex());
    const int depth = ui_->depthSpin->clampedValue();
    expectWrite(target ? std::optional(kWrittenDepth[static_cast<int>(*target)]) : std::nullopt, depth);
    session_->Writer().WriteNotchDepth(target, depth);
}

// Replaces any earlier expectation, so that an answer is not credited to an older write. It must
// be called before the writer, since recordAcceptedWrite() uses the expectation up and warn()
// drops it.
void MainWindow::expectWrite(std::optional<WrittenParameter> parameter, double value) {
    expectedWrite_.reset();
    if (parameter) expectedWrite_ = AcceptedWrite{*parameter, value};
}

// Adds an accepted write to the answer for the operator and stores it under device and station.
// answer_ is made even when nothing was expected, so that the success is still told. Only the
// first failure to store is kept, and it leads to one warning in answerAcceptedWrites().
void MainWindow::recordAcceptedWrite() {
    if (!answer_) answer_.emplace();
    if (!expectedWrite_) return;
    const AcceptedWrite write = *std::exchange(expectedWrite_, std::nullopt);
    answer_->accepted.push_back(write);
    WrittenStore store;
    std::string error;
    if (store.Record(portDevice(), session_->Link().Settings().stationNumber, write.parameter, write.value,
                     std::time(nullptr), error))
        emit writtenSettingsChanged();
    else if (!answer_->notRecorded)
        answer_->notRecorded = error;
}

// Tells the writes gathered since the last answer in one box, so that a notch's frequency and
// depth appear together. With nothing gathered it does nothing, so callers need not check.
void MainWindow::answerAcceptedWrites() {
    if (!answer_) return;
    // Taken first: a box's own event loop may come back here.
    const WriteAnswer answer = *std::exchange(answer_, std::nullopt);
    prompts_->Information(QString::fromUtf8(kTitle), WriteDoneText(answer.accepted));
    if (answer.notRecorded) prompts_->Warning(WarningTitle(), WriteNotRecorded(*answer.notRecorded));
}

// Resolves the port name to its device, because records of written settings are kept by device:
// when COM1 is mapped to another device, the old device's records no longer apply to it.
std::string MainWindow::portDevice() const { return devicePathOf_(session_->Port().portName); }

WrittenRecord MainWindow::writtenToAmplifier() const {
    return WrittenStore().Read(portDevice(), session_->Link().Settings().stationNumber);
}

// ---- the tuning menu, the workbench and its notch write ----

bool MainWindow::analysisRunning() const { return session_->Sequence().Active(); }

// A notch write counts as busy until its depth has been dealt with: after the frequency's answer
// the link itself is free for a moment while notchDepth_ is still set.
bool MainWindow::linkIdle() const { return !session_->Link().Busy() && !notchDepth_; }

// Begins a write in two parts: the frequency goes out now, and noteLinkActivity() sends the depth
// once TransactionEnded() has marked the frequency as accepted. For 450 Hz and 12 dB, "450" is
// written first and 12 only after its acceptance. False means the link was busy and nothing was
// written; true means only that the write has begun.
bool MainWindow::writeNotch(DepthParameter notch, int frequencyHz, int depthDb) {
    if (!linkIdle()) return false;
    const FrequencyParameter frequency =
        notch == DepthParameter::Notch1 ? FrequencyParameter::Notch1 : FrequencyParameter::Notch2;
    // Set before the frequency goes out, because TransactionEnded() uses it to tell the first half
    // of a notch write from a single write.
    notchDepth_ = NotchDepthToWrite{notch, depthDb};
    // Told at once: a write that fails before the link is next looked at leaves no busy state
    // to notice, and so its end would go untold.
    publishLinkIdle();
    expectWrite(kWrittenFrequency[static_cast<int>(frequency)], frequencyHz);
    session_->Writer().WriteCursorFrequency(frequency, std::to_string(frequencyHz));
    return true;
}

// Called at each LinkActivity() report. It moves a notch write on to its second half, tells the
// accepted writes once the link is free, and then brings the menu and the idle signal up to date.
void MainWindow::noteLinkActivity() {
    if (notchDepth_ && !session_->Link().Busy()) {
        // The frequency's write is over: the depth follows only when the amplifier took it.
        const NotchDepthToWrite depth = *notchDepth_;
        // Reset before the depth is written, so that the depth's own end is not taken for the
        // frequency's and the depth is not sent twice.
        notchDepth_.reset();
        if (depth.frequencyAccepted) {
            expectWrite(kWrittenDepth[static_cast<int>(depth.notch)], depth.depthDb);
            session_->Writer().WriteNotchDepth(depth.notch, depth.depthDb);
        }
    }
    // Whatever ended the notch write, what the amplifier took is told.
    if (!notchDepth_ && !session_->Link().Busy()) answerAcceptedWrites();
    updateTuningActions();
    publishLinkIdle();
}

// Emits only when the state differs from the one last told, so it may be called wherever something
// could have changed.
void MainWindow::publishLinkIdle() {
    const bool idle = linkIdle();
    if (idle != linkWasIdle_) {
        linkWasIdle_ = idle;
        emit linkIdleChanged(idle);
    }
}

// Has to be called after each change of the cursor's visibility or of the running analysis, since
// the action does not follow them by itself.
void MainWindow::updateTuningActions() {
    resonanceCursorAction_->setEnabled(cursor_->shown() && !analysisRunning());
}

// Finds the strongest resonance and moves the cursor to the plotted point nearest to it. The
// conditions of updateTuningActions() are checked again, so a call from elsewhere does no harm
// while no cursor is shown.
void MainWindow::placeCursorAtResonance() {
    if (!cursor_->shown() || analysisRunning()) return;
    // Only where the cursor can go.
    const std::span<const BodePoint> plotted = PlottedCurve(shown_.result);
    // lastPosition() is an index, so the number of points is one more: a last position of 99 gives
    // 100 points. The minimum is needed because first() must not be asked for more than the span
    // holds.
    const std::size_t positions = static_cast<std::size_t>(cursor_->lastPosition()) + 1;
    const std::span<const BodePoint> curve = plotted.first(std::min(plotted.size(), positions));
    // From the samples where they are at hand: the curve's blend of the runs moves resonances.
    const std::optional<CurvePeak> resonance = StrongestResonance(
        shown_.samples.empty() ? FindPeaks(curve)
                               : FindAccuratePeaks(ComputeAccurateResponse(shown_.samples)));
    if (!resonance) {
        prompts_->Information(QString::fromUtf8(kTitle), NoResonance());
        return;
    }
    // A resonance found from the samples need not fall on a plotted frequency, so the closest
    // point is looked up. A negative index means there is none, and the cursor stays.
    const int k = NearestPointOverLogFrequency(curve, resonance->frequencyHz);
    if (k < 0) return;
    // The monitor page holds the cursor's value fields, so it is brought to the front before the
    // move.
    ui_->settingsTabs->setCurrentWidget(ui_->monitorPage);
    cursor_->moveTo(k);
}

// Called at start-up and for each request of a second start. An empty name only brings the window
// forward and leaves a waiting file in place, while a new name replaces it: of two files sent
// while a dialog is open, only the second is opened.
void MainWindow::handOver(const QString& file) {
    if (!file.isEmpty()) handedFile_ = file;
    raiseDue_ = true;
    takeHandOver();
}

// Does the two parts of a request separately: the window comes forward at once even under a
// dialog, while the file waits for event() to call again. Each part is cleared before it is
// carried out, so a repeated call does not do it twice.
void MainWindow::takeHandOver() {
    if (!isVisible()) return;  // the start-up hands it over again once the window shows
    if (std::exchange(raiseDue_, false)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    }
    // Not under a dialog's feet: the file waits until it has closed.
    if (QApplication::activeModalWidget()) return;
    if (const std::optional<QString> file = std::exchange(handedFile_, std::nullopt)) openFile(*file);
}

// Picks up a file that takeHandOver() kept back: Qt sends WindowUnblocked when a modal dialog
// stops blocking this window. The call is queued, so it runs only after the event loop is reached
// again.
bool MainWindow::event(QEvent* event) {
    // Once the dialog has gone completely.
    if (event->type() == QEvent::WindowUnblocked && handedFile_)
        QMetaObject::invokeMethod(this, &MainWindow::takeHandOver, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

// Made at the first use and then kept, so its filters survive closing. Raising and activating
// bring forward a browser that is already open behind other windows.
void MainWindow::showHistoryBrowser() {
    if (!historyBrowser_) historyBrowser_ = new HistoryBrowser(*this);
    historyBrowser_->show();
    historyBrowser_->raise();
    historyBrowser_->activateWindow();
}

// The history browser calls this before it uses workbench(), so the window must exist when this
// returns.
void MainWindow::showWorkbench() {
    if (!workbench_) workbench_ = new WorkbenchWindow(*this);
    workbench_->show();
    workbench_->raise();
    workbench_->activateWindow();
}

// ---- chart ----

bool MainWindow::cursorShown() const { return cursor_->shown(); }
int MainWindow::cursorIndex() const { return cursor_->index(); }

void MainWindow::showChart() { ui_->chartView->showPicture(chart_.ChartBitmap()); }

// The cursor has to be hidden before updateTuningActions(), which asks whether it is shown.
void MainWindow::ClearChart() {
    cursor_->hide();
    updateTuningActions();
    chart_.DrawChartFrame();
    showChart();
}

void MainWindow::PlotResponse(const std::vector<ChartSegment>& segments) {
    chart_.DrawSegments(segments);
    showChart();
}

// The frequency text is more than display: writeCursorFrequency() reads it back from the field, so
// its format must stay one that the write can parse.
void MainWindow::showCursorValues(const BodePoint& p) {
    ui_->frequencyField->setText(LocaleDecimal(FormatCursorFrequency(p.frequency)));
    ui_->gainField->setText(Q(FormatCursorInteger(p.gain)));
    ui_->phaseField->setText(Q(FormatCursorInteger(p.phase)));
}

// ---- files ----

SaveResult MainWindow::saveResult() { return files_->Save(); }

void MainWindow::openResult() {
    const QString path = prompts_->OpenFileName();
    if (!path.isEmpty()) openFile(path);
}

// Serves both the menu and a handed-over file. The cursor is moved to the first position while the
// old curve is still in place. When Open() fails, the samples and the history id of the result
// shown before are left as they were.
void MainWindow::openFile(const QString& path) {
    cursor_->moveTo(0);
    BodFile content;
    AcceptedFields ok;
    if (!files_->Open(path, content, ok)) return;
    shown_.samples = files_->SamplesBeside(path.toStdString(), content);
    // 0 marks a result that belongs to no history entry.
    shown_.historyId = 0;
    shown_.historyStation = 0;
    showOpenedResult(ok);
}

// Puts the entry into the form of a file's content, so that its conditions pass through
// ApplyFileConditions() and the display through showOpenedResult(), as for a .bod file. The
// entry's name, time, samples and station replace those of the last result.
void MainWindow::openHistoryEntry(const HistoryEntry& entry) {
    cursor_->moveTo(0);
    BodFile content;
    content.points = ResultOfEntry(entry).plottedPoints;
    content.conditions = entry.conditions;
    content.ampId = entry.amplifierCode;
    const AcceptedFields ok =
        ApplyFileConditions(content, shown_.conditions, shown_.fileConditions, shown_.ampIdCode);
    shown_.result.plottedPoints = content.points;
    shown_.fileName = HistoryEntryName(entry.id);
    // The entry comes from no file, so the folder of the last one must not stay behind.
    shown_.folder.clear();
    shown_.fileTimestamp = static_cast<std::time_t>(entry.timeUtc);
    shown_.samples = {entry.samples};
    shown_.historyId = entry.id;
    shown_.historyStation = entry.station;
    showOpenedResult(ok);
}

// The common last step for files and history entries; the points, the conditions and the name must
// already be in shown_. Only the accepted fields reach the controls, and the others keep what they
// showed.
void MainWindow::showOpenedResult(const AcceptedFields& ok) {
    const ExcitationConditions& c = shown_.conditions;
    if (ok.mode) ui_->modeGroup->setChoice(c.mode);
    if (ok.torque) ui_->torqueSpin->setClampedValue(c.torque);
    if (ok.stroke) ui_->strokeSpin->setClampedValue(c.stroke);
    if (ok.notch) ui_->notchGroup->setChoice(c.notch);
    setCaption(kCaptionPrefix + shown_.fileName);

    const std::vector<ChartSegment> segments = RebuildScreenPoints(shown_.result);
    ui_->chartView->showPicture(QImage());
    ClearChart();
    chart_.DrawSegments(segments);
    printAction_->setEnabled(true);
    showChart();
    // Placed only after the new curve is drawn, since ClearChart() has hidden the cursor.
    cursor_->placeAtFirstPoint();
    ui_->frequencyTarget->setEnabled(true);
    ui_->frequencyWriteButton->setEnabled(true);
    shown_.fromFile = true;
    // Emptied because what was written to the connected amplifier need not be what was in force
    // when this result was measured.
    shown_.written = {};
    updateTuningActions();
    // Comes last, so that whoever listens finds shown_, the chart and the cursor already on the
    // new result.
    emit resultChanged();
}

std::vector<AcquisitionBuffer> MainWindow::samplesBeside(const std::string& bodPath, const BodFile& file) {
    return files_->SamplesBeside(bodPath, file);
}

std::string MainWindow::printedFileName() const { return files_->PrintedFileName(); }

void MainWindow::printResult() { files_->Print(chart_.ChartBitmap(), ExcitationSettings()); }

void MainWindow::setCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

// ---- what the engine and the sequence report ----

void MainWindow::ShowWarning(const std::string& text) { warn(BoxText(text)); }
// A warning is taken as the end of the write under way, so its expected value is dropped and
// cannot be recorded as accepted later.
void MainWindow::warn(const QString& text) {
    expectedWrite_.reset();
    // A notch's frequency the amplifier took before it refused the depth is told first.
    answerAcceptedWrites();
    prompts_->Warning(WarningTitle(), text);
}
void MainWindow::ShowInformation(const std::string& text) {
    prompts_->Information(QString::fromUtf8(kTitle), BoxText(text));
}
// Sorts the outcomes into three. A port failure, when no port was given in the options, gets a
// message of its own with the device and the reason; other failures go to the base class; an
// accepted write is recorded and told here, or later if it is the first half of a notch.
void MainWindow::TransactionEnded(LinkOutcome outcome) {
    if (outcome == LinkOutcome::PortFailure && !options_.port) {
        // The message alone names neither the device nor why it would not open.
        warn(BoxText(OutcomeText(outcome)) + QLatin1Char('\n') +
             PortFailureLine(session_->Port().DevicePath(), session_->Port().portName,
                             session_->Port().Fault().error));
        return;
    }
    if (outcome != LinkOutcome::Written) {
        AnalysisObserver::TransactionEnded(outcome);
        return;
    }
    // An accepted write is told with the others of its notch, in the window's own words.
    if (notchDepth_) notchDepth_->frequencyAccepted = true;
    recordAcceptedWrite();
    // A notch's frequency is answered together with its depth.
    if (!notchDepth_) answerAcceptedWrites();
}
// The sequence drives the progress window through these calls. The window is made once in the
// constructor and afterwards only shown and hidden.
void MainWindow::ShowProgress() { progressWindow_->show(); }
void MainWindow::HideProgress() { progressWindow_->hide(); }
void MainWindow::SetProgressText(const std::string& text) {
    progressWindow_->statusField->setText(Q(Translated(text)));
}
void MainWindow::SetProgressPosition(int position) { progressWindow_->progressBar->setValue(position); }
void MainWindow::SetProgressStep(int step) { progressWindow_->setStep(step); }
void MainWindow::StepProgress() { progressWindow_->stepIt(); }

void MainWindow::RunningChanged(bool running) {
    // The parameter tool's picture, else one of our own.
    QImage picture;
    if (!picture.load(Q(toolFolder_ + (running ? kStopPicture : kStartPicture))))
        picture = running ? StopButtonPicture() : StartButtonPicture();
    ui_->startStopButton->setIcon(QPixmap::fromImage(picture));
}

// Kept for later: rememberAnalysis() stores this code with the measurement.
void MainWindow::AmplifierIdentified(std::uint16_t code) { shown_.ampIdCode = code; }

// The arguments are dropped, because noteLinkActivity() asks the link itself for its state.
void MainWindow::LinkActivity(bool, bool) { noteLinkActivity(); }

ExcitationConditions MainWindow::ExcitationSettings() {
    return ExcitationConditions{ui_->modeGroup->choice(), ui_->torqueSpin->clampedValue(),
                                ui_->strokeSpin->clampedValue(), ui_->notchGroup->choice()};
}

// The conditions the measurement runs with are kept apart from the controls, which the operator
// may change before the history entry is made.
void MainWindow::ConditionsTaken(const ExcitationConditions& conditions) { shown_.conditions = conditions; }

// The counterpart of showOpenedResult() for a new measurement. It marks the result as unsaved and
// enables saving, which opening a result does not do here.
void MainWindow::ResultComplete() {
    printAction_->setEnabled(true);
    cursor_->placeAtFirstPoint();
    setCaption(std::string(kCaptionPrefix) + kNewResultName);
    saveAction_->setEnabled(true);
    shown_.unsaved = true;
    ui_->frequencyTarget->setEnabled(true);
    ui_->frequencyWriteButton->setEnabled(true);
    shown_.fromFile = false;
    shown_.folder.clear();
    shown_.samples = {session_->Sequence().Samples()};
    // Takes the settings recorded for this device and station at the end of the measurement, so
    // that later writes do not change what is kept with the result.
    shown_.written = writtenToAmplifier().settings;
    // Recorded before resultChanged goes out, so that the history browser, which refreshes on that
    // signal, already finds the new entry.
    rememberAnalysis();
    updateTuningActions();
    emit resultChanged();
}

// ---- the history ----

std::string MainWindow::historyPath() const {
    return options_.historyPath.empty() ? HistoryStore::DefaultPath() : options_.historyPath;
}

// When registry.ini does not allow the history, the recorder gets an empty path and the menu entry
// is greyed and unticked. Otherwise the tick takes the state remembered from the last session.
void MainWindow::setUpHistory() {
    const std::string registry = options_.registryPath;
    const bool allowed = (registry.empty() ? SettingsStore() : SettingsStore(registry)).HistoryAllowed();
    history_ = std::make_unique<HistoryRecorder>(allowed ? historyPath() : "");
    // registry.ini's switch is the operator's: the menu cannot turn it back on.
    historyAction_->setEnabled(allowed);
    // Without the blocker, setting the tick would call keepHistory() and write back the state that
    // was only just read.
    const QSignalBlocker quiet(historyAction_);
    historyAction_->setChecked(allowed && WindowMemory().HistoryOn());
}

// Stores the choice for later sessions only; in this one rememberAnalysis() looks at the tick
// itself for each result.
void MainWindow::keepHistory(bool on) {
    std::string error;
    if (!WindowMemory().KeepHistoryOn(on, error)) prompts_->Error(Q(error));
}

// Stores the language for the next start; the texts of the running window stay as they are.
// options_.language is the one now in use, so going back to it is stored but needs no message.
void MainWindow::chooseLanguage(Language language) {
    std::string error;
    if (!WindowMemory().KeepLanguageName(language == Language::English ? "en" : "zh", error)) {
        prompts_->Error(Q(error));
        return;
    }
    if (language == options_.language) return;
    // In the language chosen, which the operator reads.
    prompts_->Information(QString::fromUtf8(kTitle),
                          language == Language::English
                              ? QStringLiteral("Vexolan will be in English from its next start.")
                              : QStringLiteral("Vexolan 下次启动时使用中文。"));
}

// Records the measurement if the tick is set. The id is cleared first and stays 0 when nothing was
// recorded, so that a new result is never tied to the entry of the one before.
void MainWindow::rememberAnalysis() {
    shown_.historyId = 0;
    if (!history_ || !historyAction_->isChecked()) return;
    const SerialPort& port = session_->Port();
    // Filled by position, so the values must follow the order of the fields of MeasuredAt. The
    // port's name and the device behind it are both kept, as the mapping between them can change.
    const MeasuredAt at{std::time(nullptr),
                        port.portName,
                        portDevice(),
                        static_cast<std::int32_t>(port.line.baudRate),
                        session_->Link().Settings().stationNumber,
                        static_cast<std::uint16_t>(shown_.ampIdCode),
                        shown_.conditions};
    std::string message;
    shown_.historyId =
        history_->Record(AnalysisEntry(at, session_->Sequence().Samples(), shown_.result), message)
            .value_or(0);
    shown_.historyStation = at.station;
    // Once: the history is off for the rest of the session after it, and the result shows.
    if (!message.empty()) prompts_->Warning(WarningTitle(), Q(message));
}

}  // namespace vx
