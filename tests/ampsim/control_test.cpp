// Commands of the control channel.
#include "tools/ampsim/control.h"

#include <gtest/gtest.h>

#include "link/frames.h"

namespace vx::ampsim {
namespace {

// Both bounds are accepted, so 65535 passes and 65536 does not. The whole text has to be the
// number: "12a" leaves a tail, " 5" starts with a blank, "0x" has no digits and "0x-5" puts a sign
// after the prefix. The long run of nines does not fit a long long and must give nullopt too, not
// a wrapped or clipped value.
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
    // The reply gives the value as parsed, in decimal: 0xABCD is 43981.
    EXPECT_EQ(run("id 0xABCD").text, "ok id 43981");
    EXPECT_EQ(amp.Config().id, 0xABCD);
    EXPECT_EQ(run("station 7").text, "ok station 7");
    EXPECT_EQ(amp.Config().stations, std::vector<int>{7});
    EXPECT_EQ(run("lock on").text, "ok lock on");
    EXPECT_TRUE(amp.Config().lockParams);
    EXPECT_EQ(run("plant resonance 600").text, "ok plant resonance 600");
    EXPECT_EQ(amp.Config().plant.resonanceHz, 600.0);
    EXPECT_EQ(run("plant noise 12.5").text, "ok plant noise 12.5");
    EXPECT_EQ(amp.Config().noiseCounts, 12.5);
    EXPECT_EQ(run("fault alarm@next").text, "ok fault alarm@next");
    // The fault is still waiting here because no request has been handled since it was set, so
    // clear has something to remove.
    ASSERT_EQ(amp.Faults().Faults().size(), 1u);
    EXPECT_EQ(run("clear").text, "ok clear");
    EXPECT_TRUE(amp.Faults().Faults().empty());

    TxFrame tx{};
    const int n = BuildStatusQuery(tx, 7);
    // Only the first n bytes of the buffer are the frame. It is addressed to station 7, the one
    // set above, and it makes the count nonzero so that reset has something to bring back to 0.
    amp.Handle(std::vector<std::uint8_t>(tx.begin(), tx.begin() + n));
    EXPECT_EQ(amp.RequestCount(), 1);
    // Blanks around the command and a trailing carriage return are dropped, and the reply echoes
    // the trimmed text.
    EXPECT_EQ(run(" reset \r").text, "ok reset");
    EXPECT_EQ(amp.RequestCount(), 0);

    EXPECT_EQ(run("stats").action, ControlReply::Action::Stats);
    EXPECT_EQ(run("quit").action, ControlReply::Action::Quit);
    // rfind with position 0 can match only at the start, so this is a prefix test. With a single
    // station the reply has no "station N:" in front.
    EXPECT_EQ(run("params").text.rfind("ok notch1=off", 0), 0u);
}

TEST(Control, PlantForOneStationOrForAll) {
    Amplifier amp(AmpConfig{});
    auto run = [&](const char* line) { return HandleControl(amp, line).text; };
    // The list has to come first, since plant@N is accepted only for a station that is answered
    // and the default list holds just station 1.
    EXPECT_EQ(run("station 1,2,5"), "ok station 1,2,5");
    EXPECT_EQ(amp.Config().stations, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(run("plant@2 resonance 700"), "ok plant@2 resonance 700");
    EXPECT_EQ(run("plant@2 resonance-damping 0.1"), "ok plant@2 resonance-damping 0.1");
    EXPECT_EQ(run("plant@5 noise 7"), "ok plant@5 noise 7");
    // The reference is bound once and read again after later commands, so the checks below rely on
    // Config() giving the live settings and not a copy.
    const AmpConfig& c = amp.Config();
    EXPECT_EQ(c.PlantOf(2).resonanceHz, 700.0);
    EXPECT_EQ(c.PlantOf(2).resonanceDamping, 0.1);
    // Stations 1 and 5 have no resonance of their own and fall back to the shared 500 Hz.
    EXPECT_EQ(c.PlantOf(1).resonanceHz, 500.0);
    EXPECT_EQ(c.PlantOf(5).resonanceHz, 500.0);
    EXPECT_EQ(c.NoiseOf(5), 7.0);
    EXPECT_EQ(c.NoiseOf(1), 0.0);

    // The plain form sets that one parameter everywhere and leaves the rest set for one.
    EXPECT_EQ(run("plant resonance 600"), "ok plant resonance 600");
    EXPECT_EQ(c.PlantOf(1).resonanceHz, 600.0);
    EXPECT_EQ(c.PlantOf(2).resonanceHz, 600.0);
    // Station 2 lost its own 700 to the plain 600 but keeps its own damping, because only the
    // named parameter is overridden.
    EXPECT_EQ(c.PlantOf(2).resonanceDamping, 0.1);
    EXPECT_EQ(run("plant noise 3"), "ok plant noise 3");
    EXPECT_EQ(c.NoiseOf(5), 3.0);

    // The first four name a station that is not in 1,2,5 or is no number at all; the others name
    // station 2 correctly but have a bad value, an unknown parameter or no value.
    for (const char* bad :
         {"plant@3 resonance 700", "plant@0 resonance 700", "plant@x resonance 700", "plant@ resonance 700",
          "plant@2 resonance -1", "plant@2 noise 20000", "plant@2 torque 5", "plant@2 resonance"}) {
        EXPECT_EQ(run(bad).rfind("error: ", 0), 0u) << bad;
    }
    EXPECT_EQ(run("plant@3 resonance 700"),
              "error: plant@N takes one of the stations answered, N one of 1,2,5");
    // Both values are still those of the last plain commands, so neither -1 nor 20000 was stored
    // before being refused.
    EXPECT_EQ(c.PlantOf(2).resonanceHz, 600.0);
    EXPECT_EQ(c.NoiseOf(2), 3.0);
    EXPECT_EQ(run("params").rfind("ok station 1: notch1=off", 0), 0u);
    EXPECT_NE(run("params").find("; station 5: notch1=off"), std::string::npos);
}

TEST(Control, SignalCommandsSetTheSamplesOfEveryStation) {
    Amplifier amp(AmpConfig{});
    struct Case {
        const char* line;
        const char* reply;
    };
    // The order of the rows matters: they share one amplifier, and each "signal" row reports what
    // the rows above it left behind. The third one shows drift=30000 and from-rest=off after seven
    // refused commands, so none of those changed a setting.
    for (const Case& c :
         {Case{"signal", "ok excitation=tuned drift=0 from-rest=off"},
          Case{"excitation prbs", "ok excitation prbs"}, Case{"drift -250.5", "ok drift -250.5"},
          Case{"from-rest on", "ok from-rest on"},
          Case{"signal", "ok excitation=prbs drift=-250.5 from-rest=on"},
          Case{"excitation multisine", "ok excitation multisine"}, Case{"drift 30000", "ok drift 30000"},
          Case{"from-rest off", "ok from-rest off"},
          Case{"excitation square", "error: excitation takes tuned, multisine or prbs"},
          Case{"excitation PRBS", "error: excitation takes tuned, multisine or prbs"},
          Case{"drift 30000.5", "error: drift must be a number of counts within -30000..30000"},
          Case{"drift -30001", "error: drift must be a number of counts within -30000..30000"},
          Case{"drift 1e3x", "error: drift must be a number of counts within -30000..30000"},
          Case{"drift inf", "error: drift must be a number of counts within -30000..30000"},
          Case{"from-rest yes", "error: from-rest takes on or off"},
          Case{"signal", "ok excitation=multisine drift=30000 from-rest=off"},
          Case{"excitation tuned", "ok excitation tuned"}, Case{"drift -1e2", "ok drift -1e2"},
          Case{"signal", "ok excitation=tuned drift=-100 from-rest=off"}})
        EXPECT_EQ(HandleControl(amp, c.line).text, c.reply) << c.line;
    EXPECT_EQ(amp.Config().signal.excitation, ExcitationKind::Tuned);
    // The set command echoes the text as typed, "-1e2", while the stored value and the signal
    // reply hold the number, -100.
    EXPECT_EQ(amp.Config().signal.driftCounts, -100.0);
}

TEST(Control, BadCommandsAreAnsweredWithAnErrorAndChangeNothing) {
    Amplifier amp(AmpConfig{});
    for (const char* line : {"",
                             "bogus",
                             "id 70000",
                             "id",
                             "station -1",
                             "station 0",
                             "station 32",
                             "station 1,1",
                             "station 1,",
                             "station 1;2",
                             "lock maybe",
                             "fault alarm",
                             "fault alarm@1 extra",
                             "plant resonance -1",
                             "plant resonance-damping 0",
                             "plant torque 5",
                             "plant gain-db abc",
                             "plant noise -1",
                             "plant noise 10001",
                             "plant noise nan",
                             "excitation",
                             "excitation sine",
                             "excitation prbs now",
                             "drift",
                             "drift 40000",
                             "drift nan",
                             "from-rest",
                             "from-rest maybe",
                             "signal now"}) {
        const ControlReply r = HandleControl(amp, line);
        EXPECT_EQ(r.text.rfind("error: ", 0), 0u) << line;
        // A refused line must not carry an action either, or the caller could act on a command
        // that was answered with an error.
        EXPECT_EQ(r.action, ControlReply::Action::None) << line;
    }
    // One check after all the lines is enough: they share the amplifier, and these are the
    // defaults it started with, so a line that stored its value before failing would show here.
    EXPECT_EQ(amp.Config().id, 0x1234);
    EXPECT_EQ(amp.Config().stations, std::vector<int>{1});
    EXPECT_EQ(amp.Config().plant.resonanceHz, 500.0);
    EXPECT_EQ(amp.Config().noiseCounts, 0.0);
    EXPECT_EQ(amp.Config().signal.excitation, ExcitationKind::Tuned);
    EXPECT_EQ(amp.Config().signal.driftCounts, 0.0);
    EXPECT_FALSE(amp.Config().signal.fromRest);
    EXPECT_TRUE(amp.Faults().Faults().empty());
}

}  // namespace
}  // namespace vx::ampsim
