// Parameter writes: the value and the frame for each target, the amplifier's answers, and
// texts that must not reach the amplifier.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "link/messages.h"
#include "tests/support/casename.h"
#include "tests/support/linkrig.h"

namespace vx::test {
namespace {

// One text with its scale and what must come of it. The value counts only when the error is None.
struct ValueCase {
    const char* text;
    ValueScale scale;
    ValueError error;
    std::uint64_t value;
};

// The scale, then the text as typed: "Tenth_123_4", "Tenfold_Minus0_0".
std::string Name(const ValueCase& c) {
    return std::string(c.scale == ValueScale::Tenth ? "Tenth_" : "Tenfold_") + NameFromLiteral(c.text);
}
void PrintTo(const ValueCase& c, std::ostream* os) { *os << Name(c); }

class FrequencyValue : public ::testing::TestWithParam<ValueCase> {};

// Checks the conversion alone, without a link. On an error the caller's variable must keep what it
// held.
TEST_P(FrequencyValue, RoundsExactlyHalfToEven) {
    const ValueCase c = GetParam();
    // A start value that no row expects, so that a refused text which still changes the variable
    // is noticed.
    std::uint64_t v = 4242;
    EXPECT_EQ(ScaledFrequencyValue(c.text, c.scale, v), c.error) << c.text;
    EXPECT_EQ(v, c.error == ValueError::None ? c.value : 4242) << c.text;
}

// Tenth divides by ten, as for the notches: 123.4 Hz becomes 12.
constexpr auto kT = ValueScale::Tenth;
// Tenfold multiplies by ten, as for the anti-resonances: 123.4 Hz becomes 1234.
constexpr auto kX = ValueScale::Tenfold;
// Ties go to the even neighbour: 125.0 is 12.5 and gives 12, 135.0 is 13.5 and gives 14, while
// 125.05 is just over the tie and gives 13. The largest value has eight digits: 999999994 gives
// 99999999, but 999999995 rounds up to a ninth digit and is refused. The limit applies after
// scaling, so 1.234568E+07 passes as Tenth and fails as Tenfold. A comma may stand for the decimal
// point, a negative number is out of range, but -0.0 is zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, FrequencyValue,
    ::testing::Values(
        ValueCase{"123.4", kT, ValueError::None, 12}, ValueCase{"125.0", kT, ValueError::None, 12},
        ValueCase{"135.0", kT, ValueError::None, 14}, ValueCase{"125.05", kT, ValueError::None, 13},
        ValueCase{"5", kT, ValueError::None, 0}, ValueCase{"15", kT, ValueError::None, 2},
        ValueCase{" 77.5 ", kT, ValueError::None, 8}, ValueCase{"2.4", kT, ValueError::None, 0},
        ValueCase{"1906.3", kT, ValueError::None, 191}, ValueCase{"123.4", kX, ValueError::None, 1234},
        ValueCase{"123,4", kX, ValueError::None, 1234}, ValueCase{"0.05", kX, ValueError::None, 0},
        ValueCase{"0.15", kX, ValueError::None, 2}, ValueCase{"-0.0", kX, ValueError::None, 0},
        ValueCase{"9999999.9", kX, ValueError::None, 99999999},
        ValueCase{"999999994", kT, ValueError::None, 99999999},
        ValueCase{"999999995", kT, ValueError::OutOfRange, 0},
        ValueCase{"10000000.0", kX, ValueError::OutOfRange, 0},
        ValueCase{"123456789012345678901234", kT, ValueError::OutOfRange, 0},
        ValueCase{"-5", kT, ValueError::OutOfRange, 0}, ValueCase{"", kT, ValueError::NotANumber, 0},
        ValueCase{".", kT, ValueError::NotANumber, 0}, ValueCase{"abc", kT, ValueError::NotANumber, 0},
        ValueCase{"1.2.3", kT, ValueError::NotANumber, 0}, ValueCase{"1e3", kT, ValueError::None, 100},
        ValueCase{"1.234568E+07", kT, ValueError::None, 1234568},
        ValueCase{"1.234568E+07", kX, ValueError::OutOfRange, 0},
        ValueCase{"1250E-1", kT, ValueError::None, 12}, ValueCase{"0E+99999", kX, ValueError::None, 0},
        ValueCase{"1E+99999", kX, ValueError::OutOfRange, 0}, ValueCase{"5E-99999", kX, ValueError::None, 0},
        ValueCase{"1E", kT, ValueError::NotANumber, 0}, ValueCase{"1E+", kT, ValueError::NotANumber, 0},
        ValueCase{"1E2.5", kT, ValueError::NotANumber, 0}, ValueCase{"E5", kT, ValueError::NotANumber, 0},
        ValueCase{"12 3", kT, ValueError::NotANumber, 0}),
    [](const auto& info) { return Name(info.param); });

// Serves both kinds of write: text is used when frequency is true, depth when it is false, and the
// other one is ignored.
struct FrameCase {
    bool frequency;  // the cursor frequency, else a notch depth
    int position;    // of the target in its list
    const char* text;
    int depth;
    std::uint8_t parameter;
    std::array<std::uint8_t, 5> bytes25to29;
};

// The target by its position in the window's lists, then the value: "Notch1At123_4Hz",
// "Notch2Depth40dB".
std::string Name(const FrameCase& c) {
    // The order must follow the positions FrequencyParameterAt takes, as the case's position is
    // the index here.
    static const char* const kFrequencyTargets[] = {"Notch1",         "Notch2",         "AntiResonance0",
                                                    "AntiResonance1", "AntiResonance2", "AntiResonance3"};
    static const char* const kDepthTargets[] = {"Notch1", "Notch2"};
    if (c.frequency)
        return std::string(kFrequencyTargets[c.position]) + "At" + NameFromLiteral(c.text) + "Hz";
    return std::string(kDepthTargets[c.position]) + "Depth" + std::to_string(c.depth) + "dB";
}
void PrintTo(const FrameCase& c, std::ostream* os) { *os << Name(c); }

class WriteFrame : public ::testing::TestWithParam<FrameCase> {};

// Sends one write through the whole rig and looks at the bytes that reached the port.
TEST_P(WriteFrame, CarriesParameterFlagAndBcdValue) {
    const FrameCase c = GetParam();
    Rig rig;
    rig.link.Settings().stationNumber = 7;
    // Link and amplifier must agree on the station, or the write gets no answer. Seven also shows
    // that byte 6 follows the setting.
    rig.amp.Config().stations = {7};
    if (c.frequency)
        rig.writer.WriteCursorFrequency(FrequencyParameterAt(c.position), c.text);
    else
        rig.writer.WriteNotchDepth(DepthParameterAt(c.position), c.depth);
    ASSERT_TRUE(rig.RunToIdle());
    ASSERT_EQ(rig.port.writes.size(), 1u);
    const Bytes& f = rig.port.writes[0].bytes;
    ASSERT_EQ(f.size(), 31u);
    EXPECT_EQ(f[1], 0x1C);
    EXPECT_EQ(f[6], 7);
    EXPECT_EQ(f[21], c.parameter);
    const std::array<std::uint8_t, 5> got = {f[25], f[26], f[27], f[28], f[29]};
    EXPECT_EQ(got, c.bytes25to29);
    unsigned sum = 0;
    // The bytes from 1 to the end must add up to a multiple of 256; byte 0 is left out. If bytes 1
    // to 29 came to 0x1F4, byte 30 would have to be 0x0C.
    for (std::size_t i = 1; i < 31; ++i) sum += f[i];
    EXPECT_EQ(sum % 256, 0u);
    // The length of the answer the port was told to wait for, not that of the request.
    EXPECT_EQ(rig.port.packetSize, 28);
}

// The digits are packed two to a byte, right-aligned: 1906.3 Hz is 19063 tenths and ends in 01 90
// 63, and a depth of 40 is 0x40, not 0x28. Byte 25 is 0x10 in the anti-resonance rows and 0x00 in
// the notch rows. Notch frequencies are parameters 86 and 88, their depths 87 and 89, the
// anti-resonances 96 to 99.
INSTANTIATE_TEST_SUITE_P(Targets, WriteFrame,
                         ::testing::Values(FrameCase{true, 0, "123.4", 0, 86, {0x00, 0x00, 0x00, 0x00, 0x12}},
                                           FrameCase{true, 2, "123.4", 0, 96, {0x10, 0x00, 0x00, 0x12, 0x34}},
                                           FrameCase{true, 1, "125.0", 0, 88, {0x00, 0x00, 0x00, 0x00, 0x12}},
                                           FrameCase{true, 1, "135.0", 0, 88, {0x00, 0x00, 0x00, 0x00, 0x14}},
                                           FrameCase{
                                               true, 5, "1906.3", 0, 99, {0x10, 0x00, 0x01, 0x90, 0x63}},
                                           FrameCase{true, 3, "2.4", 0, 97, {0x10, 0x00, 0x00, 0x00, 0x24}},
                                           FrameCase{true, 4, "0", 0, 98, {0x10, 0x00, 0x00, 0x00, 0x00}},
                                           FrameCase{false, 1, "0", 40, 89, {0x00, 0x00, 0x00, 0x00, 0x40}},
                                           FrameCase{false, 0, "0", 0, 87, {0x00, 0x00, 0x00, 0x00, 0x00}},
                                           FrameCase{false, 0, "0", 17, 87, {0x00, 0x00, 0x00, 0x00, 0x17}}),
                         [](const auto& info) { return Name(info.param); });

TEST(Writes, AttenuationAtTheFirstListPositionGoesToNotchOne) {
    Rig rig;
    rig.writer.WriteNotchDepth(DepthParameterAt(0), 40);
    ASSERT_TRUE(rig.RunToIdle());
    ASSERT_EQ(rig.port.writes.size(), 1u);
    EXPECT_EQ(rig.port.writes[0].bytes[21], 87);
}

// The answer's byte 25 and how the write must end because of it.
struct AnswerCase {
    std::uint8_t b25;
    LinkOutcome outcome;
    const char* warning;  // nullptr: accepted
};

// The status byte and what it means: "Status0x40_OutOfRange".
std::string Name(const AnswerCase& c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(c.b25));
    const std::string outcome = c.outcome == LinkOutcome::Written       ? "Accepted"
                                : c.outcome == LinkOutcome::OutOfRange  ? "OutOfRange"
                                : c.outcome == LinkOutcome::NotWritable ? "Locked"
                                                                        : "Other";
    return "Status" + std::string(hex) + "_" + outcome;
}
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << Name(c); }

class WriteAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The outcome is told as soon as the answer is in, but the write is not over then: the port stays
// open and Writing stays true until the pause has passed.
TEST_P(WriteAnswer, IsReportedAndThePortClosed20msLater) {
    const AnswerCase c = GetParam();
    Rig rig;
    rig.answer = [&](int, const Bytes&) -> std::optional<Bytes> { return Rig::Reply(28, c.b25); };
    rig.writer.WriteNotchDepth(DepthParameter::Notch1, 0);
    // Handles only what is due now and does not move the clock, so these checks see the state at
    // the moment of the answer.
    rig.clock.RunDue();
    EXPECT_TRUE(rig.port.opened);
    EXPECT_TRUE(rig.writer.Writing());
    EXPECT_EQ(rig.view.outcomes, std::vector<LinkOutcome>{c.outcome});
    if (c.warning) {
        EXPECT_EQ(rig.view.warnings, std::vector<std::string>{c.warning});
        EXPECT_TRUE(rig.view.informations.empty());
    } else {
        EXPECT_TRUE(rig.view.warnings.empty());
        EXPECT_EQ(rig.view.informations, std::vector<std::string>{kMsgWriteDone});
    }
    // One millisecond short of the pause, then the last one, which fixes the closing at exactly 20
    // ms.
    rig.clock.Advance(19);
    EXPECT_TRUE(rig.port.opened);
    rig.clock.Advance(1);
    EXPECT_FALSE(rig.port.opened);
    EXPECT_FALSE(rig.writer.Writing());
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    EXPECT_EQ(rig.port.Names(), std::vector<std::string>{"write"});
}

// 0x40 means out of range and 0x80 locked. With both set, 0xC0, out of range wins; the lower six
// bits do not matter, so 0x3F is accepted.
INSTANTIATE_TEST_SUITE_P(Bits, WriteAnswer,
                         ::testing::Values(AnswerCase{0x00, LinkOutcome::Written, nullptr},
                                           AnswerCase{0x40, LinkOutcome::OutOfRange, kMsgWriteRange},
                                           AnswerCase{0x80, LinkOutcome::NotWritable, kMsgWriteLocked},
                                           AnswerCase{0xC0, LinkOutcome::OutOfRange, kMsgWriteRange},
                                           AnswerCase{0x3F, LinkOutcome::Written, nullptr}),
                         [](const auto& info) { return Name(info.param); });

// The text is checked before the port is touched, so the log has not even an "open". A negative
// number brings the same message as one that is too large.
TEST(Writes, ATextThatIsNoFrequencyOrTooLargeNeverOpensThePort) {
    for (const auto& [text, message] : {std::pair{"", kMsgBadFrequencyText},
                                        {"1,2,3", kMsgBadFrequencyText},
                                        {"-12.0", kMsgValueTooLarge},
                                        {"99999999999", kMsgValueTooLarge}}) {
        Rig rig;
        rig.writer.WriteCursorFrequency(FrequencyParameter::Notch1, text);
        // Gives anything put off to a timer the chance to show itself before the log is checked.
        rig.clock.Advance(1000);
        EXPECT_EQ(rig.view.warnings, std::vector<std::string>{message}) << text;
        EXPECT_TRUE(rig.port.log.empty()) << text;
        EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
    }
}

TEST(Writes, NoTargetChosenIsToldAndNothingIsSent) {
    // The positions tried are the one before the first, -1, and the one just past the last, which
    // equals the count.
    for (const bool frequency : {true, false}) {
        Rig rig;
        if (frequency)
            rig.writer.WriteCursorFrequency(FrequencyParameterAt(-1), "123.4");
        else
            rig.writer.WriteNotchDepth(DepthParameterAt(kDepthParameterCount), 10);
        rig.clock.Advance(1000);
        EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgBadTarget}) << frequency;
        EXPECT_TRUE(rig.port.log.empty()) << frequency;
    }
}

// The clock is never moved here: the failure must be reported within the call itself, and with no
// timer running nothing can follow later.
TEST(Writes, PortThatCannotBeOpenedSendsNothingAndArmsNoTimer) {
    Rig rig;
    rig.port.failOpen = true;
    rig.writer.WriteNotchDepth(DepthParameter::Notch1, 0);
    EXPECT_EQ(rig.view.outcomes, std::vector<LinkOutcome>{LinkOutcome::PortFailure});
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgPortOpenFailed});
    EXPECT_TRUE(rig.port.writes.empty());
    EXPECT_FALSE(rig.link.ReplyTimer().enabled());
    EXPECT_FALSE(rig.link.PauseTimer().enabled());
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
}

TEST(Writes, TimeOutSendsCannedOneClosesAndEnds) {
    Rig rig;
    // An empty answer makes the amplifier silent, so the reply time-out ends the write.
    rig.answer = [&](int, const Bytes&) -> std::optional<Bytes> { return Bytes{}; };
    rig.writer.WriteCursorFrequency(FrequencyParameter::Notch1, "0");
    ASSERT_TRUE(rig.RunToIdle());
    EXPECT_EQ(rig.port.log, (std::vector<std::string>{"open", "write write", "write canned1", "close"}));
    EXPECT_EQ(rig.view.warnings, std::vector<std::string>{kMsgTimeout});
    EXPECT_EQ(rig.sequence.Status().state, SequenceState::Idle);
}

// The engine and the writer without a sequence, as a tool that only writes wires them; the
// amplifier's answer to the write is the test's.
struct WriteOnlyLink {
    WriteOnlyLink() {
        // Answers only the write itself, not the canned request that follows a time-out. The
        // handler keeps a pointer to this object, which must therefore stay where it was built.
        port.onWrite = [this](const Bytes& request) {
            if (RequestName(request) == "write" && reply) port.DeliverAfter(0, *reply);
        };
    }
    // Members are built in the order they are declared, and each one below takes references to
    // those above, so the order must be kept.
    VirtualClock clock;
    FakePort port{clock};
    RecordingView view;
    AmpLink link{port, clock, view};
    ParameterWriter writer{link};
    std::optional<Bytes> reply;  // none: the amplifier stays silent
};

// One way for a write to end; closedAtMs is the virtual time of the closing, counted from the
// start of the write.
struct EndCase {
    const char* name;
    std::optional<Bytes> reply;
    LinkOutcome outcome;
    std::vector<std::string> line;  // what the port saw, open to close
    std::int64_t closedAtMs;
};

// Each way a write ends, with a sequence attached and without one: the same bytes, the same
// outcome, the port closed at the same moment and the link at rest after it.
TEST(Writes, EndOnTheLinkAloneAsWithASequenceAttached) {
    const std::vector<std::string> answered = {"open", "write write", "close"};
    const std::vector<std::string> timedOut = {"open", "write write", "write canned1", "close"};
    // An answer of the right length is followed by the 20 ms pause whatever it says. Silence ends
    // at 500 ms, after canned 1 has gone out, and a wrong length closes at once, at 0 ms.
    const EndCase cases[] = {
        {"accepted", Rig::Reply(28, 0x00), LinkOutcome::Written, answered, 20},
        {"out of range", Rig::Reply(28, 0x40), LinkOutcome::OutOfRange, answered, 20},
        {"locked", Rig::Reply(28, 0x80), LinkOutcome::NotWritable, answered, 20},
        {"no answer", std::nullopt, LinkOutcome::TimedOut, timedOut, 500},
        {"wrong length", Rig::Reply(29), LinkOutcome::WrongLength, answered, 0},
    };
    for (const EndCase& c : cases) {
        for (const bool withSequence : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withSequence ? ", with a sequence" : ", link alone"));
            // Both set-ups are built in every pass and the references below choose one, so the
            // same checks serve both and the clocks start at zero each time.
            WriteOnlyLink alone;
            Rig rig;
            rig.answer = [&](int, const Bytes&) -> std::optional<Bytes> {
                return c.reply ? *c.reply : Bytes{};
            };
            VirtualClock& clock = withSequence ? rig.clock : alone.clock;
            FakePort& port = withSequence ? rig.port : alone.port;
            AmpLink& link = withSequence ? rig.link : alone.link;
            alone.reply = c.reply;
            (withSequence ? rig.writer : alone.writer).WriteNotchDepth(DepthParameter::Notch1, 0);

            clock.AdvanceUntil([&] { return !port.opened; }, 10000);
            EXPECT_EQ(port.log, c.line);
            EXPECT_EQ(port.closedAt, c.closedAtMs);
            EXPECT_EQ((withSequence ? rig.view : alone.view).outcomes, std::vector<LinkOutcome>{c.outcome});
            EXPECT_FALSE((withSequence ? rig.writer : alone.writer).Writing());
            EXPECT_FALSE(link.Busy());
            EXPECT_FALSE(link.ReplyTimer().enabled());
            EXPECT_FALSE(link.PauseTimer().enabled());
            // A timer left running would act within these ten seconds and add to the log.
            clock.Advance(10000);
            EXPECT_EQ(port.log, c.line);
        }
    }
}

}  // namespace
}  // namespace vx::test
