// vexolan-cli measure --repeat and --stations against vexolan-ampsim on a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/acquisition.h"
#include "files/bodfile.h"
#include "files/qualitytable.h"
#include "files/samplesfile.h"
#include "tests/support/clirun.h"
#include "tests/support/liverig.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and builds the measure command lines. Tests that end
// by expecting the folder to be empty rely on nothing else being put there.
class CliSweep : public ::testing::Test {
protected:
    void SetUp() override {
        // Process number and test name together keep tests that run at the same time apart. The
        // folder is removed first because a process number can come round again after a run that
        // was cut off; removing one that does not exist is no error.
        dir_ = fs::temp_directory_path() / ("vx-sweep-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs after a fatal failure in the test body as well, so a failed test leaves no folder
    // behind.
    void TearDown() override { fs::remove_all(dir_); }
    // measure on the simulator's line; `rest` adds the outputs and the rest. Every link value is
    // given, so none comes from the user's settings.
    static std::vector<std::string> Measure(const Amp& amp, std::vector<std::string> rest,
                                            int timeoutMs = kReplyTimeoutMs) {
        std::vector<std::string> args = {
            "measure", "--port", amp.path, "--baud", "38400", "--timeout-ms", std::to_string(timeoutMs)};
        // Station 1 is filled in only when `rest` names no station in either form. {"-o", "x"}
        // gets --station 1, {"--stations", "1,2"} gets nothing, and a row giving both options
        // passes through as it is, which the misuse test needs.
        if (std::find(rest.begin(), rest.end(), "--station") == rest.end() &&
            std::find(rest.begin(), rest.end(), "--stations") == rest.end())
            args.insert(args.end(), {"--station", "1"});
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// A read error is recorded as a failure but does not stop the test: the caller then gets whatever
// the file object holds, so further failures after this one may be mere consequences.
BodFile ReadBod(const std::string& path) {
    BodFile file;
    std::time_t mtime = 0;
    std::string error;
    EXPECT_EQ(ReadBodFile(path, file, mtime, error), ReadError::None) << path << ": " << error;
    return file;
}

// Cuts the points down to the plotted ones; comparisons made through this function say nothing
// about the entries behind them.
std::vector<BodePoint> Curve(const BodFile& file) {
    return {file.points.begin(), file.points.begin() + PlottedCount(file.points)};
}

// RMS over the plotted points of the gain difference in dB; both curves on the same frequencies.
double RmsDbDifference(const std::vector<BodePoint>& a, const std::vector<BodePoint>& b) {
    // A difference in length is reported, and the loop then stays within the shorter curve. Gains
    // are already in dB and are subtracted directly: differences of 3 and 4 dB at two points give
    // sqrt(25 / 2), about 3.54 dB. With empty curves the result is 0 / 0, not a number, and the
    // EXPECT_LT on it fails.
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        EXPECT_EQ(a[i].frequency, b[i].frequency);
        sum += (a[i].gain - b[i].gain) * (a[i].gain - b[i].gain);
    }
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The plotted point nearest to `hz`.
const QualityPoint& Nearest(const QualityTable& table, double hz) {
    // The table must have at least one row. Of two points equally far away the first wins, and the
    // reference returned points into `table`, which has to outlive it.
    std::size_t best = 0;
    for (std::size_t i = 1; i < table.size(); ++i)
        if (std::abs(table[i].frequency - hz) < std::abs(table[best].frequency - hz)) best = i;
    return table[best];
}

// An average of one must equal a plain measurement in progress text, result, picture and samples.
// That holds only because the simulator runs without noise here, so two measurements in a row see
// the same response.
TEST_F(CliSweep, RepeatOnceWritesWhatOneAnalysisWrites) {
    Amp amp;
    Cli one(Measure(amp, {"-o", At("one.bod"), "--png", At("one.png")}));
    ASSERT_EQ(one.Finish(), 0) << one.err;
    Cli repeated(Measure(
        amp, {"--repeat", "1", "-o", At("rep.bod"), "--png", At("rep.png"), "--quality", At("q.csv")}));
    ASSERT_EQ(repeated.Finish(), 0) << repeated.err;
    EXPECT_EQ(repeated.out, one.out);
    EXPECT_EQ(ReadFile(At("rep.bod")), ReadFile(At("one.bod")));
    EXPECT_EQ(ReadFile(At("rep.png")), ReadFile(At("one.png")));
    EXPECT_EQ(ReadFile(At("rep.samples.csv")), ReadFile(At("one.samples.csv")));

    // One record: |Sxy|^2 = Sxx Syy at every bin, so every coherence is 1.
    QualityTable table;
    std::string error;
    ASSERT_TRUE(ReadQualityTable(At("q.csv"), table, error)) << error;
    const std::vector<BodePoint> curve = Curve(ReadBod(At("one.bod")));
    // Fatal, since the loop indexes both by the same i.
    ASSERT_EQ(table.size(), curve.size());
    // A relative 5e-7 is the most that rounding to seven significant digits can change: 0.00025 Hz
    // at 500 Hz. The extra 1e-12 keeps the gain's tolerance above zero where the gain is 0 dB.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_NEAR(table[i].frequency, curve[i].frequency, 5e-7 * curve[i].frequency);
        EXPECT_NEAR(table[i].gain, curve[i].gain, 5e-7 * std::abs(curve[i].gain) + 1e-12);
        EXPECT_NEAR(table[i].coherence, 1.0, 1e-6) << table[i].frequency;
    }
}

// How many analyses the samples beside a result hold; -1 when they are not that result's own.
int OwnSamples(const std::string& bod) {
    // The result is read as well and handed over with its path, so the samples are matched against
    // its contents and not just found by name. Returning -1 makes the caller's count comparison
    // fail too.
    std::vector<AcquisitionBuffer> records;
    std::string error;
    const SamplesBeside found = ReadSamplesBeside(bod, ReadBod(bod), records, error);
    EXPECT_EQ(found, SamplesBeside::Taken) << bod << ": " << error;
    return found == SamplesBeside::Taken ? static_cast<int>(records.size()) : -1;
}

// NAME.samples.csv beside the result, all analyses of an average in it, unless --raw names
// another place; one that cannot be written costs the exit status but not the result.
TEST_F(CliSweep, MeasureKeepsTheSamplesBesideItsResult) {
    Amp amp;
    // A folder under the name the samples would get makes creating that file fail, while the
    // result beside it can still be written.
    fs::create_directory(At("folder.samples.csv"));
    const struct {
        std::vector<std::string> rest;
        int status;
        std::string samples;  // where they go; the tables they hold below
        int tables;
        std::string err;
    } cases[] = {
        {{"-o", At("one.bod")}, 0, At("one.samples.csv"), 1, ""},
        {{"-o", At("two.BOD"), "--repeat", "2"}, 0, At("two.samples.csv"), 2, ""},
        {{"-o", At("export.csv")}, 0, At("export.samples.csv"), 1, ""},
        {{"-o", At("raw.bod"), "--raw", At("elsewhere.csv")}, 0, At("elsewhere.csv"), 1, ""},
        {{"-o", At("folder.bod")},
         2,
         "",
         0,
         "vexolan-cli: cannot create " + At("folder.samples.csv") + ": Is a directory\n"},
    };
    // Each row has to begin with "-o" and the path, because rest[1] is taken as the result file.
    // LC_ALL fixes the wording of the system's reason, which the last row compares in full.
    for (const auto& c : cases) {
        Cli cli(Measure(amp, c.rest), {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(cli.Finish(), c.status) << c.rest[1] << ": " << cli.err;
        EXPECT_EQ(cli.err, c.err) << c.rest[1];
        EXPECT_TRUE(fs::exists(c.rest[1])) << c.rest[1];
        // The row whose samples could not be written has no tables to read; its status, message
        // and result file have been checked by now.
        if (c.samples.empty()) continue;
        std::vector<AcquisitionBuffer> records;
        std::string error;
        ASSERT_TRUE(ParseAcquisitionTables(ReadFile(c.samples), records, error))
            << c.samples << ": " << error;
        EXPECT_EQ(records.size(), std::size_t(c.tables)) << c.samples;
    }
    // --raw moves the samples instead of adding a copy. The two calls below then show that one and
    // two analyses are recognised as belonging to their results, also with the extension in
    // capitals.
    EXPECT_FALSE(fs::exists(At("raw.samples.csv")));
    EXPECT_EQ(OwnSamples(At("one.bod")), 1);
    EXPECT_EQ(OwnSamples(At("two.BOD")), 2);

    // peaks then takes the accurate response of those samples.
    Cli peaks({"peaks", At("one.bod")});
    // Naming the source on the error stream is a note, not a failure: the status stays 0 and the
    // peaks themselves go to the normal output.
    ASSERT_EQ(peaks.Finish(), 0) << peaks.err;
    EXPECT_EQ(peaks.err, "vexolan-cli: " + At("one.bod") + ": peaks of the accurate response of " +
                             At("one.samples.csv") + "\n");
    EXPECT_NE(peaks.out.find("notch1-freq   500\n"), std::string::npos) << peaks.out;
}

// Response noise of 200 counts: the resonance (500 Hz) stands far above it, the
// anti-resonance (250 Hz, about -44 dB) is buried in it.
TEST_F(CliSweep, RepeatWithNoiseAveragesTowardsTheNoiseFreeCurve) {
    // The fixed seed makes the noise, and with it the limits below, repeatable. Both noisy
    // measurements come first, because the noise is then switched off in the same simulator to
    // obtain the reference curve.
    Amp amp({"--noise", "200", "--seed", "11"});
    Cli averaged(Measure(amp, {"--repeat", "4", "-o", At("avg.bod"), "--quality", At("q.csv")}));
    ASSERT_EQ(averaged.Finish(), 0) << averaged.err << "simulator: " << amp.proc.Command("stats");
    Cli single(Measure(amp, {"-o", At("single.bod")}));
    ASSERT_EQ(single.Finish(), 0) << single.err;
    ASSERT_EQ(amp.proc.Command("plant noise 0"), "ok plant noise 0");
    Cli clean(Measure(amp, {"-o", At("clean.bod")}));
    ASSERT_EQ(clean.Finish(), 0) << clean.err;

    QualityTable table;
    std::string error;
    ASSERT_TRUE(ReadQualityTable(At("q.csv"), table, error)) << error;
    const QualityPoint& resonance = Nearest(table, 500);
    const QualityPoint& antiResonance = Nearest(table, 250);
    // Nearest returns some row however far off it lies, so the exact frequencies are checked
    // before the coherences are judged. 250 and 500 Hz are the 8th and 16th multiples of the 31.25
    // Hz spacing.
    EXPECT_EQ(resonance.frequency, 500.0);
    EXPECT_EQ(antiResonance.frequency, 250.0);
    // Coherence tells signal from noise only across several records; with one it would be 1 at
    // both points. With four, it stays near 1 at the strong resonance and drops where noise
    // dominates.
    EXPECT_GT(resonance.coherence, 0.95);
    EXPECT_LT(antiResonance.coherence, 0.8);

    const auto cleanCurve = Curve(ReadBod(At("clean.bod")));
    // Both curves are measured against the same noise-free one. Averaging four records should
    // roughly halve random noise, but the test asks only that the average comes closer than the
    // single run.
    const double averagedRms = RmsDbDifference(Curve(ReadBod(At("avg.bod"))), cleanCurve);
    const double singleRms = RmsDbDifference(Curve(ReadBod(At("single.bod"))), cleanCurve);
    EXPECT_LT(averagedRms, singleRms);
    std::printf("RMS difference to the noise-free curve: 4 analyses averaged %.3f dB, one %.3f dB\n",
                averagedRms, singleRms);
}

TEST_F(CliSweep, StationsSweepFindsEachStationsResonance) {
    Amp amp({"--station", "2,5,9"});
    // Stations 5 and 9 get plants of their own while station 2 keeps the one from the start, so a
    // result saved under the wrong station shows as a peak in the wrong place.
    for (const char* command : {"plant@5 anti-resonance 375", "plant@5 resonance 750",
                                "plant@9 anti-resonance 500", "plant@9 resonance 1000"})
        ASSERT_EQ(amp.proc.Command(command), std::string("ok ") + command);
    // With --stations, -o names an existing folder and not a file; the names station-NN.bod inside
    // it are made from the two-digit station number.
    Cli cli(Measure(amp, {"--stations", "2,5,9", "-o", dir_.string()}));
    ASSERT_EQ(cli.Finish(), 0) << cli.err;
    // Each station's summary follows its analysis's progress texts.
    for (const char* station : {"02", "05", "09"})
        EXPECT_NE(cli.out.find(std::string("分析动作结束\nstation ") + station +
                               ": status 0: " + At(std::string("station-") + station + ".bod") + "\n"),
                  std::string::npos)
            << cli.out;

    // Where |H| peaks above the anti-resonance, by the plant's formula (worked in Python on a
    // 0.01 Hz grid); the plotted points lie 31.25 Hz apart there.
    const struct {
        int station;
        double antiResonanceHz, peakHz;
    } cases[] = {{2, 250, 500.82}, {5, 375, 751.23}, {9, 500, 1001.64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station);
        char name[32];
        std::snprintf(name, sizeof name, "station-%02d.bod", c.station);
        EXPECT_EQ(OwnSamples(At(name)), 1);
        const auto curve = Curve(ReadBod(At(name)));
        const BodePoint* top = nullptr;
        // Looking only above 1.3 times the anti-resonance (325, 487.5 and 650 Hz) keeps high gain
        // at low frequencies from being taken for the peak. `top` points into `curve` and stays
        // null if no point lies that high.
        for (const BodePoint& p : curve)
            if (p.frequency > 1.3 * c.antiResonanceHz && (!top || p.gain > top->gain)) top = &p;
        ASSERT_NE(top, nullptr);
        // Half a spacing, 15.625 Hz, admits just one plotted point. For station 2 that is 500 Hz,
        // 0.82 Hz from the peak; the next one, 531.25 Hz, is more than 30 Hz away.
        EXPECT_NEAR(top->frequency, c.peakHz, 31.25 / 2);
    }
}

TEST_F(CliSweep, StationThatDoesNotAnswerFailsAloneAndSetsTheStatus) {
    // Station 2 is asked for but not simulated, and stands between two that answer, so the result
    // of station 3 proves that the sweep continued after the time-out.
    Amp amp({"--station", "1,3"});
    Cli cli(Measure(amp, {"--stations", "1,2,3", "-o", dir_.string()}, kFiringReplyTimeoutMs));
    EXPECT_EQ(cli.Finish(), 2) << cli.err;
    EXPECT_NE(cli.out.find("station 01: status 0: " + At("station-01.bod") + "\n"), std::string::npos)
        << cli.out;
    EXPECT_NE(cli.out.find("station 02: status 2: " + amp.path + ": no reply within " +
                           std::to_string(kFiringReplyTimeoutMs) + " ms\n"),
              std::string::npos)
        << cli.out;
    EXPECT_NE(cli.out.find("station 03: status 0: " + At("station-03.bod") + "\n"), std::string::npos)
        << cli.out;
    EXPECT_NE(cli.err.find("发生通信超时错误。"), std::string::npos) << cli.err;
    EXPECT_EQ(fs::file_size(At("station-01.bod")), kBodFileSize);
    EXPECT_EQ(fs::file_size(At("station-03.bod")), kBodFileSize);
    // The silent station must leave neither a result nor samples, while its neighbours have both.
    EXPECT_FALSE(fs::exists(At("station-02.bod")));
    EXPECT_TRUE(fs::exists(At("station-01.samples.csv")));
    EXPECT_TRUE(fs::exists(At("station-03.samples.csv")));
    EXPECT_FALSE(fs::exists(At("station-02.samples.csv")));
}

TEST_F(CliSweep, StationWhoseSamplesCannotBeWrittenSetsTheStatus) {
    Amp amp({"--station", "1,2"});
    // Blocks only the samples of station 2. Its measurement succeeds and the full-sized result is
    // kept, yet the station's summary and the exit status both become 2.
    fs::create_directory(At("station-02.samples.csv"));
    Cli cli(Measure(amp, {"--stations", "1,2", "-o", dir_.string()}), {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(cli.Finish(), 2) << cli.err;
    const std::string reason = "cannot create " + At("station-02.samples.csv") + ": Is a directory";
    EXPECT_NE(cli.out.find("station 01: status 0: " + At("station-01.bod") + "\n"), std::string::npos)
        << cli.out;
    EXPECT_NE(cli.out.find("station 02: status 2: " + reason + "\n"), std::string::npos) << cli.out;
    // The same reason appears twice: in the station's summary on the normal output and, with the
    // program's name in front, as the only text on the error stream.
    EXPECT_EQ(cli.err, "vexolan-cli: " + reason + "\n");
    EXPECT_EQ(fs::file_size(At("station-02.bod")), kBodFileSize);
}

// The amplifier's status outranks a link failure in the sweep's exit status, as in measure's.
TEST_F(CliSweep, AlarmOnOneStationGivesStatusThreeAndTheSweepGoesOn) {
    // Station 1 comes first and meets the alarm, absent station 3 then fails with 2, and station 2
    // ends with 0. In this order an exit status of 3 cannot come from simply keeping the last
    // station's status or the latest failure.
    Amp amp({"--station", "1,2"});
    ASSERT_EQ(amp.proc.Command("fault alarm@excite"), "ok fault alarm@excite");
    Cli cli(Measure(amp, {"--stations", "1,3,2", "-o", dir_.string()}, kFiringReplyTimeoutMs));
    EXPECT_EQ(cli.Finish(), 3) << cli.err;
    EXPECT_NE(cli.out.find("station 01: status 3: the amplifier reported an alarm\n"), std::string::npos)
        << cli.out;
    EXPECT_NE(cli.out.find("station 03: status 2: "), std::string::npos) << cli.out;
    EXPECT_NE(cli.out.find("station 02: status 0: " + At("station-02.bod") + "\n"), std::string::npos)
        << cli.out;
    EXPECT_NE(cli.err.find("报警发生。"), std::string::npos) << cli.err;
    EXPECT_FALSE(fs::exists(At("station-01.bod")));
}

TEST_F(CliSweep, InterruptStopsTheSweep) {
    Amp amp({"--station", "1,2"});
    Cli cli(Measure(amp, {"--stations", "1,2", "-o", dir_.string()}));
    std::optional<std::string> line;
    // Waits until the first excitation is reported, so that the signal arrives in the middle of
    // station 1's analysis. The loop also ends when no line comes, which the assertion after it
    // turns into a failure.
    while ((line = cli.proc.ReadLine(20000)) && *line != "加振第１次运行中") {
    }
    ASSERT_TRUE(line);
    cli.proc.Signal(SIGINT);
    // 130 is the usual 128 plus the signal's number, 2 for SIGINT. Station 2 was never started but
    // still gets a summary line, so the output accounts for every station asked for.
    EXPECT_EQ(cli.Finish(), 130) << cli.err;
    EXPECT_NE(cli.out.find("分析动作中断结束\nstation 01: status 130: interrupted\n"
                           "station 02: status 130: not measured (interrupted)\n"),
              std::string::npos)
        << cli.out;
    // An interrupted sweep leaves no partial result or samples of either station.
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(CliSweep, RepeatAndStationsMisusedSendNothing) {
    Amp amp;
    const std::string out = At("x.bod");
    // Misuse of the options gives 1, while a folder that does not exist gives 2. The repeat counts
    // 0 and 101 lie just outside the allowed range on either side, and "1," shows that an empty
    // entry in the station list is refused.
    const struct {
        std::vector<std::string> rest;
        int status;
        std::string message;
    } cases[] = {
        {{"--repeat", "0", "-o", out}, 1, "--repeat takes a whole number from 1 to 100"},
        {{"--repeat", "101", "-o", out}, 1, "--repeat takes a whole number from 1 to 100"},
        {{"--repeat", "2", "--raw", At("raw.csv"), "-o", out},
         1,
         "--raw holds one analysis's samples and cannot be combined with --repeat above 1"},
        {{"--station", "1", "--stations", "1,2", "-o", dir_.string()},
         1,
         "--station and --stations cannot be given together"},
        {{"--stations", "1,1", "-o", dir_.string()},
         1,
         "--stations takes station numbers 1..31 separated by commas, each once (e.g. 1,2,5)"},
        {{"--stations", "0,2", "-o", dir_.string()},
         1,
         "--stations takes station numbers 1..31 separated by commas, each once (e.g. 1,2,5)"},
        {{"--stations", "1,", "-o", dir_.string()},
         1,
         "--stations takes station numbers 1..31 separated by commas, each once (e.g. 1,2,5)"},
        {{"--stations", "1,2", "-o", dir_.string(), "--png", At("c.png")},
         1,
         "--png takes one result; --stations writes DIR/station-NN.bod only"},
        {{"--stations", "1,2", "-o", At("missing")}, 2, At("missing") + ": no such folder (create it first)"},
        {{"--stations", "1,2"}, 1, "measure --stations needs -o DIR"},
    };
    for (const auto& c : cases) {
        Cli cli(Measure(amp, c.rest));
        EXPECT_EQ(cli.Finish(), c.status) << c.message;
        // rfind with position 0 can match only at the very start, so this tests for a prefix: the
        // message must come first, and what follows it is left open.
        EXPECT_EQ(cli.err.rfind("vexolan-cli: " + c.message + "\n", 0), 0u) << cli.err;
    }
    // Checked once after all rows: no refused command line may have created a file in the folder
    // or sent the shared simulator a request.
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_NE(amp.proc.Command("stats").find("requests=0 "), std::string::npos);
}

}  // namespace
}  // namespace vx::test
