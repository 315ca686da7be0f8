// The engine and the analysis sequence on the virtual clock: requests, pauses, texts,
// progress, the end of an analysis, stops, abort conditions and every failure path.
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

#include "link/messages.h"
#include "tests/support/linkrig.h"

namespace vx::test {
namespace {

// Runs the analysis against a rig of fake port, simulated amplifier, recording view and virtual
// clock, and compares what was sent, when, and what was shown with fixed expectations. Each test
// builds its own Rig, may install rig.answer to change single replies, calls StartOrStop and then
// moves the clock itself or lets RunToIdle finish the job. From rig.answer, nullopt keeps the
// normal reply, empty Bytes leave the request unanswered, and other bytes are the reply. Its index
// counts requests from 1, whereas port.writes is indexed from 0. Aborted runs are compared with a
// prefix of kFullAnalysis, plus the two wind-down requests where these are due.
const std::vector<std::string> kFullAnalysis = {
    "ident",  "canned3", "canned2", "excite0", "status", "b12/1", "b12/2", "b12/3",   "b13/1",   "b13/2",
    "b13/3",  "excite1", "status",  "b12/1",   "b12/2",  "b12/3", "b13/1", "b13/2",   "b13/3",   "excite2",
    "status", "b12/1",   "b12/2",   "b12/3",   "b13/1",  "b13/2", "b13/3", "canned1", "canned4", "canned7"};

// Send times with every reply at once: each request follows the previous reply by that
// step's pause (20, 100 after steps 1, 9, 17, 1000 after 2 and 10, 2500 after 18).
const std::vector<std::int64_t> kSendTimes = {0,    0,    20,   120,  1120, 1140, 1160, 1180, 1200, 1220,
                                              1240, 1340, 2340, 2360, 2380, 2400, 2420, 2440, 2460, 2560,
                                              5060, 5080, 5100, 5120, 5140, 5160, 5180, 5200, 5220, 5240};
// The last request goes out at 5240 and is answered at once; its 20 ms pause still passes before
// the port closes.
constexpr std::int64_t kEndTime = 5260;

std::vector<std::int64_t> SendTimes(const FakePort& port) {
    std::vector<std::int64_t> t;
    for (const auto& w : port.writes) t.push_back(w.at);
    return t;
}

// Compares the three point tables and the last index, so a failed run that altered just one of
// them is noticed. The tests copy the result before the start and compare the live one with that
// copy afterwards.
bool SameResult(const BodeResultSet& a, const BodeResultSet& b) {
    return a.responsePoints == b.responsePoints && a.plottedPoints == b.plottedPoints &&
           a.screenPoints == b.screenPoints && a.lastPlottedIndex == b.lastPlottedIndex;
}

// A displayed result that no failed analysis may touch.
void ShowOldResult(Rig& rig) {
    // A recognisable filler: with tables left at their defaults, a failure path that merely
    // cleared the result could pass unnoticed.
    for (auto& p : rig.result.plottedPoints) p = {7, -3, 45};
    rig.result.lastPlottedIndex = 99;
}

// True when `want` appears in `log` in this order (other entries may lie between).
bool InOrder(const std::vector<std::string>& log, const std::vector<std::string>& want) {
    // i counts the wanted entries found so far. One log entry satisfies at most one of them, so a
    // text wanted twice must be logged twice. An empty want is found in any log.
    std::size_t i = 0;
    for (const auto& e : log)
        if (i < want.size() && e == want[i]) ++i;
    return i == want.size();
}

// n must not exceed v.size(), because the end iterator is not checked. With a request index
// counted from 1, the prefix includes that request: 5 gives the list up to the first status query.
std::vector<std::string> Prefix(const std::vector<std::string>& v, std::size_t n) {
    return {v.begin(), v.begin() + static_cast<long>(n)};
}

// As replies take no time, the virtual clock moves only through the pauses, which is why exact
// send times can be compared.
TEST(Analysis, CleanRunSendsEveryRequestAfterItsPauseAndShowsTheResult) {
    Rig rig;
    rig.view.controls = {1, 90, 5, 1};
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());

    EXPECT_EQ(rig.port.Names(), kFullAnalysis);
    EXPECT_EQ(SendTimes(rig.port), kSendTimes);
    EXPECT_EQ(rig.port.closedAt, kEndTime);
    EXPECT_FALSE(rig.port.opened);

    // Torque of the three runs: 90, 2/3 and 1/3 of it; mode byte 2*1 + 1.
    for (auto [index, torque] : {std::pair{3, 90}, {11, 60}, {19, 30}}) {
        // Writes 3, 11 and 19 are excite0, excite1 and excite2. Byte 26 carries the torque and
        // falls from run to run, while bytes 25 and 29 must stay the same in all three.
        EXPECT_EQ(rig.port.writes[static_cast<std::size_t>(index)].bytes[26], torque);
        EXPECT_EQ(rig.port.writes[static_cast<std::size_t>(index)].bytes[25], 3);
        EXPECT_EQ(rig.port.writes[static_cast<std::size_t>(index)].bytes[29], 5);
    }

    // One 0 at the start, 25 advances of 4 and a second 100 make 27 entries. Thirty requests are
    // sent, so the bar does not move once for every request.
    std::vector<int> positions = {0};
    for (int p = 4; p <= 100; p += 4) positions.push_back(p);
    positions.push_back(100);  // the bar set to its maximum at the end
    EXPECT_EQ(rig.view.positions, positions);
    EXPECT_EQ(rig.view.texts,
              (std::vector<std::string>{"分析ＳＴＡＲＴ", "加振第１次运行中", "加振第１次结果取得中",
                                        "加振第２次运行中", "加振第２次结果取得中", "加振第３次运行中",
                                        "加振第３次结果取得中", "解析中", "描绘中", "分析动作结束"}));
    // Checks the order across different kinds of view calls, which the separate lists of texts and
    // positions cannot show: the plot comes before the completed result, and that before the
    // report of rest.
    EXPECT_TRUE(
        InOrder(rig.view.log, {"show progress", "running", "clear chart", "text 解析中", "text 描绘中",
                               "plot", "result complete", "at rest", "text 分析动作结束"}));
    EXPECT_TRUE(rig.view.warnings.empty());
    EXPECT_EQ(rig.view.outcomes, std::vector<LinkOutcome>(kFullAnalysis.size(), LinkOutcome::Answered));

    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    EXPECT_EQ(rig.sequence.Status().step, 0);
    EXPECT_EQ(rig.view.completedResults, 1);
    EXPECT_EQ(rig.view.ampIdCode, 0x1234);
    EXPECT_EQ(rig.view.conditions, (ExcitationConditions{1, 90, 5, 1}));
    EXPECT_EQ(rig.sequence.Conditions(), (ExcitationConditions{1, 90, 5, 1}));
    EXPECT_EQ(rig.result.lastPlottedIndex, 166);
    EXPECT_EQ(rig.view.segments, 167u);

    // The progress window goes 1500 ms after the end.
    EXPECT_TRUE(rig.view.progressShown);
    // RunToIdle leaves the clock at the end of the analysis, so the two advances test both sides
    // of the 1500 ms limit.
    rig.clock.Advance(1499);
    EXPECT_TRUE(rig.view.progressShown);
    rig.clock.Advance(1);
    EXPECT_FALSE(rig.view.progressShown);
}

// Each sample value identifies its run, row and sign, so a block stored in the wrong place shows
// up. Row 40 of run 1 is 11040, sent low byte first as 0x20 0x2B; it belongs in column 4 and its
// negative in column 5.
TEST(Analysis, BlocksLandInTheirRowsAndColumnsWithTheirSign) {
    Rig rig;
    int run = -1;
    // Sample of item c, run r, table row k: +(10000 + 1000 r + k) for 0x12, negative for 0x13.
    rig.answer = [&](int, const Bytes& req) -> std::optional<Bytes> {
        const std::string name = RequestName(req);
        // The run is remembered from byte 27 of the latest excitation start, so the block replies
        // are right only because each run's excitation precedes its blocks.
        if (name.rfind("excite", 0) == 0) run = req[27];
        if (name[0] != 'b') return std::nullopt;
        // Byte 20 holds the number of samples and byte 21 the first row, counted from 1. The
        // second block has 40 and 41, so first becomes 40 and the block covers rows 40 to 79.
        const int count = req[20], first = req[21] - 1;
        // The samples begin at byte 28 and one more byte follows them, so 40 samples make 109
        // bytes. The length must match exactly, as a reply one byte longer ends the analysis.
        Bytes r = Rig::Reply(2 * count + 29);
        for (int i = 0; i < count; ++i) {
            const int v = (req[22] == 0x12 ? 1 : -1) * (10000 + 1000 * run + first + i);
            r[static_cast<std::size_t>(28 + 2 * i)] = static_cast<std::uint8_t>(v & 0xFF);
            r[static_cast<std::size_t>(29 + 2 * i)] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        }
        return r;
    };
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    const auto& buf = rig.sequence.Samples();
    for (int k = 0; k < 128; ++k)
        for (int r = 0; r < 3; ++r) {
            const auto row = static_cast<std::size_t>(k);
            // Each run owns three columns: the row number, the 0x12 item and the 0x13 item. Three
            // runs fill columns 0 to 8.
            EXPECT_EQ(buf[row][static_cast<std::size_t>(3 * r)], k);
            EXPECT_EQ(buf[row][static_cast<std::size_t>(3 * r + 1)], 10000 + 1000 * r + k) << k << " " << r;
            EXPECT_EQ(buf[row][static_cast<std::size_t>(3 * r + 2)], -(10000 + 1000 * r + k))
                << k << " " << r;
        }
}

// Two thirds and one third of 1 are cut down to the whole number 0. The later runs are not skipped
// for that: their excitation starts still go out, with torque 0.
TEST(Analysis, TorqueOneStartsTheLaterRunsAtZero) {
    Rig rig;
    rig.view.controls = {0, 1, 1, 0};
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    ASSERT_EQ(rig.port.writes.size(), kFullAnalysis.size());
    EXPECT_EQ(rig.port.writes[3].bytes[26], 1);
    EXPECT_EQ(rig.port.writes[11].bytes[26], 0);
    EXPECT_EQ(rig.port.writes[19].bytes[26], 0);
}

// The click at 620 falls between the excitation start at 120 and the status query at 1120, with no
// reply outstanding. The pause is not cut short: the query still goes out on time, its reply ends
// the run, and the wind-down follows at 1140 and 1160.
TEST(Stop, DuringThePauseAfterTheFirstExcitationWindsDown) {
    Rig rig;
    ShowOldResult(rig);
    const BodeResultSet before = rig.result;
    // The status query's reply carries the alarm bit: it must not be examined.
    rig.answer = [&](int index, const Bytes&) -> std::optional<Bytes> {
        if (index == 5) return Rig::Reply(28, 0x01, 0x48);
        return std::nullopt;
    };
    rig.sequence.StartOrStop();
    rig.clock.Advance(620);  // the excitation start went out at 120
    rig.sequence.StartOrStop();
    rig.sequence.StartOrStop();  // a second click changes nothing
    ASSERT_TRUE(rig.RunToIdle());

    EXPECT_EQ(rig.port.Names(), (std::vector<std::string>{"ident", "canned3", "canned2", "excite0", "status",
                                                          "canned4", "canned7"}));
    EXPECT_EQ(SendTimes(rig.port), (std::vector<std::int64_t>{0, 0, 20, 120, 1120, 1140, 1160}));
    EXPECT_EQ(rig.port.closedAt, 1180);
    EXPECT_TRUE(rig.view.warnings.empty());
    // The status query went out after the click: its reply is the one that stops.
    using enum LinkOutcome;
    EXPECT_EQ(rig.view.outcomes, (std::vector<LinkOutcome>{Answered, Answered, Answered, Answered, Stopped,
                                                           Answered, Answered}));
    // 0, 4 and 8 belong to the analysis. The wind-down sets the bar back to 0 and moves it by 50
    // for each of its two requests.
    EXPECT_EQ(rig.view.positions, (std::vector<int>{0, 4, 8, 0, 50, 100}));
    EXPECT_EQ(std::count(rig.view.texts.begin(), rig.view.texts.end(), "分析动作中断中"), 1);
    EXPECT_EQ(rig.view.texts.back(), "分析动作中断结束");
    EXPECT_FALSE(rig.view.runningReports.back());
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    EXPECT_FALSE(rig.sequence.Status().stopRequested);
    EXPECT_TRUE(SameResult(rig.result, before));
    EXPECT_EQ(rig.view.completedResults, 0);
    rig.clock.Advance(1500);
    EXPECT_FALSE(rig.view.progressShown);
}

// The seventh request, b12/2, goes out at 1160 and is held back, so the click arrives while its
// reply is awaited. The stop takes effect when that reply comes in, and the whole block is
// dropped.
TEST(Stop, WhileABlockIsOutstandingThatBlockIsNeitherExaminedNorStored) {
    Rig rig;
    rig.answer = [&](int index, const Bytes&) -> std::optional<Bytes> {
        if (index == 7) return Bytes{};  // b12/2 answered by the test below
        return std::nullopt;
    };
    rig.sequence.StartOrStop();
    rig.clock.Advance(1160);
    ASSERT_EQ(rig.port.Names().back(), "b12/2");
    rig.sequence.StartOrStop();
    Bytes block = Rig::Reply(109, 0x01);
    // Every sample of the block would read 0x7F7F, or 32639. The loop below looks for that value
    // in rows 40 to 79 of column 1, where the block would have been stored.
    std::fill(block.begin() + 28, block.end(), 0x7F);
    rig.port.Deliver(block);
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_TRUE(rig.view.warnings.empty());
    for (int k = 40; k < 80; ++k) EXPECT_NE(rig.sequence.Samples()[static_cast<std::size_t>(k)][1], 0x7F7F);
    EXPECT_EQ(Prefix(rig.port.Names(), 7).back(), "b12/2");
    // Seven requests up to the held block, then canned4 and canned7. The first of these,
    // writes[7], follows the delivered reply by the usual 20 ms.
    EXPECT_EQ(rig.port.Names().size(), 9u);
    EXPECT_EQ(rig.port.writes[7].at, 1160 + 20);
}

// Until the identification reply is in, Status() still reports Idle, so the state alone cannot
// tell a stop click from a start. A click taken as a start would show up as a second write. The
// stop waits for the 43-byte reply and then winds down.
TEST(Stop, DuringTheIdentificationReadWindsDownWithoutExciting) {
    Rig rig;
    rig.answer = [&](int index, const Bytes&) -> std::optional<Bytes> {
        if (index == 1) return Bytes{};
        return std::nullopt;
    };
    rig.sequence.StartOrStop();
    rig.clock.Advance(100);
    rig.sequence.StartOrStop();  // the stop button now, though the state is still Idle
    EXPECT_EQ(rig.port.writes.size(), 1u);
    rig.port.Deliver(Rig::Reply(43));
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.port.Names(), (std::vector<std::string>{"ident", "canned4", "canned7"}));
    EXPECT_EQ(rig.view.texts.back(), "分析动作中断结束");
    EXPECT_FALSE(rig.port.opened);
}

// The click at 620 would take effect at the reply to the status query sent at 1120, but that query
// times out and ends the analysis first. The stop request must not outlive it, or the reply to the
// next write or identification would be taken as the one that stops.
TEST(Stop, ALeftoverRequestAfterATimeOutStopsNeitherTheNextAnalysisNorAWrite) {
    Rig rig;
    rig.answer = [&](int index, const Bytes&) -> std::optional<Bytes> {
        if (index == 5) return Bytes{};  // the status query times out
        return std::nullopt;
    };
    rig.sequence.StartOrStop();
    rig.clock.Advance(620);
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgTimeout});

    // An empty function brings back the normal replies. The recorded writes and warnings are
    // cleared so that the checks below see only the new transaction.
    rig.answer = nullptr;
    rig.port.writes.clear();
    rig.view.warnings.clear();
    rig.writer.WriteNotchDepth(DepthParameter::Notch1, 0);
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.port.Names(), std::vector<std::string>{"write"});
    EXPECT_EQ(rig.view.informations, std::vector<std::string>{kMsgWriteDone});

    rig.port.writes.clear();
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.port.Names(), kFullAnalysis);
    EXPECT_EQ(rig.view.completedResults, 1);
    EXPECT_TRUE(rig.view.warnings.empty());
}

// One reply with added status bits and the end expected from it. The name also becomes the suffix
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct StatusCase {
    const char* name;
    int index;  // request whose reply carries the bits (1 = identification, step s = s + 2)
    // ORed into bytes 25 and 26 of the reply. In the cases below 0x01 in byte 25 means alarm, 0x08
    // in byte 26 stroke and 0x40 in byte 26 emergency; when several are set, only the first in
    // that order is reported.
    std::uint8_t b25, b26;
    const char* message;  // nullptr: not examined, the analysis completes
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name on
// failure; without it the struct would appear as a dump of raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusBits : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusBits, EndTheAnalysisOnlyWhereRepliesAreExamined) {
    const StatusCase c = GetParam();
    Rig rig;
    ShowOldResult(rig);
    const BodeResultSet before = rig.result;
    rig.answer = [&](int index, const Bytes& req) -> std::optional<Bytes> {
        if (index != c.index) return std::nullopt;
        // Starting from the simulated amplifier's own answer keeps length and data right, so the
        // added bits are the only possible reason for an abort.
        Bytes r = rig.amp.Handle(req)->bytes;
        r[25] |= c.b25;
        r[26] |= c.b26;
        return r;
    };
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_FALSE(rig.port.opened);
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    if (!c.message) {
        EXPECT_TRUE(rig.view.warnings.empty());
        EXPECT_EQ(rig.port.Names(), kFullAnalysis);
        EXPECT_EQ(rig.view.completedResults, 1);
        return;
    }
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{c.message});
    // The index counts from 1, so the prefix ends with the request whose reply carried the bits.
    // Index 30 gives the whole list, and the wind-down then sends canned4 and canned7 a second
    // time.
    auto expected = Prefix(kFullAnalysis, static_cast<std::size_t>(c.index));
    expected.push_back("canned4");
    expected.push_back("canned7");
    EXPECT_EQ(rig.port.Names(), expected);
    // Bar at 0 with step 50 when the message has been shown, then 50 and 100.
    const auto& pos = rig.view.positions;
    EXPECT_EQ(std::vector<int>(pos.end() - 3, pos.end()), (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(rig.view.texts.back(), "分析动作中断结束");
    EXPECT_TRUE(SameResult(rig.result, before));
    EXPECT_EQ(rig.view.completedResults, 0);
}

// Examination begins with step 2, which is index 4: indices 1 to 3 carry both 0x01 and 0x48
// without effect. The last case uses an examined status query, but 0xBE lacks 0x01 and 0xB7 lacks
// both 0x08 and 0x40, so the analysis must complete.
INSTANTIATE_TEST_SUITE_P(
    Replies, StatusBits,
    ::testing::Values(StatusCase{"ThirdStatusQueryAlarm", 21, 0x01, 0, kMsgAlarm},
                      StatusCase{"AlarmAndStrokeShowOnlyAlarm", 21, 0x01, 0x08, kMsgAlarm},
                      StatusCase{"StrokeAndEmergencyShowOnlyStroke", 5, 0, 0x48, kMsgStroke},
                      StatusCase{"EmergencyOnFirstExcitationStart", 4, 0, 0x40, kMsgEmergency},
                      StatusCase{"AlarmOnABlockRead", 9, 0x01, 0, kMsgAlarm},
                      StatusCase{"AlarmOnCannedOneOfStep26", 28, 0x01, 0, kMsgAlarm},
                      StatusCase{"StrokeOnCannedSevenOfStep28", 30, 0, 0x08, kMsgStroke},
                      StatusCase{"IdentificationNotExamined", 1, 0x01, 0x48, nullptr},
                      StatusCase{"StepZeroNotExamined", 2, 0x01, 0x48, nullptr},
                      StatusCase{"StepOneNotExamined", 3, 0x01, 0x48, nullptr},
                      StatusCase{"OtherBitsAreNoAbort", 21, 0xBE, 0xB7, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Both wind-down replies repeat the alarm. Had they been examined, a further message or another
// wind-down would follow; one message and a single canned4, canned7 pair rule that out.
TEST(Stop, WindDownRepliesAreNeverExamined) {
    Rig rig;
    rig.answer = [&](int index, const Bytes&) -> std::optional<Bytes> {
        if (index == 4) return Rig::Reply(28, 0x01);        // abort at step 2
        if (index >= 5) return Rig::Reply(28, 0x01, 0x48);  // both wind-down replies
        return std::nullopt;
    };
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgAlarm});
    EXPECT_EQ(rig.port.Names(),
              (std::vector<std::string>{"ident", "canned3", "canned2", "excite0", "canned4", "canned7"}));
}

// Unlike a status bit, a wrong length brings no wind-down: neither canned4 nor canned7 is sent,
// and the progress window is gone without the 1500 ms wait.
TEST(Failure, AReplyOneByteLongerEndsTheTransactionAndClosesAfterTheHandler) {
    Rig rig;
    ShowOldResult(rig);
    const BodeResultSet before = rig.result;
    rig.answer = [&](int index, const Bytes&) -> std::optional<Bytes> {
        if (index == 6) return Rig::Reply(110);  // b12/1 expects 109
        return std::nullopt;
    };
    std::size_t writesDuringBox = 0;
    bool openDuringBox = false;
    // Runs while the message is open, inside the handler that reported the error. Moving the clock
    // here imitates a modal box whose event loop keeps serving timers; 5000 ms is far more than
    // the 20 ms after which the next request would be due.
    rig.view.whileBoxOpen = [&](const std::string&) {
        const auto n = rig.port.writes.size();
        rig.clock.Advance(5000);  // no step and no time-out runs behind the message
        writesDuringBox = rig.port.writes.size() - n;
        openDuringBox = rig.port.opened;
    };
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgWrongLength});
    EXPECT_EQ(writesDuringBox, 0u);
    EXPECT_TRUE(openDuringBox);
    EXPECT_FALSE(rig.port.opened);
    EXPECT_EQ(rig.port.Names(), Prefix(kFullAnalysis, 6));
    EXPECT_FALSE(rig.view.progressShown);
    EXPECT_FALSE(rig.view.runningReports.back());
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    EXPECT_TRUE(SameResult(rig.result, before));
    EXPECT_EQ(rig.view.completedResults, 0);
}

// The first error at 600 sets the latch, which ends at 3600. The second comes at 1600 and would
// move the end to 4600 if it restarted the latch.
TEST(Failure, TwoLineErrorsGiveOneMessageAndTheLatchClosesThePortAfter3000ms) {
    Rig rig;
    rig.sequence.StartOrStop();
    rig.clock.Advance(600);  // in the pause after the first excitation start
    const std::size_t sent = rig.port.writes.size();
    // The checks that follow run without moving the clock: message, state and progress window must
    // be settled by the time this call returns. Only the closing of the port waits.
    rig.port.LineError();
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgLineError});
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    EXPECT_FALSE(rig.view.progressShown);
    rig.clock.Advance(1000);
    rig.port.LineError();
    // A reply of the wrong length and a late reply of the right length within the latch: both
    // change nothing; the latter is no identification reply.
    rig.port.Deliver(Rig::Reply(31));
    rig.port.Deliver(Rig::Reply(28));
    rig.clock.Advance(100);
    EXPECT_EQ(rig.view.warnings.size(), 1u);
    EXPECT_EQ(rig.port.writes.size(), sent);
    EXPECT_TRUE(rig.port.opened);
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    rig.clock.Advance(1899);  // 3599: the second error did not prolong the latch
    EXPECT_TRUE(rig.port.opened);
    rig.clock.Advance(1);
    EXPECT_FALSE(rig.port.opened);
    EXPECT_EQ(rig.port.closedAt, 3600);
    EXPECT_FALSE(rig.link.State().errorLatch);
}

// The message holds the clock for 4000 ms, past the 3000 ms latch, while the error handler is
// still running. The close is put off until that handler has returned, and RunDue lets it happen
// without advancing time.
TEST(Failure, LatchEndingWhileTheLineErrorMessageIsOpenClosesAfterTheHandler) {
    Rig rig;
    rig.view.whileBoxOpen = [&](const std::string&) { rig.clock.Advance(4000); };
    rig.sequence.StartOrStop();
    rig.clock.Advance(600);
    rig.port.LineError();
    rig.clock.RunDue();
    EXPECT_FALSE(rig.port.opened);
}

// The new start at 1100 clears the latch within the call, before the clock moves. The old latch
// would have ended at 3600, in the middle of the new analysis, and must not close the port then.
TEST(Failure, OpeningDuringTheLatchReopensClearsItAndRuns) {
    Rig rig;
    rig.sequence.StartOrStop();
    rig.clock.Advance(600);
    rig.port.LineError();
    rig.clock.Advance(500);
    rig.port.writes.clear();
    rig.view.warnings.clear();
    rig.sequence.StartOrStop();
    EXPECT_FALSE(rig.link.State().errorLatch);
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_TRUE(rig.view.warnings.empty());
    EXPECT_EQ(rig.port.Names(), kFullAnalysis);
    EXPECT_EQ(rig.view.completedResults, 1);
}

TEST(Failure, TimeOutDuringTheIdentificationReadSendsCannedOneBeforeClosing) {
    Rig rig;
    // Set before the start so that it applies to the identification read, which is sent at 0:
    // nothing may happen at 299, and the time-out comes at 300.
    rig.link.Settings().replyTimeoutMs = 300;
    rig.answer = [&](int, const Bytes&) -> std::optional<Bytes> { return Bytes{}; };
    rig.sequence.StartOrStop();
    rig.clock.Advance(299);
    EXPECT_TRUE(rig.view.warnings.empty());
    rig.clock.Advance(1);
    // The order is the point here: canned1 can only be written while the port is still open, so it
    // has to come before the close.
    EXPECT_EQ(rig.port.log, (std::vector<std::string>{"open", "write ident", "write canned1", "close"}));
    EXPECT_EQ(rig.port.writes.back().at, 300);
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgTimeout});
    EXPECT_FALSE(rig.view.progressShown);
    EXPECT_FALSE(rig.view.runningReports.back());
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    EXPECT_FALSE(rig.link.Busy());
    // Its late reply to nothing starts nothing.
    rig.clock.Advance(10000);
    EXPECT_EQ(rig.port.writes.size(), 2u);
}

TEST(Failure, PortThatCannotBeOpenedSendsNothing) {
    Rig rig;
    rig.port.failOpen = true;
    rig.sequence.StartOrStop();
    rig.clock.Advance(10000);
    EXPECT_EQ(rig.view.outcomes, std::vector<LinkOutcome>{LinkOutcome::PortFailure});
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgPortOpenFailed});
    // Opening is tried twice, yet there is one outcome and one message. The running state was
    // never reported, so no report of its end follows either.
    EXPECT_EQ(rig.port.log, (std::vector<std::string>{"open", "open"}));
    EXPECT_FALSE(rig.view.progressShown);
    EXPECT_TRUE(rig.view.runningReports.empty());
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
}

// The window shows the running state as the start/stop button's picture; a picture that
// cannot be loaded is the window's own business (its tests run without the picture files).
TEST(Analysis, ARunningReportThatThrowsLeavesNoPathHalfDone) {
    Rig rig;
    // The setting stays on for both halves of the test. Neither the full run nor the time-out may
    // skip its remaining work because a report threw, such as closing the port or returning to
    // Idle.
    rig.view.runningThrows = true;
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.port.Names(), kFullAnalysis);
    EXPECT_EQ(rig.view.completedResults, 1);
    EXPECT_EQ(rig.view.texts.back(), "分析动作结束");

    // A failure path as well: a time-out at the identification read.
    rig.answer = [&](int, const Bytes&) -> std::optional<Bytes> { return Bytes{}; };
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgTimeout});
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    EXPECT_FALSE(rig.port.opened);
    EXPECT_FALSE(rig.view.progressShown);
}

// The first analysis ends at 5260 and would hide its window at 6760. The second starts at 6260 and
// the check is made at 7260, so the earlier hide must have been cancelled by the new start.
TEST(Analysis, ANewStartSoonAfterTheEndKeepsItsProgressWindow) {
    Rig rig;
    rig.sequence.StartOrStop();
    ASSERT_TRUE(rig.RunToIdle());
    rig.clock.Advance(1000);
    rig.sequence.StartOrStop();
    rig.clock.Advance(1000);  // past the first analysis' 1500 ms
    EXPECT_TRUE(rig.view.progressShown);
    ASSERT_TRUE(rig.RunToIdle());
}

// Writes and analyses exclude each other, and a refused call is dropped silently: it is not queued
// and gives no warning.
TEST(Writes, DoNothingWhileAnAnalysisRunsAndStartStopDoesNothingDuringAWrite) {
    Rig rig;
    rig.answer = [&](int index, const Bytes&) -> std::optional<Bytes> {
        if (index == 1) return Bytes{};
        return std::nullopt;
    };
    rig.sequence.StartOrStop();
    rig.writer.WriteCursorFrequency(FrequencyParameter::Notch1, "0");  // during the identification read
    rig.writer.WriteNotchDepth(DepthParameter::Notch1, 0);
    EXPECT_EQ(rig.port.Names(), std::vector<std::string>{"ident"});
    rig.port.Deliver(Rig::Reply(43));
    // 620 lies in the pause after the first excitation start, when no reply is awaited. A write
    // must therefore be refused because the sequence is running, not merely because a request is
    // outstanding.
    rig.clock.Advance(620);
    rig.writer.WriteCursorFrequency(FrequencyParameter::Notch1, "0");  // during the analysis
    rig.writer.WriteNotchDepth(DepthParameter::Notch1, 0);
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.port.Names(), kFullAnalysis);
    EXPECT_TRUE(rig.view.warnings.empty());

    // Clearing the list must not restart the index passed to rig.answer: the lambda is still
    // installed and would leave request 1 unanswered, while the write below is expected to
    // complete.
    rig.port.writes.clear();
    rig.writer.WriteNotchDepth(DepthParameter::Notch1, 0);
    rig.sequence.StartOrStop();  // during the write
    rig.writer.WriteNotchDepth(DepthParameter::Notch1, 0);
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.port.Names(), std::vector<std::string>{"write"});
    EXPECT_EQ(rig.view.informations, std::vector<std::string>{kMsgWriteDone});
}

}  // namespace
}  // namespace vx::test
