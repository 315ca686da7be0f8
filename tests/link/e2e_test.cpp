// End to end over a real pseudo-terminal: the engine, the sequence and the serial port
// on Qt's event loop against vexolan-ampsim, and vexolan-cli measure and write.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "files/writtenstore.h"
#include "link/messages.h"
#include "link/paramwrite.h"
#include "platform/qttimer.h"
#include "sequence/analysissequence.h"
#include "serial/serialport.h"
#include "tests/support/clirun.h"
#include "tests/support/liverig.h"
#include "tools/ampsim/plant.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Gain of the simulated plant at f hertz, in decibels: 20 times the base-ten logarithm of the
// magnitude, so a magnitude of 10 gives 20 dB and 0.1 gives -20 dB. Both parameter sets are left
// at their defaults, so the figure fits only a simulator that was started without options and has
// had nothing written to it.
double PlantDb(double f) { return 20 * std::log10(std::abs(ampsim::SystemResponse({}, {}, f))); }

TEST(EndToEnd, FullAnalysisMeasuresTheSimulatedPlant) {
    Amp amp;
    ASSERT_FALSE(amp.path.empty());
    LiveLink live(amp.path);
    live.sequence.StartOrStop();
    ASSERT_TRUE(live.RunUntilDone());
    // The streamed text is evaluated only when the expectation fails, and then there is at least
    // one warning, so index 0 exists.
    EXPECT_TRUE(live.view.warnings.empty()) << live.view.warnings[0];
    EXPECT_EQ(live.view.completedResults, 1);
    // The index is inclusive: 166 means 167 points, which is why the view must have been given 167
    // segments.
    EXPECT_EQ(live.result.lastPlottedIndex, 166);
    EXPECT_EQ(live.view.segments, 167u);
    EXPECT_EQ(live.view.ampIdCode, 0x1234);
    EXPECT_EQ(live.sequence.Status().state, SequenceState::Idle);
    // Away from where the host's blending of the runs and its smoothing of the steep
    // anti-resonance and resonance move the curve off the plant by construction.
    const auto& p = live.result.plottedPoints;
    // Counts the points really compared, so that a result whose frequencies all fall outside the
    // bands cannot pass with nothing checked.
    int compared = 0;
    for (int i = 0; i <= 166; ++i) {
        const auto& q = p[static_cast<std::size_t>(i)];
        // The bands include their ends. A point at 30 Hz or at 500 Hz lies between two of them and
        // is skipped.
        const bool strong = (q.frequency >= 2 && q.frequency <= 20) ||
                            (q.frequency >= 35 && q.frequency <= 180) ||
                            (q.frequency >= 650 && q.frequency <= 1910);
        if (!strong) continue;
        EXPECT_NEAR(q.gain, PlantDb(q.frequency), 0.5) << q.frequency << " Hz";
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// StartOrStop is one call for both directions: the first starts the sequence, the second, made
// while it runs, asks it to stop. The stop has to end in a regular wind-down, without a warning
// and without a completed result.
TEST(EndToEnd, StopDuringAPauseWindsDown) {
    Amp amp;
    LiveLink live(amp.path);
    live.sequence.StartOrStop();
    // In the 1000 ms pause after the first excitation start has been answered.
    ASSERT_TRUE(live.RunUntil([&] { return live.view.texts.size() >= 2 && live.link.PauseTimer().enabled(); },
                              20000));
    // Two texts alone could also be there while a reply is still awaited. The enabled pause timer
    // is what pins the moment down, and the request count further down depends on it.
    live.sequence.StartOrStop();
    ASSERT_TRUE(live.RunUntilDone());
    EXPECT_TRUE(live.view.warnings.empty());
    EXPECT_EQ(live.view.texts.back(), "分析动作中断结束");
    // Only the last three progress positions are looked at: the wind-down starts again at 0 and
    // goes over 50 to 100, whatever the run had shown before.
    EXPECT_EQ(std::vector<int>(live.view.positions.end() - 3, live.view.positions.end()),
              (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(live.view.completedResults, 0);
    // Identification, steps 0 to 3 (the status query still goes out), then canned 4 and 7.
    {
        // One identification, four steps and two canned requests make 1 + 4 + 2 = 7. The blank
        // after the number keeps a count such as 70 from matching.
        const std::string stats = amp.proc.Command("stats");
        EXPECT_NE(stats.find("requests=7 "), std::string::npos) << stats;
    }
}

// The name becomes the last part of the test's name, so it must be unique and hold only characters
// GoogleTest accepts there. The fault goes to the simulator's --fault option as it stands, and the
// message is the one warning the run has to bring.
struct FaultCase {
    const char* name;
    const char* fault;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of three pointers.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name << " (" << c.fault << ")"; }

class SimulatorFault : public ::testing::TestWithParam<FaultCase> {};

// The simulator gets its fault when it is started, so each case needs an amplifier of its own. The
// cases that end in a time-out wait for the whole reply limit, so the value handed to LiveLink
// decides how long they take.
TEST_P(SimulatorFault, EndsInIdleWithThePortClosedAndItsMessage) {
    const FaultCase c = GetParam();
    Amp amp({"--fault", c.fault});
    LiveLink live(amp.path, kFiringReplyTimeoutMs);
    live.sequence.StartOrStop();
    ASSERT_TRUE(live.RunUntilDone());
    // Comparing the whole list catches a second message as well as a wrong one.
    EXPECT_EQ(live.view.warnings, std::vector<std::string>{c.message});
    EXPECT_EQ(live.sequence.Status().state, SequenceState::Idle);
    EXPECT_FALSE(live.serialPort->IsOpen());
    EXPECT_EQ(live.view.completedResults, 0);
}

// A reply that is too short shows itself only as a time-out, since the rest never comes; one that
// is too long is told at once by its length. A device that goes away counts as a line error.
// Alarm, stroke and emergency stop are conditions the amplifier itself reports. The last argument
// names the tests, which gives
// Faults/SimulatorFault.EndsInIdleWithThePortClosedAndItsMessage/Alarm and so on.
INSTANTIATE_TEST_SUITE_P(Faults, SimulatorFault,
                         ::testing::Values(FaultCase{"NoReply", "none@ident", kMsgTimeout},
                                           FaultCase{"Short", "short@2", kMsgTimeout},
                                           FaultCase{"Long", "long@3", kMsgWrongLength},
                                           FaultCase{"Slow", "slow:5000@2", kMsgTimeout},
                                           FaultCase{"Alarm", "alarm@excite", kMsgAlarm},
                                           FaultCase{"Stroke", "stroke@excite", kMsgStroke},
                                           FaultCase{"EmergencyStop", "estop@excite", kMsgEmergency},
                                           FaultCase{"Vanish", "vanish@3", kMsgLineError}),
                         [](const auto& info) { return std::string(info.param.name); });

// Measure, write, measure again, all against one simulator, because the notch written in the
// middle must still be set in the second run. Each stage is run to its end before the next begins,
// as the sequence and the writer share one link.
TEST(EndToEnd, NotchAtTheCursorFrequencyReducesTheResonance) {
    Amp amp;
    LiveLink live(amp.path);
    live.sequence.StartOrStop();
    ASSERT_TRUE(live.RunUntilDone());
    const int peak = live.PeakIndex(300, 1000);
    // The result is used as an index from here on, so a negative one has to end the test.
    ASSERT_GE(peak, 0);
    // A copy, not a reference: the second run puts its points into the same result, and the values
    // from before the notch are needed for the comparison at the end.
    const BodePoint before = live.result.plottedPoints[static_cast<std::size_t>(peak)];
    EXPECT_NEAR(before.frequency, 500, 40);

    char text[32];
    std::snprintf(text, sizeof text, "%.1f", before.frequency);  // as the cursor field shows it
    live.writer.WriteCursorFrequency(FrequencyParameter::Notch1, text);
    ASSERT_TRUE(live.RunUntilDone());
    EXPECT_EQ(live.view.informations, std::vector<std::string>{kMsgWriteDone});
    // A notch frequency is sent in tens of hertz, rounded half to even, so a cursor from 495.0 to
    // 505.0 Hz goes out as 50. Only the digits are searched for.
    EXPECT_NE(amp.proc.Command("params").find("50"), std::string::npos);

    live.sequence.StartOrStop();
    ASSERT_TRUE(live.RunUntilDone());
    EXPECT_TRUE(live.view.warnings.empty());
    // The same index may be used because both runs plot on the same frequencies, which the next
    // check confirms with an exact comparison.
    const BodePoint after = live.result.plottedPoints[static_cast<std::size_t>(peak)];
    EXPECT_EQ(after.frequency, before.frequency);
    // The drop must be more than 10 dB: a peak of 15 dB before has to come out below 5 dB.
    EXPECT_LT(after.gain, before.gain - 10)
        << "before " << before.gain << " dB, after " << after.gain << " dB";
}

// Gives each test a scratch folder of its own for results, settings and pretended devices, and the
// arguments for a link to a simulator.
class CliLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests that run at the same time in separate
        // processes out of each other's folder.
        dir_ = fs::temp_directory_path() / ("vx-link-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are used again, so a folder left by an aborted run may still be there.
        // Several tests check that a file does not exist and need an empty start.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Gives port, speed, station and time-out in full, so that nothing has to be looked up in
    // servo.set. The subcommand is not included: the caller inserts "measure" or "write" at the
    // front.
    std::vector<std::string> LinkArgs(const std::string& device, int timeoutMs = kReplyTimeoutMs) {
        return {"--port",    device, "--baud",       "38400",
                "--station", "1",    "--timeout-ms", std::to_string(timeoutMs)};
    }
    fs::path dir_;
};

TEST_F(CliLink, MeasureWritesTheResultRawSamplesAndChart) {
    Amp amp;
    auto args = LinkArgs(amp.path);
    args.insert(args.begin(), "measure");
    // The list ends with -o on purpose, because the next argument pushed is its value.
    for (const char* a : {"--torque", "80", "--mode", "1", "-o"}) args.push_back(a);
    args.push_back((dir_ / "r.bod").string());
    args.push_back("--raw");
    args.push_back((dir_ / "raw.csv").string());
    args.push_back("--png");
    args.push_back((dir_ / "c.png").string());
    Cli cli(args);
    ASSERT_EQ(cli.Finish(), 0) << cli.err;
    // The complete output, ten lines: the start, two lines for each of the three excitations, then
    // analysis, drawing and the end.
    EXPECT_EQ(
        cli.out,
        "分析ＳＴＡＲＴ\n加振第１次运行中\n加振第１次结果取得中\n加振第２次运行中\n加振第２次结果取得中\n"
        "加振第３次运行中\n加振第３次结果取得中\n解析中\n描绘中\n分析动作结束\n");
    EXPECT_EQ(fs::file_size(dir_ / "r.bod"), 4628u);
    // A PNG file begins with a byte that is no letter, followed by the three letters, hence the
    // offset of 1.
    EXPECT_EQ(ReadFile(dir_ / "c.png").substr(1, 3), "PNG");
    // --raw names where the samples go: not beside the result as well.
    EXPECT_FALSE(fs::exists(dir_ / "r.samples.csv"));

    // Computes the result a second time from the raw samples alone. The two files are compared
    // byte for byte, so torque, mode, stroke, notch and amplifier id given here must equal what
    // the measurement stored. A change to what measure records by default has to be followed here.
    Cli compute({"compute", (dir_ / "raw.csv").string(), "-o", (dir_ / "again.bod").string(), "--torque",
                 "80", "--mode", "1", "--stroke", "3", "--notch", "0", "--ampid", "0x1234"});
    ASSERT_EQ(compute.Finish(), 0) << compute.err;
    EXPECT_EQ(ReadFile(dir_ / "again.bod"), ReadFile(dir_ / "r.bod"));
}

// The statuses told apart here: 3 when the amplifier reports a condition, 2 when the link fails, 1
// when the arguments are wrong. In none of the fault cases may a result file be left behind.
TEST_F(CliLink, ExitStatusSaysHowItEnded) {
    Amp amp;
    const std::string out = (dir_ / "x.bod").string();
    struct Case {
        std::string fault;  // before the run, on the control channel
        std::vector<std::string> extra;
        int status;
        std::string stderrHas;
    };
    const std::vector<Case> cases = {
        {"alarm@excite", {}, 3, "报警发生。"},
        {"stroke@excite", {}, 3, "许可行程超出范围。"},
        {"estop@excite", {}, 3, "非常停止，OT、外部电阻过热或ＲＵＮ在ＯＦＦ状态。"},
        {"none@ident", {}, 2, "发生通信超时错误。"},
    };
    for (const auto& c : cases) {
        // rfind with position 0 can match only at the very start, so this asks whether the reply
        // begins with "ok".
        ASSERT_EQ(amp.proc.Command("fault " + c.fault).rfind("ok", 0), 0u);
        auto args = LinkArgs(amp.path, kFiringReplyTimeoutMs);
        args.insert(args.begin(), "measure");
        args.push_back("-o");
        args.push_back(out);
        Cli cli(args);
        EXPECT_EQ(cli.Finish(), c.status) << c.fault;
        EXPECT_NE(cli.err.find(c.stderrHas), std::string::npos) << cli.err;
        EXPECT_FALSE(fs::exists(out));
        // One simulator serves the whole loop, so what one case has set must not reach the next.
        amp.proc.Command("clear");
    }
    // No such port, and usage errors.
    {
        // The folder was created empty, so this path is sure not to exist.
        Cli cli({"measure", "--port", (dir_ / "nothing").string(), "--timeout-ms", "200", "-o", out});
        EXPECT_EQ(cli.Finish(), 2);
        EXPECT_NE(cli.err.find("通信端口无法打开。"), std::string::npos);
    }
    // Each row has one thing wrong: a speed, station, time-out, port name, torque, file ending,
    // parameter or value. Except for COM9 the port is the live simulator, so a request sent in
    // spite of the error would show in the count at the end. A depth of 41 is just past 40, which
    // another test writes as a valid value.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"measure", "--port", amp.path, "--baud", "4800", "-o", out},
             {"measure", "--port", amp.path, "--station", "32", "-o", out},
             {"measure", "--port", amp.path, "--timeout-ms", "0", "-o", out},
             {"measure", "--port", "COM9", "-o", out},
             {"measure", "--port", amp.path, "--torque", "201", "-o", out},
             {"measure", "--port", amp.path, "-o", (dir_ / "x.txt").string()},
             {"write", "--port", amp.path, "--param", "notch3-freq", "--value", "100"},
             {"write", "--port", amp.path, "--param", "notch1-depth", "--value", "41"},
             {"write", "--port", amp.path, "--param", "notch1-freq", "--value", "12a"}}) {
        Cli cli(bad);
        // Element 3 is the first argument after the port's value, in most rows the option at
        // fault. A new row needs at least four elements.
        EXPECT_EQ(cli.Finish(), 1) << bad[3];
    }
    {
        const std::string stats = amp.proc.Command("stats");
        EXPECT_NE(stats.find("requests=20 "), std::string::npos)
            << stats;  // 3 * 6 + 2: the usage errors sent nothing
    }
}

// The operator's message as the window shows it, with the line breaks of a terminal.
std::string OnTerminal(std::string text) {
    // Each pass takes out one carriage return and leaves the line feed, so the loop ends when no
    // pair is left: "a\r\nb" becomes "a\nb", and the return adds the closing line feed.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text + "\n";
}

// The system's reasons in their untranslated words.
const std::vector<std::string> kEnglish = {"LC_ALL=C.UTF-8"};

TEST_F(CliLink, PortThatCannotBeOpenedIsNamedWithTheSystemsReason) {
    const std::string missing = (dir_ / "ttyUSB9").string(), plain = (dir_ / "plain").string();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the tool looks at it.
    std::ofstream(plain) << "not a terminal";
    const std::string out = (dir_ / "x.bod").string();
    struct Case {
        std::vector<std::string> args;
        std::string detail;
    };
    // Two different failures: a missing path already fails to open, while a plain file and
    // /dev/null do open but refuse terminal settings, which the system words as an inappropriate
    // ioctl.
    const std::vector<Case> cases = {
        {{"measure", "--port", missing, "-o", out}, "cannot open " + missing + ": No such file or directory"},
        {{"measure", "--port", plain, "-o", out},
         "cannot open " + plain + ": Inappropriate ioctl for device"},
        {{"measure", "--port", "/dev/null", "-o", out},
         "cannot open /dev/null: Inappropriate ioctl for device"},
        {{"write", "--port", missing, "--param", "notch1-depth", "--value", "10"},
         "cannot open " + missing + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // With every link value given, no line about servo.set gets into the error output, which
        // is compared as a whole below.
        for (const char* a : {"--baud", "38400", "--station", "1", "--timeout-ms", "200"}) args.push_back(a);
        Cli cli(args, kEnglish);
        EXPECT_EQ(cli.Finish(), 2) << c.detail;
        EXPECT_EQ(cli.out, "");
        EXPECT_EQ(cli.err, OnTerminal(kMsgPortOpenFailed) + "vexolan-cli: " + c.detail + "\n");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(CliLink, LinkFailureWithoutAnErrnoSaysWhatHappened) {
    struct Case {
        const char* fault;
        const char* message;
        std::string detail;  // after the device path
    };
    // All three strike at the identification, the first request. That is why standard output holds
    // only the starting line in each case.
    const Case cases[] = {
        {"none@ident", kMsgTimeout, ": no reply within " + std::to_string(kFiringReplyTimeoutMs) + " ms"},
        {"long@ident", kMsgWrongLength, ": a reply of the wrong length (43 bytes expected)"},
        {"vanish@ident", kMsgLineError, ": a framing, parity or overrun error, or the device went away"},
    };
    for (const auto& c : cases) {
        // A new simulator for each case: the fault is a start option, and after "vanish" the
        // device is gone.
        Amp amp({"--fault", c.fault});
        auto args = LinkArgs(amp.path, kFiringReplyTimeoutMs);
        args.insert(args.begin(), "measure");
        args.push_back("-o");
        args.push_back((dir_ / "x.bod").string());
        Cli cli(args, kEnglish);
        EXPECT_EQ(cli.Finish(), 2) << c.fault;
        EXPECT_EQ(cli.out, "分析ＳＴＡＲＴ\n") << c.fault;
        EXPECT_EQ(cli.err, OnTerminal(c.message) + "vexolan-cli: " + amp.path + c.detail + "\n");
    }
}

TEST_F(CliLink, WriteReportsTheAmplifiersAnswer) {
    Amp amp;
    // Runs one write to its end and returns the finished tool, with status, output and error text
    // still readable. An accepted write is recorded under XDG_CONFIG_HOME, so that points into the
    // scratch folder and the user's own settings stay untouched.
    auto write = [&](const std::string& param, const std::string& value) {
        auto args = LinkArgs(amp.path);
        args.insert(args.begin(), "write");
        for (const auto& a : {std::string("--param"), param, std::string("--value"), value})
            args.push_back(a);
        auto cli = std::make_unique<Cli>(args, std::vector<std::string>{"XDG_CONFIG_HOME=" + dir_.string()});
        cli->status = cli->Finish();
        return cli;
    };
    {
        // 135.0 Hz is 13.5 tens of hertz; half to even makes it 14, the digits looked for below.
        auto cli = write("notch2-freq", "135.0");
        EXPECT_EQ(cli->status, 0);
        EXPECT_EQ(cli->out, "参数写入正常结束。\n");
    }
    EXPECT_NE(amp.proc.Command("params").find("14"), std::string::npos);
    {
        auto cli = write("notch1-freq", "2.4");  // 0 tens of Hz: out of the amplifier's range
        EXPECT_EQ(cli->status, 3);
        EXPECT_NE(cli->err.find("打算写入范围外的数据。"), std::string::npos);
    }
    amp.proc.Command("lock on");
    {
        auto cli = write("notch1-depth", "40");
        EXPECT_EQ(cli->status, 3);
        EXPECT_NE(cli->err.find("参数无法写入。"), std::string::npos);
    }
    // No answer at all is a link failure, whatever the amplifier would have said.
    ASSERT_EQ(amp.proc.Command("fault none@write").rfind("ok", 0), 0u);
    {
        // The lock is still on, so a write that was answered would have ended with 3. Status 2
        // shows that the missing answer decides.
        auto cli = write("notch1-depth", "40");
        EXPECT_EQ(cli->status, 2);
        EXPECT_EQ(cli->out, "");
        EXPECT_NE(cli->err.find("发生通信超时错误。"), std::string::npos);
    }
}

// What an accepted write leaves in the amplifier, for the tuning: the value as sent, in Hz or dB
// again, under the device and station. A refused write leaves nothing; a record that cannot be
// written is said and the write's status stays.
TEST_F(CliLink, AcceptedWritesAreRecorded) {
    Amp amp;
    // The folder "config" is not made here, so the tool has to create it. "plain" is an ordinary
    // file, under which no folder can be made.
    const std::string config = (dir_ / "config").string(), plain = (dir_ / "plain").string();
    std::ofstream(plain) << "not a folder";
    auto write = [&](const std::string& param, const std::string& value, const std::string& home) {
        auto args = LinkArgs(amp.path);
        args.insert(args.begin(), "write");
        args.insert(args.end(), {"--param", param, "--value", value});
        auto cli = std::make_unique<Cli>(
            args, std::vector<std::string>{"XDG_CONFIG_HOME=" + home, "LC_ALL=C.UTF-8"});
        cli->status = cli->Finish();
        return cli;
    };
    // Sent as 14 tens of Hz (half to even), and 1234 tenths of Hz.
    const struct {
        const char* param;
        const char* value;
        int status;
    } writes[] = {
        {"notch1-freq", "135.0", 0},
        {"notch1-depth", "20", 0},
        {"antires0", "123.45", 0},
        {"notch2-freq", "2.4", 3},  // 0 tens of Hz: refused
    };
    // The refused write comes last. Had it been recorded, the second notch would differ from its
    // default and the comparison below would fail.
    for (const auto& w : writes) {
        const auto cli = write(w.param, w.value, config);
        EXPECT_EQ(cli->status, w.status) << w.param << ": " << cli->err;
    }
    const std::string store = config + "/vexolan/written-settings.tsv";
    const WrittenRecord record = WrittenStore(store).Read(amp.path, 1);
    // Starts from the defaults and sets only what was accepted. 135.0 Hz went out as 14 tens and
    // is kept as 140 Hz; 123.45 Hz went out as 1234 tenths and is kept as 123.4 Hz, not as typed.
    WrittenSettings want;
    want.notches[0] = {140, 20};
    want.antiResonanceHz[0] = 123.4;
    EXPECT_EQ(record.settings, want) << ReadFile(store);
    const std::time_t now = std::time(nullptr);
    // The tool took the time in its own process, so ten minutes are allowed for a slow machine.
    EXPECT_NEAR(double(record.times[0]), double(now), 600);
    EXPECT_EQ(record.times[1], 0);
    // Same device, other station: the record is kept for the pair, so station 2 has only defaults.
    EXPECT_EQ(WrittenStore(store).Read(amp.path, 2).settings, WrittenSettings{});

    const auto unrecorded = write("notch2-depth", "10", plain);
    EXPECT_EQ(unrecorded->status, 0);
    EXPECT_EQ(unrecorded->out, "参数写入正常结束。\n");
    EXPECT_EQ(unrecorded->err, "vexolan-cli: the write was made but not recorded in " + plain +
                                   "/vexolan/written-settings.tsv: cannot make " + plain +
                                   "/vexolan: Not a directory\n");
    // The amplifier really holds the new depth, which is why the failed record does not change the
    // status.
    EXPECT_NE(amp.proc.Command("params").find("depth2=10dB"), std::string::npos);
}

// A link value left out comes from servo.set of the product folder and, for a port name, its
// device from [Ports], as the window takes them; one line says where each came from. A relative
// device path is taken from the current folder.
TEST_F(CliLink, LinkValuesLeftOutComeFromServoSet) {
    const std::string link = (dir_ / "amp").string();
    // The simulator's link gets a fixed path because the registry file below must name it. Station
    // 5 matches ampid=05 in servo.set.
    Amp amp({"--station", "5", "--link", link});
    ASSERT_FALSE(amp.path.empty());
    const fs::path config = dir_ / "config", product = dir_ / "product";
    fs::create_directories(config / "vexolan");
    fs::create_directories(product);
    const std::string registry = (config / "vexolan" / "registry.ini").string();
    // PATH leads to the product folder with servo.set, and [Ports] maps port names to devices.
    // COM1 and COM3 lead to the same simulator, so a case reaches it whichever of the two names is
    // chosen.
    std::ofstream(registry) << "[Parmwin.Exe]\nPATH=" << product.string() << "\n[Ports]\nCOM1=" << link
                            << "\nCOM3=" << link << "\n";
    const std::string servoSet = (product / "servo.set").string();
    const std::string ports = " by [Ports] of " + registry + ")";
    const std::string write[] = {"write", "--param", "notch1-freq", "--value", "500"};
    const struct {
        std::string file;  // servo.set's bytes; none when empty
        std::vector<std::string> args;
        std::string origin;
    } cases[] = {
        {"x\r\n\r\nVEL, COM3,38400,2,5000ms,8,2,0,0\r\nampid=05,ampname=AXIS\r\n",
         {},
         "from " + servoSet + ": port COM3 (" + link + ports +
             ", 38400 bit/s, reply time-out 5000 ms, station 5"},
        {"x\r\n\r\nVEL, COM3,19200,2,5000ms,8,2,0,0\r\nampid=05,ampname=AXIS\r\n",
         {"--port", "amp"},
         "from " + servoSet + ": 19200 bit/s, reply time-out 5000 ms, station 5"},
        {"x\r\n\r\nVEL, COM9,4800,2,5000ms,8,2,0,0\r\n",
         {"--station", "5"},
         "from " + servoSet + ": port COM1 (the third line names none of COM1..COM8; " + link + ports +
             ", 38400 bit/s (the third line gives none of 9600, 19200, 38400), reply time-out 5000 ms"},
        {"",
         {"--station", "5", "--timeout-ms", "5000"},
         "cannot open " + servoSet + ": No such file or directory; as the window without it: port COM1 (" +
             link + ports + ", 9600 bit/s"},
    };
    for (const auto& c : cases) {
        fs::remove(servoSet);
        if (!c.file.empty()) std::ofstream(servoSet, std::ios::binary) << c.file;
        // Without this a record from the case before would satisfy the last check of the loop.
        fs::remove(config / "vexolan" / "written-settings.tsv");
        // env -C changes into the scratch folder before it starts the tool, so the relative port
        // "amp" can be found there.
        std::vector<std::string> args = {"-C", dir_.string(), VX_CLI};
        args.insert(args.end(), std::begin(write), std::end(write));
        args.insert(args.end(), c.args.begin(), c.args.end());
        Process cli("/usr/bin/env", args, {"XDG_CONFIG_HOME=" + config.string(), "LC_ALL=C.UTF-8"});
        std::string out, err;
        EXPECT_EQ(cli.Wait(120000, &out, &err), 0) << err;
        EXPECT_EQ(out, "参数写入正常结束。\n") << c.origin;
        EXPECT_EQ(err, "vexolan-cli: " + c.origin + "\n");
        const WrittenStore store((config / "vexolan" / "written-settings.tsv").string());
        // Read under the full path even where the argument was just "amp", so a relative device
        // must be recorded by its full path.
        EXPECT_EQ(store.Read(link, 5).settings.notches[0].frequencyHz, 500) << c.origin;
    }

    // measure alike: every link value from the file.
    fs::remove(servoSet);
    // The same bytes as in the first case, so its line of origin can be expected again below.
    std::ofstream(servoSet, std::ios::binary)
        << "x\r\n\r\nVEL, COM3,38400,2,5000ms,8,2,0,0\r\nampid=05,ampname=AXIS\r\n";
    Cli measure({"measure", "-o", (dir_ / "r.bod").string()}, {"XDG_CONFIG_HOME=" + config.string()});
    EXPECT_EQ(measure.Finish(), 0) << measure.err;
    EXPECT_EQ(measure.err, "vexolan-cli: " + cases[0].origin + "\n");
    EXPECT_EQ(fs::file_size(dir_ / "r.bod"), 4628u);
}

TEST_F(CliLink, InterruptWindsDownLikeAStopClick) {
    Amp amp;
    auto args = LinkArgs(amp.path);
    args.insert(args.begin(), "measure");
    args.push_back("-o");
    args.push_back((dir_ / "x.bod").string());
    Cli cli(args);
    std::optional<std::string> line;
    // Reads up to the line that announces the first excitation. A time-out or the end of the
    // output gives no line and also ends the loop, which the assertion after it tells apart.
    while ((line = cli.proc.ReadLine(20000)) && *line != "加振第１次运行中") {
    }
    ASSERT_TRUE(line);
    cli.proc.Signal(SIGINT);
    // 130 is the shell's convention for an end by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(cli.Finish(), 130) << cli.err;
    // The lines read in the loop are already consumed, so only those printed after the interrupt
    // are left.
    EXPECT_EQ(cli.out, "分析动作中断中\n分析动作中断结束\n");
    EXPECT_FALSE(fs::exists(dir_ / "x.bod"));
    // Interrupted in the pause (7 requests: the status query still goes out) or while the
    // excitation start was still unanswered (6); canned 4 and 7 end both.
    const std::string stats = amp.proc.Command("stats");
    EXPECT_TRUE(stats.find("requests=7 ") != std::string::npos ||
                stats.find("requests=6 ") != std::string::npos)
        << stats;
}

}  // namespace
}  // namespace vx::test
