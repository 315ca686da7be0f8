// What the engine needs of the serial port component.
#pragma once

#include <cstdint>
#include <functional>

namespace vx {

class PacketPort {
 public:
  virtual ~PacketPort() = default;
  // Bound once, before the first open: the component reports OnPACKET (at least the packet
  // size is waiting) and OnERR (a line error) on the main thread.
  virtual void SetHandlers(std::function<void()> onPacket, std::function<void()> onError) = 0;
  virtual bool open() = 0;
  // false when the port was not open, and when called from inside one of the handlers.
  virtual bool close() = 0;
  virtual bool write(const std::uint8_t* buffer, std::int32_t count) = 0;
  virtual bool read(std::uint8_t* buffer, std::int32_t count) = 0;
  virtual std::int32_t rxcount() = 0;
  virtual void setPacketSize(std::int32_t size) = 0;
  virtual bool isOpen() const = 0;
};

}  // namespace vx
