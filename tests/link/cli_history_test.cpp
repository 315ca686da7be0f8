// The history from the command line: measure keeps each analysis with its samples, history
// lists, shows and exports it, a history that cannot be written turns itself off with one
// warning, and the trend warns when a station's resonance moves.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace vx::test
