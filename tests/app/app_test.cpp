#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "sequence/analysissequence.h"
#include "app/widgets.h"
#include "app/progresswindow.h"
#include "app/commsettingsdialog.h"
#include "app/usagenotice.h"
#include "app/splashscreen.h"
#include <QElapsedTimer>
#include "bode/cursor.h"
#include "files/bodfile.h"
#include "files/csvexport.h"
#include "files/print.h"
#include "link/amplink.h"
#include "platform/instancelock.h"
#include "link/paramwrite.h"
#include "tests/support/apprig.h"

namespace vx::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file like one saved after an analysis: 167 points on a falling line, marker at 167.
BodFile SampleFile() {
    BodFile f;
    for (int k = 0; k < 192; ++k) f.points[k] = BodePoint{2.44140625 * std::pow(1.0405, k), -0.2 * k, -0.5 * k};
    f.points[167] = BodePoint{65535.0, 3, 3};
    for (int k = 168; k < 192; ++k) f.points[k] = BodePoint{};
    f.conditions = ExcitationConditions{1, 0, 12, 1};
    f.ampId = 43981;
    return f;
}

// Saves SampleFile() as r.bod in the rig's folder and opens it through the open dialog.
void OpenSample(AppRig& rig) {
    std::string error;
    ASSERT_TRUE(WriteBodFile(rig.dir / "r.bod", SampleFile(), error)) << error;
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "r.bod")};
    rig.form->ToolButton1Click();
}

TEST(Window, StartUpState) {
    AppRig rig;
    TForm1& w = *rig.form;
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet2);
    EXPECT_EQ(w.PageControl1->tabText(1), QStringLiteral("    监视 　 "));
    for (QLineEdit* m : {w.Memo1, w.Memo2, w.Memo3}) EXPECT_EQ(m->text(), QStringLiteral("0"));
    EXPECT_FALSE(w.ComboBox1->isEnabled());
    EXPECT_FALSE(w.Buttondl1->isEnabled());
    EXPECT_FALSE(w.Save1->isEnabled());
    EXPECT_FALSE(w.Print1->isEnabled());
    EXPECT_TRUE(w.Open1->isEnabled());
    EXPECT_TRUE(w.ComboBox2->isEnabled());
    EXPECT_EQ(w.ScrollBar1->maximum(), 0);
    EXPECT_EQ(w.Buttondl1->text(), QStringLiteral("光标位置的\n  频率设定"));
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：01  名称：SIM");
    EXPECT_EQ(w.SessionData().ToolFolder, rig.dir / "product/Parmtool/");
    EXPECT_EQ(w.HelpFile(), rig.dir / "product/Parmtool/vxlguide.hlp");
    EXPECT_EQ(w.ReadExcitationControls(), (ExcitationConditions{0, 50, 3, 0}));
    EXPECT_EQ(w.DepthValue(), 0);
    EXPECT_FALSE(w.Form4()->isVisible());
    // The chart shows the empty frame.
    BodeChart fresh;
    EXPECT_EQ(w.Image1->Picture, fresh.ChartBitmap());
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(Window, MissingSettingsFileIsReportedWithItsPath) {
    TempFolder dir;
    ScriptedPrompts prompts;
    WriteText(dir / "registry.ini", "[Parmwin.Exe]\nPATH=" + (dir / "nowhere") + "\n");
    AppOptions options;
    options.startupWindows = false;
    options.prompts = &prompts;
    options.registryPath = dir / "registry.ini";
    TForm1 w(options);
    w.FormCreate();
    w.CreateSettingsDialog();
    ASSERT_EQ(prompts.Texts("error").size(), 1u);
    EXPECT_EQ(prompts.Texts("error")[0], QString::fromStdString("不能打开文件 " + (dir / "nowhere") + "/servo.set."));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vexolan"));
}

TEST(Window, SpinEditsKeepTheirRange) {
    AppRig rig;
    TForm1& w = *rig.form;
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    w.show();
    struct Case {
        TSpinEdit* edit;
        const char* typed;
        int value;
    };
    const Case cases[] = {{w.SpinEdit1, "250", 200}, {w.SpinEdit1, "", 1}, {w.SpinEdit1, "0", 1},
                          {w.SpinEdit2, "99", 30},   {w.SpinEdit3, "41", 40}, {w.SpinEdit3, "", 0}};
    for (const Case& c : cases) {
        c.edit->Editor()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(c.edit->Value(), c.value) << c.typed;
        c.edit->SetValue(c.edit->Value());  // what leaving the field does
        EXPECT_EQ(c.edit->text(), QString::number(c.value));
    }
    // Letters cannot be typed.
    w.SpinEdit1->Editor()->clear();
    w.SpinEdit1->setFocus();
    QTest::keyClicks(w.SpinEdit1, QStringLiteral("1a2"));
    EXPECT_EQ(w.SpinEdit1->Editor()->text(), QStringLiteral("12"));
}

TEST(Window, OpenAFileShowsItsResultAndConditions) {
    AppRig rig;
    TForm1& w = *rig.form;
    w.SessionData().ResultUnsaved = 1;
    OpenSample(rig);

    const Session& s = w.SessionData();
    EXPECT_EQ(rig.Caption(), "Vexolan - r.bod");
    EXPECT_EQ(s.CurrentFileName, "r.bod");
    EXPECT_EQ(s.BodeResultSet.LastPlottedIndex, 166);
    EXPECT_EQ(w.ScrollBar1->maximum(), 166);
    EXPECT_EQ(s.ExcitationConditions, (ExcitationConditions{1, 0, 12, 1}));
    EXPECT_EQ(s.FileConditions, (ExcitationConditions{1, 0, 12, 1}));
    EXPECT_EQ(s.AmpIdCode, 43981);
    EXPECT_EQ(w.RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(w.SpinEdit1->Value(), 1);  // the field cannot show 0; the conditions keep it
    EXPECT_EQ(w.SpinEdit2->Value(), 12);
    EXPECT_EQ(w.RadioGroup2->ItemIndex(), 1);
    EXPECT_EQ(s.ResultFromFile, 1);
    EXPECT_EQ(s.ResultUnsaved, 1) << "opening leaves the unsaved flag alone";
    EXPECT_EQ(s.FileTimestamp % 2, 0);
    EXPECT_TRUE(w.Print1->isEnabled());
    EXPECT_FALSE(w.Save1->isEnabled());
    EXPECT_TRUE(w.ComboBox1->isEnabled());
    EXPECT_TRUE(w.Buttondl1->isEnabled());
    EXPECT_EQ(w.CursorShown, 1);
    EXPECT_EQ(w.CursorIndex, 0);
    // The fields show entry 0 recomputed from its pixels.
    const BodePoint back = PointFromPixels(s.BodeResultSet.ScreenPoints[0]);
    EXPECT_EQ(w.Memo1->text().toStdString(), FormatCursorFrequency(back.Frequency));
    EXPECT_EQ(w.Memo2->text().toStdString(), FormatCursorInteger(back.Gain));
}

TEST(Window, OpenRefusalsChangeNothingButTheCursorPosition) {
    AppRig rig;
    TForm1& w = *rig.form;
    WriteText(rig.dir / "short.bod", std::string(4000, '\0'));
    WriteText(rig.dir / "mixed.Bod", EncodeBodFile(SampleFile()));
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "mixed.Bod"), QString::fromStdString(rig.dir / "none.bod"),
                             QString::fromStdString(rig.dir / "short.bod")};
    const std::string caption = rig.Caption();
    for (int i = 0; i < 3; ++i) w.ToolButton1Click();
    ASSERT_EQ(rig.prompts.shown.size(), 3u);
    EXPECT_EQ(rig.prompts.shown[0].kind, "warning");
    EXPECT_EQ(rig.prompts.shown[0].text, QStringLiteral("文件无法打开。\n扩展名不是BOD。"));
    EXPECT_EQ(rig.prompts.shown[1].text, QString::fromStdString("不能打开文件 " + (rig.dir / "none.bod") + "."));
    EXPECT_EQ(rig.prompts.shown[2].kind, "error");
    EXPECT_EQ(rig.Caption(), caption);
    EXPECT_EQ(w.SessionData().ResultFromFile, 0);
    EXPECT_FALSE(w.Print1->isEnabled());
}

TEST(Window, CursorFollowsTheScrollBarOnTheDisplayedCopyOnly) {
    AppRig rig;
    TForm1& w = *rig.form;
    OpenSample(rig);
    const auto& result = w.SessionData().BodeResultSet;
    const QRgb red = qRgb(255, 0, 0);
    for (int position : {10, 166, 0}) {
        w.ScrollBar1->setValue(position);
        EXPECT_EQ(w.CursorIndex, position);
        const BodePoint& p = result.PlottedPoints[position];
        EXPECT_EQ(w.Memo1->text().toStdString(), FormatCursorFrequency(p.Frequency));
        EXPECT_EQ(w.Memo2->text().toStdString(), FormatCursorInteger(p.Gain));
        EXPECT_EQ(w.Memo3->text().toStdString(), FormatCursorInteger(p.Phase));
        const int x = result.ScreenPoints[position].X;
        EXPECT_EQ(w.Image1->Picture.pixel(x, 100), red);
        EXPECT_EQ(w.Image1->Picture.pixel(x, 359), red);
        EXPECT_NE(w.Image1->Picture.pixel(x, 360), red);
        EXPECT_NE(w.Chart().ChartBitmap().pixel(x, 100), red) << "the chart itself never gets the cursor";
    }
    // Moving away and back shows the stored values of entry 0, not the recomputed ones.
    const BodePoint& first = result.PlottedPoints[0];
    EXPECT_EQ(w.Memo1->text().toStdString(), FormatCursorFrequency(first.Frequency));
}

TEST(Window, CursorFrequencyTakesTheLocaleDecimalSeparator) {
    struct LocaleScope {
        QLocale saved;
        ~LocaleScope() { QLocale::setDefault(saved); }
    } scope;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AppRig rig;
    TForm1& w = *rig.form;
    OpenSample(rig);
    const auto& result = w.SessionData().BodeResultSet;
    w.ScrollBar1->setValue(10);
    std::string expected = FormatCursorFrequency(result.PlottedPoints[10].Frequency);
    ASSERT_NE(expected.find('.'), std::string::npos);
    expected[expected.find('.')] = ',';
    EXPECT_EQ(w.Memo1->text().toStdString(), expected);
    // The parameter write reads the same value from it.
    std::uint64_t shown = 0, plain = 1;
    EXPECT_EQ(ScaledFrequencyValue(w.CursorFrequencyText(), ParameterTarget::Tenth, shown), ValueError::None);
    EXPECT_EQ(ScaledFrequencyValue(FormatCursorFrequency(result.PlottedPoints[10].Frequency), ParameterTarget::Tenth, plain),
              ValueError::None);
    EXPECT_EQ(shown, plain);
}

TEST(Window, KeyboardMovesTheCursorAndEnterStartsOnlyFromTheStartPage) {
    AppRig rig;
    TForm1& w = *rig.form;
    OpenSample(rig);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // A click in the trough takes the focus, then the arrow keys step the cursor.
    QTest::mouseClick(w.ScrollBar1, Qt::LeftButton, {}, QPoint(w.ScrollBar1->width() - 40, 8));
    ASSERT_EQ(QApplication::focusWidget(), w.ScrollBar1);
    const int before = w.CursorIndex;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(w.CursorIndex, before + 1);
    EXPECT_EQ(w.Memo1->text().toStdString(),
              FormatCursorFrequency(w.SessionData().BodeResultSet.PlottedPoints[before + 1].Frequency));
    QTest::keyClick(w.ScrollBar1, Qt::Key_Left);
    EXPECT_EQ(w.CursorIndex, before);
    QTest::keyClick(w.ScrollBar1, Qt::Key_End);
    EXPECT_EQ(w.CursorIndex, w.SessionData().BodeResultSet.LastPlottedIndex);

    // Enter on the monitor page must not set the motor moving; on the start page it starts
    // (here the port cannot open, which the warning shows).
    ASSERT_EQ(w.PageControl1->currentWidget(), w.TabSheet2);
    w.ComboBox2->setFocus();
    QTest::keyClick(w.ComboBox2, Qt::Key_Return);
    EXPECT_TRUE(rig.prompts.shown.empty());
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    w.SpinEdit1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(rig.prompts.Texts("warning").size(), 1u);
}

TEST(Window, SaveAsBodAndCsvThenReopen) {
    AppRig rig;
    TForm1& w = *rig.form;
    std::string error;
    const BodFile original = SampleFile();
    ASSERT_TRUE(WriteBodFile(rig.dir / "in.bod", original, error));
    rig.prompts.openNames = {QString::fromStdString(rig.dir / "in.bod")};
    w.ToolButton1Click();
    w.SessionData().ResultUnsaved = 1;

    rig.prompts.saveNames = {QString::fromStdString(rig.dir / "out.bod")};
    EXPECT_EQ(w.ToolButton2Click(), SaveResult::Saved);
    EXPECT_EQ(Slurp(rig.dir / "out.bod"), EncodeBodFile(original));
    EXPECT_EQ(rig.Caption(), "Vexolan - out.bod");
    EXPECT_EQ(w.SessionData().ResultUnsaved, 0);

    w.SessionData().ResultUnsaved = 1;
    rig.prompts.saveNames = {QString::fromStdString(rig.dir / "out.CSV")};
    EXPECT_EQ(w.ToolButton2Click(), SaveResult::Saved);
    EXPECT_EQ(Slurp(rig.dir / "out.CSV"), CsvExportText(original.points, original.conditions, original.ampId));
    EXPECT_EQ(rig.Caption(), "Vexolan - out.CSV");
    EXPECT_EQ(w.SessionData().ResultUnsaved, 0);

    rig.prompts.openNames = {QString::fromStdString(rig.dir / "out.bod")};
    w.ToolButton1Click();
    EXPECT_EQ(w.SessionData().BodeResultSet.PlottedPoints, original.points);
    EXPECT_EQ(rig.Caption(), "Vexolan - out.bod");
}

TEST(Window, SaveRefusalsAndFailures) {
    AppRig rig;
    TForm1& w = *rig.form;
    w.SessionData().ResultUnsaved = 1;
    WriteText(rig.dir / "keep.bod", "old");
    rig.prompts.saveNames = {QString::fromStdString(rig.dir / "x.Csv"), QString::fromStdString(rig.dir / "no/x.bod")};
    const std::string caption = rig.Caption();
    EXPECT_EQ(w.ToolButton2Click(), SaveResult::Refused);
    EXPECT_EQ(w.ToolButton2Click(), SaveResult::Failed);
    EXPECT_EQ(w.ToolButton2Click(), SaveResult::Cancelled);
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.prompts.shown[0].text, QStringLiteral("文件无法打开。\n扩展名不是BOD。"));
    EXPECT_EQ(rig.prompts.shown[1].kind, "error");
    EXPECT_EQ(rig.prompts.shown[1].text, QString::fromStdString("不能创建文件 " + (rig.dir / "no/x.bod") + "."));
    EXPECT_EQ(rig.Caption(), caption);
    EXPECT_EQ(w.SessionData().ResultUnsaved, 1);
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "x.Csv"));
}

TEST(Window, ClosePromptAnswers) {
    struct Case {
        std::vector<CloseAnswer> answers;
        QString saveName;  // empty: the save dialog is cancelled
        bool closes;
    };
    TempFolder out;
    const Case cases[] = {
        {{CloseAnswer::Cancel}, {}, false},
        {{CloseAnswer::No}, {}, true},
        {{CloseAnswer::Yes}, {}, true},                                            // save dialog cancelled
        {{CloseAnswer::Yes}, QString::fromStdString(out / "a.txt"), true},         // refused extension
        {{CloseAnswer::Yes}, QString::fromStdString(out / "missing/a.bod"), false},  // cannot be created
        {{CloseAnswer::Yes}, QString::fromStdString(out / "a.bod"), true},
    };
    for (const Case& c : cases) {
        AppRig rig;
        TForm1& w = *rig.form;
        w.SessionData().ResultUnsaved = 1;
        rig.prompts.answers.assign(c.answers.begin(), c.answers.end());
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
    const QDateTime midnight(QDate(2026, 3, 4), QTime(0, 0));
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(PrintDateLine(afternoon, us), QStringLiteral("12/16/26 2:05:09 PM"));
    EXPECT_EQ(PrintDateLine(afternoon, de), QStringLiteral("16.12.26 14:05:09"));
    EXPECT_EQ(PrintDateLine(midnight, de), QStringLiteral("04.03.26"));
}

TEST(Window, PrintedPageHasTheChartAtDotsZeroTo1999And80To1679) {
    AppRig rig;
    TForm1& w = *rig.form;
    OpenSample(rig);

    PrintPage page;
    page.chart = w.Chart().ChartBitmap();
    page.dateLine = QStringLiteral("2026/12/16 10:00:00");
    page.fileName = QStringLiteral("r.bod");
    page.conditionLines = {QStringLiteral("加振模式：上下")};
    QImage paper(2400, 2000, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        PaintPage(painter, page);
    }
    const QImage& chart = page.chart;
    for (int y = 0; y < 1600; y += 3)
        for (int x = 0; x < 2000; x += 3)
            ASSERT_EQ(paper.pixel(x, 80 + y), chart.pixel(x / 4, y / 4)) << x << "," << y;
    // Every 4 x 4 block is one chart pixel: the edges of the rectangle too.
    EXPECT_EQ(paper.pixel(1999, 1679), chart.pixel(499, 399));
    EXPECT_EQ(paper.pixel(0, 80), chart.pixel(0, 0));
    for (int y = 80; y < 1680; ++y) EXPECT_EQ(paper.pixel(2000, y), qRgb(255, 255, 255));
    EXPECT_EQ(ChartRectangle(chart), QRect(QPoint(0, 80), QPoint(1999, 1679)));
}

TEST(Window, PrintToAPdfFileFromTheDialog) {
    AppRig rig;
    TForm1& w = *rig.form;
    OpenSample(rig);
    const std::string pdf = rig.dir / "page.pdf";
    rig.prompts.printer = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    w.ToolButton5Click();
    EXPECT_TRUE(rig.prompts.shown.empty());
    const std::string bytes = Slurp(pdf);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(bytes.find("/DCTDecode"), std::string::npos) << "the chart stored as JPEG blends its colours";
    EXPECT_EQ(w.PrintedFileName(), "r.bod");
}

TEST(Window, SecondInstanceIsRefused) {
    TempFolder dir;
    InstanceLock first(dir / "Vexolan.lock");
    InstanceLock second(dir / "Vexolan.lock");
    ScriptedPrompts prompts;
    EXPECT_FALSE(RefuseSecondStart(first, prompts));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(RefuseSecondStart(second, prompts));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "warning");
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("警告"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("本程序不能进行二重启动！！"));
    // A lock planted by a link cannot be used to block or redirect us.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link.lock");
    InstanceLock planted(dir / "link.lock");
    EXPECT_TRUE(planted.Acquire());
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(Window, SplashClosesByItselfAndTheNoticeWaitsForItsButton) {
    QElapsedTimer clock;
    clock.start();
    TForm3 splash(nullptr, 200);
    EXPECT_EQ(splash.size(), QSize(425, 142));
    QTimer::singleShot(50, &splash, [&] { QTest::keyClick(&splash, Qt::Key_Escape); });
    splash.exec();
    EXPECT_GE(clock.elapsed(), 190);

    TForm5 notice(nullptr);
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("使用上的注意"));
    EXPECT_EQ(notice.Button1->geometry(), QRect(148, 94, 77, 21));
    bool stillOpen = false;
    QTimer::singleShot(300, &notice, [&] {
        stillOpen = notice.isVisible();
        notice.Button1->click();
    });
    EXPECT_EQ(notice.exec(), QDialog::Accepted);
    EXPECT_TRUE(stillOpen);
}

TEST(Window, ProgressWindowStaysOnTopWithoutTitleBarButtons) {
    AppRig rig;
    TForm4* f = rig.form->Form4();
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
    rig.form->ProgressStepIt();
    rig.form->ProgressStepIt();
    EXPECT_EQ(f->ProgressBar1->value(), 100);
}

TEST(Window, SettingsDialogAppliesAndDiscards) {
    AppRig rig;
    TForm1& w = *rig.form;
    TForm2* d = w.Form2();
    // Pick station 07 and a 2000 ms time-out, then "确定".
    QTimer::singleShot(0, d, [d] {
        d->ComboBox4->setCurrentIndex(6);
        d->ComboBox3->setCurrentIndex(10);
        d->Button1->click();
    });
    w.S1Click();
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：07");
    EXPECT_EQ(w.Link().State().StationNumber, 7);
    EXPECT_EQ(w.Link().State().ResponseTimeoutMs, 2000);
    // Change everything, then "取消": nothing changes and the next showing selects 07 again.
    QTimer::singleShot(0, d, [d] {
        d->ComboBox4->setCurrentIndex(0);
        d->ComboBox1->setCurrentIndex(3);
        d->Button2->click();
    });
    w.S1Click();
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：07");
    EXPECT_EQ(w.Settings().stationIndex, 6);
    QTimer::singleShot(0, d, [d] {
        EXPECT_EQ(d->ComboBox4->currentIndex(), 6);
        EXPECT_EQ(d->ComboBox1->currentIndex(), 0);
        d->ComboBox4->setCurrentIndex(0);  // back to the file's station: the name shows again
        d->Button1->click();
    });
    w.S1Click();
    EXPECT_EQ(rig.Caption(), "Vexolan  站号：01  名称：SIM");
}

}  // namespace
}  // namespace vx::test
