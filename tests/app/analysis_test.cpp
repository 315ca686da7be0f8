// The window through a whole analysis against the simulated amplifier on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <cmath>

#include "app/progresswindow.h"
#include "bode/cursor.h"
#include "link/amplink.h"
#include "sequence/analysissequence.h"
#include "tests/support/apprig.h"
#include "tests/support/process.h"

namespace vx::test {
namespace {

// Each case gets its own simulator process and its own window. The members are destroyed in
// reverse order, so the window is gone before the simulator at the other end of its terminal is
// stopped.
class WindowAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<Process>(VX_AMPSIM, std::vector<std::string>{"--id", "0xABCD"});
        // The simulator's first output line must be the path of its terminal. The rfind call with
        // position 0 is a prefix test. A failed ASSERT in SetUp makes gtest skip the case's body,
        // so no case uses a null rig_.
        const auto path = sim_->ReadLine(20000);
        ASSERT_TRUE(path && path->rfind("/dev/", 0) == 0) << path.value_or("(nothing)");
        // A 5000 ms reply time-out, the longest but one the settings offer: no case here is
        // about a time-out, and a busy machine must not bring one about.
        rig_ = std::make_unique<AppRig>(
            *path, "line1\r\nline2\r\nVEL, COM1,38400,2,5000ms,8,2,0,0\r\nampid=01,ampname=SIM\r\n");
        rig_->form->show();
    }

    // Waits for two things, since the sequence's state and the serial port are separate: the state
    // must be Idle and the port closed. qWaitFor runs the event loop meanwhile, so the window goes
    // on working; the result is false when the time runs out.
    bool WaitIdle(int ms) {
        return QTest::qWaitFor(
            [&] {
                return rig_->form->sequence().Status().state == SequenceState::Idle &&
                       !rig_->form->serialPort().IsOpen();
            },
            ms);
    }

    std::unique_ptr<Process> sim_;
    std::unique_ptr<AppRig> rig_;
};

TEST_F(WindowAnalysis, WholeAnalysisEndsWithChartCursorAndCaption) {
    MainWindow& w = *rig_->form;
    w.startOrStop();
    EXPECT_TRUE(w.progressWindow()->isVisible());
    // The new caption is the sign that a result has arrived. When it never comes, the text of the
    // first prompt goes into the failure message, as it usually names the cause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig_->Caption() == "Vexolan - newname.bod"; }, 60000))
        << "no result; shown: "
        << (rig_->prompts.shown.empty() ? "" : rig_->prompts.shown[0].text.toStdString());
    ASSERT_TRUE(WaitIdle(5000));
    const ShownResult& s = w.shownResult();
    EXPECT_EQ(s.ampIdCode, 0xABCD);
    EXPECT_EQ(s.result.lastPlottedIndex, 166);
    // Entries 0 to 166 are plotted, and the entry after the last carries 65535 as its frequency to
    // mark the end.
    EXPECT_EQ(s.result.plottedPoints[167].frequency, 65535.0);
    EXPECT_EQ(s.unsaved, true);
    EXPECT_EQ(s.fromFile, false);
    EXPECT_EQ(s.conditions, (ExcitationConditions{0, 50, 3, 0}));
    EXPECT_TRUE(Child<QAction>(w, "saveAction")->isEnabled());
    EXPECT_TRUE(Child<QAction>(w, "printAction")->isEnabled());
    EXPECT_TRUE(Child<QComboBox>(w, "frequencyTarget")->isEnabled());
    EXPECT_TRUE(w.cursorShown());
    EXPECT_EQ(Child<QScrollBar>(w, "cursorScrollBar")->maximum(), 166);
    EXPECT_EQ(w.progressWindow()->progressBar->value(), 100);
    EXPECT_EQ(w.progressWindow()->statusField->text(), QStringLiteral("分析动作结束"));
    EXPECT_TRUE(rig_->prompts.shown.empty());
    EXPECT_EQ(w.printedFileName(), "newname.bod");
    // Until the scroll bar moves, the field shows entry 0 as worked back from its pixel position,
    // which can differ a little from the measured value.
    const BodePoint back = PointFromPixels(s.result.screenPoints[0]);
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text().toStdString(),
              FormatCursorFrequency(back.frequency));
    // The cursor reaches 1906.25 Hz at its last position; 1937.5 Hz has no position.
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(166);
    // A tie goes up here: 1906.25 is exact in binary, so printf's "%.1f" would give 1906.2.
    EXPECT_EQ(Child<QLineEdit>(w, "frequencyField")->text(), QStringLiteral("1906.3"));
    // The progress window goes 1500 ms after the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.progressWindow()->isVisible(); }, 3000));

    Child<QScrollBar>(w, "cursorScrollBar")->setValue(0);
    w.grab().save(QStringLiteral(VX_BINARY_DIR "/screenshot-main.png"));
}

TEST_F(WindowAnalysis, CursorFrequencyWriteIsAnswered) {
    MainWindow& w = *rig_->form;
    w.startOrStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig_->Caption() == "Vexolan - newname.bod"; }, 60000));
    ASSERT_TRUE(WaitIdle(5000));
    // The resonance of the simulated plant is near 500 Hz: put the cursor on the highest gain.
    const auto& plotted = w.shownResult().result.plottedPoints;
    int peak = -1;
    // The strict comparison keeps the first of equal gains, and entries up to 300 Hz are left out.
    // With none above that, peak stays -1, which the ASSERT catches before it is used as a
    // position.
    for (int k = 0; k <= 166; ++k)
        if (plotted[k].frequency > 300 && (peak < 0 || plotted[k].gain > plotted[peak].gain)) peak = k;
    ASSERT_GE(peak, 0);
    Child<QScrollBar>(w, "cursorScrollBar")->setValue(peak);
    EXPECT_NEAR(Child<QLineEdit>(w, "frequencyField")->text().toDouble(), 500, 40);
    // Notch 1 takes the shown frequency in tens of hertz, halves to even.
    const long tens = std::lrint(Child<QLineEdit>(w, "frequencyField")->text().toDouble() / 10);
    Child<QComboBox>(w, "frequencyTarget")->setCurrentIndex(0);
    w.writeCursorFrequency();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig_->prompts.shown.empty(); }, 5000));
    EXPECT_EQ(rig_->prompts.shown[0].kind, "information");
    EXPECT_EQ(rig_->prompts.shown[0].text,
              QStringLiteral("参数写入正常结束。\n陷波滤波器１频率：%1 Hz").arg(tens * 10));
    EXPECT_TRUE(WaitIdle(3000));
    // Asks the simulator itself, so a message in the window alone does not pass: with tens at 50
    // its answer must contain "notch1=500Hz".
    const std::string params = sim_->Command("params");
    EXPECT_NE(params.find("notch1=" + std::to_string(tens * 10) + "Hz"), std::string::npos) << params;
}

TEST_F(WindowAnalysis, StopDuringTheRunWindsDownAndKeepsTheOldResult) {
    MainWindow& w = *rig_->form;
    const std::string caption = rig_->Caption();
    w.startOrStop();
    // Waits until the sequence is under way, so that the second startOrStop meets a running
    // analysis.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.sequence().Status().step >= 3; }, 10000));
    w.startOrStop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.progressWindow()->statusField->text() == QStringLiteral("分析动作中断结束"); },
        10000));
    EXPECT_TRUE(WaitIdle(3000));
    EXPECT_EQ(rig_->Caption(), caption);
    EXPECT_FALSE(Child<QAction>(w, "saveAction")->isEnabled());
    EXPECT_EQ(w.shownResult().unsaved, false);
    EXPECT_TRUE(rig_->prompts.shown.empty());
}

}  // namespace
}  // namespace vx::test
