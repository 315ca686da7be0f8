// SerialPort over real pseudo-terminals: the test plays the amplifier on the master side.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>

#include <cerrno>

#include "serial/serialport.h"
#include "tests/support/serialrig.h"

namespace vx {
namespace {

using test::Bytes;
using test::Clock;
using test::MsSince;
using test::Pty;

// Leaves port_ closed, so that a test can set the line, packet size, time-outs and handlers before
// it calls Open. Events reach the handlers while the test pumps loop_.
class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.Ok());
        port_.portName = pty_.Path();
    }
    termios SlaveTermios() {
        termios t{};
        EXPECT_EQ(tcgetattr(pty_.Master(), &t), 0);  // a pty pair shares the slave's settings
        return t;
    }

    Pty pty_;
    // port_ is built on this loop, so the loop is declared first and outlives it.
    test::PollLoop loop_;
    SerialPort port_{loop_};
};

TEST_F(PtyPortTest, OpenTwiceKeepsTheFirstSettings) {
    port_.line.baudRate = 19200;
    ASSERT_TRUE(port_.Open());
    // Changing line on an open port has no effect by itself, and the refused Open must not apply
    // it either: the terminal still reads 19200 below.
    port_.line.baudRate = 38400;
    EXPECT_FALSE(port_.Open());
    EXPECT_TRUE(port_.IsOpen());
    const termios t = SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_TRUE(port_.Close());
}

TEST_F(PtyPortTest, OpenIsExclusive) {
    ASSERT_TRUE(port_.Open());
    SerialPort second(loop_);
    second.portName = pty_.Path();
    EXPECT_FALSE(second.Open());

    // Also a program that only takes the lock, and root, which TIOCEXCL does not stop.
    const int fd = ::open(pty_.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        // flock locks belong to the open file description, so this second open conflicts with the
        // port's lock even within one process.
        EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(fd);
    } else {
        EXPECT_EQ(errno, EBUSY);  // not root: TIOCEXCL said no
    }

    EXPECT_TRUE(port_.Close());
    // The earlier refusal left second usable, and closing port_ freed both the exclusive mode and
    // the lock.
    EXPECT_TRUE(second.Open());
    EXPECT_TRUE(second.Close());
}

TEST_F(PtyPortTest, MissingDeviceFailsToOpen) {
    port_.portName = "/dev/vexolan-no-such-port";
    EXPECT_FALSE(port_.Open());
    // DevicePath names the path that was tried, even though nothing was opened, so a failure can
    // be reported together with it.
    EXPECT_EQ(port_.DevicePath(), "/dev/vexolan-no-such-port");
    EXPECT_EQ(port_.Fault().step, PortFault::Step::Open);
    EXPECT_EQ(port_.Fault().error, ENOENT);
    port_.portName = "/dev/null";  // not a terminal
    EXPECT_FALSE(port_.Open());
    EXPECT_EQ(port_.BytesAvailable(), -1);
    EXPECT_EQ(port_.DevicePath(), "/dev/null");
    EXPECT_EQ(port_.Fault().step, PortFault::Step::Open);
    EXPECT_EQ(port_.Fault().error, ENOTTY);
}

// The engine ignores what a write returns and closes the port before it reports the time-out
// that follows; the first failure must still be there to explain it.
TEST_F(PtyPortTest, TheFirstTransferFailureOutlivesCloseUntilTheNextOpen) {
    ASSERT_TRUE(port_.Open());
    EXPECT_EQ(port_.Fault().step, PortFault::Step::None);
    // Both transfers below fail on the closed master, the write first. Neither the read's failure
    // nor Close may replace the write as the recorded fault.
    pty_.CloseMaster();
    const uint8_t request[3] = {1, 2, 3};
    EXPECT_FALSE(port_.Write(request, 3));
    uint8_t reply[3];
    EXPECT_FALSE(port_.Read(reply, 3));
    EXPECT_TRUE(port_.Close());
    EXPECT_EQ(port_.Fault().step, PortFault::Step::Write);
    EXPECT_EQ(port_.Fault().error, EIO);  // a hung-up terminal

    // The first pty has lost its master for good, so reopening needs another one. The successful
    // Open is what resets the fault to None.
    Pty other;
    ASSERT_TRUE(other.Ok());
    port_.portName = other.Path();
    ASSERT_TRUE(port_.Open());
    EXPECT_EQ(port_.DevicePath(), other.Path());
    EXPECT_EQ(port_.Fault().step, PortFault::Step::None);
    EXPECT_TRUE(port_.Close());
}

struct TermiosCase {
    const char* name;
    LineSettings line;
    speed_t speed;
    // The expected flags, in the order of the five booleans that end each entry of the table.
    bool parodd, cmspar, cstopb, crtscts, inpck;
};

// Data bits are fixed at eight because a pty would force CS8 in any case.
LineSettings Line(uint32_t baudRate, Parity parity, StopBits stopBits, FlowFlags flow) {
    return {baudRate, DataBits::Eight, parity, stopBits, flow};
}

// GoogleTest finds this through the argument's namespace and uses it to describe a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const TermiosCase& c, std::ostream* os) {
    *os << c.line.baudRate << " parity " << int(c.line.parity) << " stop bits " << int(c.line.stopBits)
        << " flow " << c.line.flow.ToBits();
}

// Takes the pty, loop and port from PtyPortTest and adds the table entry as the parameter, so each
// case runs on a fresh pair.
class PtyTermiosTest : public PtyPortTest, public ::testing::WithParamInterface<TermiosCase> {};

// Read back with tcgetattr. A pty forces CS8 and clears PARENB whatever is asked, so parity
// shows here through PARODD and CMSPAR; the full bits are checked on LineSettingsToTermios.
TEST_P(PtyTermiosTest, SettingsReadBack) {
    const auto& c = GetParam();
    port_.line = c.line;
    ASSERT_TRUE(port_.Open());
    const termios t = SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    // termios keeps input and output speed apart, so both must have been set.
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(bool(t.c_cflag & PARODD), c.parodd);
    EXPECT_EQ(bool(t.c_cflag & CMSPAR), c.cmspar);
    EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.cstopb);
    EXPECT_EQ(bool(t.c_cflag & CRTSCTS), c.crtscts);
    EXPECT_EQ(bool(t.c_iflag & INPCK), c.inpck);
    // Raw.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // IXON and IXOFF can be demanded off for the whole table because no case asks for XON/XOFF; a
    // case that did would need its own expected values here.
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(port_.Close());
}

// 4099 is 0x1003 in decimal. That case has even parity, which sets no PARODD, so on a pty it shows
// through INPCK alone; the mark case sets PARODD, CMSPAR and CSTOPB together. The last argument
// names each test after its case, so the names must be unique and fit for a test name, without
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, PtyTermiosTest,
    ::testing::Values(
        // The amplifier port: even parity, flag word 0x1003 (parity check on, no handshake).
        TermiosCase{"AmplifierPort", Line(9600, Parity::Even, StopBits::One, FlowFlags::FromBits(4099)),
                    B9600, false, false, false, false, true},
        TermiosCase{"Odd", Line(19200, Parity::Odd, StopBits::One, FlowFlag::Binary), B19200, true, false,
                    false, false, false},
        TermiosCase{"MarkTwoStopBits", Line(38400, Parity::Mark, StopBits::Two, FlowFlag::Binary), B38400,
                    true, true, true, false, false},
        TermiosCase{"SpaceOneAndAHalfStopBits",
                    Line(38400, Parity::Space, StopBits::OnePointFive, FlowFlag::Binary), B38400, false, true,
                    true, false, false},
        TermiosCase{"CtsFlow",
                    Line(115200, Parity::None, StopBits::One, FlowFlag::Binary | FlowFlag::CtsOutputFlow),
                    B115200, false, false, false, true, false},
        TermiosCase{
            "RtsHandshake",
            Line(9600, Parity::None, StopBits::One, FlowFlag::Binary | ToFlowFlags(RtsControl::Handshake)),
            B9600, false, false, false, true, false}),
    [](const ::testing::TestParamInfo<TermiosCase>& info) { return std::string(info.param.name); });

TEST_F(PtyPortTest, RateTermiosLacksIsRefused) {
    port_.line.baudRate = 12345;
    EXPECT_FALSE(port_.Open());
    EXPECT_FALSE(port_.IsOpen());
    port_.line.baudRate = 9600;
    EXPECT_TRUE(port_.Open());  // the failed attempt released the device
    EXPECT_TRUE(port_.Close());
}

TEST_F(PtyPortTest, WriteAndReadMoveBytesBothWays) {
    ASSERT_TRUE(port_.Open());
    const auto out = Bytes(5, 0x5A);
    ASSERT_TRUE(port_.Write(out.data(), 5));
    EXPECT_EQ(pty_.ReadExactly(5), out);

    // These bytes have the high bit set, so a line that stripped input to seven bits would change
    // them.
    const auto in = Bytes(4, 0xF0);
    ASSERT_TRUE(pty_.Write(in));
    // A pty does not deliver at once, so the read waits until the four bytes are counted.
    ASSERT_TRUE(loop_.PumpUntil([&] { return port_.BytesAvailable() == 4; }));
    uint8_t buf[4] = {};
    ASSERT_TRUE(port_.Read(buf, 4));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), in);
    EXPECT_EQ(port_.BytesAvailable(), 0);
    EXPECT_TRUE(port_.Close());
}

TEST_F(PtyPortTest, ReadOfMoreThanArrivedFailsAfterTheReadTimeoutAndKeepsTheBytes) {
    port_.readTimeoutMs = 50;
    ASSERT_TRUE(port_.Open());
    ASSERT_TRUE(pty_.Write({1, 2, 3}));
    ASSERT_TRUE(loop_.PumpUntil([&] { return port_.BytesAvailable() == 3; }));
    uint8_t buf[10] = {};
    const auto start = Clock::now();
    EXPECT_FALSE(port_.Read(buf, 10));
    const auto elapsed = MsSince(start);
    // The lower bound shows that the read waited for the seven missing bytes instead of giving up
    // on seeing three queued.
    EXPECT_GE(elapsed, 50);
    EXPECT_LT(elapsed, 2000);
    EXPECT_TRUE(port_.IsOpen());
    // Nothing lost: the three bytes are still there for the next read.
    EXPECT_EQ(port_.BytesAvailable(), 3);
    uint8_t again[3] = {};
    ASSERT_TRUE(port_.Read(again, 3));
    EXPECT_EQ(std::vector<uint8_t>(again, again + 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(port_.Close());
}

TEST_F(PtyPortTest, OpenStartsWithEmptyQueues) {
    // Bytes the far end sent before the port opened are gone after open.
    ASSERT_TRUE(port_.Open());
    ASSERT_TRUE(port_.Close());
    // Sent while the port is closed, so it falls to the second Open to discard these bytes.
    ASSERT_TRUE(pty_.Write(Bytes(6)));
    ASSERT_TRUE(port_.Open());
    EXPECT_EQ(port_.BytesAvailable(), 0);
    EXPECT_TRUE(port_.Close());
}

// The reply handler as the link uses it: takes the whole packet out of the queue.
struct PacketProbe {
    SerialPort& port;
    int packets = 0;
    int chars = 0;
    // -1 means that the handler has not run yet, which a count of 0 could not show.
    int32_t lastCountInPacket = -1;
    int32_t lastCountInChar = -1;
    // When false, onPacket leaves the bytes queued, so a test can see what the port does with
    // unread data.
    bool consume = true;

    // The handlers capture this, so the probe must stay where it is for as long as the port can
    // fire them.
    void Bind() {
        port.onPacket = [this] {
            ++packets;
            lastCountInPacket = port.BytesAvailable();
            if (consume) {
                // BytesAvailable gives -1 when the port cannot be asked; unclamped, that would
                // turn into an enormous vector size.
                std::vector<uint8_t> buf(size_t(std::max(lastCountInPacket, 0)));
                EXPECT_TRUE(port.Read(buf.data(), lastCountInPacket));
            }
        };
        port.onByteReceived = [this] {
            // Counts calls, not bytes: one call can stand for a whole batch, so tests look at
            // lastCountInChar for amounts.
            ++chars;
            lastCountInChar = port.BytesAvailable();
        };
    }
};

TEST_F(PtyPortTest, PacketOf28ArrivingAs20Then8FiresOnce) {
    PacketProbe probe{port_};
    probe.Bind();
    port_.packetSize = 28;
    ASSERT_TRUE(port_.Open());

    ASSERT_TRUE(pty_.Write(Bytes(20)));
    ASSERT_TRUE(loop_.PumpUntil([&] { return probe.lastCountInChar == 20; }));
    // 20 bytes are short of the 28 wanted; the next 8 make exactly 28.
    EXPECT_EQ(probe.packets, 0);

    ASSERT_TRUE(pty_.Write(Bytes(8, 20)));
    ASSERT_TRUE(loop_.PumpUntil([&] { return probe.packets == 1; }));
    EXPECT_EQ(probe.lastCountInPacket, 28);

    // One more byte flushes out any batch still on its way; it must not make a second packet.
    const int charsBefore = probe.chars;
    ASSERT_TRUE(pty_.Write({0x99}));
    // A count of 1 also proves that the packet handler's read removed the 28 bytes, leaving just
    // the extra one.
    ASSERT_TRUE(loop_.PumpUntil([&] { return probe.chars > charsBefore && probe.lastCountInChar == 1; }));
    EXPECT_EQ(probe.packets, 1);
    EXPECT_TRUE(port_.Close());
}

TEST_F(PtyPortTest, ThirtyBytesTogetherGiveOnePacketWithAllOfThem) {
    PacketProbe probe{port_};
    // With nothing read, the 30 bytes stay in the queue. The packet size is a threshold and not a
    // cut: 30 is at least 28, so one packet fires and its handler sees the 2 surplus bytes as
    // well.
    probe.consume = false;
    probe.Bind();
    port_.packetSize = 28;
    ASSERT_TRUE(port_.Open());
    ASSERT_TRUE(pty_.Write(Bytes(30)));
    ASSERT_TRUE(loop_.PumpUntil([&] { return probe.packets == 1 && probe.chars >= 1; }));
    EXPECT_EQ(probe.lastCountInPacket, 30);
    EXPECT_EQ(port_.BytesAvailable(), 30);  // nothing is taken but by a read
    EXPECT_TRUE(port_.Close());
}

TEST_F(PtyPortTest, PacketSizeZeroNeverFiresPacketButByteReceivedStillFires) {
    PacketProbe probe{port_};
    probe.Bind();
    port_.packetSize = 0;
    ASSERT_TRUE(port_.Open());
    ASSERT_TRUE(pty_.Write(Bytes(40)));
    // No handler reads here, so the count climbs to 40 however the bytes are batched.
    ASSERT_TRUE(loop_.PumpUntil([&] { return probe.lastCountInChar == 40; }));
    EXPECT_EQ(probe.packets, 0);
    EXPECT_GE(probe.chars, 1);
    EXPECT_TRUE(port_.Close());
}

TEST_F(PtyPortTest, CloseOnAQuietLineReturnsPromptly) {
    int calls = 0;
    port_.onLineError = [&] { ++calls; };
    port_.onPacket = [&] { ++calls; };
    port_.packetSize = 28;
    ASSERT_TRUE(port_.Open());
    const auto start = Clock::now();
    EXPECT_TRUE(port_.Close());
    EXPECT_LT(MsSince(start), 1000);
    // Neither opening nor closing may reach the handlers.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(port_.Watching());
}

TEST_F(PtyPortTest, VanishedDeviceIsOneLineErrorAndDoesNotSpin) {
    int errors = 0, packets = 0;
    port_.onLineError = [&] { ++errors; };
    port_.onPacket = [&] { ++packets; };
    port_.packetSize = 28;
    // Both time-outs are far above the 1000 ms bound below, so a transfer that waited one out
    // would fail the test.
    port_.readTimeoutMs = 5000;
    port_.writeTimeoutMs = 5000;
    ASSERT_TRUE(port_.Open());

    pty_.CloseMaster();  // the adapter is pulled
    ASSERT_TRUE(loop_.PumpUntil([&] { return errors == 1; }));
    // A hung-up descriptor stays ready for good, so a port that kept watching it would wake again
    // and again. The count must therefore stand still over the 200 ms of pumping.
    const uint64_t waits = port_.Wakeups();
    loop_.PumpFor(200);
    EXPECT_EQ(port_.Wakeups(), waits);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(packets, 0);

    // Reads and writes fail at once instead of waiting out their time-outs.
    uint8_t buf[4] = {};
    const auto start = Clock::now();
    EXPECT_FALSE(port_.Read(buf, 4));
    EXPECT_FALSE(port_.Write(buf, 4));
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(port_.BytesAvailable(), -1);

    const auto closing = Clock::now();
    port_.Close();
    EXPECT_LT(MsSince(closing), 1000);
    EXPECT_FALSE(port_.IsOpen());
}

}  // namespace
}  // namespace vx
