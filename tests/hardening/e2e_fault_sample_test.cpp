// A sample of the fault matrix end to end: the serial port, its watcher and the Qt
// timers against vexolan-ampsim over a pseudo-terminal, the faults set on its control channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

#include "files/save.h"
#include "link/frames.h"
#include "link/messages.h"
#include "tests/support/liverig.h"
#include "tests/support/tempdir.h"
#include "tools/ampsim/amplifier.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

struct SampleCase {
    const char* name;
    const char* fault;      // on the control channel, counted from the transaction's first request
    bool write;             // a parameter write instead of an analysis
    bool stopInFirstPause;  // stop clicked in the pause after the first excitation start
    std::string message;    // the one box; empty: none
    int requests;           // requests the simulator took
    int replies;            // replies it sent (a late one included)
    bool windDown;          // ends with the wind-down text
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name << " (" << c.fault << ")"; }

// Requests and replies the simulator has counted since it started or its last reset.
std::pair<long, long> Counts(Amp& amp) {
    const std::string line = amp.proc.Command("stats");
    auto field = [&](const std::string& key) {
        const auto at = line.find(" " + key + "=");
        return at == std::string::npos ? -1L : std::stol(line.substr(at + key.size() + 2));
    };
    return {field("requests"), field("replies")};
}

// Waits (bounded) until the simulator has taken and answered what the case makes it do, so
// that a late reply cannot fall into the next case.
std::pair<long, long> WaitForCounts(Amp& amp, std::pair<long, long> want, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto got = Counts(amp);
    while (got != want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = Counts(amp);
    }
    return got;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The garbled reply the simulator gives as its first reply after a reset (its bytes depend on
// the seed and the request's number only), and the answer the rules give for it.
std::string GarbledWriteAnswer() {
    ampsim::Amplifier amp{ampsim::AmpConfig{}};
    ampsim::FaultSpec f;
    std::string error;
    EXPECT_TRUE(ampsim::ParseFault("garbled@1", f, error)) << error;
    amp.Faults().Add(f);
    TxFrame tx{};
    const int n = BuildParameterWrite(tx, 86, 0x00, ToPackedBcd(12), 1);
    const auto out = amp.Handle(Bytes(tx.begin(), tx.begin() + n));
    const Bytes& r = out->bytes;
    if (r[25] & 0x40) return kMsgWriteRange;
    if (r[25] & 0x80) return kMsgWriteLocked;
    return kMsgWriteDone;
}

class LiveFaultSample : public ::testing::TestWithParam<SampleCase> {
protected:
    static void SetUpTestSuite() { amp = std::make_unique<Amp>(); }
    static void TearDownTestSuite() { amp.reset(); }
    static std::unique_ptr<Amp> amp;
};
std::unique_ptr<Amp> LiveFaultSample::amp;

TEST_P(LiveFaultSample, EndsAsTheRulesSayAndKeepsTheShownResult) {
    const SampleCase c = GetParam();
    ASSERT_FALSE(amp->path.empty());
    for (const char* cmd : {"clear", "defaults", "reset"})
        ASSERT_EQ(amp->proc.Command(cmd).rfind("ok", 0), 0u) << cmd;
    ASSERT_EQ(amp->proc.Command(std::string("fault ") + c.fault).rfind("ok", 0), 0u);
    const auto [requests0, replies0] = Counts(*amp);

    LiveLink live(amp->path, kFiringReplyTimeoutMs);
    // A result from a file on display, and that file saved.
    BodeResultSet& result = live.result;
    for (int k = 0; k < kResultCapacity; ++k)
        result.plottedPoints[static_cast<std::size_t>(k)] = {3.0 + k, -1.0 - k, 10.0 - k};
    result.plottedPoints[90].frequency = kEndMarkerFrequency;
    result.lastPlottedIndex = 89;
    const BodeResultSet shown = result;
    const TempDir scratch("vx-live");
    const fs::path file = scratch.path / "shown.bod";
    BodFile content;
    content.points = shown.plottedPoints;
    std::string error;
    ASSERT_EQ(SaveResultAs(file.string(), content, error), SaveOutcome::Saved) << error;
    const std::string saved = ReadAll(file);

    if (c.write) {
        live.writer.WriteCursorFrequency(FrequencyParameter::Notch1, "123.4");
    } else {
        live.sequence.StartOrStop();
        if (c.stopInFirstPause) {
            ASSERT_TRUE(live.RunUntil(
                [&] { return live.view.texts.size() >= 2 && live.link.PauseTimer().enabled(); }, 20000));
            live.sequence.StartOrStop();
        }
    }
    ASSERT_TRUE(live.RunUntilDone());

    EXPECT_EQ(live.sequence.Status().state, SequenceState::Idle);
    EXPECT_FALSE(live.serialPort->IsOpen());
    if (c.message == kMsgWriteDone) {
        EXPECT_EQ(live.view.informations, std::vector<std::string>{c.message});
        EXPECT_TRUE(live.view.warnings.empty());
    } else if (c.message.empty()) {
        EXPECT_TRUE(live.view.warnings.empty()) << live.view.warnings[0];
    } else {
        EXPECT_EQ(live.view.warnings, std::vector<std::string>{c.message});
    }
    if (c.windDown) {
        EXPECT_EQ(live.view.texts.back(), "分析动作中断结束");
    }
    // A late reply comes 5000 ms after its request, some 3 s after the time-out ended the case.
    const auto counts = WaitForCounts(*amp, {requests0 + c.requests, replies0 + c.replies}, 20000);
    EXPECT_EQ(counts.first - requests0, c.requests);
    EXPECT_EQ(counts.second - replies0, c.replies);

    EXPECT_EQ(result.plottedPoints, shown.plottedPoints);
    EXPECT_EQ(result.lastPlottedIndex, shown.lastPlottedIndex);
    EXPECT_EQ(live.view.completedResults, 0);
    EXPECT_EQ(ReadAll(file), saved);
}

// Request numbers: 1 identification, step s is s + 2; after a stop in the first pause the
// status query (5) still goes out, then canned 4 (6) and 7 (7). A time-out adds canned 1.
INSTANTIATE_TEST_SUITE_P(
    Sample, LiveFaultSample,
    ::testing::Values(SampleCase{"IdentNoReply", "none@1", false, false, kMsgTimeout, 2, 1, false},
                      SampleCase{"Step3EmergencyStop", "estop@5", false, false, kMsgEmergency, 7, 7, true},
                      SampleCase{"Step6Long", "long@8", false, false, kMsgWrongLength, 8, 8, false},
                      SampleCase{"Step9Slow", "slow:5000@11", false, false, kMsgTimeout, 12, 12, false},
                      SampleCase{"Step12Short", "short@14", false, false, kMsgTimeout, 15, 15, false},
                      SampleCase{"Step27Alarm", "alarm@29", false, false, kMsgAlarm, 31, 31, true},
                      SampleCase{"WindDown1NoReply", "none@6", false, true, kMsgTimeout, 7, 6, false},
                      SampleCase{"WindDown2Garbled", "garbled@7", false, true, "", 7, 7, true},
                      SampleCase{"WriteGarbled", "garbled@1", true, false, GarbledWriteAnswer(), 1, 1, false},
                      SampleCase{"WriteNoReply", "none@1", true, false, kMsgTimeout, 2, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The device disappears while a result block is outstanding: a line error, the port closed
// when the latch ends, nothing sent after it.
TEST(LiveFaultVanish, DeviceVanishingMidAnalysisEndsAsALineError) {
    Amp amp({"--fault", "vanish@6"});
    ASSERT_FALSE(amp.path.empty());
    LiveLink live(amp.path);
    live.sequence.StartOrStop();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(live.RunUntil([&] { return !live.view.warnings.empty(); }, 20000));
    EXPECT_EQ(live.view.warnings, std::vector<std::string>{kMsgLineError});
    EXPECT_EQ(live.sequence.Status().state, SequenceState::Idle);
    ASSERT_TRUE(live.RunUntilDone());
    // The latch keeps the port until 3000 ms after the error.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_FALSE(live.serialPort->IsOpen());
    EXPECT_EQ(live.view.warnings.size(), 1u);
    EXPECT_EQ(amp.proc.Wait(20000), 0);  // the simulator ended itself, as its vanish does
}

}  // namespace
}  // namespace vx::test
