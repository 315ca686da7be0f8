// The pictures of the user manual, taken of the real window and its real dialogs on the
// off-screen platform, the analyses against the simulated amplifier. Each picture is checked for
// what the manual says it shows. scripts/manual-pictures copies them into docs/manual/pictures/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/commsettingsdialog.h"
#include "app/historybrowser.h"
#include "app/messages.h"
#include "app/progresswindow.h"
#include "app/qttranslation.h"
#include "app/usagenotice.h"
#include "app/widgets.h"
#include "app/workbenchwindow.h"
#include "bode/cursor.h"
#include "link/amplink.h"
#include "link/messages.h"
#include "platform/language.h"
#include "sequence/analysissequence.h"
#include "sequence/messages.h"
#include "tests/support/apprig.h"
#include "tests/support/process.h"

namespace vx::test {
namespace {

constexpr int kLongWaitMs = 60000;  // a loaded two-core machine must not fail a wait

// The ASSERT on the folder returns only from this function, so a failure marks the test failed
// while the caller goes on. An existing folder is fine for mkpath, and a picture left by an
// earlier run is overwritten. The suffix in `name` picks the file format.
void SavePicture(const QPixmap& picture, const char* name) {
    const QString folder = QStringLiteral(VX_BINARY_DIR "/manual-pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(picture.isNull()) << name;
    EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + QLatin1String(name))) << name;
}

// Runs `open`, which shows a modal dialog and returns once it is closed; while it is up, `answer`
// gets it (to check, grab and close it). A dialog that is still up a minute later is closed, so
// a failure cannot hang the test.
void WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& answer) {
    // `open` blocks in the dialog's own event loop, so nothing after it runs until the dialog
    // closes. That loop still serves timers, which is why the dialog is looked for from a 20 ms
    // tick. The lambda uses these locals by reference, and `watch` is declared last so that it is
    // destroyed before them.
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !answered) {
            // Set before the call, because `answer` may itself run the event loop; a further tick
            // would otherwise answer the same dialog twice.
            answered = true;
            answer(modal);
        } else if (modal && clock.elapsed() > kLongWaitMs) {
            // Reached when `answer` has run but left the dialog open, for instance after a failed
            // ASSERT in it. The time counts from before `open`, and every later tick tries again,
            // so a second dialog in the same call is closed as well.
            modal->close();
        }
    });
    watch.start();
    open();
    watch.stop();
    // Also fails when `open` returned before the first tick saw a dialog.
    EXPECT_TRUE(answered) << "no dialog came up";
}

// The text is compared whole, mnemonic marker included: "是[&Y]" matches, "是" does not. Returns
// null when no button has it, which callers must check.
QAbstractButton* ButtonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

// The program's real message boxes; each is checked against what the window asked for, grabbed
// when a picture name is waiting, and answered.
class PicturedPrompts : public QtPrompts {
public:
    PicturedPrompts() : QtPrompts(nullptr) {}

    // One entry for each message box asked for, in order, added before the box appears. Tests
    // count the entries, so they clear the list between stages.
    std::vector<Shown> shown;
    // Good for one message box: Box() takes it and resets it to null. The print dialog doesn't use
    // it.
    const char* nextPicture = nullptr;
    // Picks the button pressed in the next question and stays in force until a test changes it.
    CloseAnswer closeAnswer = CloseAnswer::Cancel;
    // Answers for the file dialogs, used from the front. An empty queue gives an empty answer, and
    // no file dialog is opened in either case.
    std::deque<QString> saveNames, openNames;
    // The PDF file the print dialog is told to write, through its "Print to File (PDF)" printer,
    // and the one it offered.
    QString pdfPath, offeredPdf;

    // The qualified call to QtPrompts::Warning opens the real box; an unqualified one would come
    // back to this override and recurse without end. The other overrides do the same.
    void Warning(const QString& title, const QString& text) override {
        Box("warning", title, text, Tr("确定"), [&] { QtPrompts::Warning(title, text); });
    }
    void Information(const QString& title, const QString& text) override {
        Box("information", title, text, Tr("确定"), [&] { QtPrompts::Information(title, text); });
    }
    void Error(const QString& text) override {
        Box("error", QStringLiteral("Vexolan"), text, Tr("确定"), [&] { QtPrompts::Error(text); });
    }
    CloseAnswer AskYesNoCancel(const QString& text) override {
        // Tr gives the label in the language the window runs in, so the button is found in the
        // Chinese and the English rig alike.
        const QString button = closeAnswer == CloseAnswer::Yes  ? Tr("是[&Y]")
                               : closeAnswer == CloseAnswer::No ? Tr("否[&N]")
                                                                : Tr("取消");
        // The value returned is the one the real box reports after the click, not a copy of
        // closeAnswer, so the step from button to answer is exercised too.
        CloseAnswer answer = CloseAnswer::Cancel;
        Box("question", WarningTitle(), text, button, [&] { answer = QtPrompts::AskYesNoCancel(text); });
        return answer;
    }
    SaveChoice SaveFileName() override {
        if (saveNames.empty()) return {};
        QString s = saveNames.front();
        saveNames.pop_front();
        return {s, SaveFormat::Bod};
    }
    QString OpenFileName() override {
        if (openNames.empty()) return {};
        QString s = openNames.front();
        openNames.pop_front();
        return s;
    }
    // Runs the real print dialog and returns its own verdict. An ASSERT in the lambda leaves only
    // the lambda; the dialog then stays up until WhileModal closes it.
    bool SetUpPrinter(QPrinter& printer) override {
        bool accepted = false;
        WhileModal([&] { accepted = QtPrompts::SetUpPrinter(printer); },
                   [&](QWidget* modal) {
                       auto* dialog = qobject_cast<QPrintDialog*>(modal);
                       ASSERT_NE(dialog, nullptr);
                       // These are object names inside Qt's own print dialog, not part of its
                       // public interface. A Qt that names them differently fails the ASSERT
                       // below.
                       auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                       auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
                       ASSERT_TRUE(printers && file);
                       // Looked up through Qt's translation context, because the printer list
                       // shows this entry in the installed language.
                       const int pdf = printers->findText(
                           QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
                       ASSERT_GE(pdf, 0);
                       // Read before the printer and the name are changed, so that it is the
                       // program's own proposal.
                       offeredPdf = file->text();
                       printers->setCurrentIndex(pdf);
                       // The picture shows a name a reader would type, not the test's folder.
                       file->setText(QStringLiteral("/tmp/result.pdf"));
                       SavePicture(dialog->grab(), "print-dialog.png");
                       // The real path must be back before accept(), or the print would go to the
                       // name typed for the picture.
                       file->setText(pdfPath);
                       dialog->accept();
                   });
        return accepted;
    }

private:
    void Box(const char* kind, const QString& title, const QString& text, const QString& button,
             const std::function<void()>& show) {
        shown.push_back({kind, title, text});
        // Taken before the box opens, so a second box cannot overwrite the first one's picture.
        const char* picture = std::exchange(nextPicture, nullptr);
        // The box blocks the test's thread until its button is clicked. A test that waits for
        // `shown` to fill therefore goes on only after the box has been answered.
        WhileModal(show, [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), title);
            EXPECT_EQ(box->text(), text);
            if (picture) SavePicture(box->grab(), picture);
            QAbstractButton* b = ButtonNamed(box, button);
            ASSERT_NE(b, nullptr) << button.toStdString();
            // If one of the ASSERTs above fails, this click is not reached and the box waits for
            // WhileModal's time limit.
            b->click();
        });
    }
};

// A window on its own registry.ini and servo.set, COM1 mapped to the given device, with the real
// message boxes.
struct ManualRig {
    // Qt's own dialogs in Chinese, as the window shows them, or the program's English; first in,
    // last out.
    QTranslator translator;
    // Must come before configHome, which is built from its path.
    TempDir dir;
    ScratchConfigHome configHome{dir / "config"};
    PicturedPrompts prompts;
    // Declared last and so destroyed first: the window is given the address of `prompts` and must
    // not outlive it.
    std::unique_ptr<MainWindow> form;

    // `com1` is the device path behind COM1 and `timeout` the number of milliseconds as text; both
    // go into the files below, which have to exist before the window is made.
    ManualRig(const std::string& com1, const std::string& timeout, Language language = Language::Chinese) {
        std::string error;
        // EXPECT, not ASSERT, since GoogleTest's fatal assertions return and cannot be used in a
        // constructor. For Chinese only Qt's own texts need a translator, as the program's texts
        // are Chinese in the source.
        if (language == Language::Chinese)
            EXPECT_TRUE(InstallQtChinese(translator)) << "qt6-translations-l10n is not installed";
        else
            EXPECT_TRUE(InstallLanguage(language, translator, error)) << error;
        // Creates `product` on the way, where servo.set is written next.
        std::filesystem::create_directories(dir / "product/Parmtool");
        WriteText(dir / "registry.ini",
                  "[Parmwin.Exe]\nPATH=" + (dir / "product") + "\n[Ports]\nCOM1=" + com1 + "\n");
        // The tests rely on these values: port COM1, 38400 baud and the time-out appear in the
        // settings dialog, and station 01 with the name AXIS-X in the caption. With "500" the
        // field reads "500ms".
        WriteText(dir / "product/servo.set", "Vexolan\r\n\r\nVEL, COM1,38400,2," + timeout +
                                                 "ms,8,2,0,0\r\nampid=01,ampname=AXIS-X\r\n");
        AppOptions options;
        options.startupWindows = false;
        options.prompts = &prompts;
        options.registryPath = dir / "registry.ini";
        options.historyPath = dir / "history.sqlite";
        options.language = language;
        form = std::make_unique<MainWindow>(options);
        form->initialise();
        // The tests reach this dialog through commSettingsDialog() and need it to exist before
        // they open it.
        form->createCommSettingsDialog();
        form->show();
    }
    ~ManualRig() {
        // With an unsaved result, close() would ask first, and the default answer, Cancel, would
        // keep the window open.
        form->shownResult().unsaved = false;
        form->close();
    }
    std::string Caption() const { return form->windowTitle().toStdString(); }
};

TEST(ManualPictures, StartUpMenuSettingsAndAPortThatCannotOpen) {
    // Made apart from the rig, which turns the start-up windows off. grab() renders a widget that
    // was never shown.
    UsageNotice notice(nullptr);
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("使用上的注意"));
    EXPECT_EQ(notice.okButton->text(), QStringLiteral("确定"));
    SavePicture(notice.grab(), "usage-notice.png");

    // COM1 is the manual's by-id example, an adapter that is not plugged in: the settings dialog
    // says so, and START cannot open it.
    const std::string unplugged = "/dev/serial/by-id/usb-FTDI_USB-RS485-if00-port0";
    // The test needs this path to be absent; on a machine that has such an adapter it stops here.
    ASSERT_FALSE(std::filesystem::exists(unplugged));
    ManualRig rig(unplugged, "500");
    MainWindow& w = *rig.form;
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：01  名称：AXIS-X");
    EXPECT_EQ(Child<QTabWidget>(w, "settingsTabs")->currentWidget(), Child<QWidget>(w, "monitorPage"));
    for (QLineEdit* field : {Child<QLineEdit>(w, "frequencyField"), Child<QLineEdit>(w, "gainField"),
                             Child<QLineEdit>(w, "phaseField")})
        EXPECT_EQ(field->text(), QStringLiteral("0"));
    EXPECT_FALSE(Child<TwoLineButton>(w, "frequencyWriteButton")->isEnabled());
    SavePicture(w.grab(), "window-at-start.png");

    Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "excitationPage"));
    // The last number follows the notch choice: the analysis test sets that to 1 and gets {0, 50,
    // 3, 1}.
    EXPECT_EQ(w.ExcitationSettings(), (ExcitationConditions{0, 50, 3, 0}));
    SavePicture(w.grab(), "excitation-page.png");

    // The menu is reached as the parent of one of its actions, so the cast gives null if the
    // action belongs to something else.
    auto* file = qobject_cast<QMenu*>(Child<QAction>(w, "openAction")->parent());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), QStringLiteral("文件(&F)"));
    EXPECT_TRUE(Child<QAction>(w, "openAction")->isEnabled());
    EXPECT_FALSE(Child<QAction>(w, "saveAction")->isEnabled());
    EXPECT_FALSE(Child<QAction>(w, "printAction")->isEnabled());
    // popup() returns at once, unlike exec(), so the menu can be grabbed here without WhileModal.
    file->popup(w.mapToGlobal(QPoint(0, w.menuBar()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file, kLongWaitMs));
    SavePicture(file->grab(), "file-menu.png");
    file->close();

    CommSettingsDialog* d = w.commSettingsDialog();
    WhileModal([&] { w.editCommSettings(); },
               [&](QWidget* modal) {
                   ASSERT_EQ(modal, d);
                   EXPECT_EQ(d->windowTitle(), QStringLiteral("通信設定"));
                   EXPECT_EQ(d->portList->currentText(), QStringLiteral("COM1"));
                   EXPECT_EQ(d->timeoutList->currentText(), QStringLiteral("500"));
                   EXPECT_EQ(d->baudList->currentText(), QStringLiteral("38400"));
                   EXPECT_EQ(d->stationList->currentText(), QStringLiteral("01"));
                   // The tool tip is checked for the whole device path, the label only for its
                   // ending.
                   EXPECT_EQ(d->deviceLabel->toolTip(),
                             QString::fromStdString(unplugged) + QStringLiteral("（不存在）"));
                   EXPECT_TRUE(d->deviceLabel->text().endsWith(QStringLiteral("（不存在）")));
                   SavePicture(d->grab(), "comm-settings.png");
                   // The second entry is station 02. servo.set names only station 01, so the
                   // caption afterwards has no name.
                   d->stationList->setCurrentIndex(1);
                   d->okButton->click();
               });
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：02");
    EXPECT_EQ(w.link().Settings().stationNumber, 2);

    // START on a port that cannot be opened: the warning, and nothing runs.
    rig.prompts.nextPicture = "port-cannot-open.png";
    // click() returns only once the warning has been answered, so the checks below need no wait.
    Child<QPushButton>(w, "startStopButton")->click();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].kind, "warning");
    // The last line is the device path with the system's own text for ENOENT, taken from strerror
    // so that it matches on the machine at hand.
    EXPECT_EQ(rig.prompts.shown[0].text.toStdString(),
              "通信端口无法打开。\n①Parm Tool跟踪或者监视2使用中。\n②伺服放大器的电源可能没有接通。\n" +
                  unplugged + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(w.progressWindow()->isVisible());
    EXPECT_EQ(w.sequence().Status().state, SequenceState::Idle);
}

class ManualPicturesAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        // Written notches act only in runs started with the notch filter valid, as the manual
        // tells the operator to set it for the check.
        sim_ = std::make_unique<Process>(VX_AMPSIM, std::vector<std::string>{"--notch-follows-mode"});
        // The simulator's first line of output is the path of the device to connect to; it has 20
        // seconds to print it. A fatal failure in SetUp keeps the test body from running.
        const auto path = sim_->ReadLine(20000);
        ASSERT_TRUE(path && path->rfind("/dev/", 0) == 0) << path.value_or("(nothing)");
        // The longest time-out but one: no picture is of a time-out.
        rig_ = std::make_unique<ManualRig>(*path, "5000");
    }

    // Waits for the sequence to be idle and the port to be closed as well, because the next step
    // opens it again. The event loop runs meanwhile; false means the time ran out.
    bool WaitIdle() {
        return QTest::qWaitFor(
            [&] {
                return rig_->form->sequence().Status().state == SequenceState::Idle &&
                       !rig_->form->serialPort().IsOpen();
            },
            kLongWaitMs);
    }
    // Starts an analysis from the excitation page and waits for its end.
    void Analyse(const char* progressPicture) {
        // A void function so that ASSERT can be used. A failure ends only this function, which is
        // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        MainWindow& w = *rig_->form;
        Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "excitationPage"));
        Child<QPushButton>(w, "startStopButton")->click();
        ProgressWindow* p = w.progressWindow();
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(p->statusField->text(), QString::fromUtf8(kTextStarting));
        if (progressPicture) {
            // Waits for a stage in the middle of the run, so the picture has a bar that is neither
            // empty nor full.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return p->statusField->text() == QString::fromUtf8(kTextRunning[1]); }, kLongWaitMs));
            EXPECT_EQ(p->windowTitle(), QStringLiteral("分析进行中！！"));
            EXPECT_GT(p->progressBar->value(), 0);
            EXPECT_LT(p->progressBar->value(), 100);
            SavePicture(p->grab(), progressPicture);
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return p->statusField->text() == QString::fromUtf8(kTextFinished); }, kLongWaitMs))
            << "no result; last status " << p->statusField->text().toStdString();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(rig_->Caption(), "Vexolan - newname.bod");
        // Holds only if the caller has cleared the prompts of earlier steps.
        EXPECT_TRUE(rig_->prompts.shown.empty());
        // The progress window goes by itself after the end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->isVisible(); }, kLongWaitMs));
        // Back to the page with the cursor fields, which the later pictures are meant to show.
        Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "monitorPage"));
    }

    std::unique_ptr<Process> sim_;
    // Declared after sim_ and so destroyed first: the window closes while the simulator still
    // runs.
    std::unique_ptr<ManualRig> rig_;
};

TEST_F(ManualPicturesAnalysis, AnalysisCursorNotchWriteAndTheSecondAnalysisShowsTheDip) {
    MainWindow& w = *rig_->form;
    ASSERT_NO_FATAL_FAILURE(Analyse("progress.png"));
    // A copy, because the second analysis replaces the shown result and is compared with this one.
    const BodeResultSet first = w.shownResult().result;
    // The index of the last point, so there are 167 points, 0 to 166.
    ASSERT_EQ(first.lastPlottedIndex, 166);
    // Right after the analysis the cursor is on the first point.
    EXPECT_EQ(w.cursorIndex(), 0);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("2.4"));
    // At this moment the gain and phase fields hold values worked back from the drawn pixel, which
    // can differ a little from the plotted point. After a cursor move, as on the resonance below,
    // the gain is checked against the plotted point itself.
    const BodePoint back = PointFromPixels(first.screenPoints[0]);
    EXPECT_EQ(Child<QLineEdit>(w, "gainField")->text().toStdString(), FormatCursorInteger(back.gain));
    EXPECT_EQ(Child<QLineEdit>(w, "phaseField")->text().toStdString(), FormatCursorInteger(back.phase));
    EXPECT_TRUE(Child<QAction>(w, "saveAction")->isEnabled());
    EXPECT_TRUE(Child<TwoLineButton>(w, "frequencyWriteButton")->isEnabled());
    SavePicture(w.grab(), "result.png");

    // The keys move the cursor once the scroll bar has the focus.
    w.activateWindow();
    // Key events and focus need an active window, so there is no point in going on without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kLongWaitMs));
    Child<QScrollBar>(w, "cursorScrollBar")->setFocus();
    struct Step {
        Qt::Key key;
        int index;
    };
    // Page Down and Page Up move ten points, stopping at the first point.
    const Step steps[] = {{Qt::Key_End, 166}, {Qt::Key_Home, 0},      {Qt::Key_Right, 1},
                          {Qt::Key_Down, 2},  {Qt::Key_PageDown, 12}, {Qt::Key_Left, 11},
                          {Qt::Key_Up, 10},   {Qt::Key_PageUp, 0}};
    // Each step starts where the one before ended: from 2, Page Down gives 12, Left 11, Up 10, and
    // Page Up 0.
    for (const Step& step : steps) {
        QTest::keyClick(Child<QScrollBar>(w, "cursorScrollBar"), step.key);
        EXPECT_EQ(w.cursorIndex(), step.index) << QTest::toString(step.key);
        EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
                  FormatCursorFrequency(first.plottedPoints[step.index].frequency));
    }
    // End checks the last frequency; the Home that follows puts the cursor back on 0, from where
    // the key presses to the peak are counted.
    QTest::keyClick(Child<QScrollBar>(w, "cursorScrollBar"), Qt::Key_End);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("1906.3"));
    QTest::keyClick(Child<QScrollBar>(w, "cursorScrollBar"), Qt::Key_Home);
    // The resonance: the highest gain above 300 Hz, at 500 Hz in the simulated plant.
    int peak = -1;
    // The limit of 300 Hz leaves out the low end, where the gain may be higher than at the
    // resonance. Of equal gains the first is kept, and -1 means that no point qualified.
    for (int k = 0; k <= 166; ++k)
        if (first.plottedPoints[k].frequency > 300 &&
            (peak < 0 || first.plottedPoints[k].gain > first.plottedPoints[peak].gain))
            peak = k;
    ASSERT_GE(peak, 0);
    // One press per point from index 0, so `peak` presses end exactly on the peak.
    for (int k = 0; k < peak; ++k) QTest::keyClick(Child<QScrollBar>(w, "cursorScrollBar"), Qt::Key_Right);
    ASSERT_EQ(w.cursorIndex(), peak);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("500.0"));
    EXPECT_EQ(Child<QLineEdit>(w, "gainField")->text().toStdString(),
              FormatCursorInteger(first.plottedPoints[peak].gain));
    Child<QComboBox>(w, "frequencyTarget")->setCurrentIndex(0);
    EXPECT_EQ(Child<QComboBox>(w, "frequencyTarget")->currentText(), QStringLiteral("陷波滤波器１频率"));
    SavePicture(w.grab(), "cursor-on-resonance.png");

    rig_->prompts.nextPicture = "write-done.png";
    Child<TwoLineButton>(w, "frequencyWriteButton")->click();
    // The first write must be over, with its port closed, before the second begins.
    ASSERT_TRUE(WaitIdle());
    Child<QComboBox>(w, "depthTarget")->setCurrentIndex(0);
    Child<ClampedSpinBox>(w, "depthSpin")->setClampedValue(20);
    Child<QPushButton>(w, "depthWriteButton")->click();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(rig_->prompts.shown.size(), 2u);
    for (const Shown& s : rig_->prompts.shown) EXPECT_EQ(s.kind, "information");
    EXPECT_EQ(rig_->prompts.shown[0].text, QStringLiteral("参数写入正常结束。\n陷波滤波器１频率：500 Hz"));
    EXPECT_EQ(rig_->prompts.shown[1].text, QStringLiteral("参数写入正常结束。\n陷波滤波器１衰减量：20 dB"));
    // Asks the simulator what it has stored, so the check doesn't rest on the message box alone.
    const std::string params = sim_->Command("params");
    EXPECT_NE(params.find("notch1=500Hz depth1=20dB"), std::string::npos) << params;
    // Analyse() below expects no message boxes.
    rig_->prompts.shown.clear();

    // Saved before the next analysis replaces it.
    TempDir out;
    rig_->prompts.saveNames = {QString::fromStdString(out / "before-notch.bod")};
    EXPECT_EQ(w.saveResult(), SaveResult::Saved);
    EXPECT_EQ(rig_->Caption(), "Vexolan - before-notch.bod");
    EXPECT_EQ(std::filesystem::file_size(out / "before-notch.bod"), 4628u);

    // Printed from the dialog into a PDF file.
    rig_->prompts.pdfPath = QString::fromStdString(out / "before-notch.pdf");
    w.printResult();
    EXPECT_TRUE(rig_->prompts.shown.empty());
    // The offer is the saved result's path with .pdf in place of .bod.
    EXPECT_EQ(rig_->prompts.offeredPdf, rig_->prompts.pdfPath) << "the saved result's name and folder";
    std::ifstream pdf(out / "before-notch.pdf", std::ios::binary);
    std::string head(5, '\0');
    pdf.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");

    // Without this the simulator, started with --notch-follows-mode, would leave the written notch
    // out of the second curve.
    Child<TwoChoiceGroup>(w, "notchGroup")->setChoice(1);
    ASSERT_NO_FATAL_FAILURE(Analyse(nullptr));
    // A reference to the live result: openResult() below replaces what it refers to, so it is for
    // use before that.
    const BodeResultSet& second = w.shownResult().result;
    EXPECT_EQ(w.shownResult().conditions, (ExcitationConditions{0, 50, 3, 1}));
    // The index from the first run is reused; the frequency check that follows confirms that it is
    // still the 500 Hz point.
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(peak);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("500.0"));
    EXPECT_EQ(Child<QLineEdit>(w, "gainField")->text().toStdString(),
              FormatCursorInteger(second.plottedPoints[peak].gain));
    // The notch pulls the resonance peak down by more than half its depth; far below it the
    // curve is as before.
    EXPECT_LT(second.plottedPoints[peak].gain, first.plottedPoints[peak].gain - 10);
    // Point 10 lies far below the notch, so a shift here would mean that the whole curve had
    // moved.
    EXPECT_NEAR(second.plottedPoints[10].gain, first.plottedPoints[10].gain, 0.5);
    SavePicture(w.grab(), "notch-effect.png");

    // Closing with the second result unsaved asks first; "取消" keeps the window.
    rig_->prompts.nextPicture = "close-question.png";
    rig_->prompts.closeAnswer = CloseAnswer::Cancel;
    // The window must survive this, as the rest of the test uses it.
    w.close();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(rig_->prompts.shown.size(), 1u);
    EXPECT_EQ(rig_->prompts.shown[0].text, CloseQuestion());

    // Opening the first result brings back its curve, its conditions and its name.
    rig_->prompts.openNames = {QString::fromStdString(out / "before-notch.bod")};
    w.openResult();
    EXPECT_EQ(rig_->Caption(), "Vexolan - before-notch.bod");
    EXPECT_EQ(w.shownResult().result.plottedPoints, first.plottedPoints);
    // The notch choice, 1 since the second analysis, is back at 0 as it was when the file was
    // saved.
    EXPECT_EQ(w.ExcitationSettings(), (ExcitationConditions{0, 50, 3, 0}));
    EXPECT_EQ(w.cursorIndex(), 0);
}

TEST_F(ManualPicturesAnalysis, TuningMenuAndTheWorkbenchBeforeAndAfterTheNotch) {
    MainWindow& w = *rig_->form;
    ASSERT_NO_FATAL_FAILURE(Analyse(nullptr));

    auto* tuning = qobject_cast<QMenu*>(Child<QAction>(w, "resonanceCursorAction")->parent());
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->title(), QStringLiteral("调谐(&U)"));
    EXPECT_TRUE(Child<QAction>(w, "resonanceCursorAction")->isEnabled());
    // The left edge of the menu's title, so that the menu drops down beneath it as it would after
    // a click.
    const QRect title = w.menuBar()->actionGeometry(tuning->menuAction());
    tuning->popup(w.mapToGlobal(QPoint(title.left(), w.menuBar()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tuning, kLongWaitMs));
    SavePicture(tuning->grab(), "tuning-menu.png");
    tuning->close();
    // Goes straight to the 500 Hz peak that the other test reaches key by key.
    Child<QAction>(w, "resonanceCursorAction")->trigger();
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("500.0"));

    Child<QAction>(w, "workbenchAction")->trigger();
    WorkbenchWindow* wb = w.workbench();
    ASSERT_NE(wb, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wb, kLongWaitMs));
    // The suggestion comes from the result just analysed; the frequency box checked next should
    // already hold its 500 Hz.
    ASSERT_TRUE(wb->suggestion() && wb->suggestion()->notch1);
    EXPECT_EQ(wb->frequencySpin->value(), 500);
    // Has to happen before the second analysis, which replaces the current result; it becomes the
    // first entry of the list checked below.
    wb->keepAsReference();
    wb->depthSpin->setValue(20);
    // One click writes frequency and depth, yet only one message comes, with a line for each.
    wb->writeButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig_->prompts.shown.empty(); }, kLongWaitMs));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(rig_->prompts.shown.size(), 1u);
    EXPECT_EQ(rig_->prompts.shown[0].text,
              QStringLiteral("参数写入正常结束。\n陷波滤波器１频率：500 Hz\n陷波滤波器１衰减量：20 dB"));
    const std::string params = sim_->Command("params");
    EXPECT_NE(params.find("notch1=500Hz depth1=20dB"), std::string::npos) << params;
    rig_->prompts.shown.clear();

    Child<TwoChoiceGroup>(w, "notchGroup")->setChoice(1);
    ASSERT_NO_FATAL_FAILURE(Analyse(nullptr));
    // The workbench stayed open during the analysis and must have taken in the new result by
    // itself.
    ASSERT_EQ(wb->entryList->count(), 2);
    EXPECT_EQ(wb->entryList->item(0)->text(), QStringLiteral("基准（调整前）"));
    EXPECT_EQ(wb->entryList->item(1)->text(), QStringLiteral("当前结果"));
    SavePicture(wb->grab(), "workbench.png");

    // Both analyses in the history, the newest selected.
    Child<QAction>(w, "historyBrowserAction")->trigger();
    HistoryBrowser* history = w.historyBrowser();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history, kLongWaitMs));
    ASSERT_EQ(history->shownIds().size(), 2u);
    Child<QTableWidget>(*history, "historyTable")->selectRow(0);
    SavePicture(history->grab(), "history-browser.png");
}

// The window in English, as the manual shows it beside the Chinese: a result, the settings, the
// workbench and a message box.
TEST(ManualPicturesEnglish, TheWindowItsSettingsTheWorkbenchAndAMessage) {
    // Declared before the rig so that it outlives the window, as in the fixture above.
    Process sim(VX_AMPSIM, {"--notch-follows-mode"});
    const auto path = sim.ReadLine(20000);
    ASSERT_TRUE(path && path->rfind("/dev/", 0) == 0) << path.value_or("(nothing)");
    ManualRig rig(*path, "5000", Language::English);
    MainWindow& w = *rig.form;
    EXPECT_EQ(rig.Caption(), "Vexolan  Station: 01  Name: AXIS-X");
    Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "excitationPage"));
    SavePicture(w.grab(), "en-excitation-page.png");
    Child<QPushButton>(w, "startStopButton")->click();
    EXPECT_EQ(w.progressWindow()->statusField->text(), QStringLiteral("Analysis started"));
    // The caption changes when the result arrives; the port may still be open then, hence the
    // second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Caption() == "Vexolan - newname.bod"; }, kLongWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.sequence().Status().state == SequenceState::Idle && !w.serialPort().IsOpen(); },
        kLongWaitMs));
    ASSERT_TRUE(rig.prompts.shown.empty());
    Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "monitorPage"));
    Child<QAction>(w, "resonanceCursorAction")->trigger();
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("500.0"));
    SavePicture(w.grab(), "en-result.png");

    CommSettingsDialog* d = w.commSettingsDialog();
    WhileModal([&] { w.editCommSettings(); },
               [&](QWidget* modal) {
                   ASSERT_EQ(modal, d);
                   EXPECT_EQ(d->windowTitle(), QStringLiteral("Communication"));
                   EXPECT_TRUE(d->deviceLabel->text().endsWith(QStringLiteral(" (present)")));
                   SavePicture(d->grab(), "en-comm-settings.png");
                   // Cancel, so the picture leaves the connection as it was for the write that
                   // follows.
                   d->cancelButton->click();
               });

    Child<QAction>(w, "workbenchAction")->trigger();
    WorkbenchWindow* wb = w.workbench();
    ASSERT_NE(wb, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wb, kLongWaitMs));
    // The workbench proposes the resonance frequency by itself; only the depth is set here.
    EXPECT_EQ(wb->frequencySpin->value(), 500);
    wb->depthSpin->setValue(20);
    rig.prompts.nextPicture = "en-write-done.png";
    wb->writeButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.prompts.shown.empty(); }, kLongWaitMs));
    // The list was empty after the analysis, so the single entry is the message of this write.
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].title, QStringLiteral("Vexolan"));
    EXPECT_EQ(rig.prompts.shown[0].text,
              QStringLiteral("The parameter was written.\nNotch 1 frequency: 500 Hz\nNotch 1 depth: 20 dB"));
    SavePicture(wb->grab(), "en-workbench.png");
}

}  // namespace
}  // namespace vx::test
