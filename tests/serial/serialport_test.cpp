// SerialPort and PortWatcher over a scripted device: what Open hands the driver,
// the event mask, the dispatch order, the packet test and closing.
#include "serial/serialport.h"

#include <gtest/gtest.h>

#include <cerrno>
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

struct Fixture {
    HandOver handover;
    std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
    SerialPort port{handover, FakeFactory(script), [](const std::string&) { return "/dev/fake"; }};
};

TEST(SerialPortTest, AmplifierPortHandsItsStoredValuesToTheDriver) {
    HandOver handover;
    auto script = std::make_shared<FakeScript>();
    script->driver.xonLimit = 77;
    script->driver.xoffLimit = 88;
    script->driver.errorChar = 5;
    script->driver.eofChar = 6;
    script->driver.eventChar = 7;
    auto port = MakeAmplifierPort(handover, FakeFactory(script), [](const std::string& name) {
        return name == "COM1" ? std::string("/dev/ttyUSB0") : std::string();
    });
    port->onLineError = [] {};
    port->onPacket = [] {};
    port->onOpen = [] {};
    port->onClose = [] {};
    ASSERT_TRUE(port->Open());

    EXPECT_EQ(script->openedPath, "/dev/ttyUSB0");
    EXPECT_EQ(script->receiveQueueSize, 2048);
    EXPECT_EQ(script->transmitQueueSize, 1024);
    const DeviceLineSettings& d = *script->applied;
    EXPECT_EQ(d.baudRate, 9600u);
    EXPECT_EQ(d.dataBits, 8);
    EXPECT_EQ(d.parity, Parity::Even);
    EXPECT_EQ(d.stopBits, StopBits::One);
    EXPECT_EQ(d.flowFlags.ToBits(), 0x1003u);
    EXPECT_EQ(d.xonChar, 0x13);
    EXPECT_EQ(d.xoffChar, 0x11);
    // Zero settings leave the driver's values.
    EXPECT_EQ(d.xonLimit, 77);
    EXPECT_EQ(d.xoffLimit, 88);
    EXPECT_EQ(d.errorChar, 5);
    EXPECT_EQ(d.eofChar, 6);
    EXPECT_EQ(d.eventChar, 7);
    EXPECT_EQ(script->timeouts.readIntervalMs, 0u);
    EXPECT_EQ(script->timeouts.readPerByteMs, 0u);
    EXPECT_EQ(script->timeouts.readConstantMs, 30000u);
    EXPECT_EQ(script->timeouts.writePerByteMs, 0u);
    EXPECT_EQ(script->timeouts.writeConstantMs, 30000u);
    EXPECT_EQ(script->masks, std::vector<PortEvents>{PortEvent::ByteReceived | PortEvent::LineError});
    EXPECT_EQ(script->flushes, std::vector<uint32_t>{0x000F});
    EXPECT_NE(port->Watcher(), nullptr);
    EXPECT_TRUE(port->Close());
}

TEST(SerialPortTest, NonZeroSettingsAreCutToTheirFieldWidth) {
    Fixture f;
    f.port.line.dataBits = DataBits::Seven;
    f.port.xonLimit = 0x12345;
    f.port.xoffLimit = 0x10002;
    f.port.xonChar = 0x41;
    f.port.eventChar = 0x7E;
    f.port.line.flow = FlowFlags::FromBits(0xFFFFFFFFu);  // all 32 bits go to the flag word
    ASSERT_TRUE(f.port.Open());
    const DeviceLineSettings& d = *f.script->applied;
    EXPECT_EQ(d.dataBits, 7);
    EXPECT_EQ(d.xonLimit, 0x2345);
    EXPECT_EQ(d.xoffLimit, 0x0002);
    EXPECT_EQ(d.xonChar, 0x41);
    EXPECT_EQ(d.eventChar, 0x7E);
    EXPECT_EQ(d.flowFlags.ToBits(), 0xFFFFFFFFu);
}

struct MaskCase {
    const char* name;
    std::vector<std::function<void()> SerialPort::*> bound;
    PortEvents mask;
};

TEST(SerialPortTest, EventMaskFollowsTheHandlersBoundAtOpen) {
    const MaskCase cases[] = {
        {"none", {}, {}},
        {"packet", {&SerialPort::onPacket}, PortEvent::ByteReceived},
        {"byte received", {&SerialPort::onByteReceived}, PortEvent::ByteReceived},
        {"packet+byte received",
         {&SerialPort::onPacket, &SerialPort::onByteReceived},
         PortEvent::ByteReceived},
        {"line error", {&SerialPort::onLineError}, PortEvent::LineError},
        {"open/close only", {&SerialPort::onOpen, &SerialPort::onClose}, {}},
        {"all line events",
         {&SerialPort::onBreak, &SerialPort::onCts, &SerialPort::onDsr, &SerialPort::onLineError,
          &SerialPort::onRing, &SerialPort::onCarrierDetect, &SerialPort::onByteReceived,
          &SerialPort::onEventChar, &SerialPort::onTransmitEmpty},
         PortEvents::FromBits(0x01FF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (auto member : c.bound) f.port.*member = [] {};
        ASSERT_TRUE(f.port.Open());
        EXPECT_EQ(f.script->masks, std::vector<PortEvents>{c.mask});
        EXPECT_EQ(f.port.Watcher() != nullptr, !c.mask.Empty());
        EXPECT_TRUE(f.port.Close());
        // Without a watcher Close leaves the mask alone and nothing waited.
        if (c.mask.Empty()) {
            EXPECT_EQ(f.script->masks.size(), 1u);
            EXPECT_EQ(f.script->waits, 0);
        }
    }
}

TEST(SerialPortTest, AFailedStepReleasesTheDeviceAndLeavesThePortClosed) {
    struct Case {
        const char* name;
        bool FakeScript::*fail;
        std::vector<uint32_t> flushes;
        int closes;
        PortFault::Step step;  // kept with the device's errno for a caller that explains it
    };
    const Case cases[] = {
        {"device", &FakeScript::failOpen, {}, 0, PortFault::Step::Open},
        {"queues", &FakeScript::failQueueSizes, {0x0003}, 1, PortFault::Step::Setup},
        {"settings read", &FakeScript::failGetLineSettings, {0x0003}, 1, PortFault::Step::Setup},
        {"settings", &FakeScript::failSetLineSettings, {0x0003}, 1, PortFault::Step::Setup},
        {"time-outs", &FakeScript::failTimeouts, {0x0003}, 1, PortFault::Step::Setup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        (*f.script).*c.fail = true;
        f.script->error = EACCES;
        int opened = 0;
        f.port.onOpen = [&] { ++opened; };
        f.port.onPacket = [] {};
        EXPECT_FALSE(f.port.Open());
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(f.script->flushes, c.flushes);
        EXPECT_EQ(f.script->closes, c.closes);
        EXPECT_FALSE(f.port.IsOpen());
        EXPECT_EQ(f.port.BytesAvailable(), -1);
        EXPECT_EQ(f.port.Watcher(), nullptr);
        EXPECT_FALSE(f.port.Close());
        EXPECT_EQ(f.port.DevicePath(), "/dev/fake");
        EXPECT_EQ(f.port.Fault().step, c.step);
        EXPECT_EQ(f.port.Fault().error, EACCES);
    }
}

TEST(SerialPortTest, UnresolvablePortNameFailsWithoutTouchingADevice) {
    Fixture f;
    SerialPort port(f.handover, FakeFactory(f.script), [](const std::string&) { return ""; });
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(f.script->opens, 0);
    EXPECT_EQ(port.DevicePath(), "");
    EXPECT_EQ(port.Fault().step, PortFault::Step::NoDevice);
    EXPECT_EQ(port.Fault().error, 0);
}

TEST(SerialPortTest, ClosedPortRefusesEverything) {
    HandOver handover;
    SerialPort port(handover);
    uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(port.BytesAvailable(), -1);
    EXPECT_FALSE(port.Read(buf, 4));
    EXPECT_FALSE(port.Write(buf, 4));
    EXPECT_FALSE(port.Close());
}

TEST(SerialPortTest, OpenCloseEventsFireOnceEach) {
    Fixture f;
    std::vector<std::string> log;
    f.port.onOpen = [&] { log.push_back(f.port.IsOpen() ? "open(opened)" : "open(closed)"); };
    f.port.onClose = [&] {
        // After the watcher has ended, before the device is released.
        log.push_back(f.port.Watcher() == nullptr && f.script->closes == 0 ? "close(ok)" : "close(bad)");
    };
    f.port.onPacket = [] {};
    ASSERT_TRUE(f.port.Open());
    EXPECT_FALSE(f.port.Open());  // already open: nothing fires
    ASSERT_TRUE(f.port.Close());
    EXPECT_EQ(log, (std::vector<std::string>{"open(opened)", "close(ok)"}));
    EXPECT_EQ(f.script->opens, 1);
    EXPECT_EQ(f.script->closes, 1);
}

// All bits in one batch: the handlers run in the fixed order, the packet test inside the
// receive step, before onByteReceived.
TEST(SerialPortTest, OneBatchRunsTheHandlersInTheFixedOrder) {
    Fixture f;
    std::vector<std::string> log;
    auto bind = [&](std::function<void()> SerialPort::*m, const char* name) {
        f.port.*m = [&log, name] { log.push_back(name); };
    };
    bind(&SerialPort::onTransmitEmpty, "transmit empty");
    bind(&SerialPort::onEventChar, "event char");
    bind(&SerialPort::onByteReceived, "byte received");
    bind(&SerialPort::onPacket, "packet");
    bind(&SerialPort::onCarrierDetect, "carrier detect");
    bind(&SerialPort::onRing, "ring");
    bind(&SerialPort::onLineError, "line error");
    bind(&SerialPort::onDsr, "dsr");
    bind(&SerialPort::onCts, "cts");
    bind(&SerialPort::onBreak, "break");
    f.port.packetSize = 28;
    f.script->bytesAvailable = 28;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvents::FromBits(0x01FF));
    ASSERT_TRUE(PumpUntil(f.handover, [&] { return log.size() == 10; }));
    EXPECT_EQ(log, (std::vector<std::string>{"break", "cts", "dsr", "line error", "ring", "carrier detect",
                                             "packet", "byte received", "event char", "transmit empty"}));
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, ErrorBeforePacketInOneBatch) {
    Fixture f;
    std::vector<std::string> log;
    f.port.onLineError = [&] { log.push_back("line error"); };
    f.port.onPacket = [&] { log.push_back("packet"); };
    f.port.packetSize = 28;
    f.script->bytesAvailable = 30;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::ByteReceived | PortEvent::LineError);
    ASSERT_TRUE(PumpUntil(f.handover, [&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"line error", "packet"}));
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, PacketTestComparesTheQueueWithPacketSize) {
    struct Case {
        int32_t packetSize;
        int32_t queued;
        bool packet;
    };
    const Case cases[] = {
        {28, 27, false}, {28, 28, true},  {28, 29, true},  {1, 1, true},
        {0, 0, false},   {0, 100, false}, {28, -1, false},  // the queue count failed: nothing is waiting as
                                                            // far as we know
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.packetSize << " / " << c.queued);
        Fixture f;
        int packets = 0, chars = 0;
        int32_t countInPacket = -2;
        f.port.onPacket = [&] {
            ++packets;
            countInPacket = f.port.Watcher()->LastQueueCount();
        };
        f.port.onByteReceived = [&] { ++chars; };
        f.port.packetSize = c.packetSize;
        f.script->bytesAvailable = c.queued;
        ASSERT_TRUE(f.port.Open());
        f.script->Push(PortEvent::ByteReceived);
        ASSERT_TRUE(PumpUntil(f.handover, [&] { return chars == 1; }));
        EXPECT_EQ(packets, c.packet ? 1 : 0);
        if (c.packet) {
            EXPECT_EQ(countInPacket, 0);  // reset before the handler runs
        } else {
            EXPECT_EQ(f.port.Watcher()->LastQueueCount(), std::max(c.queued, 0));
        }
        EXPECT_TRUE(f.port.Close());
    }
}

TEST(SerialPortTest, BytesLeftInTheQueueGiveAnotherPacketAtTheNextCharacter) {
    Fixture f;
    int packets = 0, chars = 0;
    f.port.onPacket = [&] { ++packets; };
    f.port.onByteReceived = [&] { ++chars; };
    f.port.packetSize = 10;
    f.script->bytesAvailable = 12;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::ByteReceived);
    f.script->Push(PortEvent::ByteReceived);
    ASSERT_TRUE(PumpUntil(f.handover, [&] { return chars == 2; }));
    EXPECT_EQ(packets, 2);
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, HandlersAreLookedUpWhenDispatched) {
    Fixture f;
    int packets = 0, chars = 0;
    f.port.onLineError = [&] { f.port.onPacket = nullptr; };
    f.port.onPacket = [&] { ++packets; };
    // A handler that clears itself while it runs.
    f.port.onByteReceived = [&] {
        ++chars;
        f.port.onByteReceived = nullptr;
    };
    f.port.packetSize = 1;
    f.script->bytesAvailable = 5;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::LineError | PortEvent::ByteReceived);
    f.script->Push(PortEvent::ByteReceived);
    ASSERT_TRUE(PumpUntil(f.handover, [&] {
        std::lock_guard lock(f.script->mu);
        return f.script->batches.empty() && f.script->waiting;
    }));
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(chars, 1);
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, CloseFromInsideAHandlerIsRefusedWithoutDeadlock) {
    Fixture f;
    int calls = 0;
    bool closedInside = true;
    f.port.onPacket = [&] {
        ++calls;
        closedInside = f.port.Close();
    };
    f.port.packetSize = 1;
    f.script->bytesAvailable = 1;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::ByteReceived);
    ASSERT_TRUE(PumpUntil(f.handover, [&] { return calls == 1; }));
    EXPECT_FALSE(closedInside);
    EXPECT_TRUE(f.port.IsOpen());
    EXPECT_TRUE(f.port.Close());
    EXPECT_FALSE(f.port.IsOpen());
}

TEST(SerialPortTest, CloseRunsABatchDetectedJustBeforeTheStop) {
    Fixture f;
    int packets = 0;
    f.port.onPacket = [&] { ++packets; };
    f.port.packetSize = 28;
    f.script->bytesAvailable = 28;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::ByteReceived);
    // The watcher has handed the batch over and waits for the main thread.
    ASSERT_TRUE(test::WaitReadable(f.handover.WakeFd()));
    EXPECT_EQ(packets, 0);
    EXPECT_TRUE(f.port.Close());
    EXPECT_EQ(packets, 1);
}

TEST(SerialPortTest, CloseOnAQuietLineEndsTheWatcherWithoutCallingHandlers) {
    Fixture f;
    int calls = 0;
    f.port.onLineError = [&] { ++calls; };
    f.port.onPacket = [&] { ++calls; };
    f.port.onByteReceived = [&] { ++calls; };
    f.port.packetSize = 28;
    ASSERT_TRUE(f.port.Open());
    const auto start = test::Clock::now();
    EXPECT_TRUE(f.port.Close());
    EXPECT_LT(test::MsSince(start), 2000);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(f.script->masks, (std::vector<PortEvents>{PortEvent::ByteReceived | PortEvent::LineError, {}}));
    EXPECT_EQ(f.script->flushes, (std::vector<uint32_t>{0x000F, 0x0003}));
}

TEST(SerialPortTest, CloseReturnsWhenTheMainLoopHasShutTheHandOver) {
    Fixture f;
    f.port.onPacket = [] {};
    f.port.packetSize = 1;
    f.script->bytesAvailable = 1;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::ByteReceived);
    ASSERT_TRUE(test::WaitReadable(f.handover.WakeFd()));
    f.handover.Shutdown();
    EXPECT_TRUE(f.port.Close());
}

}  // namespace
}  // namespace vx
