// The history from the command line: measure keeps each analysis with its samples, history
// lists, shows and exports it, a history that cannot be written turns itself off with one
// warning, and the trend warns when a station's resonance moves and draws its chart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/historyrecorder.h"
#include "files/historystore.h"
#include "tests/support/clirun.h"
#include "tests/support/linkrig.h"
#include "tests/support/liverig.h"
#include "tests/support/tempdir.h"

namespace vx::test {
namespace {

std::vector<std::string> Measure(const Amp& amp, std::vector<std::string> rest) {
    std::vector<std::string> args = {
        "measure",   "--port", amp.path, "--baud", "38400", "--timeout-ms", std::to_string(kReplyTimeoutMs),
        "--station", "1"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

TEST(CliHistory, MeasureKeepsTheAnalysisAndExportGivesItsFileBack) {
    const TempDir dir("vx-cli-history");
    const std::string db = dir / "h.sqlite";
    Amp amp;
    Cli measure(Measure(amp, {"-o", dir / "m.bod", "--history", db}));
    ASSERT_EQ(measure.Finish(), 0) << measure.err;

    Cli list({"history", "list", "--json", "--history", db});
    ASSERT_EQ(list.Finish(), 0) << list.err;
    // One analysis of station 1 on the simulator's device, its resonance near the plant's
    // 500 Hz (the formula's peak with the anti-resonance at 250 Hz lies within 1 %).
    const std::string prefix = "{\"analyses\":[{\"id\":1,\"time\":\"";
    ASSERT_EQ(list.out.substr(0, prefix.size()), prefix) << list.out;
    EXPECT_NE(list.out.find("\"port\":\"" + amp.path + "\",\"device\":\"" + amp.path +
                            "\",\"station\":1,\"amplifier_code\":4660,\"resonance_hz\":5"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("\"note\":\"\"}]}"), std::string::npos) << list.out;

    Cli exported({"history", "export", "1", "-o", dir / "e.bod", "--history", db});
    ASSERT_EQ(exported.Finish(), 0) << exported.err;
    EXPECT_EQ(ReadFile(dir / "e.bod"), ReadFile(dir / "m.bod"));
    EXPECT_EQ(ReadFile(dir / "e.samples.csv"), ReadFile(dir / "m.samples.csv"));

    Cli note({"history", "note", "1", "after the belt", "--history", db});
    ASSERT_EQ(note.Finish(), 0) << note.err;
    Cli missing({"history", "show", "2", "--history", db});
    EXPECT_EQ(missing.Finish(), 2);
    EXPECT_EQ(missing.err, "vexolan-cli: no analysis 2 in " + db + "\n");
    Cli check({"history", "check", "--history", db});
    EXPECT_EQ(check.Finish(), 0) << check.err;
}

// Off means nothing written; a history that cannot be written is one warning, and the
// measurement is still done.
TEST(CliHistory, OffOrUnwritableTheMeasurementStillLands) {
    const TempDir dir("vx-cli-history");
    Amp amp;
    Cli off(Measure(amp, {"-o", dir / "off.bod", "--no-history"}));
    ASSERT_EQ(off.Finish(), 0) << off.err;
    // The tests' own data home (set for every test) stays without a history of this run.
    EXPECT_EQ(off.err.find("history"), std::string::npos) << off.err;

    // A plain file where the folder should be: the database cannot be made.
    std::ofstream(dir / "blocked") << "";
    const std::string db = dir / "blocked/h.sqlite";
    Cli blocked(Measure(amp, {"-o", dir / "b.bod", "--history", db}));
    ASSERT_EQ(blocked.Finish(), 0) << blocked.err;
    EXPECT_NE(blocked.err.find("vexolan-cli: warning: the history is off for this session: cannot create " +
                               db + ": Not a directory\n"),
              std::string::npos)
        << blocked.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "b.bod"));
}

// Five analyses of one station, the simulated resonance moved 2 % each time: 8 % from the first
// is more than the 5 % the trend warns at; 4 % (three analyses) is not.
TEST(CliHistory, TrendWarnsWhenTheResonanceMovedMoreThanTheThreshold) {
    const TempDir dir("vx-cli-history");
    const std::string db = dir / "h.sqlite";
    HistoryRecorder recorder(db);
    const double resonances[] = {500, 510, 520, 530, 540};
    for (int i = 0; i < 5; ++i) {
        Rig rig;
        ampsim::AmpConfig config;
        config.plant.resonanceHz = resonances[i];
        rig.amp = ampsim::Amplifier(config);
        rig.sequence.StartOrStop();
        ASSERT_TRUE(rig.RunToIdle());
        ASSERT_EQ(rig.view.completedResults, 1);
        const MeasuredAt at{1'800'000'000 + 86400 * i, "COM1", "/dev/ttyUSB0", 38400, 1, 0x1234,
                            rig.view.conditions};
        std::string message;
        ASSERT_TRUE(recorder.Record(AnalysisEntry(at, rig.sequence.Samples(), rig.result), message))
            << message;
    }
    struct Case {
        const char* name;
        std::vector<std::string> span;
        bool warns;
    };
    const Case cases[] = {
        {"all five", {}, true},
        {"the first three", {"--until", "2027-01-17"}, false},  // 1'800'000'000 is 2027-01-15
        {"the last three", {"--since", "2027-01-17"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"history", "trend", "--station", "1", "--json", "--history", db};
        args.insert(args.end(), c.span.begin(), c.span.end());
        Cli trend(args);
        ASSERT_EQ(trend.Finish(), 0) << trend.err;
        EXPECT_EQ(trend.err.starts_with("warning: the strongest resonance of station 1 moved +"), c.warns)
            << trend.err;
        EXPECT_EQ(trend.out.find("\"warning\":null") == std::string::npos, c.warns) << trend.out;
    }
}

// A history of hand-made analyses: station 1 on amplifier code 0x1234 with its strongest
// resonance at 500, 520 and 540 Hz, a day apart from 2027-01-15T08:00:00Z, and one analysis of
// code 0x1235 on the same station at 800 Hz.
std::string HandMadeHistory(const TempDir& dir) {
    const std::string db = dir / "h.sqlite";
    std::string error, notice;
    auto store = HistoryStore::Open(db, error, notice);
    EXPECT_TRUE(store) << error;
    if (!store) return db;
    struct Made {
        std::uint16_t code;
        double hz;
    };
    const Made made[] = {{0x1234, 500}, {0x1234, 520}, {0x1235, 800}, {0x1234, 540}};
    for (int i = 0; i < 4; ++i) {
        HistoryEntry e;
        e.timeUtc = 1'800'000'000 + 86400 * i;
        e.port = "COM1";
        e.device = "/dev/ttyUSB0";
        e.baudRate = 38400;
        e.station = 1;
        e.amplifierCode = made[i].code;
        e.peaks = {{HistoryPeak::Kind::Resonance, made[i].hz, 12},
                   {HistoryPeak::Kind::AntiResonance, 250, -6.5}};
        EXPECT_TRUE(store->Add(e, error)) << error;
    }
    return db;
}

// What a folder holds besides the history database and its journal files.
std::vector<std::string> OtherFiles(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir.path))
        if (!f.path().filename().string().starts_with("h.sqlite")) names.push_back(f.path().filename());
    return names;
}

TEST(CliHistory, TrendOfAnAmplifierCodeTakesOnlyItsAnalyses) {
    const TempDir dir("vx-cli-history");
    const std::string db = HandMadeHistory(dir);
    // 0x1234 and 4660 are the same code; 540 Hz is 8 % above 500 Hz.
    for (const char* code : {"0x1234", "4660"}) {
        SCOPED_TRACE(code);
        Cli trend({"history", "trend", "--code", code, "--history", db});
        ASSERT_EQ(trend.Finish(), 0) << trend.err;
        EXPECT_EQ(trend.out,
                  "id,time,kind,frequency_hz,gain_db\n"
                  "1,2027-01-15T08:00:00Z,resonance,500,12\n"
                  "1,2027-01-15T08:00:00Z,anti-resonance,250,-6.5\n"
                  "2,2027-01-16T08:00:00Z,resonance,520,12\n"
                  "2,2027-01-16T08:00:00Z,anti-resonance,250,-6.5\n"
                  "4,2027-01-18T08:00:00Z,resonance,540,12\n"
                  "4,2027-01-18T08:00:00Z,anti-resonance,250,-6.5\n");
        EXPECT_EQ(trend.err,
                  "warning: the strongest resonance of amplifier code 4660 moved +8.0 % (500 Hz to 540 Hz, "
                  "analysis 4 of 2027-01-18T08:00:00Z), more than 5 %\n");
    }
    // The station's trend holds all four; 800 Hz is 60 % above 500 Hz and 540 Hz still 8 %.
    Cli station({"history", "trend", "--station", "1", "--json", "--history", db});
    ASSERT_EQ(station.Finish(), 0) << station.err;
    EXPECT_TRUE(station.out.starts_with("{\"station\":1,\"threshold_percent\":5,\"analyses\":[{\"id\":1,"))
        << station.out;
    EXPECT_NE(station.out.find("{\"id\":3,\"time\":\"2027-01-17T08:00:00Z\",\"amplifier_code\":4661,"),
              std::string::npos);
    EXPECT_NE(station.out.find("\"warning\":\"the strongest resonance of station 1 moved +8.0 %"),
              std::string::npos)
        << station.out;
    Cli code({"history", "trend", "--code", "0x1235", "--json", "--history", db});
    ASSERT_EQ(code.Finish(), 0) << code.err;
    EXPECT_EQ(
        code.out,
        "{\"amplifier_code\":4661,\"threshold_percent\":5,\"analyses\":[{\"id\":3,\"time\":\"2027-01-"
        "17T08:00:00Z\",\"amplifier_code\":4661,\"peaks\":[{\"kind\":\"resonance\",\"frequency_hz\":800,"
        "\"gain_db\":12},{\"kind\":\"anti-resonance\",\"frequency_hz\":250,\"gain_db\":-6.5}]}],"
        "\"warning\":null}\n");
}

TEST(CliHistory, TrendWritesItsChartByTheExtension) {
    const TempDir dir("vx-cli-history");
    const std::string db = HandMadeHistory(dir);
    struct Case {
        const char* name;
        std::string start;
    };
    const Case cases[] = {{"t.png", "\x89PNG\r\n\x1a\n"}, {"t.SVG", "<?xml"}, {"t.pdf", "%PDF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cli trend({"history", "trend", "--station", "1", "-o", dir / c.name, "--history", db});
        ASSERT_EQ(trend.Finish(), 0) << trend.err;
        EXPECT_TRUE(trend.err.starts_with("warning: the strongest resonance of station 1 moved +8.0 %"))
            << trend.err;
        EXPECT_TRUE(trend.out.empty()) << trend.out;
        const std::string chart = ReadFile(dir / c.name);
        EXPECT_EQ(chart.substr(0, c.start.size()), c.start);
        if (c.start == "<?xml") {
            EXPECT_NE(chart.find("<svg"), std::string::npos);
        }
    }
    std::vector<std::string> written = OtherFiles(dir), expected = {"t.png", "t.SVG", "t.pdf"};
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);  // no temporary file left beside them
}

// Where no history is kept yet, a listing and a trend are those of an empty one, and nothing is
// created but the chart asked for; the other commands say there is none.
TEST(CliHistory, ReadingWhereThereIsNoHistoryCreatesNone) {
    const TempDir dir("vx-cli-history");
    const std::string db = dir / "none/h.sqlite";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"list", "--json"}, 0, "{\"analyses\":[]}\n", ""},
        {{"trend", "--station", "1"}, 0, "id,time,kind,frequency_hz,gain_db\n", ""},
        {{"trend", "--station", "1", "--json"},
         0,
         "{\"station\":1,\"threshold_percent\":5,\"analyses\":[],\"warning\":null}\n",
         ""},
        {{"show", "1"}, 2, "", "vexolan-cli: " + db + ": no history here yet\n"},
        {{"check"}, 2, "", "vexolan-cli: " + db + ": no history here yet\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"history"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--history", db});
        Cli run(args);
        EXPECT_EQ(run.Finish(), c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    std::filesystem::create_directories(dir / "charts");
    Cli chart({"history", "trend", "--station", "1", "-o", dir / "charts/t.png", "--history", db});
    EXPECT_EQ(chart.Finish(), 0) << chart.err;
    EXPECT_EQ(ReadFile(dir / "charts/t.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST(CliHistory, TrendRefusesWhatItCannotDoAndLeavesNothing) {
    const TempDir dir("vx-cli-history");
    const std::string db = HandMadeHistory(dir);
    std::ofstream(dir / "blocked") << "";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"an unknown extension", {"--station", "1", "-o", dir / "t.gif"}, 1, "t.gif: the extension must be"},
        {"no extension", {"--station", "1", "-o", dir / "t"}, 1, "the extension must be csv, json, png"},
        {"both station and code", {"--station", "1", "--code", "4660"}, 1, "needs --station N or --code N"},
        {"neither", {"--since", "2027-01-15"}, 1, "needs --station N or --code N"},
        {"a code beyond 16 bits", {"--code", "0x10000"}, 1, "--code takes a whole number from 0 to 65535"},
        {"a folder that is a file", {"--station", "1", "-o", dir / "blocked/t.png"}, 2, "cannot create "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"history", "trend", "--history", db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Cli trend(args);
        EXPECT_EQ(trend.Finish(), c.status) << trend.err;
        EXPECT_NE(trend.err.find(c.err), std::string::npos) << trend.err;
        EXPECT_EQ(OtherFiles(dir), std::vector<std::string>{"blocked"});
    }
}

}  // namespace
}  // namespace vx::test
