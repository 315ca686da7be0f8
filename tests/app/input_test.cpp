// The cursor under the mouse, the wheel and the Page keys, and the menu's shortcuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/widgets.h"
#include "bode/cursor.h"
#include "files/bodfile.h"
#include "tests/support/apprig.h"

namespace vx::test {
namespace {

// Points whose chart columns are known without the chart's code: frequency 2 Hz · 10^(d/150)
// lies d pixels right of the 2 Hz column 40, so point k sits at column 40 + 10 k.
constexpr int kPoints = 40;
// Point 7 is at column 110, and the last one, point 39, at column 430.
int ColumnOf(int k) { return 40 + 10 * k; }

// Gain and phase fall with every point, so the cursor's fields differ from one point to the next.
// Fifteen points make a decade: point 0 is at 2 Hz, point 15 at 20 Hz.
BodFile EvenlySpacedFile() {
    BodFile f;
    for (int k = 0; k < kPoints; ++k)
        f.points[static_cast<std::size_t>(k)] =
            BodePoint{2.0 * std::pow(10.0, 10.0 * k / 150.0), -0.5 * k, -3.0 * k};
    // The entry after the last point ends the curve; it is not a point the cursor can reach.
    f.points[kPoints] = BodePoint{kEndMarkerFrequency, 0, 0};
    return f;
}

// The window showing EvenlySpacedFile(), active, so that the keys and shortcuts reach it.
void ShowSpacedResult(AppRig& rig) {
    // Goes through a real file and the window's own open command, so the result is drawn as any
    // opened file is. The helper returns void because the ASSERT macros return without a value.
    std::string error;
    ASSERT_TRUE(WriteBodFile(rig.dir / "spaced.bod", EvenlySpacedFile(), error)) << error;
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "spaced.bod")};
    rig.form->openResult();
    // The bar counts from 0, so 40 points end at 39, without the end marker.
    ASSERT_EQ(Child<QScrollBar>(*rig.form, "cursorScrollBar")->maximum(), kPoints - 1);
    // Proves that the window puts each point at the column worked out by hand; the click tests
    // rest on this.
    for (int k = 0; k < kPoints; ++k)
        ASSERT_EQ(rig.form->shownResult().result.screenPoints[static_cast<std::size_t>(k)].x, ColumnOf(k));
}

// Keys and shortcuts reach the active window only, so the test waits for that and not just for the
// window to appear.
void ShowActive(MainWindow& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 60000));
}

// What the operator sees of the cursor: the three fields and the displayed chart.
struct CursorView {
    QString frequency, gain, phase;
    QImage picture;
    // Compares the three texts and then the picture by its pixels, so a cursor line drawn in
    // another place makes two views unequal.
    bool operator==(const CursorView&) const = default;
};

CursorView Seen(const MainWindow& w) {
    return {Child<QLineEdit>(w, "frequencyField")->text(), Child<QLineEdit>(w, "gainField")->text(),
            Child<QLineEdit>(w, "phaseField")->text(), Child<ChartView>(w, "chartView")->picture()};
}

// The cursor as the scroll bar puts it on point k.
CursorView ViaScrollBar(MainWindow& w, int k) {
    // Moves away first: a scroll bar set to the value it already has emits no signal, and the
    // window would not redraw. For point 0 the detour is 1, for the others 0.
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(k == 0 ? 1 : 0);
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(k);
    return Seen(w);
}

// The column is given in the picture's own coordinates; the picture's origin inside the widget is
// added to get the place to click.
void Click(MainWindow& w, int chartX) {
    QTest::mouseClick(Child<ChartView>(w, "chartView"), Qt::LeftButton, {},
                      QPoint(chartX, 200) + ChartView::kPictureOrigin);
}

// The angle is in eighths of a degree, so 120 is one notch of 15 degrees; positive is turned away
// from the user. sendEvent delivers at once, so the cursor can be checked on return.
void Wheel(QWidget* target, int angle) {
    const QPointF at(100, 200);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

TEST(WindowInput, ClickPutsTheCursorOnTheNearestPlottedPoint) {
    AppRig rig;
    MainWindow& w = *rig.form;
    ShowSpacedResult(rig);
    ShowActive(w);
    struct Case {
        const char* name;
        int chartX;
        int point;
    };
    // Points are 10 columns apart. Point 12 is at 160: a click at 164 stays with it, one at 166
    // goes to point 13. Column 245 is as far from point 20 as from 21, and the lower wins. Clicks
    // outside the curve, which runs from 40 to 430, go to its first or last point.
    const Case cases[] = {
        {"on a point", ColumnOf(7), 7},
        {"nearer the left one", ColumnOf(12) + 4, 12},
        {"nearer the right one", ColumnOf(12) + 6, 13},
        {"half way: the lower", ColumnOf(20) + 5, 20},
        {"left of the curve", 2, 0},
        {"right of the curve", 490, kPoints - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the cursor somewhere else first, so that the click has to move it; a case aiming at
        // point 30 would start from 31.
        Child<QScrollBar>(w, "cursorScrollBar")->setValue(c.point == 30 ? 31 : 30);
        Click(w, c.chartX);
        EXPECT_EQ(w.cursorIndex(), c.point);
        EXPECT_EQ(Child<QScrollBar>(w, "cursorScrollBar")->value(), c.point);
        const CursorView clicked = Seen(w);
        // The cursor is a red line; this pixel is looked up at the column of the point, not at the
        // column clicked.
        EXPECT_EQ(clicked.picture.pixel(ColumnOf(c.point), 100), qRgb(255, 0, 0));
        EXPECT_EQ(
            Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
            FormatCursorFrequency(EvenlySpacedFile().points[static_cast<std::size_t>(c.point)].frequency));
        // Must come last, since ViaScrollBar moves the cursor itself; the view after the click was
        // taken above.
        EXPECT_TRUE(clicked == ViaScrollBar(w, c.point))
            << "the same fields and line as the scroll bar gives";
    }
    EXPECT_EQ(QApplication::focusWidget(), Child<ChartView>(w, "chartView"))
        << "the click gives the chart the keys";
}

TEST(WindowInput, WheelStepsOnePointPerNotchTowardsHigherFrequencyWhenTurnedAway) {
    AppRig rig;
    MainWindow& w = *rig.form;
    ShowSpacedResult(rig);
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(10);
    struct Case {
        const char* name;
        std::vector<int> angles;  // one wheel event each, in eighths of a degree
        int point;
    };
    // All cases start from point 10. Two half notches make one step, while a single half leaves
    // the cursor where it is. Fifty notches would lead to point 60 or -40, so the cursor stops at
    // 39 or 0.
    const Case cases[] = {
        {"one notch away", {120}, 11},
        {"two notches towards", {-240}, 8},
        {"half notches add up", {60, 60}, 11},
        {"half a notch does nothing", {60}, 10},
        {"nor half a notch back", {-60}, 10},
        {"stops at the last point", {120 * 50}, kPoints - 1},
        {"stops at the first point", {-120 * 50}, 0},
    };
    for (QWidget* target : {Child<QWidget>(w, "chartView"), Child<QWidget>(w, "cursorScrollBar")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (target == Child<QWidget>(w, "chartView") ? " over the chart" : " over the bar"));
            // Needed for each case, because the comparison below leaves the cursor on the last
            // expected point.
            Child<QScrollBar>(w, "cursorScrollBar")->setValue(10);
            for (int angle : c.angles) Wheel(target, angle);
            EXPECT_EQ(w.cursorIndex(), c.point);
            EXPECT_TRUE(Seen(w) == ViaScrollBar(w, c.point));
        }
    }
}

TEST(WindowInput, PageKeysMoveTenPointsOnTheChartAndTheScrollBar) {
    AppRig rig;
    MainWindow& w = *rig.form;
    ShowSpacedResult(rig);
    ShowActive(w);
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // A page is ten points and stops at the ends: from 4 up to 0, from 35 down to 39 instead of
    // 45. Right moves one point and End goes to the last.
    const Case cases[] = {
        {15, Qt::Key_PageDown, 25},          {15, Qt::Key_PageUp, 5}, {4, Qt::Key_PageUp, 0},
        {35, Qt::Key_PageDown, kPoints - 1}, {20, Qt::Key_Right, 21}, {20, Qt::Key_End, kPoints - 1},
    };
    // The chart must answer the keys just as the scroll bar does, so the same table runs with the
    // focus on each.
    for (QWidget* focus : {Child<QWidget>(w, "chartView"), Child<QWidget>(w, "cursorScrollBar")}) {
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
            Child<QScrollBar>(w, "cursorScrollBar")->setValue(c.from);
            QTest::keyClick(QApplication::focusWidget(), c.key);
            EXPECT_EQ(w.cursorIndex(), c.to);
            EXPECT_TRUE(Seen(w) == ViaScrollBar(w, c.to));
        }
    }
}

TEST(WindowInput, NothingMovesWithoutAResult) {
    AppRig rig;
    MainWindow& w = *rig.form;
    ShowActive(w);
    // Taken before any input and compared as a whole afterwards, picture included, so a cursor
    // line drawn on the empty chart would be noticed.
    const CursorView before = Seen(w);
    Click(w, ColumnOf(5));
    Wheel(Child<ChartView>(w, "chartView"), 120);
    Wheel(Child<QScrollBar>(w, "cursorScrollBar"), 120);
    Child<ChartView>(w, "chartView")->setFocus();
    QTest::keyClick(Child<ChartView>(w, "chartView"), Qt::Key_PageDown);
    QTest::keyClick(Child<ChartView>(w, "chartView"), Qt::Key_End);
    EXPECT_TRUE(Seen(w) == before);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("0"));
    EXPECT_EQ(w.cursorIndex(), 0);
    EXPECT_FALSE(w.cursorShown());
}

TEST(WindowInput, ShortcutsActOnlyWhileTheirMenuItemIsEnabled) {
    AppRig rig;
    MainWindow& w = *rig.form;
    ShowActive(w);
    struct Item {
        QAction* action;
        const char* caption;
        QKeySequence keys;
    };
    const Item items[] = {
        {Child<QAction>(w, "openAction"), "打开(&O)", QKeySequence(QStringLiteral("Ctrl+O"))},
        {Child<QAction>(w, "saveAction"), "保存(&S)", QKeySequence(QStringLiteral("Ctrl+S"))},
        {Child<QAction>(w, "printAction"), "打印(&P)", QKeySequence(QStringLiteral("Ctrl+P"))},
        {Child<QAction>(w, "quitAction"), "结束(&Q)", QKeySequence(QStringLiteral("Ctrl+Q"))},
    };
    for (const Item& item : items) {
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(item.action->shortcut(), item.keys);
    }
    // Sent to the window itself with Ctrl held, so the menu's shortcuts are what handles it.
    const auto press = [&w](Qt::Key key) { QTest::keyClick(&w, key, Qt::ControlModifier); };
    int printDialogs = 0;
    // Counts the print dialogs and answers each as cancelled, so nothing is printed.
    rig.prompts.printer = [&](QPrinter&) {
        ++printDialogs;
        return false;
    };
    const QString saved = QString::fromStdString(rig.dir / "saved.bod");

    // At start saving and printing are disabled: their keys do nothing.
    rig.prompts.saveNames = {saved};
    press(Qt::Key_S);
    press(Qt::Key_P);
    // The queued name is still there, so no save dialog asked for it; the same name serves the
    // save further down.
    EXPECT_EQ(rig.prompts.saveNames.size(), 1u);
    EXPECT_EQ(printDialogs, 0);

    std::string error;
    ASSERT_TRUE(WriteBodFile(rig.dir / "spaced.bod", EvenlySpacedFile(), error)) << error;
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "spaced.bod")};
    press(Qt::Key_O);
    EXPECT_EQ(rig.Caption(), "Vexolan - spaced.bod");
    // Opening a file enables printing but not saving: the count goes to 1 here, and the save name
    // stays unused below.
    press(Qt::Key_P);
    EXPECT_EQ(printDialogs, 1);
    press(Qt::Key_S);
    EXPECT_EQ(rig.prompts.saveNames.size(), 1u) << "opening a file does not enable saving";

    w.ResultComplete();  // as at the end of an analysis
    press(Qt::Key_S);
    EXPECT_TRUE(rig.prompts.saveNames.empty());
    EXPECT_TRUE(std::filesystem::exists(saved.toStdString()));
    EXPECT_EQ(rig.Caption(), "Vexolan - saved.bod");

    press(Qt::Key_Q);
    // The result was saved just before, so quitting closes the window without a question, and no
    // prompt has been shown in the whole test.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(rig.prompts.shown.empty());
}

}  // namespace
}  // namespace vx::test
