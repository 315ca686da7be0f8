#include "serial/serialport.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/settingsstore.h"
#include "serial/portwatcher.h"

namespace vx {

SerialPort::SerialPort(HandOver& handover, DeviceFactory device, PortResolver resolve)
    : handover_(handover), makeDevice_(std::move(device)), resolve_(std::move(resolve)) {}

SerialPort::~SerialPort() {
    if (open_) {
        try {
            Close();
        } catch (...) {
            // A handler failed while the port was shutting down; the port is closed regardless.
        }
    }
}

void SerialPort::SetHandlers(std::function<void()> packet, std::function<void()> lineError) {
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
    if (onCts) eventMask_.Add(PortEvent::Cts);
    if (onDsr) eventMask_.Add(PortEvent::Dsr);
    if (onLineError) eventMask_.Add(PortEvent::LineError);
    if (onRing) eventMask_.Add(PortEvent::Ring);
    if (onCarrierDetect) eventMask_.Add(PortEvent::CarrierDetect);
    if (onByteReceived || onPacket) eventMask_.Add(PortEvent::ByteReceived);
    if (onEventChar) eventMask_.Add(PortEvent::EventChar);
    if (onTransmitEmpty) eventMask_.Add(PortEvent::TransmitEmpty);
    dev->SetEventMask(eventMask_);
    dev->Flush(FlushFlag::AbortWrite | FlushFlag::AbortRead | FlushFlag::DiscardOutput |
               FlushFlag::DiscardInput);

    device_ = std::move(dev);
    watching_ = !eventMask_.Empty();
    if (watching_) {
        watcher_ = std::make_unique<PortWatcher>(*device_, *this, handover_);
        watcher_->Start();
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
    // From inside a handler the watcher is blocked on that very handler: waiting for it to end
    // would wait forever.
    if (dispatching_ > 0) return false;
    device_->Flush(FlushFlag::AbortWrite | FlushFlag::AbortRead);
    std::exception_ptr failure;
    if (watching_ && watcher_) {
        watcher_->RequestStop();
        device_->SetEventMask({});  // ends the pending wait
        try {
            watcher_->Wait();
        } catch (...) {
            failure = std::current_exception();
        }
        watcher_.reset();
    }
    open_ = false;
    if (onClose) {
        auto h = onClose;
        try {
            h();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    const bool ok = device_->Close();
    device_.reset();
    if (failure) std::rethrow_exception(failure);
    return ok;
}

bool SerialPort::Write(const uint8_t* buffer, int32_t count) {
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

std::unique_ptr<SerialPort> MakeAmplifierPort(HandOver& handover, SerialPort::DeviceFactory device,
                                              SerialPort::PortResolver resolve) {
    auto port = std::make_unique<SerialPort>(handover, std::move(device), std::move(resolve));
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
