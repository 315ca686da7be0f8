// The serial device under SerialPort: the handful of calls the port makes, as an interface so
// that tests can put a scripted device in place of a real one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "serial/flagset.h"

struct termios;

namespace vx {

// What the device reports when its descriptor wakes the event loop, with the bit values the
// amplifier tool has always used. Only events Linux has a source for are here.
enum class PortEvent : uint32_t {
    ByteReceived = 0x0001,
    Break = 0x0040,
    LineError = 0x0080,
};
template <>
struct IsFlagEnum<PortEvent> : std::true_type {};
using PortEvents = FlagSet<PortEvent>;

// What Flush discards or ends.
enum class FlushFlag : uint32_t {
    AbortWrite = 0x0001,
    AbortRead = 0x0002,
    DiscardOutput = 0x0004,
    DiscardInput = 0x0008,
};
template <>
struct IsFlagEnum<FlushFlag> : std::true_type {};
using FlushFlags = FlagSet<FlushFlag>;

enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : uint8_t { One = 0, OnePointFive = 1, Two = 2 };
// The value is the number of bits.
enum class DataBits : uint8_t { Five = 5, Six = 6, Seven = 7, Eight = 8 };

// The flow flag word as the port's stored setting gives it (4099 on the amplifier line). Its
// bits follow the Windows DCB flag layout; the DTR and RTS modes take two bits each.
enum class FlowFlag : uint32_t {
    Binary = 1u << 0,
    ParityCheck = 1u << 1,
    CtsOutputFlow = 1u << 2,
    DsrOutputFlow = 1u << 3,
    DtrControlBit0 = 1u << 4,
    DtrControlBit1 = 1u << 5,
    DsrSensitivity = 1u << 6,
    TransmitContinueOnXoff = 1u << 7,
    XonXoffOutput = 1u << 8,
    XonXoffInput = 1u << 9,
    ReplaceErrorChar = 1u << 10,
    DiscardNull = 1u << 11,
    RtsControlBit0 = 1u << 12,
    RtsControlBit1 = 1u << 13,
    AbortOnError = 1u << 14,
};
template <>
struct IsFlagEnum<FlowFlag> : std::true_type {};
using FlowFlags = FlagSet<FlowFlag>;

// How the DTR and RTS lines are driven: the two-bit fields of the flow flag word.
enum class DtrControl : uint32_t { Disable = 0, Enable = 1, Handshake = 2 };
enum class RtsControl : uint32_t { Disable = 0, Enable = 1, Handshake = 2, Toggle = 3 };
inline constexpr int kDtrControlShift = 4;
inline constexpr int kRtsControlShift = 12;

constexpr DtrControl DtrControlOf(FlowFlags f) {
    return static_cast<DtrControl>((f.ToBits() >> kDtrControlShift) & 3);
}
constexpr RtsControl RtsControlOf(FlowFlags f) {
    return static_cast<RtsControl>((f.ToBits() >> kRtsControlShift) & 3);
}
constexpr FlowFlags ToFlowFlags(DtrControl mode) {
    return FlowFlags::FromBits(static_cast<uint32_t>(mode) << kDtrControlShift);
}
constexpr FlowFlags ToFlowFlags(RtsControl mode) {
    return FlowFlags::FromBits(static_cast<uint32_t>(mode) << kRtsControlShift);
}

// Everything the device's line is set to: the port reads the driver's, puts its own over them
// and hands them back.
struct DeviceLineSettings {
    uint32_t baudRate = 9600;
    FlowFlags flowFlags = FlowFlag::Binary;
    uint16_t xonLimit = 0;
    uint16_t xoffLimit = 0;
    uint8_t dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;
    uint8_t errorChar = 0;
    uint8_t eofChar = 0;
    uint8_t eventChar = 0;
};

// A read may last readPerByteMs * count + readConstantMs, a write likewise; with both zero only
// the caller's wait bounds it. readIntervalMs, when not zero, ends a read once that long passed
// without a byte after the first.
struct PortTimeouts {
    uint32_t readIntervalMs = 0;
    uint32_t readPerByteMs = 0;
    uint32_t readConstantMs = 0;
    uint32_t writePerByteMs = 0;
    uint32_t writeConstantMs = 0;
};

// One open serial port, used from the main thread only.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Opens the device exclusively; false when it is missing, not a terminal or held elsewhere.
    [[nodiscard]] virtual bool Open(const std::string& path) = 0;
    virtual bool SetQueueSizes(int32_t receiveSize, int32_t transmitSize) = 0;
    [[nodiscard]] virtual bool GetLineSettings(DeviceLineSettings& settings) = 0;
    [[nodiscard]] virtual bool SetLineSettings(const DeviceLineSettings& settings) = 0;
    virtual bool SetTimeouts(const PortTimeouts& timeouts) = 0;
    virtual bool Flush(FlushFlags what) = 0;
    // Bytes waiting in the receive queue; -1 when the device does not answer.
    virtual int32_t BytesAvailable() = 0;
    // Both move exactly count bytes within waitMs or fail.
    [[nodiscard]] virtual bool Write(const uint8_t* data, int32_t count, int32_t waitMs) = 0;
    [[nodiscard]] virtual bool Read(uint8_t* data, int32_t count, int32_t waitMs) = 0;
    // The descriptor the event loop watches for readability while the device is open.
    virtual int Descriptor() const = 0;
    // Never blocks. Called when the descriptor is readable: takes what the driver holds into the
    // receive queue (ByteReceived when something new came) and reports line errors and breaks
    // from the driver's counters; a hang-up is one LineError, after which HungUp holds.
    virtual PortEvents TakeEvents() = 0;
    // The device went away; its descriptor stays readable for ever and must not be watched.
    virtual bool HungUp() const = 0;
    // Releases the device; true when it was open and closing succeeded.
    virtual bool Close() = 0;
    // The errno of the last call above that failed on the main thread; 0 when it failed without
    // one (a time-out, settings termios cannot express).
    virtual int LastErrno() const { return 0; }
};

// The termios implementation. Linux honours these flow flags: ParityCheck (input parity check,
// INPCK; a byte in error arrives as 0 instead of as received, which never matters here since a
// line error ends the transaction), CtsOutputFlow and RtsControl::Handshake (both CRTSCTS,
// which Linux cannot split), DTR and RTS enable/disable (modem lines), XonXoffOutput (IXON) and
// XonXoffInput (IXOFF) with xonChar/xoffChar. It can't honour DsrOutputFlow,
// DtrControl::Handshake, DsrSensitivity, TransmitContinueOnXoff, ReplaceErrorChar, DiscardNull,
// RtsControl::Toggle (taken as enable) or AbortOnError, nor xonLimit, xoffLimit, errorChar,
// eofChar and eventChar; Binary is always so.
// Events: ByteReceived from the line discipline, LineError and Break from the driver's counters
// where it keeps them (not on a pseudo-terminal), an input-buffer overflow (the driver's, or
// more than the receive queue size waiting unread) counted as an overrun.
class TermiosDevice final : public SerialDevice {
public:
    TermiosDevice();
    ~TermiosDevice() override;
    TermiosDevice(const TermiosDevice&) = delete;
    TermiosDevice& operator=(const TermiosDevice&) = delete;

    [[nodiscard]] bool Open(const std::string& path) override;
    bool SetQueueSizes(int32_t receiveSize, int32_t transmitSize) override;
    [[nodiscard]] bool GetLineSettings(DeviceLineSettings& settings) override;
    [[nodiscard]] bool SetLineSettings(const DeviceLineSettings& settings) override;
    bool SetTimeouts(const PortTimeouts& timeouts) override;
    bool Flush(FlushFlags what) override;
    int32_t BytesAvailable() override;
    [[nodiscard]] bool Write(const uint8_t* data, int32_t count, int32_t waitMs) override;
    [[nodiscard]] bool Read(uint8_t* data, int32_t count, int32_t waitMs) override;
    int Descriptor() const override;
    PortEvents TakeEvents() override;
    bool HungUp() const override;
    bool Close() override;
    int LastErrno() const override;

    // How often TakeEvents ran; a quiet line should add none.
    uint64_t Wakeups() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The driver's error counters (TIOCGICOUNT) that become events.
struct LineCounters {
    int framing = 0, parity = 0, overrun = 0, bufferOverrun = 0, breaks = 0;
};
// LineError for new framing, parity or overrun errors, Break for a new break.
PortEvents CounterEvents(const LineCounters& before, const LineCounters& now);

// Applies the line part of settings (speed, size, parity, stop bits, flow flags, XON/XOFF chars)
// to t in raw mode. False when termios cannot express the speed, the byte size, the parity or
// the stop bits.
[[nodiscard]] bool LineSettingsToTermios(const DeviceLineSettings& settings, termios& t);

}  // namespace vx
