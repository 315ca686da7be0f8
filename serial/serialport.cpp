/*
 * Drives one serial device and turns what wakes its descriptor into handler calls. Open configures
 * a device held locally, then takes it over and sets up a watch; the watch leads to OnReadable,
 * which takes the events, drops those outside the mask and passes the rest to Dispatch. While
 * dispatching_ is above zero, Close just sets closeDue_ and the end of the dispatch carries it
 * out. Write and Read go straight to the device and wait there for up to the set time-out.
 */
#include "serial/serialport.h"

#include <utility>

#include "platform/settingsstore.h"

namespace vx {

namespace {

// Calls a copy, so that a handler may rebind or clear its own member while it runs.
void Fire(const std::function<void()>& handler) {
    if (!handler) return;
    auto call = handler;
    call();
}

}  // namespace

SerialPort::SerialPort(FdWatchSource& loop, DeviceFactory device, PortResolver resolve)
    : loop_(loop), makeDevice_(std::move(device)), resolve_(std::move(resolve)) {}

SerialPort::~SerialPort() {
    // With a count left above zero, Close would just set closeDue_ and return, with nothing left
    // to carry it out.
    dispatching_ = 0;  // nothing dispatches once the port is going
    Close();
}

void SerialPort::SetHandlers(std::function<void()> packet, std::function<void()> lineError) {
    // Open fixes the event mask, so a handler bound here on an open port gets its event just when
    // the mask already holds it.
    onPacket = std::move(packet);
    onLineError = std::move(lineError);
}

void SerialPort::NoteFault(PortFault::Step step, int error) {
    // The first failure is the cause; what fails after it mostly follows from it.
    if (fault_.step == PortFault::Step::None) fault_ = {step, error};
}

bool SerialPort::Open() {
    if (open_) return false;
    fault_ = {};
    devicePath_ = resolve_ ? resolve_(portName) : SettingsStore().DevicePath(portName);
    const std::string& path = devicePath_;
    if (path.empty()) {
        NoteFault(PortFault::Step::NoDevice, 0);
        return false;
    }
    std::unique_ptr<SerialDevice> dev = makeDevice_ ? makeDevice_() : std::make_unique<TermiosDevice>();
    if (!dev || !dev->Open(path)) {
        NoteFault(PortFault::Step::Open, dev ? dev->LastErrno() : 0);
        return false;
    }

    // The errno is noted first because the flush and close that follow may overwrite it. device_
    // has not been touched yet, so the port stays closed.
    auto fail = [this, &dev] {
        NoteFault(PortFault::Step::Setup, dev->LastErrno());
        dev->Flush(FlushFlag::AbortWrite | FlushFlag::AbortRead);
        dev->Close();
        return false;
    };
    if (!dev->SetQueueSizes(receiveQueueSize, transmitQueueSize)) return fail();
    if (!dev->GetLineSettings(settings_)) return fail();
    settings_.baudRate = line.baudRate;
    settings_.stopBits = line.stopBits;
    settings_.parity = line.parity;
    settings_.dataBits = static_cast<uint8_t>(line.dataBits);
    settings_.flowFlags = line.flow;
    if (xonLimit != 0) settings_.xonLimit = static_cast<uint16_t>(xonLimit & 0xFFFF);
    if (xoffLimit != 0) settings_.xoffLimit = static_cast<uint16_t>(xoffLimit & 0xFFFF);
    if (xonChar != 0) settings_.xonChar = xonChar;
    if (xoffChar != 0) settings_.xoffChar = xoffChar;
    if (errorChar != 0) settings_.errorChar = errorChar;
    if (eofChar != 0) settings_.eofChar = eofChar;
    if (eventChar != 0) settings_.eventChar = eventChar;
    if (!dev->SetLineSettings(settings_)) return fail();

    timeouts_.readIntervalMs = static_cast<uint32_t>(readIntervalMs);
    timeouts_.readPerByteMs = 0;
    timeouts_.readConstantMs = static_cast<uint32_t>(readTimeoutMs);
    timeouts_.writePerByteMs = 0;
    timeouts_.writeConstantMs = static_cast<uint32_t>(writeTimeoutMs);
    if (!dev->SetTimeouts(timeouts_)) return fail();

    eventMask_ = {};
    if (onBreak) eventMask_.Add(PortEvent::Break);
    if (onLineError) eventMask_.Add(PortEvent::LineError);
    if (onByteReceived || onPacket) eventMask_.Add(PortEvent::ByteReceived);
    dev->Flush(FlushFlag::AbortWrite | FlushFlag::AbortRead | FlushFlag::DiscardOutput |
               FlushFlag::DiscardInput);

    device_ = std::move(dev);
    queueCount_ = 0;
    closeDue_ = false;
    // A close can run inside the watch's own callback, so CloseNow keeps the retired watch alive
    // and it is freed here, at a later open.
    if (dispatching_ == 0) retired_.clear();
    // With no event asked for there is no watch and watch_ stays null; Write and Read do not
    // depend on it.
    if (!eventMask_.Empty()) {
        watch_ = loop_.WatchReadable(device_->Descriptor());
        watch_->onReadable = [this] { OnReadable(); };
    }
    open_ = true;
    if (onOpen) {
        auto h = onOpen;
        h();
    }
    return true;
}

bool SerialPort::Close() {
    if (!open_) return false;
    if (dispatching_ > 0) {
        closeDue_ = true;
        return true;
    }
    return CloseNow();
}

bool SerialPort::CloseNow() {
    closeDue_ = false;
    device_->Flush(FlushFlag::AbortWrite | FlushFlag::AbortRead);
    if (watch_) {
        watch_->setEnabled(false);
        retired_.push_back(std::move(watch_));
    }
    // open_ falls before onClose runs, so a Close from that handler returns false instead of
    // coming round again. The device itself is closed after the handler, and its result is what
    // CloseNow returns.
    open_ = false;
    Fire(onClose);
    const bool ok = device_->Close();
    device_.reset();
    return ok;
}

void SerialPort::OnReadable() {
    if (!open_ || dispatching_ > 0) return;
    ++wakeups_;
    const PortEvents events = device_->TakeEvents() & eventMask_;
    // Done before the masked events are looked at: a hang-up whose event is masked out does not
    // reach Dispatch, and the loop would keep waking on the dead descriptor.
    if (device_->HungUp()) watch_->setEnabled(false);
    if (!events.Empty()) Dispatch(events);
}

void SerialPort::Dispatch(PortEvents events) {
    // However the handlers end: the watch comes back unless the line hung up, and a close that
    // fell due inside them happens now.
    struct Scope {
        SerialPort& port;
        explicit Scope(SerialPort& p) : port(p) {
            ++port.dispatching_;
            port.watch_->setEnabled(false);
        }
        ~Scope() {
            if (--port.dispatching_ > 0 || !port.open_) return;
            if (port.closeDue_) {
                port.CloseNow();
                return;
            }
            if (port.watch_ && !port.device_->HungUp()) port.watch_->setEnabled(true);
        }
    } scope(*this);

    if (events.Contains(PortEvent::Break)) Fire(onBreak);
    if (events.Contains(PortEvent::LineError)) Fire(onLineError);
    if (events.Contains(PortEvent::ByteReceived)) {
        const int32_t n = BytesAvailable();
        queueCount_ = n < 0 ? 0 : n;
        // With a packetSize of 8 and 5 bytes waiting, just onByteReceived fires; with 20 waiting,
        // onPacket runs once, not twice, and the count is already 0 when it does.
        if (onPacket && packetSize != 0 && packetSize <= queueCount_) {
            queueCount_ = 0;
            Fire(onPacket);
        }
        Fire(onByteReceived);
    }
}

bool SerialPort::Write(const uint8_t* buffer, int32_t count) {
    // A call on a closed port fails without noting a fault, so Fault still names the earlier
    // cause.
    if (!open_) return false;
    if (device_->Write(buffer, count, writeTimeoutMs)) return true;
    NoteFault(PortFault::Step::Write, device_->LastErrno());
    return false;
}

bool SerialPort::Read(uint8_t* buffer, int32_t count) {
    if (!open_) return false;
    if (device_->Read(buffer, count, readTimeoutMs)) return true;
    NoteFault(PortFault::Step::Read, device_->LastErrno());
    return false;
}

int32_t SerialPort::BytesAvailable() {
    if (!open_) return -1;
    return device_->BytesAvailable();
}

std::unique_ptr<SerialPort> MakeAmplifierPort(FdWatchSource& loop, SerialPort::DeviceFactory device,
                                              SerialPort::PortResolver resolve) {
    auto port = std::make_unique<SerialPort>(loop, std::move(device), std::move(resolve));
    // RtsControl::Enable is 1 and shifted by 12 gives 4096; with Binary as 1 and ParityCheck as 2
    // the flow word is 4099.
    port->line = {.baudRate = 9600,
                  .dataBits = DataBits::Eight,
                  .parity = Parity::Even,
                  .stopBits = StopBits::One,
                  .flow = FlowFlag::Binary | FlowFlag::ParityCheck | ToFlowFlags(RtsControl::Enable)};
    port->portName = "COM1";
    port->receiveQueueSize = 2048;
    port->transmitQueueSize = 1024;
    port->readIntervalMs = 0;
    port->writeTimeoutMs = 30000;
    port->readTimeoutMs = 30000;
    // No packet is reported until SetPacketSize gives a size other than zero.
    port->packetSize = 0;
    port->xonLimit = 0;
    port->xoffLimit = 0;
    port->xonChar = 0x13;
    port->xoffChar = 0x11;
    port->errorChar = 0;
    port->eofChar = 0;
    port->eventChar = 0;
    return port;
}

}  // namespace vx
