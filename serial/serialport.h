// The serial port: opens and configures one device from its settings, writes and reads with
// time-outs, and reports line events through its on... handlers. Everything runs on the main
// thread: the event loop watches the device's descriptor and the port dispatches what the
// device reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fdwatch.h"
#include "serial/packetport.h"
#include "serial/serialdevice.h"

namespace vx {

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

    // loop: watches the device's descriptor. device: makes the device at each open (default: the
    // termios device). resolve: port name to device path (default: the settings store's [Ports]
    // map, read at each open).
    explicit SerialPort(FdWatchSource& loop, DeviceFactory device = {}, PortResolver resolve = {});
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
    int32_t packetSize = 0;  // read at every receive event
    int32_t xonLimit = 0;
    int32_t xoffLimit = 0;
    uint8_t xonChar = 0x13;
    uint8_t xoffChar = 0x11;
    uint8_t errorChar = 0x00;
    uint8_t eofChar = 0x00;
    uint8_t eventChar = 0x00;

    // A handler bound at Open puts its event in the mask; each is looked up when its event is
    // dispatched, so it may be rebound or cleared meanwhile. While they run the descriptor is not
    // watched: a nested event loop (a modal box) cannot re-enter the port.
    std::function<void()> onBreak;
    std::function<void()> onLineError;
    std::function<void()> onByteReceived;
    std::function<void()> onOpen;
    std::function<void()> onClose;
    // At least packetSize bytes are waiting; runs before onByteReceived of the same event.
    std::function<void()> onPacket;

    void SetHandlers(std::function<void()> onPacket, std::function<void()> onLineError) override;
    [[nodiscard]] bool Open() override;
    // Called from inside one of this port's handlers, the close happens once the dispatch has
    // returned (the rest of the dispatch still sees an open port); true then too.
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
    // The events the handlers bound at the last Open ask for.
    PortEvents EventMask() const { return eventMask_; }
    // Whether the event loop watches the device now.
    bool Watching() const { return watch_ && watch_->enabled(); }
    // The receive queue's count at the last receive event; 0 once it made a packet.
    int32_t LastQueueCount() const { return queueCount_; }
    // How often the descriptor woke the port; a quiet line adds none.
    uint64_t Wakeups() const { return wakeups_; }

private:
    void NoteFault(PortFault::Step step, int error);
    void OnReadable();
    void Dispatch(PortEvents events);
    bool CloseNow();

    FdWatchSource& loop_;
    DeviceFactory makeDevice_;
    PortResolver resolve_;

    std::unique_ptr<SerialDevice> device_;
    DeviceLineSettings settings_;
    PortTimeouts timeouts_;
    PortEvents eventMask_;
    std::unique_ptr<FdWatch> watch_;
    // Watches whose own callback may still be running when they were let go.
    std::vector<std::unique_ptr<FdWatch>> retired_;
    std::string devicePath_;
    PortFault fault_;
    int32_t queueCount_ = 0;
    uint64_t wakeups_ = 0;
    bool open_ = false;
    int dispatching_ = 0;
    bool closeDue_ = false;
};

// The port as the main window configures it: input queue 2048, even parity, flag word 4099
// (binary, parity check, RTS on, DTR off). The caller binds the handlers.
std::unique_ptr<SerialPort> MakeAmplifierPort(FdWatchSource& loop, SerialPort::DeviceFactory device = {},
                                              SerialPort::PortResolver resolve = {});

}  // namespace vx
