// Every request position of an analysis and of a parameter write, against every fault the
// line can bring, on the virtual clock: the transaction ends the way the link's rules say, and
// the displayed result, the caption and a file saved before stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "files/save.h"
#include "link/messages.h"
#include "link/outcome.h"
#include "tests/support/faultrig.h"
#include "tests/support/tempdir.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 500;
constexpr int kLatchMs = 3000;

// The requests of one analysis in step order: identification, steps 0..28.
const std::vector<std::string> kAnalysis = {
    "ident",  "canned3", "canned2", "excite0", "status", "b12/1", "b12/2", "b12/3",   "b13/1",   "b13/2",
    "b13/3",  "excite1", "status",  "b12/1",   "b12/2",  "b12/3", "b13/1", "b13/2",   "b13/3",   "excite2",
    "status", "b12/1",   "b12/2",   "b12/3",   "b13/1",  "b13/2", "b13/3", "canned1", "canned4", "canned7"};

// The wind-down positions follow a stop clicked while the reply to step 5 is outstanding.
constexpr int kStopWhileRequest = 7;  // b12/2, step 5

enum class Where { Ident, Step, WindDown, Write };

struct Position {
    Where where;
    int step = 0;  // Step: 0..28; WindDown: 1..2
    std::string Name() const {
        switch (where) {
        case Where::Ident:
            return "Ident";
        case Where::Step:
            return "Step" + std::to_string(step);
        case Where::WindDown:
            return "WindDown" + std::to_string(step);
        case Where::Write:
            return "Write";
        }
        return "?";
    }
    // 1-based number of the faulted request within its transaction.
    int Request() const {
        switch (where) {
        case Where::Ident:
            return 1;
        case Where::Step:
            return step + 2;
        case Where::WindDown:
            return kStopWhileRequest + step;
        case Where::Write:
            return 1;
        }
        return 0;
    }
};

enum class Fault { NoReply, Short, Long, Garbled, Alarm, Stroke, Emergency, Slow, Vanish, LineError };

const char* FaultName(Fault f) {
    switch (f) {
    case Fault::NoReply:
        return "NoReply";
    case Fault::Short:
        return "Short";
    case Fault::Long:
        return "Long";
    case Fault::Garbled:
        return "Garbled";
    case Fault::Alarm:
        return "Alarm";
    case Fault::Stroke:
        return "Stroke";
    case Fault::Emergency:
        return "Emergency";
    case Fault::Slow:
        return "Slow";
    case Fault::Vanish:
        return "Vanish";
    case Fault::LineError:
        return "LineError";
    }
    return "?";
}

// The simulator's fault for the request with number n; empty for the line error.
std::string FaultSpec(Fault f, int n) {
    const std::string at = "@" + std::to_string(n);
    switch (f) {
    case Fault::NoReply:
        return "none" + at;
    case Fault::Short:
        return "short" + at;
    case Fault::Long:
        return "long" + at;
    case Fault::Garbled:
        return "garbled" + at;
    case Fault::Alarm:
        return "alarm" + at;
    case Fault::Stroke:
        return "stroke" + at;
    case Fault::Emergency:
        return "estop" + at;
    case Fault::Slow:
        return "slow:" + std::to_string(kTimeoutMs + 200) + at;  // later than the time-out
    case Fault::Vanish:
        return "vanish" + at;
    case Fault::LineError:
        return "";
    }
    return "";
}

void PrintTo(const Position& p, std::ostream* os) { *os << p.Name(); }
void PrintTo(Fault f, std::ostream* os) { *os << FaultName(f); }

// How a transaction ends.
enum class End { Completed, WoundDown, TimedOut, WrongLength, LineError, WriteAnswered };

struct Expected {
    End end;
    LinkOutcome outcome;  // of the faulted request
    std::string message;  // the one box shown; empty for none
    bool information = false;
};

// The status condition a reply carries, in the order the abort check examines them.
std::optional<Expected> AbortOf(const Bytes& r) {
    if (r[25] & 0x01) return Expected{End::WoundDown, LinkOutcome::Alarm, kMsgAlarm};
    if (r[26] & 0x08) return Expected{End::WoundDown, LinkOutcome::StrokeExceeded, kMsgStroke};
    if (r[26] & 0x40) return Expected{End::WoundDown, LinkOutcome::EmergencyStop, kMsgEmergency};
    return std::nullopt;
}

// Replies to steps 2..28 are examined for abort conditions; the identification reply, those
// to steps 0 and 1 and those of the wind-down are not.
bool Examined(const Position& p) { return p.where == Where::Step && p.step >= 2; }

Expected Expect(const Position& p, Fault f, const Bytes& reply) {
    switch (f) {
    case Fault::NoReply:
    case Fault::Short:  // the packet size is never reached
    case Fault::Slow:
        return {End::TimedOut, LinkOutcome::TimedOut, kMsgTimeout};
    case Fault::Long:
        return {End::WrongLength, LinkOutcome::WrongLength, kMsgWrongLength};
    case Fault::Vanish:
    case Fault::LineError:
        return {End::LineError, LinkOutcome::LineError, kMsgLineError};
    case Fault::Garbled:
    case Fault::Alarm:
    case Fault::Stroke:
    case Fault::Emergency:
        break;
    }
    // The reply has the right length and is taken: only its status bits count.
    if (p.where == Where::Write) {
        if (reply[25] & 0x40) return {End::WriteAnswered, LinkOutcome::OutOfRange, kMsgWriteRange};
        if (reply[25] & 0x80) return {End::WriteAnswered, LinkOutcome::NotWritable, kMsgWriteLocked};
        return {End::WriteAnswered, LinkOutcome::Written, kMsgWriteDone, true};
    }
    if (p.where == Where::WindDown) return {End::WoundDown, LinkOutcome::Answered, ""};
    if (Examined(p)) {
        if (const auto abort = AbortOf(reply)) return *abort;
    }
    return {End::Completed, LinkOutcome::Answered, ""};
}

// The requests sent, by the rules, for the case and its end.
std::vector<std::string> ExpectedRequests(const Position& p, const Expected& e) {
    std::vector<std::string> r;
    if (p.where == Where::Write) {
        r = {"write"};
    } else if (p.where == Where::WindDown) {
        r.assign(kAnalysis.begin(), kAnalysis.begin() + kStopWhileRequest);
        r.push_back("canned4");
        if (e.end == End::WoundDown || p.step == 2) r.push_back("canned7");
    } else if (e.end == End::Completed) {
        return kAnalysis;
    } else {
        r.assign(kAnalysis.begin(), kAnalysis.begin() + p.Request());
        if (e.end == End::WoundDown) r.insert(r.end(), {"canned4", "canned7"});
    }
    if (e.end == End::TimedOut) r.push_back("canned1");
    return r;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<Position, Fault>> {
protected:
    // A result from a file on display, saved before the transaction starts.
    // The recording observer keeps the conditions and the code it was told, as the window does.
    void ShowAndSaveOldResult(FaultRig& rig) {
        BodeResultSet& r = rig.result;
        for (int k = 0; k < kResultCapacity; ++k)
            r.plottedPoints[static_cast<std::size_t>(k)] = {2.0 + k, -3.0 - k, 45.0 - k};
        r.plottedPoints[120].frequency = kEndMarkerFrequency;
        r.responsePoints[5] = {11, 0.5, -30};
        r.screenPoints[7] = {100, 200, 300};
        r.lastPlottedIndex = 119;
        rig.view.conditions = {1, 77, 9, 1};
        rig.view.ampIdCode = 0x0777;
        rig.view.controls = {0, 60, 4, 0};

        BodFile file;
        file.points = r.plottedPoints;
        file.conditions = rig.view.conditions;
        file.ampId = rig.view.ampIdCode;
        std::string error;
        ASSERT_EQ(SaveResultAs(folder_ / "old.bod", file, error), SaveOutcome::Saved) << error;
        saved_ = ReadAll(folder_ / "old.bod");
        ASSERT_EQ(saved_.size(), kBodFileSize);
        before_ = r;
        conditionsBefore_ = rig.view.conditions;
        ampIdBefore_ = rig.view.ampIdCode;
    }

    const TempDir folder_{"vx-matrix"};
    std::string saved_;
    BodeResultSet before_;
    ExcitationConditions conditionsBefore_;
    std::int32_t ampIdBefore_ = 0;
};

TEST_P(FaultMatrix, EndsAsTheRulesSayAndKeepsTheShownResult) {
    const auto [pos, fault] = GetParam();
    FaultRig rig;
    ShowAndSaveOldResult(rig);
    const int n = pos.Request();
    if (fault == Fault::LineError)
        rig.LineErrorAt(n);
    else
        ASSERT_TRUE(rig.AddFault(FaultSpec(fault, n)));

    if (pos.where == Where::WindDown) {
        // The stop reaches the engine before the reply to step 5 does.
        rig.beforeReply = [&rig](int index) {
            if (index == kStopWhileRequest) rig.clock.Post([&rig] { rig.sequence.StartOrStop(); });
        };
    }
    if (pos.where == Where::Write) {
        rig.writer.WriteCursorFrequency(FrequencyParameter::Notch1, "123.4");
    } else {
        rig.sequence.StartOrStop();
    }
    ASSERT_TRUE(rig.Settle()) << "the transaction never ended";

    // What the faulted request got back, for the cases that depend on its bytes.
    Bytes reply;
    if (auto it = rig.replies.find(n); it != rig.replies.end()) reply = it->second;
    if (fault == Fault::Garbled || fault == Fault::Alarm || fault == Fault::Stroke ||
        fault == Fault::Emergency) {
        ASSERT_GE(reply.size(), 28u);
    }
    const Expected e = Expect(pos, fault, reply);
    const SequenceStatus& st = rig.sequence.Status();
    const BodeResultSet& shown = rig.result;

    // The transaction is over: Idle, the port closed, nothing due.
    EXPECT_EQ(st.state, SequenceState::Idle);
    EXPECT_EQ(st.step, 0);
    EXPECT_FALSE(rig.port.opened);
    EXPECT_FALSE(st.stopRequested);
    EXPECT_EQ(rig.port.writesAfterVanish, 0);
    const std::vector<std::string> requests = ExpectedRequests(pos, e);
    EXPECT_EQ(rig.port.Names(), requests);

    // One outcome per request, the faulted one's as the rules say; the canned request 1 that a
    // time-out sends awaits no reply.
    std::vector<LinkOutcome> outcomes(requests.size() - (e.end == End::TimedOut ? 1 : 0),
                                      LinkOutcome::Answered);
    if (pos.where == Where::WindDown) outcomes[kStopWhileRequest - 1] = LinkOutcome::Stopped;
    outcomes[static_cast<std::size_t>(n - 1)] = e.outcome;
    EXPECT_EQ(rig.view.outcomes, outcomes);

    // The one message the rules give, and nothing else.
    if (e.information) {
        EXPECT_EQ(rig.view.informations, std::vector<std::string>{e.message});
        EXPECT_TRUE(rig.view.warnings.empty());
    } else {
        EXPECT_TRUE(rig.view.informations.empty());
        if (e.message.empty())
            EXPECT_TRUE(rig.view.warnings.empty()) << rig.view.warnings[0];
        else
            EXPECT_EQ(rig.view.warnings, std::vector<std::string>{e.message});
    }

    // When the port was closed.
    const std::int64_t sent = rig.sentAt[n];
    switch (e.end) {
    case End::TimedOut:
        EXPECT_EQ(rig.port.closedAt, sent + kTimeoutMs);
        break;
    case End::WrongLength:
        EXPECT_EQ(rig.port.closedAt, sent);
        break;
    case End::LineError:
        EXPECT_EQ(rig.port.closedAt, sent + kLatchMs);
        break;
    default:
        break;
    }

    // The progress window and the start picture after an analysis, whatever its end.
    if (pos.where != Where::Write) {
        EXPECT_FALSE(rig.view.progressShown);
        ASSERT_FALSE(rig.view.runningReports.empty());
        EXPECT_EQ(rig.view.runningReports.back(), false);
        if (e.end == End::WoundDown) {
            EXPECT_EQ(rig.view.texts.back(), "分析动作中断结束");
        }
    }

    // The file saved before is untouched.
    EXPECT_EQ(ReadAll(folder_ / "old.bod"), saved_);

    if (e.end == End::Completed) {
        // A reply taken on its length may bring odd samples; the result is still a result.
        EXPECT_EQ(rig.view.completedResults, 1);
        EXPECT_GE(shown.lastPlottedIndex, -1);
        EXPECT_LT(shown.lastPlottedIndex, kResultCapacity);
        EXPECT_EQ(rig.view.conditions, rig.view.controls);
        // The identification reply was taken as it came, garbled or not.
        EXPECT_EQ(rig.view.ampIdCode, pos.where == Where::Ident ? reply[27] * 256 + reply[28] : 0x1234);
        return;
    }

    // Nothing of the shown result changed.
    EXPECT_EQ(shown.plottedPoints, before_.plottedPoints);
    EXPECT_EQ(shown.responsePoints, before_.responsePoints);
    EXPECT_EQ(shown.screenPoints, before_.screenPoints);
    EXPECT_EQ(shown.lastPlottedIndex, before_.lastPlottedIndex);
    EXPECT_EQ(rig.view.completedResults, 0);

    // The conditions are read at step 2; the identification code from the identification reply.
    const bool readConditions = pos.where == Where::WindDown || (pos.where == Where::Step && pos.step >= 2);
    EXPECT_EQ(rig.view.conditions, readConditions ? rig.view.controls : conditionsBefore_);
    std::int32_t id = ampIdBefore_;
    if (pos.where == Where::Step || pos.where == Where::WindDown) id = 0x1234;
    EXPECT_EQ(rig.view.ampIdCode, id);

    // Saving now stores the shown points as they were saved before.
    BodFile again;
    again.points = shown.plottedPoints;
    again.conditions = rig.view.conditions;
    again.ampId = rig.view.ampIdCode;
    EXPECT_EQ(EncodeBodFile(again).substr(0, 4608), saved_.substr(0, 4608));
}

std::vector<Position> AllPositions() {
    std::vector<Position> p{{Where::Ident}};
    for (int s = 0; s <= 28; ++s) p.push_back({Where::Step, s});
    p.push_back({Where::WindDown, 1});
    p.push_back({Where::WindDown, 2});
    p.push_back({Where::Write});
    return p;
}

INSTANTIATE_TEST_SUITE_P(PositionTimesFault, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(AllPositions()),
                                            ::testing::Values(Fault::NoReply, Fault::Short, Fault::Long,
                                                              Fault::Garbled, Fault::Alarm, Fault::Stroke,
                                                              Fault::Emergency, Fault::Slow, Fault::Vanish,
                                                              Fault::LineError)),
                         [](const auto& info) {
                             return std::get<0>(info.param).Name() + "_" + FaultName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace vx::test
