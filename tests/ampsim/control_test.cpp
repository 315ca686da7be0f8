// Commands of the control channel.
#include "tools/ampsim/control.h"

#include <gtest/gtest.h>

#include "link/frames.h"

namespace vx::ampsim {
namespace {

TEST(ParseInteger, DecimalAndHexWithinBounds) {
    struct Case {
        const char* text;
        std::optional<long long> want;
    };
    for (const auto& c : {Case{"0", 0}, Case{"65535", 65535}, Case{"0xABCD", 0xABCD}, Case{"0x0", 0},
                          Case{"65536", std::nullopt}, Case{"-1", std::nullopt}, Case{"0x", std::nullopt},
                          Case{"12a", std::nullopt}, Case{"", std::nullopt}, Case{" 5", std::nullopt},
                          Case{"0x-5", std::nullopt}, Case{"99999999999999999999999", std::nullopt}})
        EXPECT_EQ(ParseInteger(c.text, 0, 0xFFFF), c.want) << c.text;
}

TEST(Control, CommandsChangeTheAmplifier) {
    Amplifier amp(AmpConfig{});
    auto run = [&](const char* line) { return HandleControl(amp, line); };
    EXPECT_EQ(run("id 0xABCD").text, "ok id 43981");
    EXPECT_EQ(amp.config().id, 0xABCD);
    EXPECT_EQ(run("station 7").text, "ok station 7");
    EXPECT_EQ(amp.config().station, 7);
    EXPECT_EQ(run("lock on").text, "ok lock on");
    EXPECT_TRUE(amp.config().lockParams);
    EXPECT_EQ(run("plant resonance 600").text, "ok plant resonance 600");
    EXPECT_EQ(amp.config().plant.resonanceHz, 600.0);
    EXPECT_EQ(run("plant noise 12.5").text, "ok plant noise 12.5");
    EXPECT_EQ(amp.config().noiseCounts, 12.5);
    EXPECT_EQ(run("fault alarm@next").text, "ok fault alarm@next");
    ASSERT_EQ(amp.faults().faults().size(), 1u);
    EXPECT_EQ(run("clear").text, "ok clear");
    EXPECT_TRUE(amp.faults().faults().empty());

    TxFrame tx{};
    const int n = BuildStatusQuery(tx, 7);
    amp.Handle(std::vector<std::uint8_t>(tx.begin(), tx.begin() + n));
    EXPECT_EQ(amp.requestCount(), 1);
    EXPECT_EQ(run(" reset \r").text, "ok reset");
    EXPECT_EQ(amp.requestCount(), 0);

    EXPECT_EQ(run("stats").action, ControlReply::Action::Stats);
    EXPECT_EQ(run("quit").action, ControlReply::Action::Quit);
    EXPECT_EQ(run("params").text.rfind("ok notch1=off", 0), 0u);
}

TEST(Control, BadCommandsAreAnsweredWithAnErrorAndChangeNothing) {
    Amplifier amp(AmpConfig{});
    for (const char* line :
         {"", "bogus", "id 70000", "id", "station -1", "lock maybe", "fault alarm", "fault alarm@1 extra",
          "plant resonance -1", "plant resonance-damping 0", "plant torque 5", "plant gain-db abc",
          "plant noise -1", "plant noise 10001", "plant noise nan"}) {
        const ControlReply r = HandleControl(amp, line);
        EXPECT_EQ(r.text.rfind("error: ", 0), 0u) << line;
        EXPECT_EQ(r.action, ControlReply::Action::None) << line;
    }
    EXPECT_EQ(amp.config().id, 0x1234);
    EXPECT_EQ(amp.config().station, 1);
    EXPECT_EQ(amp.config().plant.resonanceHz, 500.0);
    EXPECT_EQ(amp.config().noiseCounts, 0.0);
    EXPECT_TRUE(amp.faults().faults().empty());
}

}  // namespace
}  // namespace vx::ampsim
