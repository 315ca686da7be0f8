// LinkActivity: the one report a front end waits on instead of looking at the link. It must
// come at the moment a transaction is over, however it ends, and never while one is under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "link/messages.h"
#include "tests/support/linkrig.h"

namespace vx::test {
namespace {

struct Report {
    std::int64_t at;
    bool busy, portOpen;
};

struct ActivityCase {
    const char* name;
    std::function<void(Rig&)> run;
    // Whether the port opened: then the link is at rest when it closes, else at once (at 0).
    bool portOpened;
};

TEST(LinkActivity, AtRestIsToldWhenTheTransactionIsOverAndNeverBefore) {
    const ActivityCase cases[] = {
        {"analysis", [](Rig& r) { r.sequence.StartOrStop(); }, true},
        {"write accepted", [](Rig& r) { r.writer.WriteNotchDepth(DepthParameter::Notch1, 0); }, true},
        {"write refused before it went out",
         [](Rig& r) { r.writer.WriteCursorFrequency(FrequencyParameter::Notch1, "abc"); }, false},
        {"port that will not open",
         [](Rig& r) {
             r.port.failOpen = true;
             r.sequence.StartOrStop();
         },
         false},
        {"no reply",
         [](Rig& r) {
             r.answer = [](int, const Bytes&) -> std::optional<Bytes> { return Bytes{}; };
             r.sequence.StartOrStop();
         },
         true},
        {"stopped",
         [](Rig& r) {
             r.sequence.StartOrStop();
             r.clock.Advance(1500);
             r.sequence.StartOrStop();
         },
         true},
        {"wrong length",
         [](Rig& r) {
             r.answer = [](int index, const Bytes&) -> std::optional<Bytes> {
                 return index == 4 ? std::optional(Rig::Reply(31)) : std::nullopt;
             };
             r.sequence.StartOrStop();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<Report> reports;
        rig.view.onActivity = [&](bool busy, bool portOpen) {
            reports.push_back({rig.clock.Now(), busy, portOpen});
        };
        c.run(rig);
        rig.clock.Advance(60000);

        ASSERT_FALSE(reports.empty());
        const auto rest = std::find_if(reports.begin(), reports.end(),
                                       [](const Report& r) { return !r.busy && !r.portOpen; });
        ASSERT_NE(rest, reports.end());
        EXPECT_EQ(rest->at, c.portOpened ? rig.port.closedAt : 0);
        EXPECT_FALSE(rig.link.Busy());
        EXPECT_FALSE(rig.port.opened);
        // Nothing after it: the link stays at rest.
        EXPECT_EQ(rest + 1, reports.end());
    }
}

// A line error ends the transaction at once, but the port stays open for the latch: told as
// idle with the port open, then at rest when the latch closes it.
TEST(LinkActivity, ALineErrorIsToldIdleThenAtRestWhenTheLatchCloses) {
    Rig rig;
    std::vector<Report> reports;
    rig.view.onActivity = [&](bool busy, bool portOpen) {
        reports.push_back({rig.clock.Now(), busy, portOpen});
    };
    rig.sequence.StartOrStop();
    rig.clock.Advance(600);
    reports.clear();
    rig.port.LineError();
    rig.clock.Advance(5000);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].at, 600);
    EXPECT_FALSE(reports[0].busy);
    EXPECT_TRUE(reports[0].portOpen);
    EXPECT_EQ(reports[1].at, 3600);
    EXPECT_FALSE(reports[1].busy);
    EXPECT_FALSE(reports[1].portOpen);
}

// The report is posted; a link gone before it is due must not be reached by it.
TEST(LinkActivity, AReportDueAfterTheLinkIsGoneDoesNothing) {
    VirtualClock clock;
    FakePort port{clock};
    RecordingView view;
    {
        AmpLink link{port, clock, view};
        link.ReportActivitySoon();
    }
    clock.RunDue();
    EXPECT_TRUE(view.activities.empty());
}

}  // namespace
}  // namespace vx::test
