// The serial port: opens and configures one device from its settings, writes and reads with
// time-outs, and reports line events through its on... handlers, which always run on the main
// thread (the watcher hands each batch over through HandOver).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/handover.h"
#include "serial/packetport.h"
#include "serial/serialdevice.h"

namespace vx {

class PortWatcher;

// Speed and framing of the line as the port asks for them.
struct LineSettings {
    uint32_t baudRate = 9600;
    DataBits dataBits = DataBits::Eight;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    // Handed to the device whole, also bits that name no flag.
    FlowFlags flow = FlowFlag::Binary;
};

// The first failure of the port since its last Open, and the system's reason for it: what a
// caller needs to say more than the operator's message (vexolan-cli).
struct PortFault {
    enum class Step : uint8_t {
        None,
        NoDevice,  // the port name leads to no device path
        Open,      // the device could not be opened (missing, not a terminal, busy, no access)
        Setup,     // it opened but refused the line settings or the time-outs
        Write,
        Read,
    };
    Step step = Step::None;
    int error = 0;  // errno; 0 when the system gave none (a time-out, a rate termios lacks)
};

class SerialPort final : public PacketPort {
public:
    using DeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
    // Device path of a port name; "" when the name leads nowhere.
    using PortResolver = std::function<std::string(const std::string& portName)>;

    // handover: how the watcher reaches the main thread. device: makes the device at each open
    // (default: the termios device). resolve: port name to device path (default: the settings
    // store's [Ports] map, read at each open).
    explicit SerialPort(HandOver& handover, DeviceFactory device = {}, PortResolver resolve = {});
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Settings, read by Open. A zero limit or character leaves the driver's own value.
    LineSettings line;
    std::string portName = "COM1";
    int32_t receiveQueueSize = 1024;
    int32_t transmitQueueSize = 1024;
    int32_t readIntervalMs = 0;
    int32_t writeTimeoutMs = 30000;
    int32_t readTimeoutMs = 30000;
    int32_t packetSize = 0;  // read by the watcher's dispatch at every receive event
    int32_t xonLimit = 0;
    int32_t xoffLimit = 0;
    uint8_t xonChar = 0x13;
    uint8_t xoffChar = 0x11;
    uint8_t errorChar = 0x00;
    uint8_t eofChar = 0x00;
    uint8_t eventChar = 0x00;

    // A handler bound at Open puts its event in the mask; each is looked up when its event is
    // dispatched, so it may be rebound or cleared meanwhile.
    std::function<void()> onBreak;
    std::function<void()> onCts;
    std::function<void()> onDsr;
    std::function<void()> onLineError;
    std::function<void()> onRing;
    std::function<void()> onCarrierDetect;
    std::function<void()> onByteReceived;
    std::function<void()> onEventChar;
    std::function<void()> onTransmitEmpty;
    std::function<void()> onOpen;
    std::function<void()> onClose;
    // At least packetSize bytes are waiting; runs before onByteReceived of the same event.
    std::function<void()> onPacket;

    void SetHandlers(std::function<void()> onPacket, std::function<void()> onLineError) override;
    [[nodiscard]] bool Open() override;
    // Waits for the watcher while running its hand-overs. Called from inside one of this port's
    // handlers it would wait for itself: it returns false there and changes nothing; the caller
    // closes after the handler has returned.
    bool Close() override;
    [[nodiscard]] bool Write(const uint8_t* buffer, int32_t count) override;
    [[nodiscard]] bool Read(uint8_t* buffer, int32_t count) override;
    // Bytes waiting in the receive queue; -1 when closed or the device no longer answers.
    int32_t BytesAvailable() override;
    void SetPacketSize(int32_t size) override { packetSize = size; }
    bool IsOpen() const override { return open_; }

    // The settings last handed to the device (kept between opens, refilled at each open).
    const DeviceLineSettings& AppliedSettings() const { return settings_; }
    // The device path the last Open resolved portName to; "" when it led nowhere. Both outlive
    // Close, so that a caller can explain a failure after the engine has closed the port.
    const std::string& DevicePath() const { return devicePath_; }
    const PortFault& Fault() const { return fault_; }
    const PortWatcher* Watcher() const { return watcher_.get(); }

private:
    friend class PortWatcher;

    void NoteFault(PortFault::Step step, int error);

    HandOver& handover_;
    DeviceFactory makeDevice_;
    PortResolver resolve_;

    std::unique_ptr<SerialDevice> device_;
    DeviceLineSettings settings_;
    PortTimeouts timeouts_;
    PortEvents eventMask_;
    std::unique_ptr<PortWatcher> watcher_;
    std::string devicePath_;
    PortFault fault_;
    bool open_ = false;
    bool watching_ = false;
    int dispatching_ = 0;  // depth of the watcher's dispatch on the main thread
};

// The port as the main window configures it: input queue 2048, even parity, flag word 4099
// (binary, parity check, RTS on, DTR off). The caller binds the handlers.
std::unique_ptr<SerialPort> MakeAmplifierPort(HandOver& handover, SerialPort::DeviceFactory device = {},
                                              SerialPort::PortResolver resolve = {});

}  // namespace vx
