// The termios device: the settings it produces, the exclusive open, and an event wait that
// wakes only for something new.
#include "serial/serialdevice.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <future>

#include "tests/support/serialrig.h"

namespace vx {
namespace {

using test::Bytes;
using test::Pty;

struct ParityCase {
  uint8_t parity;
  tcflag_t bits;  // of PARENB | PARODD | CMSPAR
};

TEST(DcbToTermiosTest, ParityBits) {
  const ParityCase cases[] = {
      {NOPARITY, 0},
      {ODDPARITY, PARENB | PARODD},
      {EVENPARITY, PARENB},
      {MARKPARITY, PARENB | PARODD | CMSPAR},
      {SPACEPARITY, PARENB | CMSPAR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.parity));
    termios t{};
    t.c_cflag = PARENB | PARODD | CMSPAR;  // left over from before
    Dcb dcb;
    dcb.Parity = c.parity;
    ASSERT_TRUE(DcbToTermios(dcb, t));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.bits);
  }
}

TEST(DcbToTermiosTest, SizeStopBitsAndFlags) {
  struct Case {
    const char* name;
    uint8_t byteSize;
    uint8_t stopBits;
    uint32_t flags;
    tcflag_t csize;
    bool cstopb, inpck, crtscts, ixon, ixoff;
  };
  const Case cases[] = {
      {"rs232c1", 8, ONESTOPBIT, 0x1003, CS8, false, true, false, false, false},
      {"7 bits, two stop", 7, TWOSTOPBITS, 1, CS7, true, false, false, false, false},
      {"5 bits, one and a half", 5, ONE5STOPBITS, 1, CS5, true, false, false, false, false},
      {"6 bits, cts flow", 6, ONESTOPBIT, 1 | 4, CS6, false, false, true, false, false},
      {"rts handshake", 8, ONESTOPBIT, 1 | (2 << 12), CS8, false, false, true, false, false},
      {"rts toggle is no handshake", 8, ONESTOPBIT, 1 | (3 << 12), CS8, false, false, false,
       false, false},
      {"xon/xoff", 8, ONESTOPBIT, 1 | (1 << 8) | (1 << 9), CS8, false, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    termios t{};
    // Start from a cooked terminal with everything on.
    t.c_iflag = ~tcflag_t(0);
    t.c_oflag = ~tcflag_t(0);
    t.c_lflag = ~tcflag_t(0);
    t.c_cflag = CSTOPB | CRTSCTS;
    Dcb dcb;
    dcb.ByteSize = c.byteSize;
    dcb.StopBits = c.stopBits;
    dcb.Flags = c.flags;
    dcb.XonChar = 0x13;
    dcb.XoffChar = 0x11;
    dcb.BaudRate = 38400;
    ASSERT_TRUE(DcbToTermios(dcb, t));
    EXPECT_EQ(t.c_cflag & CSIZE, c.csize);
    EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.cstopb);
    EXPECT_EQ(bool(t.c_iflag & INPCK), c.inpck);
    EXPECT_EQ(bool(t.c_cflag & CRTSCTS), c.crtscts);
    EXPECT_EQ(bool(t.c_iflag & IXON), c.ixon);
    EXPECT_EQ(bool(t.c_iflag & IXOFF), c.ixoff);
    EXPECT_EQ(t.c_cc[VSTART], 0x13);
    EXPECT_EQ(t.c_cc[VSTOP], 0x11);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | IGNPAR | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
  }
}

TEST(DcbToTermiosTest, RefusesWhatTermiosCannotExpress) {
  struct Case {
    const char* name;
    Dcb dcb;
  };
  auto with = [](auto change) {
    Dcb d;
    change(d);
    return d;
  };
  const Case cases[] = {
      {"rate 12345", with([](Dcb& d) { d.BaudRate = 12345; })},
      {"rate 0", with([](Dcb& d) { d.BaudRate = 0; })},
      {"9 data bits", with([](Dcb& d) { d.ByteSize = 9; })},
      {"4 data bits", with([](Dcb& d) { d.ByteSize = 4; })},
      {"parity 5", with([](Dcb& d) { d.Parity = 5; })},
      {"stop bits 3", with([](Dcb& d) { d.StopBits = 3; })},
  };
  for (const auto& c : cases) {
    termios t{};
    EXPECT_FALSE(DcbToTermios(c.dcb, t)) << c.name;
  }
  for (uint32_t rate : {9600u, 19200u, 38400u, 57600u, 115200u, 921600u})
    EXPECT_NE(BaudToSpeed(rate), 0u) << rate;
}

TEST(CounterEventsTest, ErrorCountersBecomeEvents) {
  struct Case {
    const char* name;
    LineCounters now;
    uint32_t events;
  };
  const LineCounters before{3, 4, 5, 6, 7};
  const Case cases[] = {
      {"unchanged", {3, 4, 5, 6, 7}, 0},
      {"framing", {4, 4, 5, 6, 7}, EV_ERR},
      {"parity", {3, 5, 5, 6, 7}, EV_ERR},
      {"overrun", {3, 4, 6, 6, 7}, EV_ERR},
      {"buffer overrun", {3, 4, 5, 7, 7}, EV_ERR},
      {"break", {3, 4, 5, 6, 8}, EV_BREAK},
      {"break with a framing error", {4, 4, 5, 6, 8}, EV_ERR | EV_BREAK},
      {"counter wrapped", {-2147483647 - 1, 4, 5, 6, 7}, EV_ERR},
  };
  for (const auto& c : cases) EXPECT_EQ(CounterEvents(before, c.now), c.events) << c.name;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(dev.Open(pty.path()));
    ASSERT_TRUE(dev.SetState(Dcb{}));  // raw: a canonical terminal holds bytes back per line
  }
  // Waits for the queue to hold n bytes (a pty delivers through a work queue).
  bool QueueReaches(int32_t n) {
    const auto start = test::Clock::now();
    while (dev.InQueue() != n) {
      if (test::MsSince(start) > 5000) return false;
      test::WaitReadable(dev.Fd(), 10);
    }
    return true;
  }
  // Runs WaitEvent on another thread; pokes it with SetMask(mask) until it returns. A wait
  // that ends by the poke reports no bits; one that had no business to block reports its own.
  uint32_t WaitWithPoke(uint32_t mask) {
    auto result = std::async(std::launch::async, [&] {
      uint32_t ev = 0xDEAD;
      EXPECT_TRUE(dev.WaitEvent(ev));
      return ev;
    });
    for (int i = 0; i < 5000; ++i) {
      if (result.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) break;
      dev.SetMask(mask);
    }
    return result.get();
  }

  Pty pty;
  PosixSerialDevice dev;
};

TEST_F(DeviceTest, SecondOpenOfTheSameDeviceFails) {
  PosixSerialDevice second;
  EXPECT_FALSE(second.Open(pty.path()));
  EXPECT_FALSE(dev.Open(pty.path()));  // already open
  EXPECT_TRUE(dev.Close());
  EXPECT_FALSE(dev.Close());
  EXPECT_TRUE(second.Open(pty.path()));
}

TEST_F(DeviceTest, StateRoundTrip) {
  Dcb set;
  set.BaudRate = 19200;
  set.StopBits = TWOSTOPBITS;
  set.Flags = DCB_fBinary | DCB_fParity | DCB_fOutX;
  set.XonChar = 0x13;
  set.XoffChar = 0x11;
  ASSERT_TRUE(dev.SetState(set));
  Dcb got;
  ASSERT_TRUE(dev.GetState(got));
  EXPECT_EQ(got.BaudRate, 19200u);
  EXPECT_EQ(got.ByteSize, 8);
  EXPECT_EQ(got.StopBits, TWOSTOPBITS);
  EXPECT_TRUE(got.Flags & DCB_fParity);
  EXPECT_TRUE(got.Flags & DCB_fOutX);
  EXPECT_FALSE(got.Flags & DCB_fInX);
  EXPECT_EQ(got.XonChar, 0x13);
  EXPECT_EQ(got.XoffChar, 0x11);
}

TEST_F(DeviceTest, NewDataWakesTheWaitButBytesLeftInTheQueueDoNot) {
  ASSERT_TRUE(dev.SetMask(EV_RXCHAR | EV_ERR));
  ASSERT_TRUE(pty.Write(Bytes(5)));
  uint32_t ev = 0;
  ASSERT_TRUE(dev.WaitEvent(ev));
  EXPECT_EQ(ev, EV_RXCHAR);
  ASSERT_TRUE(QueueReaches(5));
  // Nothing new: only the mask change ends the next wait, with no bits.
  EXPECT_EQ(WaitWithPoke(EV_RXCHAR | EV_ERR), 0u);
  EXPECT_EQ(dev.InQueue(), 5);
  // New bytes wake it again.
  ASSERT_TRUE(pty.Write(Bytes(1)));
  ASSERT_TRUE(dev.WaitEvent(ev));
  EXPECT_EQ(ev, EV_RXCHAR);
}

TEST_F(DeviceTest, UnmaskedReceptionDoesNotEndTheWait) {
  ASSERT_TRUE(dev.SetMask(EV_ERR));
  ASSERT_TRUE(pty.Write(Bytes(3)));
  ASSERT_TRUE(QueueReaches(3));
  EXPECT_EQ(WaitWithPoke(EV_ERR), 0u);
}

TEST_F(DeviceTest, ClearedMaskEndsTheWaitAtOnce) {
  ASSERT_TRUE(dev.SetMask(0));
  uint32_t ev = 0xDEAD;
  EXPECT_TRUE(dev.WaitEvent(ev));
  EXPECT_EQ(ev, 0u);
}

TEST_F(DeviceTest, VanishedDeviceIsReportedOnceThenTheWaitBlocks) {
  ASSERT_TRUE(dev.SetMask(EV_RXCHAR | EV_ERR));
  pty.CloseMaster();
  uint32_t ev = 0;
  ASSERT_TRUE(dev.WaitEvent(ev));
  EXPECT_EQ(ev, EV_ERR);
  EXPECT_EQ(WaitWithPoke(EV_RXCHAR | EV_ERR), 0u);
  uint8_t buf[2];
  EXPECT_FALSE(dev.Read(buf, 2, 5000));
  EXPECT_FALSE(dev.Write(buf, 2, 5000));
  EXPECT_EQ(dev.InQueue(), -1);
  EXPECT_TRUE(dev.Close());
}

TEST_F(DeviceTest, PurgeEmptiesTheReceiveQueue) {
  ASSERT_TRUE(pty.Write(Bytes(7)));
  ASSERT_TRUE(QueueReaches(7));
  ASSERT_TRUE(dev.Purge(PURGE_RXCLEAR));
  EXPECT_EQ(dev.InQueue(), 0);
}

TEST_F(DeviceTest, ReadIntervalEndsAReadWhenTheLineGoesQuiet) {
  CommTimeouts to;
  to.ReadIntervalTimeout = 20;
  ASSERT_TRUE(dev.SetTimeouts(to));
  ASSERT_TRUE(pty.Write(Bytes(2)));
  ASSERT_TRUE(QueueReaches(2));
  uint8_t buf[8];
  const auto start = test::Clock::now();
  EXPECT_FALSE(dev.Read(buf, 8, 5000));
  EXPECT_LT(test::MsSince(start), 2000);  // the gap ended it, not the 5 s
  EXPECT_EQ(dev.InQueue(), 2);
}

TEST_F(DeviceTest, BadArgumentsAreRefused) {
  uint8_t buf[2] = {};
  EXPECT_FALSE(dev.Read(buf, -1, 10));
  EXPECT_FALSE(dev.Write(buf, -1, 10));
  EXPECT_FALSE(dev.Read(nullptr, 2, 10));
  EXPECT_TRUE(dev.Read(buf, 0, 10));
  EXPECT_TRUE(dev.Write(buf, 0, 10));
}

TEST(DeviceOpenTest, OnlyTerminalsOpen) {
  PosixSerialDevice dev;
  EXPECT_FALSE(dev.Open("/dev/null"));
  EXPECT_FALSE(dev.Open("/dev/vexolan-no-such-port"));
  EXPECT_FALSE(dev.Open(""));
  EXPECT_EQ(dev.InQueue(), -1);
  uint32_t ev;
  EXPECT_FALSE(dev.WaitEvent(ev));
}

}  // namespace
}  // namespace vx
