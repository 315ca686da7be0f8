// The termios device: the settings it produces, the exclusive open, and an event wait that
// wakes only for something new.
#include "serial/serialdevice.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "serial/baudrates.h"
#include "tests/support/serialrig.h"
#include "tests/support/tempdir.h"

namespace vx {
namespace {

using test::Bytes;
using test::Pty;

struct ParityCase {
    Parity parity;
    tcflag_t bits;  // of PARENB | PARODD | CMSPAR
};

// Mark and space are the fixed parities: CMSPAR makes PARODD choose a constant parity bit instead
// of odd or even. Mark is therefore the odd pattern plus CMSPAR, and space the even pattern plus
// CMSPAR.
TEST(LineSettingsToTermiosTest, ParityBits) {
    const ParityCase cases[] = {
        {Parity::None, 0},
        {Parity::Odd, PARENB | PARODD},
        {Parity::Even, PARENB},
        {Parity::Mark, PARENB | PARODD | CMSPAR},
        {Parity::Space, PARENB | CMSPAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.parity));
        termios t{};
        // With the three bits set beforehand, the None case passes only if they are cleared, not
        // merely left out of what is added.
        t.c_cflag = PARENB | PARODD | CMSPAR;  // left over from before
        DeviceLineSettings settings;
        settings.parity = c.parity;
        ASSERT_TRUE(LineSettingsToTermios(settings, t));
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.bits);
    }
}

TEST(LineSettingsToTermiosTest, SizeStopBitsAndFlags) {
    struct Case {
        const char* name;
        uint8_t dataBits;
        StopBits stopBits;
        uint32_t flowFlags;
        tcflag_t csize;
        bool cstopb, inpck, crtscts, ixon, ixoff;
    };
    // The flow words show which bits matter: 0x1003 has bit 1 set and gives INPCK, bit 2 gives
    // CRTSCTS, and bits 8 and 9 give IXON and IXOFF. In the field starting at bit 12, the value 2
    // turns on CRTSCTS while 1 (in 0x1003) and 3 do not. One and a half stop bits has no termios
    // flag of its own and is expected as CSTOPB, like two.
    const Case cases[] = {
        {"amplifier port", 8, StopBits::One, 0x1003, CS8, false, true, false, false, false},
        {"7 bits, two stop", 7, StopBits::Two, 1, CS7, true, false, false, false, false},
        {"5 bits, one and a half", 5, StopBits::OnePointFive, 1, CS5, true, false, false, false, false},
        {"6 bits, cts flow", 6, StopBits::One, 1 | 4, CS6, false, false, true, false, false},
        {"rts handshake", 8, StopBits::One, 1 | (2 << 12), CS8, false, false, true, false, false},
        {"rts toggle is no handshake", 8, StopBits::One, 1 | (3 << 12), CS8, false, false, false, false,
         false},
        {"xon/xoff", 8, StopBits::One, 1 | (1 << 8) | (1 << 9), CS8, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        termios t{};
        // Start from a cooked terminal with everything on.
        t.c_iflag = ~tcflag_t(0);
        t.c_oflag = ~tcflag_t(0);
        t.c_lflag = ~tcflag_t(0);
        // CSTOPB and CRTSCTS start out set, so the cases with one stop bit or no hardware flow
        // control also prove that the bits get cleared.
        t.c_cflag = CSTOPB | CRTSCTS;
        DeviceLineSettings settings;
        settings.dataBits = c.dataBits;
        settings.stopBits = c.stopBits;
        settings.flowFlags = FlowFlags::FromBits(c.flowFlags);
        // The reverse of the customary XON 0x11 and XOFF 0x13, so characters left at the usual
        // defaults would fail the VSTART and VSTOP checks.
        settings.xonChar = 0x13;
        settings.xoffChar = 0x11;
        settings.baudRate = 38400;
        ASSERT_TRUE(LineSettingsToTermios(settings, t));
        EXPECT_EQ(t.c_cflag & CSIZE, c.csize);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.cstopb);
        EXPECT_EQ(bool(t.c_iflag & INPCK), c.inpck);
        EXPECT_EQ(bool(t.c_cflag & CRTSCTS), c.crtscts);
        EXPECT_EQ(bool(t.c_iflag & IXON), c.ixon);
        EXPECT_EQ(bool(t.c_iflag & IXOFF), c.ixoff);
        EXPECT_EQ(t.c_cc[VSTART], 0x13);
        EXPECT_EQ(t.c_cc[VSTOP], 0x11);
        EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
        // The line carries binary data: ICANON would hold bytes until a newline, ISIG would turn
        // some into signals, and input flags such as ICRNL or ISTRIP would alter them on the way.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IGNPAR | BRKINT), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        // Without CREAD the receiver is off, and without CLOCAL the driver heeds the modem lines,
        // so a missing carrier could block an open or hang up the line.
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    }
}

TEST(LineSettingsToTermiosTest, RefusesWhatTermiosCannotExpress) {
    struct Case {
        const char* name;
        DeviceLineSettings settings;
    };
    // Changes one field of otherwise default settings, so a refusal can be put down to that field.
    // SetUp of DeviceTest relies on the unchanged defaults being accepted.
    auto with = [](auto change) {
        DeviceLineSettings s;
        change(s);
        return s;
    };
    // termios encodes 5 to 8 data bits (CS5 to CS8), so 4 and 9 lie just outside the range on
    // either side.
    const Case cases[] = {
        {"rate 12345", with([](DeviceLineSettings& s) { s.baudRate = 12345; })},
        {"rate 0", with([](DeviceLineSettings& s) { s.baudRate = 0; })},
        {"9 data bits", with([](DeviceLineSettings& s) { s.dataBits = 9; })},
        {"4 data bits", with([](DeviceLineSettings& s) { s.dataBits = 4; })},
        {"parity 5", with([](DeviceLineSettings& s) { s.parity = static_cast<Parity>(5); })},
        {"stop bits 3", with([](DeviceLineSettings& s) { s.stopBits = static_cast<StopBits>(3); })},
    };
    for (const auto& c : cases) {
        termios t{};
        EXPECT_FALSE(LineSettingsToTermios(c.settings, t)) << c.name;
    }
    // The counterpart to the refusals: a lookup that returned 0 for every rate would pass the two
    // rate cases above.
    for (uint32_t rate : {9600u, 19200u, 38400u, 57600u, 115200u, 921600u})
        EXPECT_NE(TermiosSpeedOf(rate), 0u) << rate;
}

TEST(BaudRateTableTest, RatesAndTermiosSpeedsMapBothWays) {
    struct Case {
        uint32_t baudRate;
        speed_t speed;
    };
    const Case cases[] = {
        {50, B50},         {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
        {115200, B115200}, {500000, B500000}, {921600, B921600}, {4000000, B4000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TermiosSpeedOf(c.baudRate), c.speed) << c.baudRate;
        EXPECT_EQ(BaudRateOf(c.speed), c.baudRate) << c.baudRate;
    }
    // No constant for the rate, no rate for the constant.
    EXPECT_EQ(TermiosSpeedOf(12345), speed_t(0));
    // B0 is itself 0 in termios and asks for a hang-up, not for a speed, so 0 can serve as "no
    // such rate" in both directions.
    EXPECT_EQ(TermiosSpeedOf(0), speed_t(0));
    EXPECT_EQ(BaudRateOf(B0), 0u);
}

TEST(CounterEventsTest, ErrorCountersBecomeEvents) {
    struct Case {
        const char* name;
        LineCounters now;
        PortEvents events;
    };
    // The counters stand in the order framing, parity, overrun, buffer overrun, break, as the case
    // names show.
    const LineCounters before{3, 4, 5, 6, 7};
    // The wrapped case goes from 3 to the lowest int, a smaller number, so events must come from a
    // difference between the counts and not from growth. That value is spelled as a subtraction
    // because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {"unchanged", {3, 4, 5, 6, 7}, {}},
        {"framing", {4, 4, 5, 6, 7}, PortEvent::LineError},
        {"parity", {3, 5, 5, 6, 7}, PortEvent::LineError},
        {"overrun", {3, 4, 6, 6, 7}, PortEvent::LineError},
        {"buffer overrun", {3, 4, 5, 7, 7}, PortEvent::LineError},
        {"break", {3, 4, 5, 6, 8}, PortEvent::Break},
        {"break with a framing error", {4, 4, 5, 6, 8}, PortEvent::LineError | PortEvent::Break},
        {"counter wrapped", {-2147483647 - 1, 4, 5, 6, 7}, PortEvent::LineError},
    };
    for (const auto& c : cases) EXPECT_EQ(CounterEvents(before, c.now), c.events) << c.name;
}

// Opens the slave side of a fresh pseudo-terminal with dev_, while the test acts as the far end
// through pty_. A failed assertion in SetUp keeps the test body from running, so the bodies can
// count on an open device.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.Ok());
        ASSERT_TRUE(dev_.Open(pty_.Path()));
        // Raw: a canonical terminal holds bytes back per line.
        ASSERT_TRUE(dev_.SetLineSettings(DeviceLineSettings{}));
    }
    // Waits for the queue to hold n bytes (a pty delivers through a work queue).
    bool QueueReaches(int32_t n) {
        const auto start = test::Clock::now();
        // The count must match exactly: if more than n bytes are queued, the loop runs into the 5
        // s limit and fails. The result of the 10 ms wait is ignored, as it merely paces the next
        // look at the count.
        while (dev_.BytesAvailable() != n) {
            if (test::MsSince(start) > 5000) return false;
            test::WaitReadable(dev_.Descriptor(), 10);
        }
        return true;
    }
    // Declared before dev_ and so destroyed after it: the device goes away while its master still
    // exists.
    Pty pty_;
    TermiosDevice dev_;
};

TEST_F(DeviceTest, SecondOpenOfTheSameDeviceFails) {
    TermiosDevice second;
    EXPECT_FALSE(second.Open(pty_.Path()));
    EXPECT_FALSE(dev_.Open(pty_.Path()));  // already open
    EXPECT_TRUE(dev_.Close());
    // A repeated Close reports false because nothing is open any more.
    EXPECT_FALSE(dev_.Close());
    // The same object that was refused above can open now, which shows both that Close gave up the
    // exclusive hold and that a refusal leaves the object usable.
    EXPECT_TRUE(second.Open(pty_.Path()));
}

TEST_F(DeviceTest, LineSettingsRoundTrip) {
    DeviceLineSettings set;
    set.baudRate = 19200;
    set.stopBits = StopBits::Two;
    // XON/XOFF is requested for output alone, so the checks below would catch the two directions
    // being mixed up or switched on together.
    set.flowFlags = FlowFlag::Binary | FlowFlag::ParityCheck | FlowFlag::XonXoffOutput;
    set.xonChar = 0x13;
    set.xoffChar = 0x11;
    ASSERT_TRUE(dev_.SetLineSettings(set));
    DeviceLineSettings got;
    ASSERT_TRUE(dev_.GetLineSettings(got));
    EXPECT_EQ(got.baudRate, 19200u);
    EXPECT_EQ(got.dataBits, 8);
    EXPECT_EQ(got.stopBits, StopBits::Two);
    EXPECT_TRUE(got.flowFlags.Contains(FlowFlag::ParityCheck));
    EXPECT_TRUE(got.flowFlags.Contains(FlowFlag::XonXoffOutput));
    EXPECT_FALSE(got.flowFlags.Contains(FlowFlag::XonXoffInput));
    EXPECT_EQ(got.xonChar, 0x13);
    EXPECT_EQ(got.xoffChar, 0x11);
}

// The event loop watches the descriptor level-triggered: TakeEvents must leave it quiet, and
// the bytes it took are the next read's.
TEST_F(DeviceTest, NewDataIsReportedOnceAndStaysForTheRead) {
    ASSERT_TRUE(pty_.Write(Bytes(5)));
    ASSERT_TRUE(test::WaitReadable(dev_.Descriptor()));
    // The five bytes must have arrived before TakeEvents; a later batch would count as new data
    // and wake the descriptor during the quiet check below.
    ASSERT_TRUE(QueueReaches(5));
    EXPECT_EQ(dev_.TakeEvents(), PortEvents{PortEvent::ByteReceived});
    EXPECT_EQ(dev_.BytesAvailable(), 5);
    EXPECT_FALSE(test::WaitReadable(dev_.Descriptor(), 50));
    EXPECT_EQ(dev_.TakeEvents(), PortEvents{});

    // One byte continuing the sequence where the first five stopped. It must raise an event
    // although older bytes are still unread, and the read must then give the six in order.
    ASSERT_TRUE(pty_.Write(Bytes(1, 5)));
    ASSERT_TRUE(test::WaitReadable(dev_.Descriptor()));
    EXPECT_EQ(dev_.TakeEvents(), PortEvents{PortEvent::ByteReceived});
    uint8_t buf[6] = {};
    ASSERT_TRUE(dev_.Read(buf, 6, 1000));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), Bytes(6));
    EXPECT_EQ(dev_.BytesAvailable(), 0);
}

// More than the receive queue holds waiting unread is an overrun, as on a driver's queue.
TEST_F(DeviceTest, MoreThanTheReceiveQueueIsAnOverrun) {
    ASSERT_TRUE(dev_.SetQueueSizes(8, 8));
    ASSERT_TRUE(pty_.Write(Bytes(12)));
    ASSERT_TRUE(QueueReaches(12));
    // The limit takes effect in TakeEvents: 12 bytes were counted just before it and 8 remain
    // after it, so the last 4 are lost and reported as a line error.
    EXPECT_EQ(dev_.TakeEvents(), PortEvent::ByteReceived | PortEvent::LineError);
    EXPECT_EQ(dev_.BytesAvailable(), 8);
    uint8_t buf[8] = {};
    ASSERT_TRUE(dev_.Read(buf, 8, 1000));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), Bytes(8));  // the first ones are kept
}

TEST_F(DeviceTest, VanishedDeviceIsReportedOnceThenLeftAlone) {
    pty_.CloseMaster();
    ASSERT_TRUE(test::WaitReadable(dev_.Descriptor()));  // a hang-up wakes the loop
    // The hang-up has already woken the descriptor, but HungUp turns true only once TakeEvents has
    // dealt with it.
    EXPECT_FALSE(dev_.HungUp());
    EXPECT_EQ(dev_.TakeEvents(), PortEvents{PortEvent::LineError});
    EXPECT_TRUE(dev_.HungUp());
    EXPECT_EQ(dev_.TakeEvents(), PortEvents{});
    uint8_t buf[2];
    EXPECT_FALSE(dev_.Read(buf, 2, 5000));
    EXPECT_FALSE(dev_.Write(buf, 2, 5000));
    // -1 sets a device that cannot be asked apart from an empty queue, which gives 0.
    EXPECT_EQ(dev_.BytesAvailable(), -1);
    EXPECT_TRUE(dev_.Close());
    // Closing clears the hung-up state.
    EXPECT_FALSE(dev_.HungUp());
}

TEST_F(DeviceTest, FlushEmptiesTheReceiveQueue) {
    ASSERT_TRUE(pty_.Write(Bytes(7)));
    // Bytes still on their way through the pty would arrive after the flush and spoil the count of
    // 0.
    ASSERT_TRUE(QueueReaches(7));
    ASSERT_TRUE(dev_.Flush(FlushFlag::DiscardInput));
    EXPECT_EQ(dev_.BytesAvailable(), 0);
}

TEST_F(DeviceTest, ReadIntervalEndsAReadWhenTheLineGoesQuiet) {
    PortTimeouts to;
    to.readIntervalMs = 20;
    ASSERT_TRUE(dev_.SetTimeouts(to));
    ASSERT_TRUE(pty_.Write(Bytes(2)));
    ASSERT_TRUE(QueueReaches(2));
    uint8_t buf[8];
    const auto start = test::Clock::now();
    // Two of the eight bytes wanted are there and no more come, so the 20 ms gap fails the read
    // long before its total time-out. The two bytes stay queued, since a read that fails this way
    // takes nothing.
    EXPECT_FALSE(dev_.Read(buf, 8, 5000));
    EXPECT_LT(test::MsSince(start), 2000);  // the gap ended it, not the 5 s
    EXPECT_EQ(dev_.BytesAvailable(), 2);
}

TEST_F(DeviceTest, BadArgumentsAreRefused) {
    uint8_t buf[2] = {};
    EXPECT_FALSE(dev_.Read(buf, -1, 10));
    EXPECT_FALSE(dev_.Write(buf, -1, 10));
    EXPECT_FALSE(dev_.Read(nullptr, 2, 10));
    // A length of zero succeeds with nothing to wait for, whereas a negative length or a null
    // buffer with a count is an error.
    EXPECT_TRUE(dev_.Read(buf, 0, 10));
    EXPECT_TRUE(dev_.Write(buf, 0, 10));
}

// What an operator is told beside "cannot open": the system's reason for the refusal.
TEST(DeviceOpenTest, ARefusalKeepsTheSystemsReason) {
    const test::TempDir scratch("vx-dev");
    const std::string dir = scratch.path.string();
    const std::string file = dir + "/plain", dangling = dir + "/by-id-link";
    ASSERT_TRUE(std::ofstream(file) << "x");
    // A link whose target is absent, like a by-id name whose adapter is unplugged, gives the same
    // ENOENT as a missing path.
    ASSERT_EQ(::symlink((dir + "/unplugged").c_str(), dangling.c_str()), 0);
    Pty held;
    ASSERT_TRUE(held.Ok());
    TermiosDevice holder;
    ASSERT_TRUE(holder.Open(held.Path()));

    struct Case {
        std::string path;
        int error;
    };
    // The null device and the plain file exist but are not terminals, hence ENOTTY; a directory
    // cannot be opened for writing, hence EISDIR.
    const Case cases[] = {
        {"/dev/vexolan-no-such-port", ENOENT},
        {dangling, ENOENT},
        {"", ENOENT},
        {"/dev/null", ENOTTY},
        {file, ENOTTY},
        {dir, EISDIR},
        {held.Path(), EBUSY},  // held by another opener: TIOCEXCL, or for root the lock
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new object per case, so LastErrno cannot be left over from the case before.
        TermiosDevice dev;
        EXPECT_FALSE(dev.Open(c.path));
        EXPECT_EQ(dev.LastErrno(), c.error);
    }
}

TEST_F(DeviceTest, ATimeOutHasNoErrnoAndAHangUpIsAnIoError) {
    uint8_t buf[2];
    EXPECT_FALSE(dev_.Read(buf, 2, 1));
    // An errno of 0 after a failed read is how a caller tells a time-out from a fault.
    EXPECT_EQ(dev_.LastErrno(), 0);
    pty_.CloseMaster();
    // TakeEvents has not run since the master closed, so the write has to notice the hang-up by
    // itself.
    EXPECT_FALSE(dev_.Write(buf, 2, 5000));
    EXPECT_EQ(dev_.LastErrno(), EIO);
    EXPECT_FALSE(dev_.Read(buf, 2, 5000));
    EXPECT_EQ(dev_.LastErrno(), EIO);
}

TEST(DeviceOpenTest, OnlyTerminalsOpen) {
    TermiosDevice dev;
    EXPECT_FALSE(dev.Open("/dev/null"));
    EXPECT_FALSE(dev.Open("/dev/vexolan-no-such-port"));
    EXPECT_FALSE(dev.Open(""));
    // After failed opens the object answers as a closed one: no count, no descriptor and no
    // events.
    EXPECT_EQ(dev.BytesAvailable(), -1);
    EXPECT_EQ(dev.Descriptor(), -1);
    EXPECT_EQ(dev.TakeEvents(), PortEvents{});
}

}  // namespace
}  // namespace vx
