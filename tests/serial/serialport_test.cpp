// Trs232c and tcommthread over a scripted device: keyword tables, what open hands the driver,
// the event mask, the dispatch order, the packet test and closing.
#include "serial/serialport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "serial/portwatcher.h"
#include "tests/support/serialrig.h"

namespace vx {
namespace {

using test::FakeFactory;
using test::FakeScript;
using test::PumpUntil;

// A value no keyword produces, to see that the driver's setting was left alone.
constexpr uint8_t kDriverValue = 0xEE;

struct Fixture {
  HandOver handover;
  std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
  Trs232c port{handover, FakeFactory(script), [](const std::string&) { return "/dev/fake"; }};
};

struct KeywordCase {
  const char* text;
  uint8_t expected;
};

void PrintTo(const KeywordCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParityKeywordTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(ParityKeywordTest, OpenAppliesTheKeywordOrLeavesTheDriverValue) {
  Fixture f;
  f.script->driver.Parity = kDriverValue;
  f.port.paritymode = GetParam().text;
  ASSERT_TRUE(f.port.open());
  ASSERT_TRUE(f.script->applied);
  EXPECT_EQ(f.script->applied->Parity, GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParityKeywordTest,
    ::testing::Values(
        KeywordCase{"  し", NOPARITY}, KeywordCase{"なし", NOPARITY},
        KeywordCase{"奇数", ODDPARITY}, KeywordCase{"きすう", ODDPARITY},
        KeywordCase{"ODD", ODDPARITY}, KeywordCase{"odd", ODDPARITY},
        KeywordCase{"ＯＤＤ", ODDPARITY}, KeywordCase{"ｏｄｄ", ODDPARITY},
        KeywordCase{"偶数", EVENPARITY}, KeywordCase{"ぐうすう", EVENPARITY},
        KeywordCase{"EVEN", EVENPARITY}, KeywordCase{"even", EVENPARITY},
        KeywordCase{"ＥＶＥＮ", EVENPARITY}, KeywordCase{"ｅｖｅｎ", EVENPARITY},
        KeywordCase{"マーク", MARKPARITY}, KeywordCase{"まーく", MARKPARITY},
        KeywordCase{"MARK", MARKPARITY}, KeywordCase{"mark", MARKPARITY},
        KeywordCase{"ＭＡＲＫ", MARKPARITY}, KeywordCase{"ｍａｒｋ", MARKPARITY},
        KeywordCase{"スペース", SPACEPARITY}, KeywordCase{"すぺーす", SPACEPARITY},
        KeywordCase{"SPACE", SPACEPARITY}, KeywordCase{"space", SPACEPARITY},
        KeywordCase{"ＳＰＡＣＥ", SPACEPARITY}, KeywordCase{"ｓｐａｃｅ", SPACEPARITY},
        // Near misses: letter case, spacing, the wrong dash, a text GBK cannot hold.
        KeywordCase{"Even", kDriverValue}, KeywordCase{"even ", kDriverValue},
        KeywordCase{" し", kDriverValue}, KeywordCase{"", kDriverValue},
        KeywordCase{"マ-ク", kDriverValue}, KeywordCase{"\xFF\xFE", kDriverValue}));

class StopBitKeywordTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(StopBitKeywordTest, OpenAppliesTheKeywordOrLeavesTheDriverValue) {
  Fixture f;
  f.script->driver.StopBits = kDriverValue;
  f.port.stopbit = GetParam().text;
  ASSERT_TRUE(f.port.open());
  EXPECT_EQ(f.script->applied->StopBits, GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, StopBitKeywordTest,
                         ::testing::Values(KeywordCase{"1", ONESTOPBIT},
                                           KeywordCase{"1.5", ONE5STOPBITS},
                                           KeywordCase{"2", TWOSTOPBITS},
                                           KeywordCase{"1.0", kDriverValue},
                                           KeywordCase{"２", kDriverValue},
                                           KeywordCase{"", kDriverValue}));

TEST(Trs232cTest, Rs232c1HandsItsStoredValuesToTheDriver) {
  HandOver handover;
  auto script = std::make_shared<FakeScript>();
  script->driver.XonLim = 77;
  script->driver.XoffLim = 88;
  script->driver.ErrorChar = 5;
  script->driver.EofChar = 6;
  script->driver.EvtChar = 7;
  auto port = MakeRs232c1(handover, FakeFactory(script), [](const std::string& name) {
    return name == "COM1" ? std::string("/dev/ttyUSB0") : std::string();
  });
  port->OnERR = [] {};
  port->OnPACKET = [] {};
  port->OnOpen = [] {};
  port->OnClose = [] {};
  ASSERT_TRUE(port->open());

  EXPECT_EQ(script->openedPath, "/dev/ttyUSB0");
  EXPECT_EQ(script->rxQueue, 2048);
  EXPECT_EQ(script->txQueue, 1024);
  const Dcb& d = *script->applied;
  EXPECT_EQ(d.BaudRate, 9600u);
  EXPECT_EQ(d.ByteSize, 8);
  EXPECT_EQ(d.Parity, EVENPARITY);
  EXPECT_EQ(d.StopBits, ONESTOPBIT);
  EXPECT_EQ(d.Flags, 0x1003u);
  EXPECT_EQ(d.XonChar, 0x13);
  EXPECT_EQ(d.XoffChar, 0x11);
  // Zero properties leave the driver's values.
  EXPECT_EQ(d.XonLim, 77);
  EXPECT_EQ(d.XoffLim, 88);
  EXPECT_EQ(d.ErrorChar, 5);
  EXPECT_EQ(d.EofChar, 6);
  EXPECT_EQ(d.EvtChar, 7);
  EXPECT_EQ(script->timeouts.ReadIntervalTimeout, 0u);
  EXPECT_EQ(script->timeouts.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(script->timeouts.ReadTotalTimeoutConstant, 30000u);
  EXPECT_EQ(script->timeouts.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(script->timeouts.WriteTotalTimeoutConstant, 30000u);
  EXPECT_EQ(script->masks, std::vector<uint32_t>{EV_RXCHAR | EV_ERR});
  EXPECT_EQ(script->purges, std::vector<uint32_t>{0x000F});
  EXPECT_NE(port->watcher(), nullptr);
  EXPECT_TRUE(port->close());
}

TEST(Trs232cTest, NonZeroPropertiesAreCutToTheirFieldWidth) {
  Fixture f;
  f.port.charbit = 0x107;
  f.port.XonLim = 0x12345;
  f.port.XoffLim = 0x10002;
  f.port.XonChar = 0x41;
  f.port.EvtChar = 0x7E;
  f.port.flowflag = -1;  // all 32 bits go to the flag word
  ASSERT_TRUE(f.port.open());
  const Dcb& d = *f.script->applied;
  EXPECT_EQ(d.ByteSize, 7);
  EXPECT_EQ(d.XonLim, 0x2345);
  EXPECT_EQ(d.XoffLim, 0x0002);
  EXPECT_EQ(d.XonChar, 0x41);
  EXPECT_EQ(d.EvtChar, 0x7E);
  EXPECT_EQ(d.Flags, 0xFFFFFFFFu);
}

TEST(Trs232cTest, FlowIsASecondViewOfFlowflag) {
  HandOver handover;
  Trs232c port(handover);
  EXPECT_EQ(port.flow(), rsflowset{dfBinary});

  port.flowflag = 4099;
  const rsflowset expected{dfBinary, dfParity, dfRtsControl_b0};
  EXPECT_EQ(port.flow(), expected);
  port.flowflag = 0;
  port.setflow(expected);
  EXPECT_EQ(port.flowflag, 4099);

  // Bits 15..31 are not elements: ignored when read, cleared when written.
  port.flowflag = static_cast<int32_t>(0xFFFF8001u);
  EXPECT_EQ(port.flow(), rsflowset{dfBinary});
  port.setflow(port.flow());
  EXPECT_EQ(port.flowflag, 1);

  port.setflow(rsflowset{dfAbortOnError, dfOutxCtsFlow});
  EXPECT_EQ(port.flowflag, (1 << 14) | (1 << 2));
}

struct MaskCase {
  const char* name;
  std::vector<std::function<void()> Trs232c::*> bound;
  uint32_t mask;
};

TEST(Trs232cTest, EventMaskFollowsTheHandlersBoundAtOpen) {
  const MaskCase cases[] = {
      {"none", {}, 0},
      {"packet", {&Trs232c::OnPACKET}, EV_RXCHAR},
      {"rxchar", {&Trs232c::OnRXCHAR}, EV_RXCHAR},
      {"packet+rxchar", {&Trs232c::OnPACKET, &Trs232c::OnRXCHAR}, EV_RXCHAR},
      {"err", {&Trs232c::OnERR}, EV_ERR},
      {"open/close/create only",
       {&Trs232c::OnOpen, &Trs232c::OnClose, &Trs232c::OnCreate},
       0},
      {"all line events",
       {&Trs232c::OnBREAK, &Trs232c::OnCTS, &Trs232c::OnDSR, &Trs232c::OnERR, &Trs232c::OnRING,
        &Trs232c::OnRLSD, &Trs232c::OnRXCHAR, &Trs232c::OnRXFLAG, &Trs232c::OnTXEMPTY},
       0x01FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (auto member : c.bound) f.port.*member = [] {};
    ASSERT_TRUE(f.port.open());
    EXPECT_EQ(f.script->masks, std::vector<uint32_t>{c.mask});
    EXPECT_EQ(f.port.watcher() != nullptr, c.mask != 0);
    EXPECT_TRUE(f.port.close());
    // Without a watcher close leaves the mask alone and nothing waited.
    if (c.mask == 0) {
      EXPECT_EQ(f.script->masks.size(), 1u);
      EXPECT_EQ(f.script->waits, 0);
    }
  }
}

TEST(Trs232cTest, AFailedStepReleasesTheDeviceAndLeavesThePortClosed) {
  struct Case {
    const char* name;
    bool FakeScript::*fail;
    std::vector<uint32_t> purges;
    int closes;
  };
  const Case cases[] = {
      {"device", &FakeScript::failOpen, {}, 0},
      {"queues", &FakeScript::failSetup, {0x0003}, 1},
      {"state read", &FakeScript::failGetState, {0x0003}, 1},
      {"state", &FakeScript::failSetState, {0x0003}, 1},
      {"time-outs", &FakeScript::failTimeouts, {0x0003}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    (*f.script).*c.fail = true;
    int opened = 0;
    f.port.OnOpen = [&] { ++opened; };
    f.port.OnPACKET = [] {};
    EXPECT_FALSE(f.port.open());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(f.script->purges, c.purges);
    EXPECT_EQ(f.script->closes, c.closes);
    EXPECT_FALSE(f.port.IsOpen());
    EXPECT_EQ(f.port.rxcount(), -1);
    EXPECT_EQ(f.port.watcher(), nullptr);
    EXPECT_FALSE(f.port.close());
  }
}

TEST(Trs232cTest, UnresolvablePortNameFailsWithoutTouchingADevice) {
  Fixture f;
  Trs232c port(f.handover, FakeFactory(f.script), [](const std::string&) { return ""; });
  EXPECT_FALSE(port.open());
  EXPECT_EQ(f.script->opens, 0);
}

TEST(Trs232cTest, ClosedComponentRefusesEverything) {
  HandOver handover;
  Trs232c port(handover);
  uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(port.rxcount(), -1);
  EXPECT_FALSE(port.read(buf, 4));
  EXPECT_FALSE(port.write(buf, 4));
  EXPECT_FALSE(port.close());
}

TEST(Trs232cTest, OpenCloseEventsFireOnceEach) {
  Fixture f;
  std::vector<std::string> log;
  f.port.OnOpen = [&] { log.push_back(f.port.IsOpen() ? "open(opened)" : "open(closed)"); };
  f.port.OnClose = [&] {
    // After the watcher has ended, before the device is released.
    log.push_back(f.port.watcher() == nullptr && f.script->closes == 0 ? "close(ok)"
                                                                        : "close(bad)");
  };
  f.port.OnPACKET = [] {};
  ASSERT_TRUE(f.port.open());
  EXPECT_FALSE(f.port.open());  // already open: nothing fires
  ASSERT_TRUE(f.port.close());
  EXPECT_EQ(log, (std::vector<std::string>{"open(opened)", "close(ok)"}));
  EXPECT_EQ(f.script->opens, 1);
  EXPECT_EQ(f.script->closes, 1);
}

// All bits in one batch: the handlers run in the fixed order, the packet test inside the
// receive step, before OnRXCHAR.
TEST(Trs232cTest, OneBatchRunsTheHandlersInTheFixedOrder) {
  Fixture f;
  std::vector<std::string> log;
  auto bind = [&](std::function<void()> Trs232c::*m, const char* name) {
    f.port.*m = [&log, name] { log.push_back(name); };
  };
  bind(&Trs232c::OnTXEMPTY, "TXEMPTY");
  bind(&Trs232c::OnRXFLAG, "RXFLAG");
  bind(&Trs232c::OnRXCHAR, "RXCHAR");
  bind(&Trs232c::OnPACKET, "PACKET");
  bind(&Trs232c::OnRLSD, "RLSD");
  bind(&Trs232c::OnRING, "RING");
  bind(&Trs232c::OnERR, "ERR");
  bind(&Trs232c::OnDSR, "DSR");
  bind(&Trs232c::OnCTS, "CTS");
  bind(&Trs232c::OnBREAK, "BREAK");
  f.port.packetsize = 28;
  f.script->inQueue = 28;
  ASSERT_TRUE(f.port.open());
  f.script->Push(0x01FF);
  ASSERT_TRUE(PumpUntil(f.handover, [&] { return log.size() == 10; }));
  EXPECT_EQ(log, (std::vector<std::string>{"BREAK", "CTS", "DSR", "ERR", "RING", "RLSD",
                                           "PACKET", "RXCHAR", "RXFLAG", "TXEMPTY"}));
  EXPECT_TRUE(f.port.close());
}

TEST(Trs232cTest, ErrorBeforePacketInOneBatch) {
  Fixture f;
  std::vector<std::string> log;
  f.port.OnERR = [&] { log.push_back("ERR"); };
  f.port.OnPACKET = [&] { log.push_back("PACKET"); };
  f.port.packetsize = 28;
  f.script->inQueue = 30;
  ASSERT_TRUE(f.port.open());
  f.script->Push(EV_RXCHAR | EV_ERR);
  ASSERT_TRUE(PumpUntil(f.handover, [&] { return log.size() == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"ERR", "PACKET"}));
  EXPECT_TRUE(f.port.close());
}

TEST(Trs232cTest, PacketTestComparesTheQueueWithPacketsize) {
  struct Case {
    int32_t packetsize;
    int32_t queued;
    bool packet;
  };
  const Case cases[] = {
      {28, 27, false}, {28, 28, true}, {28, 29, true}, {1, 1, true},
      {0, 0, false},   {0, 100, false},
      {28, -1, false},  // the queue count failed: nothing is waiting as far as we know
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.packetsize << " / " << c.queued);
    Fixture f;
    int packets = 0, chars = 0;
    int32_t inqueueInPacket = -2;
    f.port.OnPACKET = [&] {
      ++packets;
      inqueueInPacket = f.port.watcher()->inqueue;
    };
    f.port.OnRXCHAR = [&] { ++chars; };
    f.port.packetsize = c.packetsize;
    f.script->inQueue = c.queued;
    ASSERT_TRUE(f.port.open());
    f.script->Push(EV_RXCHAR);
    ASSERT_TRUE(PumpUntil(f.handover, [&] { return chars == 1; }));
    EXPECT_EQ(packets, c.packet ? 1 : 0);
    if (c.packet) {
      EXPECT_EQ(inqueueInPacket, 0);  // reset before the handler runs
    } else {
      EXPECT_EQ(f.port.watcher()->inqueue, std::max(c.queued, 0));
    }
    EXPECT_TRUE(f.port.close());
  }
}

TEST(Trs232cTest, BytesLeftInTheQueueGiveAnotherPacketAtTheNextCharacter) {
  Fixture f;
  int packets = 0, chars = 0;
  f.port.OnPACKET = [&] { ++packets; };
  f.port.OnRXCHAR = [&] { ++chars; };
  f.port.packetsize = 10;
  f.script->inQueue = 12;
  ASSERT_TRUE(f.port.open());
  f.script->Push(EV_RXCHAR);
  f.script->Push(EV_RXCHAR);
  ASSERT_TRUE(PumpUntil(f.handover, [&] { return chars == 2; }));
  EXPECT_EQ(packets, 2);
  EXPECT_TRUE(f.port.close());
}

TEST(Trs232cTest, HandlersAreLookedUpWhenDispatched) {
  Fixture f;
  int packets = 0, chars = 0;
  f.port.OnERR = [&] { f.port.OnPACKET = nullptr; };
  f.port.OnPACKET = [&] { ++packets; };
  // A handler that clears itself while it runs.
  f.port.OnRXCHAR = [&] {
    ++chars;
    f.port.OnRXCHAR = nullptr;
  };
  f.port.packetsize = 1;
  f.script->inQueue = 5;
  ASSERT_TRUE(f.port.open());
  f.script->Push(EV_ERR | EV_RXCHAR);
  f.script->Push(EV_RXCHAR);
  ASSERT_TRUE(PumpUntil(f.handover, [&] {
    std::lock_guard lock(f.script->mu);
    return f.script->batches.empty() && f.script->waiting;
  }));
  EXPECT_EQ(packets, 0);
  EXPECT_EQ(chars, 1);
  EXPECT_TRUE(f.port.close());
}

TEST(Trs232cTest, CloseFromInsideAHandlerIsRefusedWithoutDeadlock) {
  Fixture f;
  int calls = 0;
  bool closedInside = true;
  f.port.OnPACKET = [&] {
    ++calls;
    closedInside = f.port.close();
  };
  f.port.packetsize = 1;
  f.script->inQueue = 1;
  ASSERT_TRUE(f.port.open());
  f.script->Push(EV_RXCHAR);
  ASSERT_TRUE(PumpUntil(f.handover, [&] { return calls == 1; }));
  EXPECT_FALSE(closedInside);
  EXPECT_TRUE(f.port.IsOpen());
  EXPECT_TRUE(f.port.close());
  EXPECT_FALSE(f.port.IsOpen());
}

TEST(Trs232cTest, CloseRunsABatchDetectedJustBeforeTheStop) {
  Fixture f;
  int packets = 0;
  f.port.OnPACKET = [&] { ++packets; };
  f.port.packetsize = 28;
  f.script->inQueue = 28;
  ASSERT_TRUE(f.port.open());
  f.script->Push(EV_RXCHAR);
  // The watcher has handed the batch over and waits for the main thread.
  ASSERT_TRUE(test::WaitReadable(f.handover.WakeFd()));
  EXPECT_EQ(packets, 0);
  EXPECT_TRUE(f.port.close());
  EXPECT_EQ(packets, 1);
}

TEST(Trs232cTest, CloseOnAQuietLineEndsTheWatcherWithoutCallingHandlers) {
  Fixture f;
  int calls = 0;
  f.port.OnERR = [&] { ++calls; };
  f.port.OnPACKET = [&] { ++calls; };
  f.port.OnRXCHAR = [&] { ++calls; };
  f.port.packetsize = 28;
  ASSERT_TRUE(f.port.open());
  const auto start = test::Clock::now();
  EXPECT_TRUE(f.port.close());
  EXPECT_LT(test::MsSince(start), 2000);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(f.script->masks, (std::vector<uint32_t>{EV_RXCHAR | EV_ERR, 0}));
  EXPECT_EQ(f.script->purges, (std::vector<uint32_t>{0x000F, 0x0003}));
}

TEST(Trs232cTest, CloseReturnsWhenTheMainLoopHasShutTheHandOver) {
  Fixture f;
  f.port.OnPACKET = [] {};
  f.port.packetsize = 1;
  f.script->inQueue = 1;
  ASSERT_TRUE(f.port.open());
  f.script->Push(EV_RXCHAR);
  ASSERT_TRUE(test::WaitReadable(f.handover.WakeFd()));
  f.handover.Shutdown();
  EXPECT_TRUE(f.port.close());
}

}  // namespace
}  // namespace vx
