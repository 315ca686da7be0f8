/*
 * Drives the main window, its dialogs, the printed page and the instance lock, and checks what a
 * user would see on the screen or find on the disk. Cases about a whole window build an AppRig,
 * which holds a temporary folder, the window and scripted prompts. A case puts file names or
 * answers into the prompts first, calls the window, and then reads the recorded prompts, the
 * caption, the widgets and the files. Real modal dialogs block their caller, so a timer that
 * operates them has to be armed before they open. SampleFile is the shared result that the open,
 * save, cursor and print cases compare against.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <regex>

#include "app/commsettingsdialog.h"
#include "app/pictures.h"
#include "app/progresswindow.h"
#include "app/splashscreen.h"
#include "app/usagenotice.h"
#include "app/widgets.h"
#include "bode/cursor.h"
#include "files/bodfile.h"
#include "files/csvexport.h"
#include "files/print.h"
#include "link/amplink.h"
#include "link/paramwrite.h"
#include "platform/instancelock.h"
#include "platform/settingsstore.h"
#include "platform/timer.h"
#include "sequence/analysissequence.h"
#include "tests/support/apprig.h"
#include "tests/support/envguard.h"
#include "tests/support/pdfpage.h"

namespace vx::test {
namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a comparison with real content fails instead of throwing.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file like one saved after an analysis: 167 points on a falling line, marker at 167.
BodFile SampleFile() {
    BodFile f;
    // The last plotted entry, 166, comes to about 1777 Hz with gain -33.2 and phase -83. The two
    // lines after the loop overwrite what it put in entries 167 to 191.
    for (int k = 0; k < 192; ++k)
        f.points[k] = BodePoint{2.44140625 * std::pow(1.0405, k), -0.2 * k, -0.5 * k};
    // The 65535 ends the curve: opening this file has to give 166 as the last plotted index.
    f.points[167] = BodePoint{65535.0, 3, 3};
    for (int k = 168; k < 192; ++k) f.points[k] = BodePoint{};
    // The torque of 0 lies below the 1 at which its input field starts, which lets the cases tell
    // the kept conditions from what the field displays.
    f.conditions = ExcitationConditions{1, 0, 12, 1};
    // 43981 is 0xABCD.
    f.ampId = 43981;
    return f;
}

// Saves SampleFile() as r.bod in the rig's folder and opens it through the open dialog.
void OpenSample(AppRig& rig) {
    // An ASSERT in a helper returns only from the helper. The calling case runs on, and its own
    // checks then fail on a window without a result.
    std::string error;
    ASSERT_TRUE(WriteBodFile(rig.dir / "r.bod", SampleFile(), error)) << error;
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "r.bod")};
    rig.form->openResult();
}

TEST(Window, StartUpState) {
    AppRig rig;
    MainWindow& w = *rig.form;
    EXPECT_EQ(Child<QTabWidget>(w, "settingsTabs")->currentWidget(), Child<QWidget>(w, "monitorPage"));
    EXPECT_EQ(Child<QTabWidget>(w, "settingsTabs")->tabText(1), QStringLiteral("    监视 　 "));
    // With no result there is no cursor, and the three fields show a plain 0 instead of staying
    // empty.
    for (QLineEdit* m : {Child<QLineEdit>(w, "frequencyField"), Child<QLineEdit>(w, "gainField"),
                         Child<QLineEdit>(w, "phaseField")})
        EXPECT_EQ(m->text(), QStringLiteral("0"));
    EXPECT_FALSE(Child<QComboBox>(w, "frequencyTarget")->isEnabled());
    EXPECT_FALSE(Child<TwoLineButton>(w, "frequencyWriteButton")->isEnabled());
    EXPECT_FALSE(Child<QAction>(w, "saveAction")->isEnabled());
    EXPECT_FALSE(Child<QAction>(w, "printAction")->isEnabled());
    EXPECT_TRUE(Child<QAction>(w, "openAction")->isEnabled());
    // The depth list can be used from the start, unlike the frequency list above, which needs a
    // cursor to take its value from.
    EXPECT_TRUE(Child<QComboBox>(w, "depthTarget")->isEnabled());
    EXPECT_EQ(Child<QScrollBar>(w, "cursorScrollBar")->maximum(), 0);
    EXPECT_EQ(Child<TwoLineButton>(w, "frequencyWriteButton")->text(),
              QStringLiteral("光标位置的\n  频率设定"));
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：01  名称：SIM");
    // The folder ends in a slash, so a file name can be appended to it directly, as the start/stop
    // picture case does.
    EXPECT_EQ(w.toolFolder(), rig.dir / "product/Parmtool/");
    EXPECT_EQ(w.helpFile(), rig.dir / "product/Parmtool/vxlguide.hlp");
    // From the program's folder as from bin/ to share/, without the "..".
    EXPECT_EQ(w.manualFile(), VX_BINARY_DIR "/tests/share/vexolan/manual/index.html");
    // These are the conditions an analysis runs with when nobody has touched the excitation page.
    EXPECT_EQ(w.ExcitationSettings(), (ExcitationConditions{0, 50, 3, 0}));
    EXPECT_EQ(Child<ClampedSpinBox>(w, "depthSpin")->clampedValue(), 0);
    EXPECT_FALSE(w.progressWindow()->isVisible());
    // The chart shows the empty frame.
    BodeChart fresh;
    // Compared with a newly made chart instead of a stored picture, so a change to the frame's
    // drawing does not break this case.
    EXPECT_EQ(Child<ChartView>(w, "chartView")->picture(), fresh.ChartBitmap());
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(Window, MissingSettingsFileIsReportedWithItsPath) {
    TempDir dir;
    ScriptedPrompts prompts;
    // The folder named here is not created, so there is no servo.set to read in it.
    WriteText(dir / "registry.ini", "[Parmwin.Exe]\nPATH=" + (dir / "nowhere") + "\n");
    AppOptions options;
    options.startupWindows = false;
    options.prompts = &prompts;
    options.registryPath = dir / "registry.ini";
    MainWindow w(options);
    w.initialise();
    w.createCommSettingsDialog();
    // Exactly one error, although both initialise and createCommSettingsDialog have run by now.
    ASSERT_EQ(prompts.Texts("error").size(), 1u);
    EXPECT_EQ(prompts.Texts("error")[0],
              QString::fromStdString("不能打开文件 " + (dir / "nowhere") + "/servo.set."));
    // Without settings there is no station or name to add, so the caption is the program's name
    // alone.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vexolan"));
}

// Help opens the parameter tool's help file; without it our installed manual. When neither is
// there the error blames the help file; when the desktop has no viewer, it says so and where
// the file chosen is.
TEST(Window, HelpOpensTheHelpFileElseTheManual) {
    // The texts "help" and "manual" are only keys; the path lambda below turns them into the paths
    // of the current rig.
    struct Case {
        const char* name;
        bool helpFile, manual, desktopOpens;
        const char* opened;  // "help", "manual" or none
        const char* error;   // the file the error names, or none
        bool noViewer;       // the error says no viewer was found, rather than no file
    };
    // The last two cases differ in which file is there. In the last one both are, and the help
    // file is still the one tried and named: a desktop that cannot show it does not make the
    // window turn to the manual.
    const Case cases[] = {
        {"help file there", true, true, true, "help", nullptr, false},
        {"only the manual", false, true, true, "manual", nullptr, false},
        {"neither", false, false, true, nullptr, "help", false},
        {"no viewer for the manual", false, true, false, "manual", "manual", true},
        {"no viewer for the help file", true, true, false, "help", "help", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        const std::string help = rig.dir / "product/Parmtool/vxlguide.hlp";
        const std::string manual = rig.dir / "share/vexolan/manual/index.html";
        if (c.helpFile) WriteText(help, "help");
        if (c.manual) {
            std::filesystem::create_directories(rig.dir / "share/vexolan/manual");
            WriteText(manual, "<html></html>");
        }
        ScriptedPrompts prompts;
        // Plays the desktop's answer to a request to open a document. The request is recorded
        // either way, which is why the cases without a viewer still expect an opened path.
        prompts.documentOpens = c.desktopOpens;
        AppOptions options;
        options.startupWindows = false;
        options.prompts = &prompts;
        options.registryPath = rig.dir / "registry.ini";
        // Puts the manual inside the rig's folder, so that the case decides whether it exists and
        // an installed copy has no influence.
        options.manualFile = manual;
        // A second window on the rig's registry.ini: the rig's own one was built without this
        // manual path and with other prompts.
        MainWindow w(options);
        w.initialise();
        Child<QAction>(w, "helpAction")->trigger();
        const auto path = [&](const char* which) {
            return QString::fromStdString(std::string(which) == "help" ? help : manual);
        };
        const std::vector<QString> opened = prompts.Texts("document");
        if (c.opened)
            EXPECT_EQ(opened, std::vector<QString>{path(c.opened)});
        else
            EXPECT_TRUE(opened.empty());
        // Three outcomes are told apart: no error, a file that is there but has no viewer, and no
        // file at all. The last two have different texts, and each must be the only error.
        const std::vector<QString> errors = prompts.Texts("error");
        if (!c.error)
            EXPECT_TRUE(errors.empty());
        else if (c.noViewer)
            EXPECT_EQ(errors,
                      std::vector<QString>{QStringLiteral("没有找到可以显示帮助的程序。\n帮助文件：") +
                                           path(c.error)});
        else
            EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("不能打开文件 ") + path(c.error) + "."});
    }
}

TEST(Window, SpinBoxesKeepTheirRange) {
    AppRig rig;
    MainWindow& w = *rig.form;
    // Only a visible widget can take the focus, so the page with the spin boxes has to be in front
    // and the window shown before the typing at the end.
    Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "excitationPage"));
    w.show();
    struct Case {
        ClampedSpinBox* edit;
        const char* typed;
        int value;
    };
    // Torque runs from 1 to 200, stroke ends at 30 and depth runs from 0 to 40. An empty field
    // counts as the lower end, hence 1 for torque but 0 for depth.
    const Case cases[] = {{Child<ClampedSpinBox>(w, "torqueSpin"), "250", 200},
                          {Child<ClampedSpinBox>(w, "torqueSpin"), "", 1},
                          {Child<ClampedSpinBox>(w, "torqueSpin"), "0", 1},
                          {Child<ClampedSpinBox>(w, "strokeSpin"), "99", 30},
                          {Child<ClampedSpinBox>(w, "depthSpin"), "41", 40},
                          {Child<ClampedSpinBox>(w, "depthSpin"), "", 0}};
    for (const Case& c : cases) {
        // Setting the text goes past the checks made on typed keys, so values out of range get
        // into the field as they would halfway through typing.
        c.edit->editor()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(c.edit->clampedValue(), c.value) << c.typed;
        c.edit->setClampedValue(c.edit->clampedValue());  // what leaving the field does
        EXPECT_EQ(c.edit->text(), QString::number(c.value));
    }
    // Letters cannot be typed.
    Child<ClampedSpinBox>(w, "torqueSpin")->editor()->clear();
    Child<ClampedSpinBox>(w, "torqueSpin")->setFocus();
    // Sent as single key presses, so each character is judged by itself: the "a" is dropped and
    // the digits around it stay.
    QTest::keyClicks(Child<ClampedSpinBox>(w, "torqueSpin"), QStringLiteral("1a2"));
    EXPECT_EQ(Child<ClampedSpinBox>(w, "torqueSpin")->editor()->text(), QStringLiteral("12"));
}

TEST(Window, OpenAFileShowsItsResultAndConditions) {
    AppRig rig;
    MainWindow& w = *rig.form;
    // Set beforehand, because a flag that is already false could not show whether opening clears
    // it.
    w.shownResult().unsaved = true;
    OpenSample(rig);

    const ShownResult& s = w.shownResult();
    EXPECT_EQ(rig.Caption(), "Vexolan - r.bod");
    EXPECT_EQ(s.fileName, "r.bod");
    // Entry 167 of the sample holds the end mark, so the curve and the scroll bar both stop at
    // 166.
    EXPECT_EQ(s.result.lastPlottedIndex, 166);
    EXPECT_EQ(Child<QScrollBar>(w, "cursorScrollBar")->maximum(), 166);
    EXPECT_EQ(s.conditions, (ExcitationConditions{1, 0, 12, 1}));
    // The file's conditions are held a second time, apart from the current ones; straight after
    // opening both are equal.
    EXPECT_EQ(s.fileConditions, (ExcitationConditions{1, 0, 12, 1}));
    EXPECT_EQ(s.ampIdCode, 43981);
    EXPECT_EQ(Child<TwoChoiceGroup>(w, "modeGroup")->choice(), 1);
    EXPECT_EQ(Child<ClampedSpinBox>(w, "torqueSpin")->clampedValue(),
              1);  // the field cannot show 0; the conditions keep it
    EXPECT_EQ(Child<ClampedSpinBox>(w, "strokeSpin")->clampedValue(), 12);
    EXPECT_EQ(Child<TwoChoiceGroup>(w, "notchGroup")->choice(), 1);
    EXPECT_EQ(s.fromFile, true);
    EXPECT_EQ(s.unsaved, true) << "opening leaves the unsaved flag alone";
    EXPECT_EQ(s.fileTimestamp % 2, 0);
    EXPECT_TRUE(Child<QAction>(w, "printAction")->isEnabled());
    // The result is already on the disk, so Save stays off even though the unsaved flag is set:
    // the flag alone does not enable it.
    EXPECT_FALSE(Child<QAction>(w, "saveAction")->isEnabled());
    EXPECT_TRUE(Child<QComboBox>(w, "frequencyTarget")->isEnabled());
    EXPECT_TRUE(Child<TwoLineButton>(w, "frequencyWriteButton")->isEnabled());
    EXPECT_TRUE(w.cursorShown());
    EXPECT_EQ(w.cursorIndex(), 0);
    // The fields show entry 0 recomputed from its pixels.
    const BodePoint back = PointFromPixels(s.result.screenPoints[0]);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
              FormatCursorFrequency(back.frequency));
    EXPECT_EQ(Child<QLineEdit>(w, "gainField")->text().toStdString(), FormatCursorInteger(back.gain));
}

TEST(Window, OpenRefusalsChangeNothingButTheCursorPosition) {
    AppRig rig;
    MainWindow& w = *rig.form;
    WriteText(rig.dir / "short.bod", std::string(4000, '\0'));
    // The content is a complete, valid result. Only the mixed-case ending is wrong, so the refusal
    // must come from the name.
    WriteText(rig.dir / "mixed.Bod", EncodeBodFile(SampleFile()));
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "mixed.Bod"),
                             QString::fromStdString(rig.dir / "none.bod"),
                             QString::fromStdString(rig.dir / "short.bod")};
    const std::string caption = rig.Caption();
    // Each call takes the next name from the list: the wrong ending, then the file that does not
    // exist, then the one that is only 4000 zero bytes.
    for (int i = 0; i < 3; ++i) w.openResult();
    ASSERT_EQ(rig.prompts.shown.size(), 3u);
    EXPECT_EQ(rig.prompts.shown[0].kind, "warning");
    EXPECT_EQ(rig.prompts.shown[0].text, QStringLiteral("文件无法打开。\n扩展名不是BOD。"));
    EXPECT_EQ(rig.prompts.shown[1].text,
              QString::fromStdString("不能打开文件 " + (rig.dir / "none.bod") + "."));
    // The damaged file counts as an error, whereas the wrong ending above is only a warning.
    EXPECT_EQ(rig.prompts.shown[2].kind, "error");
    // Caption, origin and print action are as before, so no refused file has left half of its
    // content in the window.
    EXPECT_EQ(rig.Caption(), caption);
    EXPECT_EQ(w.shownResult().fromFile, false);
    EXPECT_FALSE(Child<QAction>(w, "printAction")->isEnabled());
}

TEST(Window, CursorFollowsTheScrollBarOnTheDisplayedCopyOnly) {
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);
    const auto& result = w.shownResult().result;
    const QRgb red = qRgb(255, 0, 0);
    // Each position differs from the one before. A scroll bar reports only real changes, so
    // starting at 0, where it already stands, would test nothing.
    for (int position : {10, 166, 0}) {
        Child<QScrollBar>(w, "cursorScrollBar")->setValue(position);
        EXPECT_EQ(w.cursorIndex(), position);
        const BodePoint& p = result.plottedPoints[position];
        EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
                  FormatCursorFrequency(p.frequency));
        EXPECT_EQ(Child<QLineEdit>(w, "gainField")->text().toStdString(), FormatCursorInteger(p.gain));
        EXPECT_EQ(Child<QLineEdit>(w, "phaseField")->text().toStdString(), FormatCursorInteger(p.phase));
        // The line is looked for in the column of the entry's own screen point, so this also
        // checks that the cursor stands on the curve's point.
        const int x = result.screenPoints[position].x;
        EXPECT_EQ(Child<ChartView>(w, "chartView")->picture().pixel(x, 100), red);
        EXPECT_EQ(Child<ChartView>(w, "chartView")->picture().pixel(x, 359), red);
        // The line's last row is 359; row 360 must keep the chart's own colour.
        EXPECT_NE(Child<ChartView>(w, "chartView")->picture().pixel(x, 360), red);
        EXPECT_NE(w.chart().ChartBitmap().pixel(x, 100), red) << "the chart itself never gets the cursor";
    }
    // Moving away and back shows the stored values of entry 0, not the recomputed ones.
    const BodePoint& first = result.plottedPoints[0];
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
              FormatCursorFrequency(first.frequency));
}

TEST(Window, CursorFrequencyTakesTheLocaleDecimalSeparator) {
    // Puts the old default locale back when the case ends, also after a failed ASSERT. It is
    // declared before the rig and so outlives the window, which sees the German locale for its
    // whole life.
    struct LocaleScope {
        QLocale saved;
        ~LocaleScope() { QLocale::setDefault(saved); }
    } scope;
    // Set before the window is built, so that nothing in it can have picked up the machine's own
    // separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);
    const auto& result = w.shownResult().result;
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(10);
    std::string expected = FormatCursorFrequency(result.plottedPoints[10].frequency);
    // Without a point the next statement would write at npos, outside the string.
    ASSERT_NE(expected.find('.'), std::string::npos);
    expected[expected.find('.')] = ',';
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(), expected);
    // The parameter write reads the same value from it.
    std::uint64_t shown = 0, plain = 1;
    EXPECT_EQ(ScaledFrequencyValue(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
                                   ValueScale::Tenth, shown),
              ValueError::None);
    EXPECT_EQ(ScaledFrequencyValue(FormatCursorFrequency(result.plottedPoints[10].frequency),
                                   ValueScale::Tenth, plain),
              ValueError::None);
    // The two variables start at 0 and 1, so they cannot come out equal merely because neither
    // call stored a value.
    EXPECT_EQ(shown, plain);
}

TEST(Window, KeyboardMovesTheCursorAndEnterStartsOnlyFromTheStartPage) {
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);
    w.show();
    w.activateWindow();
    // Keys and focus changes reach the widgets only when the window is active, and the window
    // system may take a while to make it so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // A click in the trough takes the focus, then the arrow keys step the cursor.
    QTest::mouseClick(Child<QScrollBar>(w, "cursorScrollBar"), Qt::LeftButton, {},
                      QPoint(Child<QScrollBar>(w, "cursorScrollBar")->width() - 40, 8));
    ASSERT_EQ(QApplication::focusWidget(), Child<QScrollBar>(w, "cursorScrollBar"));
    // The click in the trough has itself moved the cursor, so the arrow keys are checked relative
    // to where it stands now and not to 0.
    const int before = w.cursorIndex();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(w.cursorIndex(), before + 1);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
              FormatCursorFrequency(w.shownResult().result.plottedPoints[before + 1].frequency));
    QTest::keyClick(Child<QScrollBar>(w, "cursorScrollBar"), Qt::Key_Left);
    EXPECT_EQ(w.cursorIndex(), before);
    // End goes to the last plotted entry, so the bar's range must follow the result and not the
    // 192 entries of the file.
    QTest::keyClick(Child<QScrollBar>(w, "cursorScrollBar"), Qt::Key_End);
    EXPECT_EQ(w.cursorIndex(), w.shownResult().result.lastPlottedIndex);

    // Enter on the monitor page must not set the motor moving; on the start page it starts
    // (here the port cannot open, which the warning shows).
    ASSERT_EQ(Child<QTabWidget>(w, "settingsTabs")->currentWidget(), Child<QWidget>(w, "monitorPage"));
    // The focus sits on an ordinary input of the monitor page, where Enter after a choice is a
    // likely key press. It must bring up no prompt, since an attempt to start would end in the
    // port warning.
    Child<QComboBox>(w, "depthTarget")->setFocus();
    QTest::keyClick(Child<QComboBox>(w, "depthTarget"), Qt::Key_Return);
    EXPECT_TRUE(rig.prompts.shown.empty());
    Child<QTabWidget>(w, "settingsTabs")->setCurrentWidget(Child<QWidget>(w, "excitationPage"));
    Child<ClampedSpinBox>(w, "torqueSpin")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The one warning proves that Enter got as far as opening the port.
    EXPECT_EQ(rig.prompts.Texts("warning").size(), 1u);
}

TEST(Window, SaveAsBodAndCsvThenReopen) {
    AppRig rig;
    MainWindow& w = *rig.form;
    std::string error;
    const BodFile original = SampleFile();
    ASSERT_TRUE(WriteBodFile(rig.dir / "in.bod", original, error));
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "in.bod")};
    w.openResult();
    // As if the opened result had just been measured, so that the saves below have a flag to
    // clear.
    w.shownResult().unsaved = true;

    rig.prompts.saveNames = {QString::fromStdString(rig.dir / "out.bod")};
    EXPECT_EQ(w.saveResult(), SaveResult::Saved);
    // Byte for byte the original, with its torque of 0, although the input field shows 1: the kept
    // conditions are saved and not the fields.
    EXPECT_EQ(Slurp(rig.dir / "out.bod"), EncodeBodFile(original));
    EXPECT_EQ(rig.Caption(), "Vexolan - out.bod");
    EXPECT_EQ(w.shownResult().unsaved, false);

    // Set again, or the check after the CSV save would pass because of the save before it.
    w.shownResult().unsaved = true;
    // An ending wholly in capitals is accepted, unlike the mixed "Csv" in the refusal case.
    rig.prompts.saveNames = {QString::fromStdString(rig.dir / "out.CSV")};
    EXPECT_EQ(w.saveResult(), SaveResult::Saved);
    EXPECT_EQ(Slurp(rig.dir / "out.CSV"),
              CsvExportText(original.points, original.conditions, original.ampId));
    EXPECT_EQ(rig.Caption(), "Vexolan - out.CSV");
    EXPECT_EQ(w.shownResult().unsaved, false);

    rig.prompts.openNames = {QString::fromStdString(rig.dir / "out.bod")};
    w.openResult();
    // Read back from the window's own output, so writing and reading must agree on all 192
    // entries, the end mark and the cleared ones included.
    EXPECT_EQ(w.shownResult().result.plottedPoints, original.points);
    EXPECT_EQ(rig.Caption(), "Vexolan - out.bod");
}

// The trial's case first: "CSV" chosen and "result" typed gave a Bode diagram file.
TEST(Window, SaveGivesABareNameTheChosenTypeAndTheNameDecidesTheFormat) {
    // The last two fields are what must come out: the name on the disk and the format of the
    // content, which follows that name.
    struct Case {
        const char* typed;
        SaveFormat chosen;
        const char* saved;
        SaveFormat written;
    };
    // A bare name gets the ending of the chosen type, and a lone dot at the end is used up:
    // "result." becomes "result.csv" and not "result..csv". A typed ending wins over the chosen
    // type, so "result.bod" with CSV chosen is still a Bode diagram file.
    const Case cases[] = {
        {"result", SaveFormat::Csv, "result.csv", SaveFormat::Csv},
        {"result", SaveFormat::Bod, "result.bod", SaveFormat::Bod},
        {"result.", SaveFormat::Csv, "result.csv", SaveFormat::Csv},
        {"result.bod", SaveFormat::Csv, "result.bod", SaveFormat::Bod},
        {"result.CSV", SaveFormat::Bod, "result.CSV", SaveFormat::Csv},
    };
    const BodFile original = SampleFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AppRig rig;
        MainWindow& w = *rig.form;
        std::string error;
        ASSERT_TRUE(WriteBodFile(rig.dir / "in.bod", original, error));
        rig.prompts.openNames = {QString::fromStdString(rig.dir / "in.bod")};
        w.openResult();
        rig.prompts.saveNames = {QString::fromStdString(rig.dir / c.typed)};
        rig.prompts.saveTypes = {c.chosen};
        EXPECT_EQ(w.saveResult(), SaveResult::Saved);
        // Compares the whole content and not just the name, since a CSV text under a .bod name
        // would otherwise pass.
        EXPECT_EQ(Slurp(rig.dir / c.saved),
                  c.written == SaveFormat::Csv
                      ? CsvExportText(original.points, original.conditions, original.ampId)
                      : EncodeBodFile(original));
        EXPECT_EQ(rig.Caption(), std::string("Vexolan - ") + c.saved);
        // Where the name was completed, no file may be left under the name as it was typed.
        if (std::string(c.typed) != c.saved) {
            EXPECT_FALSE(std::filesystem::exists(rig.dir / c.typed));
        }
    }
}

TEST(Window, SaveRefusalsAndFailures) {
    AppRig rig;
    MainWindow& w = *rig.form;
    w.shownResult().unsaved = true;
    // A file with old content in the same folder as the refused name.
    WriteText(rig.dir / "keep.bod", "old");
    rig.prompts.saveNames = {QString::fromStdString(rig.dir / "x.Csv"),
                             QString::fromStdString(rig.dir / "no/x.bod")};
    const std::string caption = rig.Caption();
    EXPECT_EQ(w.saveResult(), SaveResult::Refused);
    EXPECT_EQ(w.saveResult(), SaveResult::Failed);
    // The list of names is used up after two calls. The third counts as a cancelled dialog and
    // shows nothing, which is why only two prompts are expected.
    EXPECT_EQ(w.saveResult(), SaveResult::Cancelled);
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    // The same text as for a refused open, so it speaks of opening although this was a save.
    EXPECT_EQ(rig.prompts.shown[0].text, QStringLiteral("文件无法打开。\n扩展名不是BOD。"));
    EXPECT_EQ(rig.prompts.shown[1].kind, "error");
    EXPECT_EQ(rig.prompts.shown[1].text, QString::fromStdString("不能创建文件 " + (rig.dir / "no/x.bod") +
                                                                ".\n" + std::strerror(ENOENT)));
    EXPECT_EQ(rig.Caption(), caption);
    // None of the three ways of not saving may clear the flag, or the window would later close
    // without asking.
    EXPECT_EQ(w.shownResult().unsaved, true);
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "x.Csv"));
}

TEST(Window, ClosePromptAnswers) {
    struct Case {
        std::vector<CloseAnswer> answers;
        QString saveName;  // empty: the save dialog is cancelled
        bool closes;
    };
    // Made outside the loop, so that the file the last case saves is still there for the check
    // after it.
    TempDir out;
    // Only two ways keep the window open: Cancel, and a save that was tried and failed. After Yes,
    // a cancelled save dialog or a refused ending lets the window close without a file.
    const Case cases[] = {
        {{CloseAnswer::Cancel}, {}, false},
        {{CloseAnswer::No}, {}, true},
        {{CloseAnswer::Yes}, {}, true},                                              // save dialog cancelled
        {{CloseAnswer::Yes}, QString::fromStdString(out / "a.txt"), true},           // refused extension
        {{CloseAnswer::Yes}, QString::fromStdString(out / "missing/a.bod"), false},  // cannot be created
        {{CloseAnswer::Yes}, QString::fromStdString(out / "a.bod"), true},
    };
    for (const Case& c : cases) {
        AppRig rig;
        MainWindow& w = *rig.form;
        w.shownResult().unsaved = true;
        rig.prompts.answers.assign(c.answers.begin(), c.answers.end());
        // With no name in the list the scripted save dialog answers as if cancelled.
        if (!c.saveName.isEmpty()) rig.prompts.saveNames = {c.saveName};
        w.show();
        w.close();
        EXPECT_EQ(!w.isVisible(), c.closes) << c.saveName.toStdString();
        ASSERT_FALSE(rig.prompts.Texts("question").empty());
        EXPECT_EQ(rig.prompts.Texts("question")[0], QStringLiteral("结束程序时分析结果未保存。\n保存吗？"));
    }
    EXPECT_TRUE(std::filesystem::exists(out / "a.bod"));
    // Nothing unsaved: no question.
    AppRig quiet;
    quiet.form->show();
    quiet.form->close();
    EXPECT_FALSE(quiet.form->isVisible());
    EXPECT_TRUE(quiet.prompts.shown.empty());
}

TEST(Print, DateLineTakesTheLocaleShortDateAndLongTime) {
    const QDateTime afternoon(QDate(2026, 12, 16), QTime(14, 5, 9));
    // Midnight exactly, because a time of 0:00:00 is left out of the line; the last check expects
    // the date alone.
    const QDateTime midnight(QDate(2026, 3, 4), QTime(0, 0));
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(PrintDateLine(afternoon, us), QStringLiteral("12/16/26 2:05:09 PM"));
    EXPECT_EQ(PrintDateLine(afternoon, de), QStringLiteral("16.12.26 14:05:09"));
    EXPECT_EQ(PrintDateLine(midnight, de), QStringLiteral("04.03.26"));
}

TEST(Window, PrintedPageHasTheChartAtDotsZeroTo1999And80To1679) {
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);

    PrintPage page;
    page.chart = w.chart().ChartBitmap();
    page.dateLine = QStringLiteral("2026/12/16 10:00:00");
    page.fileName = QStringLiteral("r.bod");
    page.conditionLines = {QStringLiteral("加振模式：上下")};
    // Larger than the chart's rectangle on the right and at the bottom, so that a chart drawn too
    // wide or too far down would show.
    QImage paper(2400, 2000, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        // The block ends the painter before the picture is read; a QImage must not be used while a
        // painter is still at work on it.
        QPainter painter(&paper);
        PaintPage(painter, page);
    }
    const QImage& chart = page.chart;
    // Steps of 3 over blocks of 4 still meet each place inside a block: columns 0, 3, 6 and 9 are
    // places 0, 3, 2 and 1. Column 6 must show chart column 1. This finds a shift by a single dot
    // with a ninth of the comparisons.
    for (int y = 0; y < 1600; y += 3)
        for (int x = 0; x < 2000; x += 3)
            ASSERT_EQ(paper.pixel(x, 80 + y), chart.pixel(x / 4, y / 4)) << x << "," << y;
    // Every 4 x 4 block is one chart pixel: the edges of the rectangle too.
    EXPECT_EQ(paper.pixel(1999, 1679), chart.pixel(499, 399));
    EXPECT_EQ(paper.pixel(0, 80), chart.pixel(0, 0));
    // The first column beyond the chart stays white over its whole height, so the enlargement does
    // not spill over.
    for (int y = 80; y < 1680; ++y) EXPECT_EQ(paper.pixel(2000, y), qRgb(255, 255, 255));
    // A QRect made from two corners includes both, so this one is 2000 wide and 1600 high, 4 times
    // the chart's 500 by 400.
    EXPECT_EQ(ChartRectangle(chart), QRect(QPoint(0, 80), QPoint(1999, 1679)));
}

TEST(Window, PrintToAPdfFileFromTheDialog) {
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);
    const std::string pdf = rig.dir / "page.pdf";
    // Takes the place of the print dialog: it gets the printer the window has prepared, may change
    // it, and returns whether the user accepted.
    rig.prompts.printer = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    w.printResult();
    EXPECT_TRUE(rig.prompts.shown.empty());
    const std::string bytes = Slurp(pdf);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(bytes.find("/DCTDecode"), std::string::npos) << "the chart stored as JPEG blends its colours";
    EXPECT_EQ(w.printedFileName(), "r.bod");
    // The printer's page (A4 without a printer), the chart at 300 dots per inch.
    EXPECT_EQ(PdfPageSize(pdf), QSizeF(595, 842));
    // The chart must be a single picture of 2000 by 1600. At 300 dots per inch it is 6.67 inches
    // wide on the paper.
    const std::vector<PdfImage> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(QSize(images[0].width, images[0].height), QSize(2000, 1600));
    EXPECT_EQ(images[0].encoding, QStringLiteral("image"));
    EXPECT_NEAR(images[0].xPpi, 300, 0.5);
    EXPECT_NEAR(images[0].yPpi, 300, 0.5);
    QStringList texts;
    for (const PdfLine& line : PdfLines(pdf)) texts << line.text;
    // The first line holds the date and time and changes with each run, so it is left out. The
    // torque is printed as 0 although the input field shows 1: the page takes the result's
    // conditions.
    EXPECT_EQ(texts.mid(1),
              (QStringList{"r.bod", "加振条件", "加振模式：上下", "加振转矩：0﹪", "许可回转数：12回转",
                           "陷波滤波器：有效", "伺服放大器ID编码：43981"}));
}

// The platform's print dialog leaves the printer at 300 dots per inch, and the page comes out
// at that resolution.
TEST(Window, PrintDialogKeepsThePrinterAt300DotsPerInch) {
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);
    const std::string pdf = rig.dir / "dialog.pdf";
    int before = 0, after = 0, dotsPerInch = 0;
    bool toTheFile = false;
    rig.prompts.printer = [&](QPrinter& p) {
        // Read before the dialog sees the printer, so that a wrong value can be put down to the
        // window's preparation or to the dialog.
        before = p.resolution();
        // Into a file, whatever printers this machine has: the dialog offers its default printer
        // first, whatever the printer was set to.
        QTimer press;
        // SetUpPrinter does not return until the dialog closes, but the dialog runs an event loop
        // of its own in which this timer still fires. It repeats because the dialog may not be up
        // at the first tick.
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            // Both fields may be absent in another print dialog. It is accepted all the same, as
            // the case would otherwise hang, and toTheFile then decides.
            if (printers && file) {
                printers->setCurrentIndex(printers->count() - 1);  // "Print to File (PDF)"
                file->setText(QString::fromStdString(pdf));
            }
            dialog->accept();
        });
        press.start(10);
        // The real prompts, in place of the scripted ones, so the platform's own dialog is what
        // opens.
        QtPrompts real(&w);
        const bool accepted = real.SetUpPrinter(p);
        after = p.resolution();
        dotsPerInch = p.logicalDpiY();  // what a painter on it goes by
        toTheFile =
            p.outputFormat() == QPrinter::PdfFormat && p.outputFileName() == QString::fromStdString(pdf);
        // Goes on only if the output really is the PDF file; otherwise it reports a cancelled
        // dialog, and no paper comes out of a printer of this machine.
        return accepted && toTheFile;
    };
    w.printResult();
    EXPECT_TRUE(toTheFile);
    EXPECT_EQ(before, 300);
    EXPECT_EQ(after, 300);
    EXPECT_EQ(dotsPerInch, 300);
    EXPECT_TRUE(rig.prompts.shown.empty());
    const std::vector<PdfImage> images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NEAR(images[0].xPpi, 300, 0.5);
    EXPECT_NEAR(images[0].yPpi, 300, 0.5);
    EXPECT_EQ(images[0].width, 2000);
}

// vexolan-cli print gives the page the window prints after opening the same file, byte for
// byte but for the PDF's creation time; also for fields out of range, which keep the values a
// freshly started window has.
TEST(Window, PrintedPdfIsThePageVexolanCliPrints) {
    BodFile outOfRange = SampleFile();
    // The torque of 300 is above its 200 and the 31 turns are above their 30, so these fields
    // cannot be taken over from the file. The identifier 70000 set below is likewise more than 16
    // bits hold.
    outOfRange.conditions = ExcitationConditions{5, 300, 31, 2};
    outOfRange.ampId = 70000;
    // The second name also has its ending in capitals, which both programs must accept.
    const std::pair<const char*, BodFile> files[] = {{"r.bod", SampleFile()}, {"odd.BOD", outOfRange}};
    for (const auto& [name, content] : files) {
        // A new window for each file: fields out of range keep what was there before, and after
        // the first file that would be its values and not those of a fresh start.
        AppRig rig;
        MainWindow& w = *rig.form;
        std::string error;
        ASSERT_TRUE(WriteBodFile(rig.dir / name, content, error)) << error;
        rig.prompts.openNames = {QString::fromStdString(rig.dir / name)};
        w.openResult();
        const std::string window = rig.dir / "window.pdf", cli = rig.dir / "cli.pdf";
        rig.prompts.printer = [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString::fromStdString(window));
            return true;
        };
        w.printResult();
        // A prompt here would mean the window had printed nothing, and the comparison below would
        // only fail less clearly.
        ASSERT_TRUE(rig.prompts.shown.empty()) << name;

        QProcess tool;
        tool.start(VX_CLI,
                   {"print", QString::fromStdString(rig.dir / name), "-o", QString::fromStdString(cli)});
        ASSERT_TRUE(tool.waitForFinished(60000)) << name;
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

        // Blanks what stands between the brackets in both files, so that "/CreationDate
        // (D:20261216100000)" becomes "/CreationDate ()". The two prints may fall in different
        // seconds.
        static const std::regex kCreated(R"(/CreationDate \(D:[^)]*\))");
        const std::string a = std::regex_replace(Slurp(window), kCreated, "/CreationDate ()");
        const std::string b = std::regex_replace(Slurp(cli), kCreated, "/CreationDate ()");
        ASSERT_GT(a.size(), 1000u) << name;
        // A plain comparison instead of EXPECT_EQ, which would write both PDF files into the log
        // on a failure.
        EXPECT_TRUE(a == b) << name;
        // The date line and the seven lines of text that the PDF case lists.
        EXPECT_EQ(PdfLines(window).size(), 8u) << name;
        // Also compares the drawn pages. If the bytes differ, this tells whether the difference
        // can be seen.
        EXPECT_EQ(PdfRender(window, 100), PdfRender(cli, 100)) << name;
    }
}

// The print dialog's PDF file starts with the shown result's name, in the folder it was opened
// from or saved to; a result without a folder starts where the last PDF went, in this run or
// the one before, and else at home.
TEST(Window, PrintDialogStartsFromTheResultsNameAndFolder) {
    AppRig rig;
    MainWindow& w = *rig.form;
    // An empty folder serves as home, so the last fallback is a known place and the user's real
    // one is left alone.
    TempDir home;
    EnvGuard homeGuard("HOME");
    ::setenv("HOME", home.path.c_str(), 1);
    QString offered;
    QString printInto;  // empty: the dialog is cancelled
    // Notes the file name the window suggests and then cancels, unless printInto names a file to
    // print to. Cancelled rounds must leave no trace in what is suggested next.
    rig.prompts.printer = [&](QPrinter& p) {
        offered = p.outputFileName();
        if (printInto.isEmpty()) return false;
        p.setOutputFileName(printInto);
        return true;
    };
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    std::filesystem::create_directories(rig.dir / "results");
    std::filesystem::create_directories(rig.dir / "reports");
    std::string error;
    ASSERT_TRUE(WriteBodFile(rig.dir / "results/odd.BOD", SampleFile(), error)) << error;

    // A result straight from an analysis has a name but no folder, and no PDF has been written
    // yet, so only home is left.
    w.ResultComplete();  // as at the end of an analysis: no folder, nothing kept yet
    w.printResult();
    EXPECT_EQ(offered, q(home / "newname.pdf"));

    w.openFile(q(rig.dir / "results/odd.BOD"));
    w.printResult();
    // The name keeps its stem and the ending is replaced whatever its case: "odd.BOD" gives
    // "odd.pdf".
    EXPECT_EQ(offered, q(rig.dir / "results/odd.pdf"));
    // The first round that really prints. It makes "reports" the folder of the last PDF.
    printInto = q(rig.dir / "reports/axis-x.pdf");
    w.printResult();
    ASSERT_TRUE(rig.prompts.shown.empty());
    printInto.clear();
    w.printResult();
    EXPECT_EQ(offered, q(rig.dir / "results/odd.pdf")) << "the result's folder comes first";

    // A new analysis result replaces the opened one and with it the folder "results", so the
    // folder of the last PDF is now used.
    w.ResultComplete();
    w.printResult();
    EXPECT_EQ(offered, q(rig.dir / "reports/newname.pdf"));
    // Saving gives the new result a folder and a name, and both show in the next suggestion.
    rig.prompts.saveNames = {q(rig.dir / "results/saved.bod")};
    ASSERT_EQ(w.saveResult(), SaveResult::Saved);
    w.printResult();
    EXPECT_EQ(offered, q(rig.dir / "results/saved.pdf"));

    // The next run, on the same configuration.
    AppOptions options;
    options.startupWindows = false;
    options.prompts = &rig.prompts;
    options.registryPath = rig.dir / "registry.ini";
    // Shares only the prompts and registry.ini with the first window, so the folder it suggests
    // must have come through that file.
    MainWindow next(options);
    next.initialise();
    next.ResultComplete();
    next.printResult();
    EXPECT_EQ(offered, q(rig.dir / "reports/newname.pdf"));
    // A kept folder is used only while it exists. Without this check the dialog would suggest a
    // place where no file can be created.
    std::filesystem::remove_all(rig.dir / "reports");
    next.printResult();
    EXPECT_EQ(offered, q(home / "newname.pdf")) << "a kept folder that has gone";
    next.shownResult().unsaved = false;
}

// The platform's print dialog shows that file, and preselects the printer it preselects without it.
TEST(Window, PrintDialogShowsTheSuggestedFile) {
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);
    QString file, printer;
    // Reads the two fields of the real dialog and rejects it, so nothing is printed. If a field is
    // not found, a text saying so takes its place and shows up in the failing check.
    const auto look = [&](QPrinter& p) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            file = name ? name->text() : QStringLiteral("no file field");
            printer = printers ? printers->currentText() : QStringLiteral("no printer list");
            dialog->reject();
        });
        poll.start(10);
        return QtPrompts(&w).SetUpPrinter(p);
    };
    // The comparison: a printer prepared in the same way but with no file suggested.
    QPrinter plain(QPrinter::HighResolution);
    PreparePrinter(plain);
    EXPECT_FALSE(look(plain));
    // Copied, because the second look writes its own finding into the same variable.
    const QString plainPrinter = printer;
    ASSERT_FALSE(plainPrinter.isEmpty());
    // The same look, this time with the printer as the window hands it over.
    rig.prompts.printer = look;
    w.printResult();
    EXPECT_EQ(file, QString::fromStdString(rig.dir / "r.pdf"));
    EXPECT_EQ(printer, plainPrinter);
    EXPECT_TRUE(rig.prompts.shown.empty());
}

// A PDF file that cannot be written is the error box's, and nothing is left behind.
TEST(Window, PrintToAPdfFileThatCannotBeWritten) {
    AppRig rig;
    MainWindow& w = *rig.form;
    OpenSample(rig);
    const QString pdf = QString::fromStdString(rig.dir / "nofolder/page.pdf");
    rig.prompts.printer = [&](QPrinter& p) {
        // The folder "nofolder" does not exist, so creating the file fails with ENOENT.
        p.setOutputFileName(pdf);
        return true;
    };
    w.printResult();
    // The system's reason on the second line, as for a save.
    EXPECT_EQ(rig.prompts.Texts("error"), std::vector<QString>{QStringLiteral("不能创建文件 ") + pdf + ".\n" +
                                                               QString::fromUtf8(std::strerror(ENOENT))});
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "nofolder"));
    // A name with a leading dot would be a hidden temporary file left over from the attempt.
    for (const auto& entry : std::filesystem::directory_iterator(rig.dir.path))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST(Window, SecondInstanceIsRefused) {
    TempDir dir;
    InstanceLock first(dir / "Vexolan.lock");
    InstanceLock second(dir / "Vexolan.lock");
    ScriptedPrompts prompts;
    // The order matters: the first call takes the lock and stays quiet, and the second then finds
    // it held. Both locks live in this one process, so the lock has to work between two objects;
    // fcntl's record locks, which belong to the process, would let both through.
    EXPECT_FALSE(RefuseSecondStart(first, prompts));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(RefuseSecondStart(second, prompts));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "warning");
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("警告"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("本程序不能进行二重启动！！"));
    // A lock planted by a link cannot be used to block or redirect us.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link.lock");
    // The link points to a file that does not exist. If it were followed, "elsewhere" would
    // appear, which the last line rules out.
    InstanceLock planted(dir / "link.lock");
    EXPECT_TRUE(planted.Acquire());
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

// The start/stop button shows the parameter tool's pictures, and its own where a file is missing.
TEST(Window, StartStopPictureComesFromTheToolFolderOrItsOwn) {
    AppRig rig;
    MainWindow& w = *rig.form;
    // A plain green picture in the button's size cannot be taken for the built-in one, and a
    // picture of the right size is not scaled, so it can be compared dot for dot.
    QImage stop(139, 50, QImage::Format_RGB32);
    stop.fill(qRgb(0, 160, 0));
    ASSERT_TRUE(stop.save(QString::fromStdString(w.toolFolder() + "vxl_btn_stop.bmp")));
    // Both sides are brought to RGB32, because images that look alike but have different formats
    // may compare as unequal.
    const auto shown = [&w] {
        return Child<QPushButton>(w, "startStopButton")
            ->icon()
            .pixmap(QSize(139, 50))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // RunningChanged is called directly, so no analysis is needed to switch the picture. While one
    // runs, the button offers to stop.
    w.RunningChanged(true);
    EXPECT_EQ(shown(), stop);
    // Going back must also drop the tool's picture and not keep the last one loaded.
    w.RunningChanged(false);  // no vxl_btn_start.bmp there
    EXPECT_EQ(shown(), StartButtonPicture().convertToFormat(QImage::Format_RGB32));
}

TEST(Window, SplashClosesByItselfAndTheNoticeWaitsForItsButton) {
    QElapsedTimer clock;
    clock.start();
    SplashScreen splash(nullptr, 200);
    EXPECT_EQ(splash.size(), QSize(425, 142));
    // Escape closes an ordinary dialog. Pressed after 50 ms it must do nothing, or exec would
    // return long before the 200 ms are over.
    QTimer::singleShot(50, &splash, [&] { QTest::keyClick(&splash, Qt::Key_Escape); });
    splash.exec();
    // 10 ms less than the set time, to allow for the coarseness of timers.
    EXPECT_GE(clock.elapsed(), 190);

    UsageNotice notice(nullptr);
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("使用上的注意"));
    EXPECT_EQ(notice.okButton->geometry(), QRect(148, 94, 77, 21));
    bool stillOpen = false;
    // Looks after 300 ms, longer than the splash above stays, and only then presses the button.
    // The press also ends exec; without it the case would not finish.
    QTimer::singleShot(300, &notice, [&] {
        stillOpen = notice.isVisible();
        notice.okButton->click();
    });
    EXPECT_EQ(notice.exec(), QDialog::Accepted);
    EXPECT_TRUE(stillOpen);
}

TEST(Window, SplashSubtitleFitsTheSplash) {
    const QFontMetrics metrics(SplashSubtitleFont());
    // The ink and the advance are checked apart, as a glyph may reach beyond its advance or fall
    // short of it.
    const QRect ink = metrics.boundingRect(SplashSubtitle());
    EXPECT_LE(ink.width(), kSplashSubtitleBox.width());
    EXPECT_LE(metrics.horizontalAdvance(SplashSubtitle()), kSplashSubtitleBox.width());
    EXPECT_GE(kSplashSubtitleBox.left(), 0);
    // The box itself must lie on the logo too, since a text that fits its box would still be cut
    // off by a box reaching past the picture.
    EXPECT_LE(kSplashSubtitleBox.left() + kSplashSubtitleBox.width(), SplashLogo().width());
    EXPECT_EQ(SplashLogo().size(), QSize(425, 142));
    EXPECT_GE(SplashSubtitleFont().pixelSize(), 9) << "still readable";
}

// The controls keep their places, so the window may not get smaller than it was designed.
TEST(Window, MinimumSizeIsTheDesignedSize) {
    AppRig rig;
    MainWindow& w = *rig.form;
    w.show();
    EXPECT_EQ(w.minimumSize(), QSize(728, 454));
    // Asks for far less than the minimum; Qt holds the size at the minimum.
    w.resize(300, 200);
    EXPECT_EQ(w.size(), QSize(728, 454));
    // Lets the pending resize and layout events run, so that the geometries read below are the
    // final ones.
    QApplication::processEvents();
    const QRect room = w.centralWidget()->rect();
    EXPECT_TRUE(room.contains(Child<QTabWidget>(w, "settingsTabs")->geometry()))
        << "the settings are not cut off";
    EXPECT_TRUE(room.contains(Child<QFrame>(w, "chartPanel")->geometry())) << "the chart is not cut off";
}

TEST(Window, ProgressWindowStaysOnTopWithoutTitleBarButtons) {
    AppRig rig;
    ProgressWindow* f = rig.form->progressWindow();
    // Whether a window manager obeys these flags is up to it, so the case checks what is asked for
    // and not what is drawn.
    const Qt::WindowFlags flags = f->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("分析进行中！！"));
    EXPECT_EQ(f->pos(), QPoint(372, 460));
    EXPECT_EQ(f->size(), QSize(273, 78));
    // The wind-down's bar: step 50 from 0 reaches 100 in two steps.
    rig.form->SetProgressPosition(0);
    rig.form->SetProgressStep(50);
    rig.form->StepProgress();
    rig.form->StepProgress();
    EXPECT_EQ(f->progressBar->value(), 100);
}

TEST(Window, SettingsDialogAppliesAndDiscards) {
    AppRig rig;
    MainWindow& w = *rig.form;
    CommSettingsDialog* d = w.commSettingsDialog();
    // Pick station 07 and a 2000 ms time-out, then "确定".
    QTimer::singleShot(0, d, [d] {
        d->stationList->setCurrentIndex(6);
        d->timeoutList->setCurrentIndex(10);
        d->okButton->click();
    });
    w.editCommSettings();
    // The name has gone from the caption: it belongs to station 01 of the settings file, and 07
    // has none.
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：07");
    // The link must have the new values as well, or the caption would promise a station that is
    // not addressed.
    EXPECT_EQ(w.link().Settings().stationNumber, 7);
    EXPECT_EQ(w.link().Settings().replyTimeoutMs, 2000);
    // Change everything, then "取消": nothing changes and the next showing selects 07 again.
    QTimer::singleShot(0, d, [d] {
        d->stationList->setCurrentIndex(0);
        d->portList->setCurrentIndex(3);
        d->cancelButton->click();
    });
    w.editCommSettings();
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：07");
    EXPECT_EQ(w.commSettings().stationIndex, 6);
    // The dialog is one object shown again and again, so its lists have to be set from the current
    // settings at each showing.
    QTimer::singleShot(0, d, [d] {
        EXPECT_EQ(d->stationList->currentIndex(), 6);
        EXPECT_EQ(d->portList->currentIndex(), 0);
        d->stationList->setCurrentIndex(0);  // back to the file's station: the name shows again
        d->okButton->click();
    });
    w.editCommSettings();
    // Back on the file's station the name returns, so choosing another station has hidden it but
    // not lost it.
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：01  名称：SIM");
}

// Beside the port list: the device the chosen name opens, from [Ports] of registry.ini, and
// whether it is there.
TEST(Window, SettingsDialogShowsThePortsDeviceAndWhetherItIsThere) {
    TempDir dir;
    // Plain files and links stand for devices, since the label only tells whether the path leads
    // to something.
    const std::string present = dir / "tty-a", missing = dir / "tty-b", link = dir / "by-id-a",
                      dangling = dir / "by-id-b";
    WriteText(present, "");
    ASSERT_EQ(::symlink(present.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink((dir / "unplugged").c_str(), dangling.c_str()), 0);
    // COM3 is left out on purpose, to see the device a name gets when it has no entry.
    WriteText(dir / "registry.ini", "[Ports]\nCOM1=" + present + "\nCOM2=" + missing + "\nCOM4=" + dangling +
                                        "\nCOM5=" + link + "\n");
    const std::string ini = dir / "registry.ini";
    // The port needs a clock to be built, and this case never opens it.
    VirtualClock loop;
    SerialPort port(loop);
    CommSetup setup;
    CommSettings settings;
    CommSettingsDialog d(nullptr, setup, settings, port,
                         [ini](const std::string& name) { return SettingsStore(ini).DevicePath(name); });

    struct stat st {};
    // Whether /dev/ttyS2 exists depends on the machine, so the expected mark is found out here
    // with the same question the label answers.
    const std::string ttyS2 =
        std::string("/dev/ttyS2") + (::stat("/dev/ttyS2", &st) == 0 ? "（存在）" : "（不存在）");
    struct Case {
        int index;
        std::string shown;
    };
    // Each a change of the choice; COM1, the list's first, comes last for that reason.
    const Case cases[] = {
        {1, missing + "（不存在）"},   // mapped to nothing
        {2, ttyS2},                    // unmapped COM3
        {3, dangling + "（不存在）"},  // a by-id link whose adapter is gone
        {4, link + "（存在）"},        // a link to a device
        {0, present + "（存在）"},     // mapped to a device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        d.portList->setCurrentIndex(c.index);
        EXPECT_EQ(d.deviceLabel->text().toStdString(), c.shown);
        // The tool tip carries the same text as the label, in full even where the label has to
        // shorten it.
        EXPECT_EQ(d.deviceLabel->toolTip().toStdString(), c.shown);
    }
}

TEST(Window, SettingsDialogShortensALongDeviceButKeepsItsMark) {
    TempDir dir;
    // Much wider than the label and with its distinguishing part at the end, as adapter names in
    // by-id folders tend to be.
    const std::string device = dir / "usb-FTDI_USB-RS485_Cable_FT0A1B2C3D-if00-port0-of-the-second-cabinet";
    WriteText(device, "");
    VirtualClock loop;
    SerialPort port(loop);
    CommSetup setup;
    CommSettings settings;
    // The lookup gives this device for any port name, so no registry.ini is needed.
    CommSettingsDialog d(nullptr, setup, settings, port, [device](const std::string&) { return device; });
    const QString shown = d.deviceLabel->text();
    // The mark has to survive the shortening, because it is what the user looks for; only the path
    // may lose characters.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("（存在）"))) << shown.toStdString();
    EXPECT_LT(shown.size(), QString::fromStdString(device + "（存在）").size());
    // Measured in the label's own font, as the number of characters says nothing about the width.
    EXPECT_LE(QFontMetrics(d.deviceLabel->font()).horizontalAdvance(shown), d.deviceLabel->width());
    EXPECT_EQ(d.deviceLabel->toolTip().toStdString(), device + "（存在）");
}

// The window hands the dialog its own mapping, and each showing looks again: a device that
// appeared meanwhile is seen without choosing another port.
TEST(Window, SettingsDialogLooksAtTheDeviceEachTimeItIsShown) {
    AppRig rig;  // COM1 is /dev/null/none
    MainWindow& w = *rig.form;
    CommSettingsDialog* d = w.commSettingsDialog();
    std::string shown;
    // One showing of the dialog: the timer reads the label from inside and cancels, so the chosen
    // port stays COM1 throughout.
    auto look = [&] {
        QTimer::singleShot(0, d, [&] {
            shown = d->deviceLabel->text().toStdString();
            d->cancelButton->click();
        });
        w.editCommSettings();
    };
    look();
    EXPECT_EQ(shown, "/dev/null/none（不存在）");
    const std::string device = rig.dir / "ttyUSB0";
    WriteText(device, "");
    // The file is rewritten while the window is running, so the second showing has to read the
    // mapping again as well as look for the device.
    WriteText(rig.dir / "registry.ini", "[Ports]\nCOM1=" + device + "\n");
    look();
    EXPECT_EQ(shown, device + "（存在）");
}

// The port message names neither the device nor why it would not open: a line after it gives
// both, the reason in the system's words.
TEST(Window, PortThatCannotOpenIsNamedWithTheSystemsReason) {
    TempDir devices;
    const std::string plain = devices / "not-a-terminal", locked = devices / "no-access";
    WriteText(plain, "");
    WriteText(locked, "");
    // With all permissions removed, opening fails for an ordinary user though the file exists.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    struct Case {
        std::string device;
        int error;
    };
    // Three stages at which a port can fail: nothing at the path, something that opens but refuses
    // terminal settings, and something that may not be opened.
    const Case cases[] = {
        {devices / "ttyUSB0", ENOENT},  // the adapter is not plugged in
        {plain, ENOTTY},
        {locked, EACCES},  // not in dialout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Permissions do not stop root, so EACCES cannot be brought about and the case is passed
        // over.
        if (c.error == EACCES && ::geteuid() == 0) continue;  // root opens it all the same
        // The rig takes the device as a parameter, so each round has a window whose port leads to
        // it.
        AppRig rig(c.device);
        Child<QPushButton>(*rig.form, "startStopButton")->click();
        ASSERT_EQ(rig.prompts.shown.size(), 1u);
        EXPECT_EQ(rig.prompts.shown[0].kind, "warning");
        // The fixed text names two usual causes. The line after it must carry the device of this
        // round and the system's reason, for example "/tmp/x/ttyUSB0: No such file or directory".
        EXPECT_EQ(rig.prompts.shown[0].text.toStdString(),
                  "通信端口无法打开。\n①Parm Tool跟踪或者监视2使用中。\n②伺服放大器的电源可能没有接通。\n" +
                      c.device + ": " + std::strerror(c.error));
    }
}

}  // namespace
}  // namespace vx::test
