// The window through a whole analysis against the simulated amplifier on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <cmath>

#include "sequence/analysissequence.h"
#include "app/progresswindow.h"
#include "bode/cursor.h"
#include "link/amplink.h"
#include "tests/support/apprig.h"
#include "tests/support/process.h"

namespace vx::test {
namespace {

class WindowAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<Process>(VX_AMPSIM, std::vector<std::string>{"--id", "0xABCD"});
        const auto path = sim_->ReadLine(10000);
        ASSERT_TRUE(path && path->rfind("/dev/", 0) == 0) << path.value_or("(nothing)");
        rig_ = std::make_unique<AppRig>(*path);
        rig_->form->show();
    }

    bool WaitIdle(int ms) {
        return QTest::qWaitFor([&] { return rig_->form->Link().State().SequenceState == SequenceState::Idle &&
                                            !rig_->form->Port().IsOpen(); },
                               ms);
    }

    std::unique_ptr<Process> sim_;
    std::unique_ptr<AppRig> rig_;
};

TEST_F(WindowAnalysis, WholeAnalysisEndsWithChartCursorAndCaption) {
    TForm1& w = *rig_->form;
    w.BitBtn1Click();
    EXPECT_TRUE(w.Form4()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig_->Caption() == "Vexolan - newname.bod"; }, 30000))
        << "no result; shown: " << (rig_->prompts.shown.empty() ? "" : rig_->prompts.shown[0].text.toStdString());
    ASSERT_TRUE(WaitIdle(5000));
    const Session& s = w.SessionData();
    EXPECT_EQ(s.AmpIdCode, 0xABCD);
    EXPECT_EQ(s.BodeResultSet.LastPlottedIndex, 166);
    EXPECT_EQ(s.BodeResultSet.PlottedPoints[167].Frequency, 65535.0);
    EXPECT_EQ(s.ResultUnsaved, 1);
    EXPECT_EQ(s.ResultFromFile, 0);
    EXPECT_EQ(s.ExcitationConditions, (ExcitationConditions{0, 50, 3, 0}));
    EXPECT_TRUE(w.Save1->isEnabled());
    EXPECT_TRUE(w.Print1->isEnabled());
    EXPECT_TRUE(w.ComboBox1->isEnabled());
    EXPECT_EQ(w.CursorShown, 1);
    EXPECT_EQ(w.ScrollBar1->maximum(), 166);
    EXPECT_EQ(w.Form4()->ProgressBar1->value(), 100);
    EXPECT_EQ(w.Form4()->Memo1->text(), QStringLiteral("分析动作结束"));
    EXPECT_TRUE(rig_->prompts.shown.empty());
    EXPECT_EQ(w.PrintedFileName(), "newname.bod");
    const BodePoint back = PointFromPixels(s.BodeResultSet.ScreenPoints[0]);
    EXPECT_EQ(w.Memo1->text().toStdString(), FormatCursorFrequency(back.Frequency));
    // The cursor reaches 1906.25 Hz at its last position; 1937.5 Hz has no position.
    w.ScrollBar1->setValue(166);
    EXPECT_EQ(w.Memo1->text(), QStringLiteral("1906.3"));
    // The progress window goes 1500 ms after the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Form4()->isVisible(); }, 3000));

    w.ScrollBar1->setValue(0);
    w.grab().save(QStringLiteral(VX_BINARY_DIR "/screenshot-main.png"));
}

TEST_F(WindowAnalysis, CursorFrequencyWriteIsAnswered) {
    TForm1& w = *rig_->form;
    w.BitBtn1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig_->Caption() == "Vexolan - newname.bod"; }, 30000));
    ASSERT_TRUE(WaitIdle(5000));
    // The resonance of the simulated plant is near 500 Hz: put the cursor on the highest gain.
    const auto& plotted = w.SessionData().BodeResultSet.PlottedPoints;
    int peak = -1;
    for (int k = 0; k <= 166; ++k)
        if (plotted[k].Frequency > 300 && (peak < 0 || plotted[k].Gain > plotted[peak].Gain)) peak = k;
    ASSERT_GE(peak, 0);
    w.ScrollBar1->setValue(peak);
    EXPECT_NEAR(w.Memo1->text().toDouble(), 500, 40);
    // Notch 1 takes the shown frequency in tens of hertz, halves to even.
    const long tens = std::lrint(w.Memo1->text().toDouble() / 10);
    w.ComboBox1->setCurrentIndex(0);
    w.Button1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig_->prompts.shown.empty(); }, 5000));
    EXPECT_EQ(rig_->prompts.shown[0].kind, "information");
    EXPECT_EQ(rig_->prompts.shown[0].text, QStringLiteral("参数写入正常结束。"));
    EXPECT_TRUE(WaitIdle(3000));
    const std::string params = sim_->Command("params");
    EXPECT_NE(params.find("notch1=" + std::to_string(tens * 10) + "Hz"), std::string::npos) << params;
}

TEST_F(WindowAnalysis, StopDuringTheRunWindsDownAndKeepsTheOldResult) {
    TForm1& w = *rig_->form;
    const std::string caption = rig_->Caption();
    w.BitBtn1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Link().State().SequenceStep >= 3; }, 10000));
    w.BitBtn1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Form4()->Memo1->text() == QStringLiteral("分析动作中断结束"); }, 10000));
    EXPECT_TRUE(WaitIdle(3000));
    EXPECT_EQ(rig_->Caption(), caption);
    EXPECT_FALSE(w.Save1->isEnabled());
    EXPECT_EQ(w.SessionData().ResultUnsaved, 0);
    EXPECT_TRUE(rig_->prompts.shown.empty());
}

}  // namespace
}  // namespace vx::test
