// Trs232c: the serial port component. Opens and configures one port from its properties,
// writes and reads with time-outs, and reports line events through its On... handlers, which
// always run on the main thread (the watcher hands each batch over through HandOver).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/handover.h"
#include "serial/serialdevice.h"

namespace vx {

class tcommthread;

enum rsflow {
  dfBinary,
  dfParity,
  dfOutxCtsFlow,
  dfOutxDsrFlow,
  dfDtrControl_b0,
  dfDtrControl_b1,
  dfDsrSensitivity,
  dfTXContinueOnXoff,
  dfOutX,
  dfInX,
  dfErrorChar,
  dfNull,
  dfRtsControl_b0,
  dfRtsControl_b1,
  dfAbortOnError,
};

// A set over the 15 flow elements; element i is bit i of flowflag.
class rsflowset {
 public:
  rsflowset() = default;
  rsflowset(std::initializer_list<rsflow> elements) {
    for (rsflow e : elements) bits_ |= uint16_t(1u << e);
  }
  static rsflowset FromBits(uint32_t bits) {
    rsflowset s;
    s.bits_ = uint16_t(bits & 0x7FFF);
    return s;
  }
  uint32_t Bits() const { return bits_; }
  bool Contains(rsflow e) const { return (bits_ >> e) & 1u; }
  rsflowset& operator<<(rsflow e) {
    bits_ |= uint16_t(1u << e);
    return *this;
  }
  rsflowset& operator>>(rsflow e) {
    bits_ &= uint16_t(~(1u << e));
    return *this;
  }
  bool operator==(const rsflowset&) const = default;

 private:
  uint16_t bits_ = 0;
};

class Trs232c {
 public:
  using DeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
  // Device path of a port name; "" when the name leads nowhere.
  using PortResolver = std::function<std::string(const std::string& portname)>;

  // handover: how the watcher reaches the main thread. device: makes the device at each open
  // (default: the termios device). resolve: port name to device path (default: the settings
  // store's [Ports] map, read at each open).
  explicit Trs232c(HandOver& handover, DeviceFactory device = {}, PortResolver resolve = {});
  ~Trs232c();
  Trs232c(const Trs232c&) = delete;
  Trs232c& operator=(const Trs232c&) = delete;

  // Published properties, read by open.
  int32_t charbit = 8;
  std::string stopbit = "1";
  int32_t bps = 9600;
  std::string portname = "COM1";
  int32_t rxbuffsize = 1024;
  int32_t txbuffsize = 1024;
  int32_t readinterval = 0;
  int32_t txtimeout = 30000;
  int32_t rxtimeout = 30000;
  std::string paritymode = "  し";  // no parity
  int32_t flowflag = 1;
  int32_t packetsize = 0;  // read by the watcher's dispatch at every receive event
  int32_t XonLim = 0;
  int32_t XoffLim = 0;
  uint8_t XonChar = 0x13;
  uint8_t XoffChar = 0x11;
  uint8_t ErrorChar = 0x00;
  uint8_t EofChar = 0x00;
  uint8_t EvtChar = 0x00;

  // The second view of flowflag (bits 0..14).
  rsflowset flow() const { return rsflowset::FromBits(static_cast<uint32_t>(flowflag)); }
  void setflow(rsflowset s) { flowflag = static_cast<int32_t>(s.Bits()); }

  // Published events. A handler bound at open puts its event in the mask; each is looked up
  // when its event is dispatched.
  std::function<void()> OnBREAK;
  std::function<void()> OnCTS;
  std::function<void()> OnDSR;
  std::function<void()> OnERR;
  std::function<void()> OnRING;
  std::function<void()> OnRLSD;
  std::function<void()> OnRXCHAR;
  std::function<void()> OnRXFLAG;
  std::function<void()> OnTXEMPTY;
  // Construction cannot fire a handler that can only be bound afterwards; kept for the set.
  std::function<void()> OnCreate;
  std::function<void()> OnOpen;
  std::function<void()> OnClose;
  std::function<void()> OnPACKET;

  bool open();
  // Waits for the watcher while running its hand-overs. Called from inside one of this
  // component's handlers it would wait for itself: it returns false there and changes nothing;
  // the caller closes after the handler has returned.
  bool close();
  bool write(const uint8_t* buffer, int32_t count);
  bool read(uint8_t* buffer, int32_t count);
  // Bytes waiting in the receive queue; -1 when closed or the device no longer answers.
  int32_t rxcount();

  bool IsOpen() const { return opened; }
  // The settings last handed to the device (kept between opens, refilled at each open).
  const Dcb& dcbState() const { return dcb; }
  const tcommthread* watcher() const { return commthread.get(); }

 private:
  friend class tcommthread;

  HandOver& handover_;
  DeviceFactory makeDevice_;
  PortResolver resolve_;

  std::unique_ptr<SerialDevice> hcomm;
  Dcb dcb;
  CommTimeouts timeouts;
  uint32_t evtmask = 0;
  std::unique_ptr<tcommthread> commthread;
  bool opened = false;
  bool usethread = false;
  int dispatching_ = 0;  // depth of fireevents on the main thread
};

// rs232c1 of the main window with its stored values: input queue 2048, even parity, flag word
// 4099 (binary, parity check, RTS on, DTR off). The main window binds its handlers.
std::unique_ptr<Trs232c> MakeRs232c1(HandOver& handover, Trs232c::DeviceFactory device = {},
                                     Trs232c::PortResolver resolve = {});

// Maps stopbit and paritymode to DCB values by the keyword tables, comparing GBK bytes.
// Returns false (leaving the value alone) when the text equals no keyword.
bool StopBitsKeyword(const std::string& stopbit, uint8_t& stopBits);
bool ParityKeyword(const std::string& paritymode, uint8_t& parity);

}  // namespace vx
