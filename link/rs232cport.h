// The engine's port over the serial port component.
#pragma once

#include "serial/packetport.h"
#include "serial/serialport.h"

namespace vx {

// Passes the engine's port calls on to the serial component. It holds the component by reference
// and does not own it, so the component must outlive this object.
class Rs232cPort : public PacketPort {
 public:
  explicit Rs232cPort(Trs232c& component) : c_(component) {}
  // Both handlers are moved into the component over those it held, so a second call replaces the
  // pair.
  void SetHandlers(std::function<void()> onPacket, std::function<void()> onError) override {
    c_.OnPACKET = std::move(onPacket);
    c_.OnERR = std::move(onError);
  }
  bool open() override { return c_.open(); }
  bool close() override { return c_.close(); }
  bool write(const std::uint8_t* buffer, std::int32_t count) override { return c_.write(buffer, count); }
  bool read(std::uint8_t* buffer, std::int32_t count) override { return c_.read(buffer, count); }
  std::int32_t rxcount() override { return c_.rxcount(); }
  void setPacketSize(std::int32_t size) override { c_.packetsize = size; }
  bool isOpen() const override { return c_.IsOpen(); }

 private:
  Trs232c& c_;
};

}  // namespace vx
