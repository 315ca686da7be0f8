// SerialPort over a scripted device on the virtual clock: what Open hands the driver, the event
// mask, the dispatch order, the packet test and closing.
#include "serial/serialport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/serialrig.h"

namespace vx {
namespace {

using test::FakeFactory;
using test::FakeScript;

// Members are initialised in declaration order and the script and port initialisers use the ones
// before them, so the clock must stay first and the port last. Destruction runs the other way
// round, so the port goes before the script and clock it works with.
struct Fixture {
    VirtualClock clock;
    std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>(clock);
    // The resolver ignores the name it is given, so Open reaches the fake device whatever portName
    // holds.
    SerialPort port{clock, FakeFactory(script), [](const std::string&) { return "/dev/fake"; }};
};

TEST(SerialPortTest, AmplifierPortHandsItsStoredValuesToTheDriver) {
    VirtualClock clock;
    auto script = std::make_shared<FakeScript>(clock);
    // Five distinct non-zero values are planted in the driver, so the checks below can tell a
    // value that was left alone from one that a zero setting overwrote.
    script->driver.xonLimit = 77;
    script->driver.xoffLimit = 88;
    script->driver.errorChar = 5;
    script->driver.eofChar = 6;
    script->driver.eventChar = 7;
    // Only COM1 resolves here. The check on openedPath therefore also proves that the port asks
    // for COM1, since another name would give an empty path and a failed Open.
    auto port = MakeAmplifierPort(clock, FakeFactory(script), [](const std::string& name) {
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
    // The settings are dereferenced without a test of their own, so the fatal assertion on Open
    // has to stay above this line.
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
    EXPECT_EQ(port->EventMask(), PortEvent::ByteReceived | PortEvent::LineError);
    // Opening flushes exactly once. Close adds a second entry, 0x0003, so this comparison must run
    // before the port is closed.
    EXPECT_EQ(script->flushes, std::vector<uint32_t>{0x000F});
    EXPECT_TRUE(port->Watching());
    EXPECT_TRUE(port->Close());
}

TEST(SerialPortTest, NonZeroSettingsAreCutToTheirFieldWidth) {
    Fixture f;
    f.port.line.dataBits = DataBits::Seven;
    // The limits keep their low 16 bits: 0x12345 becomes 0x2345 and 0x10002 becomes 0x0002. Both
    // remainders are non-zero, so the result cannot be confused with a limit that was left to the
    // driver.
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
    // Pointers to the port's handler members, so that a table row can name the handlers to bind
    // and the loop can bind them with one statement on a fresh port.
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
         {&SerialPort::onBreak, &SerialPort::onLineError, &SerialPort::onByteReceived},
         PortEvents::FromBits(0x00C1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Binding comes before Open so that the mask read afterwards can reflect these handlers.
        // The handlers are empty because only the mask and the number of takes matter here.
        for (auto member : c.bound) f.port.*member = [] {};
        ASSERT_TRUE(f.port.Open());
        EXPECT_EQ(f.port.EventMask(), c.mask);
        EXPECT_EQ(f.port.Watching(), !c.mask.Empty());
        // Without a handler for it, what arrives is never even looked at.
        f.script->Push(PortEvents::FromBits(0x00C1));
        f.clock.RunDue();
        // One pushed batch costs one take on a watched port. With an empty mask the port is open
        // but not watching, so the batch stays in the script and the count stays 0.
        EXPECT_EQ(f.script->takes, c.mask.Empty() ? 0 : 1);
        EXPECT_TRUE(f.port.Close());
        EXPECT_FALSE(f.port.Watching());
    }
}

TEST(SerialPortTest, AFailedStepReleasesTheDeviceAndLeavesThePortClosed) {
    // Each row names one failure switch of the script. If the device itself cannot be opened there
    // is nothing to release, so no flush and no close are expected; each later step fails with the
    // device already held, which costs one flush with 0x0003 and one close.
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
        // The open event belongs to success only, so the handler must not have run by the time
        // Open returns false.
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(f.script->flushes, c.flushes);
        EXPECT_EQ(f.script->closes, c.closes);
        EXPECT_FALSE(f.port.IsOpen());
        EXPECT_EQ(f.port.BytesAvailable(), -1);
        EXPECT_FALSE(f.port.Watching());
        // The failed Open has already released whatever it held, so Close finds a closed port and
        // returns false.
        EXPECT_FALSE(f.port.Close());
        // The resolved path outlives the failure, which lets a caller name the device in its
        // message together with the step and errno below.
        EXPECT_EQ(f.port.DevicePath(), "/dev/fake");
        EXPECT_EQ(f.port.Fault().step, c.step);
        EXPECT_EQ(f.port.Fault().error, EACCES);
    }
}

TEST(SerialPortTest, UnresolvablePortNameFailsWithoutTouchingADevice) {
    Fixture f;
    // The fixture's own port resolves every name, so this test builds a second one over the same
    // script with a resolver that finds nothing. The script's count of opens then shows that no
    // device was tried.
    SerialPort port(f.clock, FakeFactory(f.script), [](const std::string&) { return ""; });
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(f.script->opens, 0);
    EXPECT_EQ(port.DevicePath(), "");
    EXPECT_EQ(port.Fault().step, PortFault::Step::NoDevice);
    // No device call was made, so there is no errno to report and the step alone tells the cause.
    EXPECT_EQ(port.Fault().error, 0);
}

TEST(SerialPortTest, ClosedPortRefusesEverything) {
    VirtualClock clock;
    SerialPort port(clock);
    uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(port.BytesAvailable(), -1);
    EXPECT_FALSE(port.Read(buf, 4));
    EXPECT_FALSE(port.Write(buf, 4));
    EXPECT_FALSE(port.Close());
}

TEST(SerialPortTest, OpenCloseEventsFireOnceEach) {
    Fixture f;
    std::vector<std::string> log;
    // The entry records the port's state at the moment of the call, which shows that IsOpen
    // already answers true inside onOpen.
    f.port.onOpen = [&] { log.push_back(f.port.IsOpen() ? "open(opened)" : "open(closed)"); };
    f.port.onClose = [&] {
        // Once nothing watches the device any more, before it is released.
        log.push_back(!f.port.Watching() && f.script->closes == 0 ? "close(ok)" : "close(bad)");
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
    // The handlers are bound below in exactly the reverse of the expected order, so the order in
    // the log can only come from the dispatch and not from the binding.
    auto bind = [&](std::function<void()> SerialPort::*m, const char* name) {
        // The name is captured by value because it is a parameter that ends with this call, while
        // the handler runs later. The log outlives the handlers' use and is captured by reference.
        f.port.*m = [&log, name] { log.push_back(name); };
    };
    bind(&SerialPort::onByteReceived, "byte received");
    bind(&SerialPort::onPacket, "packet");
    bind(&SerialPort::onLineError, "line error");
    bind(&SerialPort::onBreak, "break");
    f.port.packetSize = 28;
    f.script->bytesAvailable = 28;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvents::FromBits(0x00C1));
    f.clock.RunDue();
    EXPECT_EQ(log, (std::vector<std::string>{"break", "line error", "packet", "byte received"}));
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
    f.clock.RunDue();
    EXPECT_EQ(log, (std::vector<std::string>{"line error", "packet"}));
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, PacketTestComparesTheQueueWithPacketSize) {
    struct Case {
        int32_t packetSize;
        int32_t queued;
        bool packet;
    };
    // A packet needs a size above zero and at least that many bytes queued: 27 of 28 is too few,
    // 28 and 29 are enough. A size of 0 switches the test off even with 100 bytes waiting.
    const Case cases[] = {
        {28, 27, false}, {28, 28, true},  {28, 29, true},  {1, 1, true},
        {0, 0, false},   {0, 100, false}, {28, -1, false},  // the queue count failed: nothing is waiting as
                                                            // far as we know
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.packetSize << " / " << c.queued);
        Fixture f;
        int packets = 0, chars = 0;
        // Starts at a value that no row expects, so a count that was not taken inside the handler
        // cannot pass as the reset one.
        int32_t countInPacket = -2;
        f.port.onPacket = [&] {
            ++packets;
            countInPacket = f.port.LastQueueCount();
        };
        f.port.onByteReceived = [&] { ++chars; };
        f.port.packetSize = c.packetSize;
        f.script->bytesAvailable = c.queued;
        ASSERT_TRUE(f.port.Open());
        f.script->Push(PortEvent::ByteReceived);
        f.clock.RunDue();
        // The byte handler runs whether or not there is a packet. Asserting it first proves that
        // the batch was dispatched, so a packet count of 0 means the test said no.
        ASSERT_EQ(chars, 1);
        EXPECT_EQ(packets, c.packet ? 1 : 0);
        if (c.packet) {
            EXPECT_EQ(countInPacket, 0);  // reset before the handler runs
        } else {
            // Without a packet the count stays readable after the dispatch: 27 remains 27, while
            // the failed count of -1 is kept as 0.
            EXPECT_EQ(f.port.LastQueueCount(), std::max(c.queued, 0));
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
    // The packet handler reads nothing, so the queue still reports 12 when the second event comes.
    // 12 is at least 10 both times, which gives two packets from the same waiting bytes.
    f.script->bytesAvailable = 12;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::ByteReceived);
    f.script->Push(PortEvent::ByteReceived);
    f.clock.RunDue();
    ASSERT_EQ(chars, 2);
    EXPECT_EQ(packets, 2);
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, HandlersAreLookedUpWhenDispatched) {
    Fixture f;
    int packets = 0, chars = 0;
    // The line error step runs before the receive step of the same batch, so onPacket is already
    // gone when its turn comes, although 5 queued bytes satisfy a packet size of 1.
    f.port.onLineError = [&] { f.port.onPacket = nullptr; };
    f.port.onPacket = [&] { ++packets; };
    // A handler that clears itself while it runs.
    f.port.onByteReceived = [&] {
        ++chars;
        // The assignment destroys the stored lambda while it is executing. A port that called the
        // member directly would be running a destroyed object, and for the same reason nothing
        // captured may be used after this statement.
        f.port.onByteReceived = nullptr;
    };
    f.port.packetSize = 1;
    f.script->bytesAvailable = 5;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::LineError | PortEvent::ByteReceived);
    f.script->Push(PortEvent::ByteReceived);
    f.clock.RunDue();
    // Both batches were taken although the handlers went away in between: clearing a handler after
    // Open does not stop the watching.
    EXPECT_TRUE(f.script->batches.empty());
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(chars, 1);
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, CloseFromInsideAHandlerHappensOnceTheDispatchHasReturned) {
    Fixture f;
    std::vector<std::string> log;
    f.port.onLineError = [&] {
        log.push_back("line error");
        // Close accepts the request and returns true, but the port still reports open on the next
        // line. The release waits until the remaining handlers of this batch have run.
        EXPECT_TRUE(f.port.Close());
        log.push_back(f.port.IsOpen() ? "still open" : "closed");
    };
    // The rest of the dispatch still sees an open port.
    f.port.onPacket = [&] { log.push_back(f.port.IsOpen() ? "packet (open)" : "packet (closed)"); };
    f.port.onClose = [&] { log.push_back("close"); };
    f.port.packetSize = 1;
    f.script->bytesAvailable = 1;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::LineError | PortEvent::ByteReceived);
    f.clock.RunDue();
    EXPECT_EQ(log, (std::vector<std::string>{"line error", "still open", "packet (open)", "close"}));
    EXPECT_FALSE(f.port.IsOpen());
    EXPECT_FALSE(f.port.Watching());
    EXPECT_EQ(f.script->closes, 1);
}

// A modal box inside a handler runs a nested event loop: what arrives meanwhile waits for the
// handler to return instead of re-entering it.
TEST(SerialPortTest, ANestedEventLoopInsideAHandlerDoesNotReenterThePort) {
    Fixture f;
    int depth = 0, deepest = 0, packets = 0;
    f.port.onPacket = [&] {
        ++packets;
        deepest = std::max(deepest, ++depth);
        // Only the first packet pushes another batch. Without this guard each packet would produce
        // the next one and RunDue would have no end.
        if (packets == 1) {
            f.script->Push(PortEvent::ByteReceived);
            // Advancing the clock here runs due work while the handler is still on the stack, as a
            // nested loop would. A port that dispatched now would raise the depth to 2.
            f.clock.Advance(1000);  // the box stays open a while
            EXPECT_EQ(packets, 1);
        }
        --depth;
    };
    f.port.packetSize = 1;
    f.script->bytesAvailable = 1;
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::ByteReceived);
    f.clock.RunDue();
    // The batch pushed during the first handler is held back, not lost: it is delivered within the
    // same RunDue once that handler has returned.
    EXPECT_EQ(packets, 2);
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(f.port.Close());
}

// A pulled adapter: one line error, then the descriptor is left alone.
TEST(SerialPortTest, AHungUpDeviceIsNoLongerWatched) {
    Fixture f;
    int errors = 0;
    f.port.onLineError = [&] {
        ++errors;
        // The hang-up is set from inside the handler, so the batch itself is taken from a working
        // device and the port has to notice the change after dispatching it.
        f.script->hungUp = true;
    };
    ASSERT_TRUE(f.port.Open());
    f.script->Push(PortEvent::LineError);
    f.clock.RunDue();
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(f.port.Watching());
    f.script->Push(PortEvent::LineError);
    f.clock.Advance(1000);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(f.script->takes, 1);
    // Losing the device ends the watching but does not close the port. It still counts as open,
    // and its owner has to call Close.
    EXPECT_TRUE(f.port.IsOpen());
    EXPECT_TRUE(f.port.Close());
}

TEST(SerialPortTest, CloseOnAQuietLineCallsNoHandler) {
    Fixture f;
    int calls = 0;
    f.port.onLineError = [&] { ++calls; };
    f.port.onPacket = [&] { ++calls; };
    f.port.onByteReceived = [&] { ++calls; };
    f.port.packetSize = 28;
    ASSERT_TRUE(f.port.Open());
    EXPECT_TRUE(f.port.Close());
    // Time moves on after the close so that any work still scheduled would show up in the
    // counters.
    f.clock.Advance(1000);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(f.script->takes, 0);
    EXPECT_EQ(f.script->flushes, (std::vector<uint32_t>{0x000F, 0x0003}));
}

// What arrives after the close is never dispatched, even when it was already announced.
TEST(SerialPortTest, NothingIsDispatchedAfterClose) {
    Fixture f;
    int packets = 0;
    f.port.onPacket = [&] { ++packets; };
    f.port.packetSize = 28;
    f.script->bytesAvailable = 28;
    ASSERT_TRUE(f.port.Open());
    // The event is announced but the clock has not run yet, so its dispatch is still outstanding
    // when Close is called. RunDue afterwards gives it the chance to come through.
    f.script->Push(PortEvent::ByteReceived);
    EXPECT_TRUE(f.port.Close());
    f.clock.RunDue();
    EXPECT_EQ(packets, 0);
}

}  // namespace
}  // namespace vx
