// The serial device under Trs232c: the handful of communications calls the component makes,
// as an interface so that tests can put a scripted device in place of a real port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct termios;

namespace vx {

// Communication events, with the values the amplifier tool has always used for them.
constexpr uint32_t EV_RXCHAR = 0x0001;
constexpr uint32_t EV_RXFLAG = 0x0002;
constexpr uint32_t EV_TXEMPTY = 0x0004;
constexpr uint32_t EV_CTS = 0x0008;
constexpr uint32_t EV_DSR = 0x0010;
constexpr uint32_t EV_RLSD = 0x0020;
constexpr uint32_t EV_BREAK = 0x0040;
constexpr uint32_t EV_ERR = 0x0080;
constexpr uint32_t EV_RING = 0x0100;

constexpr uint32_t PURGE_TXABORT = 0x0001;
constexpr uint32_t PURGE_RXABORT = 0x0002;
constexpr uint32_t PURGE_TXCLEAR = 0x0004;
constexpr uint32_t PURGE_RXCLEAR = 0x0008;

constexpr uint8_t NOPARITY = 0;
constexpr uint8_t ODDPARITY = 1;
constexpr uint8_t EVENPARITY = 2;
constexpr uint8_t MARKPARITY = 3;
constexpr uint8_t SPACEPARITY = 4;

constexpr uint8_t ONESTOPBIT = 0;
constexpr uint8_t ONE5STOPBITS = 1;
constexpr uint8_t TWOSTOPBITS = 2;

// Bits of the DCB flag word (bit i is element i of rsflowset).
constexpr uint32_t DCB_fBinary = 1u << 0;
constexpr uint32_t DCB_fParity = 1u << 1;
constexpr uint32_t DCB_fOutxCtsFlow = 1u << 2;
constexpr uint32_t DCB_fOutxDsrFlow = 1u << 3;
constexpr uint32_t DCB_fDtrControlShift = 4;  // two bits
constexpr uint32_t DCB_fDsrSensitivity = 1u << 6;
constexpr uint32_t DCB_fTXContinueOnXoff = 1u << 7;
constexpr uint32_t DCB_fOutX = 1u << 8;
constexpr uint32_t DCB_fInX = 1u << 9;
constexpr uint32_t DCB_fErrorChar = 1u << 10;
constexpr uint32_t DCB_fNull = 1u << 11;
constexpr uint32_t DCB_fRtsControlShift = 12;  // two bits
constexpr uint32_t DCB_fAbortOnError = 1u << 14;

constexpr uint32_t DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
constexpr uint32_t RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                   RTS_CONTROL_TOGGLE = 3;

// Line settings in the shape the component fills them.
struct Dcb {
  uint32_t BaudRate = 9600;
  uint32_t Flags = DCB_fBinary;
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 8;
  uint8_t Parity = NOPARITY;
  uint8_t StopBits = ONESTOPBIT;
  uint8_t XonChar = 0x11;
  uint8_t XoffChar = 0x13;
  uint8_t ErrorChar = 0;
  uint8_t EofChar = 0;
  uint8_t EvtChar = 0;
};

struct CommTimeouts {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;
};

// One open serial port. Everything but WaitEvent is called on the main thread; WaitEvent runs
// on the watcher thread, and SetMask may be called from the main thread while it blocks.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Opens the device exclusively; false when it is missing, not a terminal or held elsewhere.
  virtual bool Open(const std::string& path) = 0;
  virtual bool SetupQueues(int32_t rxSize, int32_t txSize) = 0;
  virtual bool GetState(Dcb& dcb) = 0;
  virtual bool SetState(const Dcb& dcb) = 0;
  virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
  // Changing the mask ends a pending WaitEvent.
  virtual bool SetMask(uint32_t mask) = 0;
  virtual bool Purge(uint32_t flags) = 0;
  // Bytes waiting in the receive queue; -1 when the device does not answer.
  virtual int32_t InQueue() = 0;
  // Both move exactly count bytes within waitMs or fail.
  virtual bool Write(const uint8_t* data, int32_t count, int32_t waitMs) = 0;
  virtual bool Read(uint8_t* data, int32_t count, int32_t waitMs) = 0;
  // Blocks until a masked event occurs (events = its bits) or the mask changes (events = its
  // bits, usually 0). False when the wait itself failed.
  virtual bool WaitEvent(uint32_t& events) = 0;
  // Releases the device; true when it was open and closing succeeded.
  virtual bool Close() = 0;
};

// The termios implementation. Linux honours these DCB flag bits: fParity (input parity check,
// INPCK; a byte in error arrives as 0 where Windows passes it on, which never matters here since
// a line error ends the transaction), fOutxCtsFlow and RTS_CONTROL_HANDSHAKE (both CRTSCTS, which Linux cannot split),
// fDtrControl enable/disable and fRtsControl enable/disable (modem lines), fOutX (IXON) and
// fInX (IXOFF) with XonChar/XoffChar. It can't honour fOutxDsrFlow, DTR_CONTROL_HANDSHAKE,
// fDsrSensitivity, fTXContinueOnXoff, fErrorChar, fNull, RTS_CONTROL_TOGGLE (taken as enable)
// or fAbortOnError, nor XonLim, XoffLim, ErrorChar, EofChar and EvtChar; fBinary is always so.
// Events: EV_RXCHAR from the line discipline, EV_ERR and EV_BREAK from the driver's counters
// where it keeps them (not on a pseudo-terminal), an input-buffer overflow counted as an
// overrun; the modem-line, EV_RXFLAG and EV_TXEMPTY events are never reported: none has a
// source the event wait can poll (modem lines would need a thread blocked in TIOCMIWAIT), and
// the program binds none of them.
class PosixSerialDevice final : public SerialDevice {
 public:
  PosixSerialDevice();
  ~PosixSerialDevice() override;
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

  bool Open(const std::string& path) override;
  bool SetupQueues(int32_t rxSize, int32_t txSize) override;
  bool GetState(Dcb& dcb) override;
  bool SetState(const Dcb& dcb) override;
  bool SetTimeouts(const CommTimeouts& timeouts) override;
  bool SetMask(uint32_t mask) override;
  bool Purge(uint32_t flags) override;
  int32_t InQueue() override;
  bool Write(const uint8_t* data, int32_t count, int32_t waitMs) override;
  bool Read(uint8_t* data, int32_t count, int32_t waitMs) override;
  bool WaitEvent(uint32_t& events) override;
  bool Close() override;

  int Fd() const;
  // How often the event wait woke up; a quiet line should add none.
  uint64_t Wakeups() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// The driver's error counters (TIOCGICOUNT) that become events.
struct LineCounters {
  int frame = 0, parity = 0, overrun = 0, buf_overrun = 0, brk = 0;
};
// EV_ERR for new framing, parity or overrun errors, EV_BREAK for a new break.
uint32_t CounterEvents(const LineCounters& before, const LineCounters& now);

// The termios speed constant of a rate; 0 when termios has none for it.
unsigned BaudToSpeed(uint32_t baud);
// Applies the line part of dcb (speed, size, parity, stop bits, flow flags, XON/XOFF chars) to
// t in raw mode. False when termios cannot express the speed or the byte size.
bool DcbToTermios(const Dcb& dcb, termios& t);

}  // namespace vx
