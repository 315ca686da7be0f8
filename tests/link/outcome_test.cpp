// Each outcome of a request and the one message it brings, as the observer shows it by default.
#include "link/outcome.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "link/messages.h"
#include "tests/support/linkrig.h"

namespace vx::test {
namespace {

// How the observer's default handling passes a message on: not at all, as a warning or as an
// information.
enum class Shown { Nothing, Warning, Information };
// Goes stands for the outcomes for which neither IsAmplifierStatus nor IsLinkFailure holds; the
// two must never hold together.
enum class Kind { Goes, AmplifierStatus, LinkFailure };

struct OutcomeCase {
    LinkOutcome outcome;
    const char* text;  // nullptr: no message
    Shown shown;
    Kind kind;
};

// One row for each LinkOutcome. A new outcome needs a row here, or the count at the end of the
// test no longer agrees.
const OutcomeCase kOutcomes[] = {
    {LinkOutcome::Answered, nullptr, Shown::Nothing, Kind::Goes},
    {LinkOutcome::Stopped, nullptr, Shown::Nothing, Kind::Goes},
    {LinkOutcome::Written, kMsgWriteDone, Shown::Information, Kind::Goes},
    {LinkOutcome::Alarm, kMsgAlarm, Shown::Warning, Kind::AmplifierStatus},
    {LinkOutcome::StrokeExceeded, kMsgStroke, Shown::Warning, Kind::AmplifierStatus},
    {LinkOutcome::EmergencyStop, kMsgEmergency, Shown::Warning, Kind::AmplifierStatus},
    {LinkOutcome::OutOfRange, kMsgWriteRange, Shown::Warning, Kind::AmplifierStatus},
    {LinkOutcome::NotWritable, kMsgWriteLocked, Shown::Warning, Kind::AmplifierStatus},
    {LinkOutcome::TimedOut, kMsgTimeout, Shown::Warning, Kind::LinkFailure},
    {LinkOutcome::LineError, kMsgLineError, Shown::Warning, Kind::LinkFailure},
    {LinkOutcome::WrongLength, kMsgWrongLength, Shown::Warning, Kind::LinkFailure},
    {LinkOutcome::PortFailure, kMsgPortOpenFailed, Shown::Warning, Kind::LinkFailure},
};

TEST(Outcome, EachHasItsOwnMessageShownTheWayItsKindIs) {
    std::set<int> seen;
    std::set<std::string> texts;
    for (const OutcomeCase& c : kOutcomes) {
        const int n = static_cast<int>(c.outcome);
        SCOPED_TRACE(n);
        seen.insert(n);
        const char* text = OutcomeText(c.outcome);
        if (c.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
            // insert reports false when the text is already in the set, that is, when an earlier
            // outcome brought the same one.
            EXPECT_TRUE(texts.insert(text).second) << "shared by two outcomes";
        } else {
            EXPECT_EQ(text, nullptr);
        }
        EXPECT_EQ(IsAmplifierStatus(c.outcome), c.kind == Kind::AmplifierStatus);
        EXPECT_EQ(IsLinkFailure(c.outcome), c.kind == Kind::LinkFailure);

        // A new view for each row, so that its lists can hold only what this outcome brought. Both
        // lists are compared, which also catches a message shown in the wrong way or twice.
        RecordingView view;
        view.TransactionEnded(c.outcome);
        const std::vector<std::string> one =
            c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{};
        EXPECT_EQ(view.warnings, c.shown == Shown::Warning ? one : std::vector<std::string>{});
        EXPECT_EQ(view.informations, c.shown == Shown::Information ? one : std::vector<std::string>{});
    }
    // The table holds every outcome once.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kLinkOutcomeCount));
    // Distinct whole numbers, as many as there are outcomes, the smallest 0 and the largest one
    // less than the count: together this leaves no gap. With 12 rows they are 0 to 11.
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), kLinkOutcomeCount - 1);
}

}  // namespace
}  // namespace vx::test
