// The amplifier's answers: frame in, reply bytes out.
#include "tools/ampsim/amplifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/conditions.h"
#include "link/frames.h"
#include "tests/support/casename.h"

namespace vx::ampsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs one of the host's frame builders on a zeroed buffer and keeps the first n bytes, n being
// the length the builder returns. That length has to lie between 0 and the buffer's size, since it
// is used unchecked as the end of the copied range.
template <typename F>
Bytes Build(F&& build) {
    TxFrame tx{};
    const int n = build(tx);
    return Bytes(tx.begin(), tx.begin() + n);
}
// The default station 1 here and in the builders below is the one a default AmpConfig answers as,
// so tests with their own station list have to pass a station.
Bytes Canned(int k, int station = 1) {
    return Build([&](TxFrame& tx) { return BuildCannedRequest(tx, k, station); });
}
// The torque is what the operator asks for, in percent; the amplifier may drive a run at a part of
// it, so compare with GenerateRun at the torque that run really gets.
Bytes Excite(int run, int torque, int station = 1, int notch = 0) {
    const ExcitationConditions c{0, torque, 3, notch};
    return Build([&](TxFrame& tx) { return BuildExcitationStart(tx, run, c, station); });
}
Bytes Block(std::uint8_t item, int block, int station = 1) {
    return Build([&](TxFrame& tx) { return BuildBlockRead(tx, item, block, station); });
}
Bytes Status(int station = 1) {
    return Build([&](TxFrame& tx) { return BuildStatusQuery(tx, station); });
}
// The value is already packed, digit by digit: 0x50 stands for the number 50, not 80. The order of
// value and flag differs from BuildParameterWrite, which takes the flag first.
Bytes Write(int param, std::uint32_t bcd, std::uint8_t flag = 0, int station = 1) {
    return Build([&](TxFrame& tx) { return BuildParameterWrite(tx, param, flag, bcd, station); });
}

// For frames the amplifier is expected to accept. Without an outcome it records a failure and
// hands back a default Outcome, so the caller runs on and should check the size before indexing
// the bytes. Tests that expect no outcome call Handle themselves.
Outcome Ask(Amplifier& amp, const Bytes& req) {
    auto out = amp.Handle(req);
    EXPECT_TRUE(out.has_value());
    return out ? *out : Outcome{};
}

// Adds the bytes from the second to the last, checksum included, modulo 256; a good frame gives 0,
// for example 0x01 + 0xFF = 0x100. The first byte is left out. An empty or one-byte reply passes
// too, so the length needs a check of its own.
bool ChecksumOk(const Bytes& r) {
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < r.size(); ++i) sum = static_cast<std::uint8_t>(sum + r[i]);
    return sum == 0;
}

// Station 9 instead of the default 1 makes the station byte of the reply meaningful: a reply with
// a fixed 1 in it would fail.
TEST(Amplifier, EveryRequestGetsAReplyOfItsDocumentedLength) {
    AmpConfig cfg;
    cfg.stations = {9};
    Amplifier amp(cfg);
    struct Case {
        const char* what;
        Bytes req;
        std::size_t length;
    };
    std::vector<Case> cases;
    for (int k = 1; k <= 7; ++k) cases.push_back({"canned", Canned(k, 9), 28});
    cases.push_back({"identification", Canned(8, 9), 43});
    for (int run = 0; run < 3; ++run) cases.push_back({"excitation", Excite(run, 50, 9), 28});
    cases.push_back({"status", Status(9), 28});
    // A block reply takes 29 bytes plus two for each sample: 109 bytes carry 40 samples and 125
    // carry 48, which makes 40 + 40 + 48 = 128 samples for a run.
    for (auto item : {kItemResponse, kItemExcitation}) {
        cases.push_back({"block 1", Block(item, 1, 9), 109});
        cases.push_back({"block 2", Block(item, 2, 9), 109});
        cases.push_back({"block 3", Block(item, 3, 9), 125});
    }
    cases.push_back({"write", Write(86, ToPackedBcd(50), 0, 9), 28});
    Bytes unknown = Canned(1, 9);
    unknown[13] = 0x7E;
    // The checksum is made again after byte 13 was changed, so the frame is well formed and
    // differs from a known request in its content alone.
    unknown.back() = FrameChecksum(unknown.data(), static_cast<int>(unknown.size()));
    cases.push_back({"unknown", unknown, 28});

    for (const auto& c : cases) {
        const Outcome out = Ask(amp, c.req);
        const Bytes& r = out.bytes;
        // An ASSERT, because the checks below index up to byte 26 and would read past the end of a
        // shorter reply.
        ASSERT_EQ(r.size(), c.length) << c.what;
        EXPECT_EQ(r[0], 0x5A) << c.what;
        // The length byte leaves out three bytes of the frame: 25 for a reply of 28, 122 for one
        // of 125.
        EXPECT_EQ(r[1], c.length - 3) << c.what;
        for (int i = 2; i <= 5; ++i) EXPECT_EQ(r[i], c.req[i]) << c.what << " byte " << i;
        EXPECT_EQ(r[6], 9) << c.what;
        EXPECT_EQ(r[25] & 0xC1, 0) << c.what;  // no alarm, no refusal
        // 0x48 joins the two bits that the stroke (0x08) and estop (0x40) faults set in this byte.
        EXPECT_EQ(r[26] & 0x48, 0) << c.what;
        EXPECT_TRUE(ChecksumOk(r)) << c.what;
        EXPECT_TRUE(out.reply && !out.vanish && out.delayMs == 0) << c.what;
    }
}

TEST(Amplifier, IdentificationReplyCarriesTheCode) {
    AmpConfig cfg;
    // The two bytes of the code differ, so a reply with them swapped would be noticed.
    cfg.id = 0xABCD;
    Amplifier amp(cfg);
    const Bytes r = Ask(amp, Canned(8)).bytes;
    EXPECT_EQ(ReplyIdCode(r.data()), 0xABCD);
}

TEST(Amplifier, FramesForAnotherStationOrTooShortGetNothing) {
    Amplifier amp(AmpConfig{});
    EXPECT_FALSE(amp.Handle(Canned(8, 2)));
    // Station 0 is no address for everybody: it is ignored like any station that is not listed.
    EXPECT_FALSE(amp.Handle(Canned(8, 0)));
    EXPECT_FALSE(amp.Handle(Bytes{0x5A, 0x00, 0x00}));
    EXPECT_EQ(amp.RequestCount(), 0);  // they do not count as requests
    EXPECT_TRUE(amp.Handle(Canned(8, 1)));
    EXPECT_EQ(amp.RequestCount(), 1);
}

// The samples of one run, read back the way the host does: six block reads.
struct ReadBack {
    // Both hold 128 values in the order of sampling once ReadRun has filled them.
    std::vector<double> response, excitation;
};
// Sends six requests of its own, the response blocks first and then the excitation's. They count
// as requests like others, so a fault waiting for a number or for a block read can strike in here.
ReadBack ReadRun(Amplifier& amp, int station = 1) {
    ReadBack rb;
    for (auto item : {kItemResponse, kItemExcitation}) {
        auto& dest = item == kItemResponse ? rb.response : rb.excitation;
        for (int block = 1; block <= 3; ++block) {
            const Bytes r = Ask(amp, Block(item, block, station)).bytes;
            // The index i starts again at 0 in each block; appending block after block restores
            // the run's order.
            for (int i = 0; i < BlockSampleCount(block); ++i) dest.push_back(ReplySample(r.data(), i));
        }
    }
    return rb;
}

TEST(Amplifier, BlockReadsReturnTheLastRunsSamplesInOrder) {
    Amplifier amp(AmpConfig{});
    // Before the first excitation the blocks can already be read and hold zeros, in full length.
    const ReadBack before = ReadRun(amp);
    for (double v : before.response) EXPECT_EQ(v, 0.0);
    for (double v : before.excitation) EXPECT_EQ(v, 0.0);

    Ask(amp, Excite(1, 50));  // run 1 goes at two thirds: 33 %
    const ReadBack rb = ReadRun(amp);
    // GenerateRun serves as the reference: the same plant, notches, run and torque give the same
    // record, so the samples are compared exactly and not within a tolerance. The torque is 50 * 2
    // / 3 cut to the whole number 33.
    const RunRecord want = GenerateRun(PlantParams{}, Notches{}, 1, 33);
    ASSERT_EQ(rb.response.size(), 128u);
    for (int k = 0; k < 128; ++k) {
        EXPECT_EQ(rb.response[k], want.response[k]) << k;
        EXPECT_EQ(rb.excitation[k], want.excitation[k]) << k;
    }
}

// Several stations on one line: each answers as itself and keeps its own samples and
// parameters; the request count and the faults belong to the line.
TEST(Amplifier, EachListedStationAnswersWithAStateOfItsOwn) {
    AmpConfig cfg;
    cfg.stations = {1, 2, 5};
    Amplifier amp(cfg);
    for (const int station : {1, 2, 5}) {
        const Bytes r = Ask(amp, Canned(8, station)).bytes;
        EXPECT_EQ(r[kStationByte], station);
        EXPECT_TRUE(ChecksumOk(r));
    }
    EXPECT_FALSE(amp.Handle(Canned(8, 3)));
    // Three requests and not four: the one to station 3, which is not listed, does not count.
    EXPECT_EQ(amp.RequestCount(), 3);

    Ask(amp, Excite(0, 100, 5));
    Ask(amp, Write(86, 0x50, 0, 2));  // notch 1 at 500 Hz on station 2 only
    EXPECT_EQ(amp.ActiveNotches(2, 0)[0].frequencyHz, 500.0);
    EXPECT_EQ(amp.ActiveNotches(1, 0)[0].frequencyHz, 0.0);
    EXPECT_EQ(amp.ActiveNotches(5, 0)[0].frequencyHz, 0.0);
    for (double v : ReadRun(amp, 1).response) ASSERT_EQ(v, 0.0);  // station 1 has recorded nothing
    const RunRecord want = GenerateRun(PlantParams{}, Notches{}, 0, 100);
    // The record's samples are copied into a vector because the two containers differ in type and
    // could not be compared directly.
    EXPECT_EQ(ReadRun(amp, 5).response, std::vector<double>(want.response.begin(), want.response.end()));

    FaultSpec alarm;
    std::string error;
    ASSERT_TRUE(ParseFault("alarm@next", alarm, error)) << error;
    amp.Faults().Add(alarm);
    // The fault strikes the next request whatever its station and is then used up. The order of
    // these two queries therefore matters: station 5 shows the alarm and station 1 answers
    // normally.
    EXPECT_EQ(Ask(amp, Status(5)).bytes[kStatusByte1] & kAlarmBit, kAlarmBit);
    EXPECT_EQ(Ask(amp, Status(1)).bytes[kStatusByte1] & kAlarmBit, 0);
    amp.RestoreDefaults();
    EXPECT_EQ(amp.ActiveNotches(2, 0)[0].frequencyHz, 0.0);
}

// A plant set for one station acts in its runs only, exactly as that plant alone would.
TEST(Amplifier, PlantSetForOneStationActsOnItsRunsOnly) {
    PlantParams stiff;
    stiff.resonanceHz = 800;
    stiff.antiResonanceHz = 400;
    AmpConfig cfg;
    cfg.stations = {3, 4};
    // The key is the station number, not the position in the list: 4 is the second station listed.
    cfg.stationPlants[4] = stiff;
    Amplifier amp(cfg);
    Ask(amp, Excite(0, 50, 3));
    Ask(amp, Excite(0, 50, 4));
    const RunRecord usual = GenerateRun(PlantParams{}, Notches{}, 0, 50);
    const RunRecord other = GenerateRun(stiff, Notches{}, 0, 50);
    // If both plants gave the same record, the comparisons below would pass even with the plants
    // mixed up, so the test stops here in that case.
    ASSERT_NE(usual.response, other.response);
    EXPECT_EQ(ReadRun(amp, 3).response, std::vector<double>(usual.response.begin(), usual.response.end()));
    EXPECT_EQ(ReadRun(amp, 4).response, std::vector<double>(other.response.begin(), other.response.end()));
}

TEST(Amplifier, OddBlockRequestsReadZerosPastTheRecord) {
    Amplifier amp(AmpConfig{});
    Ask(amp, Excite(0, 100));
    Bytes req = Block(kItemResponse, 3);
    // Byte 20 of a block request is the number of samples wanted. Block 3 starts after 80 samples,
    // so 48 are left and the indices 48 to 59 point past the record.
    req[20] = 60;  // 60 samples from 81: the last 12 do not exist
    req.back() = FrameChecksum(req.data(), static_cast<int>(req.size()));
    const Bytes r = Ask(amp, req).bytes;
    ASSERT_EQ(r.size(), 2u * 60 + 29);
    const RunRecord want = GenerateRun(PlantParams{}, Notches{}, 0, 100);
    // Index 47 of this block is sample 80 + 47 = 127, the last one recorded.
    EXPECT_EQ(ReplySample(r.data(), 47), want.response[127]);
    for (int i = 48; i < 60; ++i) EXPECT_EQ(ReplySample(r.data(), i), 0) << i;
    EXPECT_TRUE(ChecksumOk(r));
}

TEST(PackedBcd, DecodesWhatTheHostEncodesAndRejectsNonDigits) {
    for (std::uint64_t v : {0ull, 7ull, 975ull, 12345678ull}) {
        const std::uint32_t w = ToPackedBcd(v);
        // The decoder takes the bytes as they stand in a frame, most significant first: 975
        // becomes 00 00 09 75. The largest value tried, 12345678, fills all eight digits.
        const std::uint8_t b[4] = {std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8),
                                   std::uint8_t(w)};
        EXPECT_EQ(FromPackedBcd(b), v);
    }
    // The last byte has a valid digit 1 and the non-digit A; one such half-byte is enough to
    // refuse the whole value.
    const std::uint8_t bad[4] = {0x00, 0x00, 0x00, 0x1A};
    EXPECT_FALSE(FromPackedBcd(bad));
}

struct WriteCase {
    const char* what;
    int param;
    // Packed decimal, in the unit of the parameter: tens of hertz for a notch frequency, dB for a
    // depth, tenths of a hertz for an anti-resonance.
    std::uint32_t bcd;
    std::uint8_t flag;
    bool locked;
    // Expected byte 25 of the reply: 0x40 for a value out of range, 0x80 for a write not
    // permitted, 0xC0 for both at once.
    std::uint8_t status;
};

// GoogleTest finds this by its name and argument type and prints the case's words in a failure
// instead of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class ParameterWrites : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ParameterWrites, ReplyStatusTellsRangeAndLock) {
    const WriteCase& c = GetParam();
    AmpConfig cfg;
    cfg.lockParams = c.locked;
    Amplifier amp(cfg);
    const Bytes r = Ask(amp, Write(c.param, c.bcd, c.flag)).bytes;
    EXPECT_EQ(r[25], c.status);
    EXPECT_TRUE(ChecksumOk(r));
}

// The limits are tried from both sides. Notch frequencies run from 0x10 (100 Hz) to 0x200 (2000
// Hz), so 0x09 (90 Hz) and 0x201 (2010 Hz) are refused; 0x20000 is 20000 tenths, 2 kHz. An unknown
// parameter gets the same bit as a locked one, and a locked amplifier still checks the range: 0x05
// is 50 Hz and sets both bits. The empty first argument leaves the suite without a prefix.
INSTANTIATE_TEST_SUITE_P(
    , ParameterWrites,
    ::testing::Values(WriteCase{"notch 1 at 500 Hz", 86, 0x50, 0x00, false, 0x00},
                      WriteCase{"notch 2 lowest", 88, 0x10, 0x00, false, 0x00},
                      WriteCase{"notch 2 highest", 88, 0x200, 0x00, false, 0x00},
                      WriteCase{"notch below 100 Hz", 86, 0x09, 0x00, false, 0x40},
                      WriteCase{"notch above 2 kHz", 88, 0x201, 0x00, false, 0x40},
                      WriteCase{"depth 0", 87, 0x00, 0x00, false, 0x00},
                      WriteCase{"depth 40", 89, 0x40, 0x00, false, 0x00},
                      WriteCase{"depth 41", 89, 0x41, 0x00, false, 0x40},
                      WriteCase{"anti-resonance 123.4 Hz", 96, 0x1234, 0x10, false, 0x00},
                      WriteCase{"anti-resonance 3 at 2 kHz", 99, 0x20000, 0x10, false, 0x00},
                      WriteCase{"anti-resonance 0.5 Hz", 97, 0x05, 0x10, false, 0x40},
                      WriteCase{"not a BCD digit", 86, 0x5A, 0x00, false, 0x40},
                      WriteCase{"unknown parameter", 90, 0x10, 0x00, false, 0x80},
                      WriteCase{"locked", 86, 0x50, 0x00, true, 0x80},
                      WriteCase{"locked and out of range", 86, 0x05, 0x00, true, 0xC0}),
    [](const auto& info) { return vx::test::NameFromWords(info.param.what); });

TEST(ParameterEffects, AcceptedWritesAreKeptRefusedOnesNot) {
    Amplifier amp(AmpConfig{});
    Ask(amp, Write(86, 0x50));  // notch 1: 500 Hz, depth not written: 20 dB
    Ask(amp, Write(88, 0x30));  // notch 2: 300 Hz
    Ask(amp, Write(89, 0x35));  // notch 2 depth 35 dB
    Ask(amp, Write(89, 0x99));  // refused: stays 35
    // Parameter 98 lands at index 2 of the anti-resonances. It is kept as the decimal number 1234,
    // in tenths of a hertz, and not as the packed 0x1234.
    Ask(amp, Write(98, 0x1234, 0x10));
    const Notches n = amp.ActiveNotches(0);
    EXPECT_EQ(n[0].frequencyHz, 500.0);
    EXPECT_EQ(n[0].depthDb, 20.0);
    EXPECT_EQ(n[1].frequencyHz, 300.0);
    EXPECT_EQ(n[1].depthDb, 35.0);
    EXPECT_EQ(amp.StationParameters().antiResonance[2], 1234);
    amp.RestoreDefaults();
    EXPECT_EQ(amp.ActiveNotches(0)[0].frequencyHz, 0.0);
}

// A write refused by a fault is refused as a real amplifier refuses it: nothing changes. Once
// the fault is used up, the same write is taken.
TEST(ParameterEffects, WriteRefusedByAFaultChangesNothing) {
    // Each fault gets a fresh amplifier, so the second pass does not start from the 300 Hz that
    // the first one leaves behind.
    for (const auto& [fault, bit] :
         {std::pair{"range@write", kWriteRangeBit}, std::pair{"lock@write", kWriteLockedBit}}) {
        Amplifier amp(AmpConfig{});
        ASSERT_EQ(Ask(amp, Write(86, 0x50)).bytes[25], 0);  // notch 1 at 500 Hz
        // The description as text lets one comparison cover all the parameters it lists, not just
        // notch 1.
        const std::string before = amp.DescribeParameters();
        FaultSpec f;
        std::string error;
        ASSERT_TRUE(ParseFault(fault, f, error)) << error;
        amp.Faults().Add(f);
        // The value is in range and the amplifier is not locked, so the refusal can come from the
        // fault alone.
        EXPECT_EQ(Ask(amp, Write(86, 0x30)).bytes[25], bit) << fault;  // 300 Hz
        EXPECT_EQ(amp.DescribeParameters(), before) << fault;
        EXPECT_EQ(Ask(amp, Write(86, 0x30)).bytes[25], 0) << fault;
        EXPECT_EQ(amp.ActiveNotches(0)[0].frequencyHz, 300.0) << fault;
    }
}

TEST(ParameterEffects, NotchesCanBeMadeToFollowTheModeByte) {
    AmpConfig cfg;
    cfg.notchFollowsMode = true;
    Amplifier amp(cfg);
    // The write is stored whatever the mode: the same 500 Hz that modes 0 and 2 do not apply shows
    // up in modes 1 and 3, without a second write.
    Ask(amp, Write(86, 0x50));
    EXPECT_EQ(amp.ActiveNotches(0)[0].frequencyHz, 0.0);  // notch filter invalid
    EXPECT_EQ(amp.ActiveNotches(2)[0].frequencyHz, 0.0);  // up-down, invalid
    EXPECT_EQ(amp.ActiveNotches(1)[0].frequencyHz, 500.0);
    EXPECT_EQ(amp.ActiveNotches(3)[0].frequencyHz, 500.0);
}

// The measurement the operator makes: the resonance bin before and after writing the
// resonance frequency into notch 1.
TEST(ParameterEffects, WritingTheResonanceIntoNotchOneReducesThePeak) {
    Amplifier amp(AmpConfig{});
    // Measures the gain in one frequency bin: it starts a run, reads it back and correlates both
    // signals with a 500 Hz rotation. The run has to be started in here, or the second call would
    // read the samples taken before the notch was written.
    auto gainAt500 = [&] {
        Ask(amp, Excite(0, 50));
        const ReadBack rb = ReadRun(amp);
        std::complex<double> x = 0, y = 0;
        for (int q = 0; q < 128; ++q) {
            // Bin 16 makes exactly 16 turns in 128 samples, so a constant offset and the other
            // bins' frequencies sum to nothing.
            const auto e = std::polar(1.0, -2 * std::numbers::pi * 16 * q / 128.0);  // 16 x 31.25 Hz
            x += rb.excitation[q] * e;
            y += rb.response[q] * e;
        }
        // Dividing by the excitation's own component cancels its size and phase, which leaves the
        // gain of plant and notch.
        return std::abs(y / x);
    };
    const double before = gainAt500();
    ASSERT_EQ(Ask(amp, Write(86, ToPackedBcd(50))).bytes[25], 0);
    const double after = gainAt500();
    // The depth was not written, so the notch has its default 20 dB. The plant's gain is the same
    // in both runs and drops out of the ratio, leaving -20 dB.
    EXPECT_NEAR(20 * std::log10(after / before), -20.0, 0.2);
}

// Faults, each applied to a status query.
struct FaultCase {
    const char* fault;
    bool reply;
    // Bytes actually sent, compared when a reply is expected; a normal status reply has 28.
    std::size_t length;
    std::uint8_t byte25, byte26;
    int delayMs;
    // Tells "vanish" from "none": both give no reply, and this flag is the difference.
    bool vanish;
};

// "slow:1500@1" reads "slow by 1500 at request 1".
std::string Name(const FaultCase& c) {
    std::string words;
    // GoogleTest takes only letters, digits and underscores in a case name. Spelling the signs
    // out, not dropping them, keeps "short@1" and "short:10@1" apart, and two equal names would be
    // refused.
    for (const char* p = c.fault; *p; ++p) {
        if (*p == ':')
            words += " by ";
        else if (*p == '@')
            words += " at request ";
        else
            words += *p;
    }
    return vx::test::NameFromWords(words);
}
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ShapeTheReplyAsAsked) {
    const FaultCase& c = GetParam();
    Amplifier amp(AmpConfig{});
    FaultSpec f;
    std::string error;
    ASSERT_TRUE(ParseFault(c.fault, f, error)) << error;
    amp.Faults().Add(f);
    const Outcome out = Ask(amp, Status());
    EXPECT_EQ(out.reply, c.reply);
    EXPECT_EQ(out.vanish, c.vanish);
    EXPECT_EQ(out.delayMs, c.delayMs);
    if (!c.reply) return;
    ASSERT_EQ(out.bytes.size(), c.length);
    // A reply cut to 18 bytes has no bytes 25 and 26, so its length is all there is to check.
    if (c.length < 27) return;
    EXPECT_EQ(out.bytes[25], c.byte25);
    EXPECT_EQ(out.bytes[26], c.byte26);
    // Replies shortened or lengthened by a fault are not held to a checksum; those of normal
    // length, status bits set or not, are.
    if (c.length == 28) {
        EXPECT_TRUE(ChecksumOk(out.bytes));
    }
}

// Without a number "short" drops one byte and "long" adds one: 28 becomes 27 or 29. With a number
// they take that many: 28 - 10 = 18 and 28 + 4 = 32.
INSTANTIATE_TEST_SUITE_P(, Faults,
                         ::testing::Values(FaultCase{"none@1", false, 0, 0, 0, 0, false},
                                           FaultCase{"vanish@1", false, 0, 0, 0, 0, true},
                                           FaultCase{"short@1", true, 27, 0, 0, 0, false},
                                           FaultCase{"short:10@1", true, 18, 0, 0, 0, false},
                                           FaultCase{"long@1", true, 29, 0, 0, 0, false},
                                           FaultCase{"long:4@1", true, 32, 0, 0, 0, false},
                                           FaultCase{"alarm@1", true, 28, 0x01, 0, 0, false},
                                           FaultCase{"stroke@1", true, 28, 0, 0x08, 0, false},
                                           FaultCase{"estop@1", true, 28, 0, 0x40, 0, false},
                                           FaultCase{"range@1", true, 28, 0x40, 0, 0, false},
                                           FaultCase{"lock@1", true, 28, 0x80, 0, 0, false},
                                           FaultCase{"slow:1500@1", true, 28, 0, 0, 1500, false}),
                         [](const auto& info) { return Name(info.param); });

TEST(FaultsGarbled, RightLengthOtherBytesAndReproducible) {
    auto garbled = [](std::uint64_t seed) {
        AmpConfig cfg;
        cfg.seed = seed;
        Amplifier amp(cfg);
        // The fault waits for request 2, so the first of two equal reads gives the clean reply to
        // compare with. EXPECT stands here because ASSERT cannot be used in a function that
        // returns a value.
        amp.Faults().Add([] {
            FaultSpec f;
            std::string e;
            EXPECT_TRUE(ParseFault("garbled@2", f, e)) << e;
            return f;
        }());
        const Bytes clean = Ask(amp, Block(kItemResponse, 1)).bytes;
        const Bytes bad = Ask(amp, Block(kItemResponse, 1)).bytes;
        EXPECT_EQ(bad.size(), clean.size());
        EXPECT_NE(bad, clean);
        return bad;
    };
    // Each call builds its own amplifier, so equal bytes show that the seed alone decides how a
    // reply is garbled.
    EXPECT_EQ(garbled(7), garbled(7));
    EXPECT_NE(garbled(7), garbled(8));
}

// Which requests a fault hits: the numbers of the requests that came out wrong.
std::vector<int> HitsOf(const char* spec, const std::vector<Bytes>& requests, int resetAfter = 0) {
    Amplifier amp(AmpConfig{});
    FaultSpec f;
    std::string error;
    EXPECT_TRUE(ParseFault(spec, f, error)) << error;
    amp.Faults().Add(f);
    std::vector<int> hits;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // With resetAfter 4 the count restarts before the fifth request, which becomes number 1
        // again; the sixth is then number 2.
        if (resetAfter > 0 && i == static_cast<std::size_t>(resetAfter)) amp.ResetCount();
        // A hit is recognised by the missing reply, so the spec has to be one that suppresses it,
        // such as "none". The number noted is the position in the list, which a reset does not
        // change.
        if (!Ask(amp, requests[i]).reply) hits.push_back(static_cast<int>(i) + 1);
    }
    return hits;
}

TEST(FaultSelection, ByNumberByKindOnceOrEveryTime) {
    // Positions 1..8: ident, canned 3, canned 2, excite, status, block, status, canned 3.
    const std::vector<Bytes> seq = {Canned(8),     Canned(3), Canned(2),
                                    Excite(0, 50), Status(),  Block(kItemResponse, 1),
                                    Status(),      Canned(3)};
    using V = std::vector<int>;
    EXPECT_EQ(HitsOf("none@2", seq), V({2}));
    // A fault tied to a number is not used up by its first hit, unlike one tied to a kind without
    // the star.
    EXPECT_EQ(HitsOf("none@2", seq, 4), V({2, 6}));  // counting restarts at the reset
    EXPECT_EQ(HitsOf("none@next", seq), V({1}));
    EXPECT_EQ(HitsOf("none@status", seq), V({5}));
    EXPECT_EQ(HitsOf("none@status*", seq), V({5, 7}));
    EXPECT_EQ(HitsOf("none@canned3*", seq), V({2, 8}));
    // The identification request is built as canned request 8 but is a kind of its own: "canned"
    // passes over position 1 and takes position 2.
    EXPECT_EQ(HitsOf("none@canned", seq), V({2}));
    EXPECT_EQ(HitsOf("none@ident", seq), V({1}));
    EXPECT_EQ(HitsOf("none@excite", seq), V({4}));
    EXPECT_EQ(HitsOf("none@block", seq), V({6}));
    EXPECT_EQ(HitsOf("none@write", seq), V({}));
    EXPECT_EQ(HitsOf("none@*", seq), V({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(FaultSelection, MalformedSpecsAreRefusedWithAReason) {
    // Covered are a missing or empty selection, an unknown fault, a missing, needless, zero,
    // negative or non-numeric amount, request number 0, a canned number that does not exist, and
    // letters after a number.
    for (const char* spec : {"garbled", "bogus@1", "slow@1", "alarm:3@1", "short:x@1", "short:0@1", "alarm@0",
                             "alarm@cannedX", "alarm@canned9", "alarm@", "slow:-5@1", "alarm@12abc"}) {
        FaultSpec f;
        std::string error;
        EXPECT_FALSE(ParseFault(spec, f, error)) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
}

}  // namespace
}  // namespace vx::ampsim
