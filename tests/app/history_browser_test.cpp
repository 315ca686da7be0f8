// The history browser: measure, write a notch, measure again, and compare the two in the
// workbench (the earlier one is the reference by default); an entry opened as the shown result,
// exported, noted, filtered and deleted after a question; and looking creates no history.
#include <gtest/gtest.h>

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <complex>
#include <filesystem>
#include <string>

#include "app/historybrowser.h"
#include "app/widgets.h"
#include "app/workbenchwindow.h"
#include "files/bodfile.h"
#include "files/historyrecorder.h"
#include "files/historystore.h"
#include "files/samplesfile.h"
#include "tests/support/apprig.h"
#include "tests/support/english.h"
#include "tests/support/shownwords.h"

namespace vx::test {
namespace {

// Goes through the menu item instead of building a browser, so that the window's own wiring is
// tested too.
HistoryBrowser& OpenBrowser(MainWindow& w) {
    Child<QAction>(w, "historyBrowserAction")->trigger();
    EXPECT_NE(w.historyBrowser(), nullptr);
    return *w.historyBrowser();
}

// Makes the selection exactly these rows, counted from the top of the list. The old selection is
// cleared first, and each row is then added with the Select flag; selecting row by row in the
// usual way could replace the row before.
void SelectRows(HistoryBrowser& b, std::initializer_list<int> rows) {
    auto* table = Child<QTableWidget>(b, "historyTable");
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The gain in dB of the accurate response at the point nearest `hz`.
double GainNear(const AccurateResponse& r, double hz) {
    // The response must have at least one point, as the search starts from the first. Of two
    // points equally near, the earlier one is kept.
    const AccuratePoint* best = &r.points.front();
    for (const AccuratePoint& p : r.points)
        if (std::abs(p.frequencyHz - hz) < std::abs(best->frequencyHz - hz)) best = &p;
    // From the magnitude of the complex transfer value: 1 gives 0 dB and 0.1 gives -20 dB.
    return 20 * std::log10(std::abs(best->transfer));
}

// A store opened apart from the window's. A failure is reported here with its reason, and the
// pointer returned is then null.
std::unique_ptr<HistoryStore> Store(const std::string& path) {
    std::string error, notice;
    auto store = HistoryStore::Open(path, error, notice);
    EXPECT_TRUE(store) << error;
    return store;
}

TEST(HistoryBrowser, BeforeAndAfterANotchAreComparedAndKeptWithoutSaving) {
    std::vector<AcquisitionBuffer> measured;
    {
        SimulatedAppRig rig{ampsim::AmpConfig{}};
        MainWindow& w = rig.Window();
        const std::string db = rig.app.dir / "history.sqlite";
        // The plant resonates at 500 Hz; a 20 dB notch there, acting in the second analysis.
        ASSERT_TRUE(rig.Analyse());
        // Copied now, because the second analysis replaces the shown result.
        measured.push_back(w.shownResult().samples.at(0));
        ASSERT_TRUE(w.writeNotch(DepthParameter::Notch1, 500, 20));
        // The write runs on after writeNotch returns; the next analysis has to wait until the rig
        // is idle.
        ASSERT_TRUE(rig.RunToIdle());
        // Choice 1 brings the written notch into action; writing its frequency and depth is a step
        // of its own.
        Child<TwoChoiceGroup>(w, "notchGroup")->setChoice(1);
        ASSERT_TRUE(rig.Analyse());
        measured.push_back(w.shownResult().samples.at(0));

        HistoryBrowser& b = OpenBrowser(w);
        // With the newest first, ids[1] is the analysis before the notch, and the reference's name
        // must carry that number.
        const std::vector<std::int64_t> ids = b.shownIds();
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_GT(ids[0], ids[1]);  // newest first
        // Column 1 is the station and column 2 the amplifier code, shown in hexadecimal.
        EXPECT_EQ(Child<QTableWidget>(b, "historyTable")->item(0, 1)->text(), QStringLiteral("1"));
        EXPECT_EQ(Child<QTableWidget>(b, "historyTable")->item(0, 2)->text(), QStringLiteral("0x1234"));

        // The workbench compares the current result with the station's analysis before it.
        Child<QAction>(w, "workbenchAction")->trigger();
        WorkbenchWindow& wb = *w.workbench();
        const std::vector<OverlayInput> in = wb.inputs();
        ASSERT_EQ(in.size(), 2u);
        EXPECT_TRUE(
            QString::fromStdString(in[0].name).startsWith(QStringLiteral("基准（调整前） #%1 ").arg(ids[1])))
            << in[0].name;
        // Both responses are optional and are dereferenced below, so the test stops here if one is
        // missing.
        ASSERT_TRUE(in[0].accurate && in[1].accurate);
        EXPECT_EQ(in[0].acquisition, measured[0]);
        // The notch takes its depth off the resonance.
        EXPECT_NEAR(GainNear(*in[0].accurate, 500) - GainNear(*in[1].accurate, 500), 20, 3);

        // Both also added from the browser, as files are.
        SelectRows(b, {0, 1});
        Child<QPushButton>(b, "addButton")->click();
        // The two that were there and the two added. They are added in list order, so the last
        // one, inputs()[3], comes from row 1, the older analysis.
        EXPECT_EQ(wb.inputs().size(), 4u);
        EXPECT_EQ(wb.inputs()[3].acquisition, measured[0]);
        EXPECT_TRUE(rig.app.prompts.Texts("warning").empty());

        // Closed without saving, and found again by another program.
        rig.app.prompts.answers.push_back(CloseAnswer::No);
        ASSERT_TRUE(w.close());
        auto store = Store(db);
        ASSERT_TRUE(store);
        std::string error;
        // An empty filter lists everything, newest first: entry 1 of the list is the first
        // measurement and entry 0 the second. The list holds summaries, and Get fetches the
        // samples.
        const auto list = store->List({}, error);
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ(store->Get((*list)[1].id, error)->samples, measured[0]);
        EXPECT_EQ(store->Get((*list)[0].id, error)->samples, measured[1]);
    }
}

// Entries made here, without an amplifier: three analyses of two stations a day apart.
struct BrowserRig {
    // The first member, so its folder exists when the constructor's body writes the database into
    // it.
    AppRig app;
    std::vector<HistoryEntry> entries;
    std::vector<std::int64_t> ids;

    // Writes the database directly and closes it on return, before a test opens the browser. Index
    // i means the same entry in both vectors, and a larger i is a later day. The shift by i in the
    // sine gives each entry samples of its own, so that a mix-up of entries shows.
    BrowserRig() {
        auto store = Store(app.dir / "history.sqlite");
        for (int i = 0; i < 3; ++i) {
            HistoryEntry e;
            e.timeUtc = 1'780'000'000 + 86'400 * i;
            e.port = "COM1";
            e.device = "/dev/ttyUSB0";
            e.baudRate = 38400;
            // Entry 1 belongs to station 2, entries 0 and 2 to station 1.
            e.station = i == 1 ? 2 : 1;
            // The codes are 0x100, 0x101 and 0x102, that is 256, 257 and 258 in decimal.
            e.amplifierCode = static_cast<std::uint16_t>(0x100 + i);
            e.conditions = {1, 50 + i, 5, 0};
            // Counts a sampled run could hold: a sine per column pair.
            for (int k = 0; k < kSampleRows; ++k)
                for (int c = 0; c < kSampleColumns; ++c)
                    e.samples[std::size_t(k)][std::size_t(c)] =
                        c % 3 == 0 ? k : std::lround(3000 * std::sin(0.05 * (k + 1) * (c + 1) + i));
            e.version = "test";
            std::string error;
            ids.push_back(*store->Add(e, error));
            // The number is known only after adding; the copy kept here gets it too, so that it
            // matches the stored entry.
            e.id = ids.back();
            entries.push_back(e);
        }
    }
};

TEST(HistoryBrowser, AnEntryOpensAsTheShownResultAndExportsWithItsSamples) {
    BrowserRig rig;
    MainWindow& w = *rig.app.form;
    HistoryBrowser& b = OpenBrowser(w);
    // Newest first, so row r shows entry 2 - r, and row 1, selected next, is entry 1.
    ASSERT_EQ(b.shownIds(), (std::vector<std::int64_t>{rig.ids[2], rig.ids[1], rig.ids[0]}));
    SelectRows(b, {1});
    Child<QPushButton>(b, "openButton")->click();
    const ShownResult& shown = w.shownResult();
    EXPECT_EQ(rig.app.Caption(), "Vexolan - history-" + std::to_string(rig.ids[1]) + ".bod");
    // An entry from the history counts as a result read from a file: there is nothing unsaved in
    // it.
    EXPECT_TRUE(shown.fromFile);
    EXPECT_FALSE(shown.unsaved);
    ASSERT_EQ(shown.samples.size(), 1u);
    EXPECT_EQ(shown.samples[0], rig.entries[1].samples);
    EXPECT_EQ(shown.result.plottedPoints, ResultOfEntry(rig.entries[1]).plottedPoints);
    // Entry 1's own values: the code 0x100 + 1 and the torque 50 + 1.
    EXPECT_EQ(shown.ampIdCode, 0x101);
    EXPECT_EQ(shown.fileConditions.torque, 51);
    EXPECT_TRUE(w.cursorShown());

    const std::string out = rig.app.dir / "one.bod";
    rig.app.prompts.exportNames.push_back(QString::fromStdString(out));
    Child<QPushButton>(b, "exportButton")->click();
    BodFile file;
    std::time_t mtime = 0;
    std::string error;
    ASSERT_EQ(ReadBodFile(out, file, mtime, error), ReadError::None) << error;
    EXPECT_EQ(file.points, ResultOfEntry(rig.entries[1]).plottedPoints);
    std::vector<AcquisitionBuffer> samples;
    // The samples are in a second file beside the exported one and are read against the points
    // just loaded from it; Taken means they were found and accepted.
    ASSERT_EQ(ReadSamplesBeside(out, file, samples, error), SamplesBeside::Taken) << error;
    EXPECT_EQ(samples.at(0), rig.entries[1].samples);
    // Into a folder that is not there: the reason, and nothing left.
    rig.app.prompts.exportNames.push_back(QString::fromStdString(rig.app.dir / "none/two.bod"));
    Child<QPushButton>(b, "exportButton")->click();
    const auto errors = rig.app.prompts.Texts("error");
    ASSERT_EQ(errors.size(), 1u);
    // Only the beginning is compared; what follows the path is the reason for the failure.
    EXPECT_TRUE(
        errors[0].startsWith(QString::fromStdString("cannot create " + (rig.app.dir / "none/two.bod"))))
        << errors[0].toStdString();
}

TEST(HistoryBrowser, FiltersNoteAndDeleteAfterAQuestion) {
    BrowserRig rig;
    HistoryBrowser& b = OpenBrowser(*rig.app.form);
    auto* station = Child<QSpinBox>(b, "stationFilter");
    auto* code = Child<QLineEdit>(b, "codeFilter");
    auto* since = Child<QDateEdit>(b, "sinceFilter");
    // Station 0 and an empty code mean any. The last column gives entry numbers, newest first. The
    // filters must all hold: code 0x101 alone finds entry 1, but with station 1 nothing, because
    // that entry is station 2's. The code may be decimal too: 257 is 0x101.
    const struct {
        int station;
        const char* code;
        int sinceDay;  // -1: any
        std::vector<int> shown;
    } cases[] = {
        {0, "", -1, {2, 1, 0}}, {1, "", -1, {2, 0}},  {2, "", -1, {1}},   {0, "0x102", -1, {2}},
        {0, "257", -1, {1}},    {1, "0x101", -1, {}}, {0, "", 1, {2, 1}}, {1, "", 2, {2}},
    };
    for (const auto& c : cases) {
        station->setValue(c.station);
        code->setText(QString::fromLatin1(c.code));
        // The field's minimum date stands for no lower limit. Otherwise it is the local date of
        // that day's entry, and the day itself is included: from day 1 on, entries 2 and 1 are
        // shown.
        since->setDate(
            c.sinceDay < 0
                ? since->minimumDate()
                : QDateTime::fromSecsSinceEpoch(rig.entries[std::size_t(c.sinceDay)].timeUtc).date());
        b.refresh();
        std::vector<std::int64_t> expected;
        for (int i : c.shown) expected.push_back(rig.ids[std::size_t(i)]);
        EXPECT_EQ(b.shownIds(), expected) << c.station << " " << c.code << " " << c.sinceDay;
    }
    // A code that is not a number empties the list and says why, instead of being ignored.
    code->setText(QStringLiteral("12x"));
    b.refresh();
    EXPECT_TRUE(b.shownIds().empty());
    EXPECT_TRUE(Child<QLabel>(b, "historyStatus")->text().startsWith(QStringLiteral("放大器代码应为")));

    // The bad code is still in its field; the filters are cleared so that the rows selected below
    // exist again.
    station->setValue(0);
    code->clear();
    since->setDate(since->minimumDate());
    b.refresh();
    SelectRows(b, {0});
    rig.app.prompts.edits.push_back(QStringLiteral("皮带已换"));
    Child<QPushButton>(b, "noteButton")->click();
    // Column 4 holds the note, and the list shows it without another refresh from the test.
    EXPECT_EQ(Child<QTableWidget>(b, "historyTable")->item(0, 4)->text(), QStringLiteral("皮带已换"));

    // Rows 0 and 2 are entries 2 and 0; the entry between them must survive.
    SelectRows(b, {0, 2});
    // One answer for each press of the delete button, used in order: first no, then yes.
    rig.app.prompts.yesNo = {false, true};
    Child<QPushButton>(b, "deleteButton")->click();
    EXPECT_EQ(b.shownIds().size(), 3u);  // no: nothing deleted
    // Selected again, so that the second try does not depend on what the first left selected.
    SelectRows(b, {0, 2});
    Child<QPushButton>(b, "deleteButton")->click();
    EXPECT_EQ(b.shownIds(), (std::vector<std::int64_t>{rig.ids[1]}));
    const auto questions = rig.app.prompts.Texts("question");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], QStringLiteral("从分析历史中删除这 2 次分析（连同其采样数据）吗？"));
    std::string error;
    // Asked of a store opened anew, so the entry is gone from the database and not just from the
    // list.
    EXPECT_FALSE(Store(rig.app.dir / "history.sqlite")->Get(rig.ids[0], error));
}

TEST(HistoryBrowser, LookingWhereThereIsNoHistoryCreatesNone) {
    // A plain rig, without the entries of BrowserRig, so its folder has no database.
    AppRig app;
    HistoryBrowser& b = OpenBrowser(*app.form);
    EXPECT_TRUE(b.shownIds().empty());
    EXPECT_EQ(Child<QLabel>(b, "historyStatus")->text(), QStringLiteral("还没有分析历史。"));
    EXPECT_FALSE(Child<QPushButton>(b, "openButton")->isEnabled());
    // Opening a database can create it as a side effect; looking at the list must not.
    EXPECT_FALSE(std::filesystem::exists(app.dir / "history.sqlite"));
    EXPECT_TRUE(app.prompts.shown.empty());
}

// A fixture is set up before the test's body runs, so the language is in place before a rig builds
// its windows.
class HistoryBrowserInEnglish : public InEnglish {};

// Every state of the list in English, each text whole at the browser's size, and the questions
// and the note's prompt in English with the count where the sentence needs it.
TEST_F(HistoryBrowserInEnglish, ListsFiltersAndAsksInEnglish) {
    BrowserRig rig;
    HistoryBrowser& b = OpenBrowser(*rig.app.form);
    b.show();
    // The window has to be on screen and laid out at its real size before a check for clipped
    // texts means anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    EXPECT_EQ(b.windowTitle(), QStringLiteral("Analysis History - Vexolan"));
    auto* station = Child<QSpinBox>(b, "stationFilter");
    auto* code = Child<QLineEdit>(b, "codeFilter");
    // One case for each form of the status line: the plural, the singular for station 2's one
    // entry, no match, and a code that cannot be read.
    const struct {
        int station;
        const char* code;
        const char* status;
    } cases[] = {
        {0, "", "3 analyses"},
        {2, "", "1 analysis"},
        {1, "0x101", "No analysis matches the filter."},
        {0, "12x", "The amplifier code must be a number from 0 to 65535 (or hexadecimal, starting with 0x)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        station->setValue(c.station);
        code->setText(QString::fromLatin1(c.code));
        b.refresh();
        EXPECT_EQ(Child<QLabel>(b, "historyStatus")->text(), QString::fromLatin1(c.status));
        EXPECT_TRUE(ChineseTexts(&b).empty()) << Listed(ChineseTexts(&b));
        EXPECT_TRUE(ClippedTexts(&b).empty()) << Listed(ClippedTexts(&b));
    }

    station->setValue(0);
    code->clear();
    b.refresh();
    SelectRows(b, {0});
    Child<QPushButton>(b, "noteButton")->click();
    // Exactly one prompt so far: even the unreadable code above was reported in the status line
    // and not in a dialog.
    ASSERT_EQ(rig.app.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.app.prompts.shown[0].title, QStringLiteral("Note"));
    EXPECT_EQ(rig.app.prompts.shown[0].text, QStringLiteral("Note on analysis %1:\n").arg(rig.ids[2]));
    // Answered no: nothing is deleted.
    SelectRows(b, {1});
    Child<QPushButton>(b, "deleteButton")->click();
    SelectRows(b, {0, 2});
    Child<QPushButton>(b, "deleteButton")->click();
    // The singular for one row, the plural with its number for two. Rows 0 and 2 could be selected
    // for the second question because the first deletion was refused and all three rows were still
    // there.
    EXPECT_EQ(
        rig.app.prompts.Texts("question"),
        (std::vector<QString>{
            QStringLiteral("Delete this analysis (with its samples) from the analysis history?"),
            QStringLiteral("Delete these 2 analyses (with their samples) from the analysis history?")}));
}

TEST_F(HistoryBrowserInEnglish, NoHistoryYetIsSaidInEnglish) {
    // No entries are written here, so the status is the one for a missing history, not for a
    // filter without a match.
    AppRig app;
    HistoryBrowser& b = OpenBrowser(*app.form);
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    EXPECT_EQ(Child<QLabel>(b, "historyStatus")->text(), QStringLiteral("No analysis history yet."));
    EXPECT_TRUE(ChineseTexts(&b).empty()) << Listed(ChineseTexts(&b));
    EXPECT_TRUE(ClippedTexts(&b).empty()) << Listed(ClippedTexts(&b));
}

}  // namespace
}  // namespace vx::test
