// What the request/reply engine needs of a serial port: a handler for a reply of known size,
// one for line errors, and whole-buffer reads and writes.
#pragma once

#include <cstdint>
#include <functional>

namespace vx {

class PacketPort {
public:
    virtual ~PacketPort() = default;
    // Bound once, before the first Open; both run on the main thread. onPacket: at least the
    // packet size is waiting. onLineError: a framing, parity or overrun error, or the device went
    // away.
    virtual void SetHandlers(std::function<void()> onPacket, std::function<void()> onLineError) = 0;
    [[nodiscard]] virtual bool Open() = 0;
    // false when the port was not open. From inside one of the handlers the port closes once the
    // handler has returned.
    virtual bool Close() = 0;
    virtual bool Write(const std::uint8_t* buffer, std::int32_t count) = 0;
    virtual bool Read(std::uint8_t* buffer, std::int32_t count) = 0;
    // Bytes waiting; -1 when the port is closed or its device no longer answers.
    virtual std::int32_t BytesAvailable() = 0;
    // 0: no packets, only line errors are reported.
    virtual void SetPacketSize(std::int32_t size) = 0;
    virtual bool IsOpen() const = 0;
};

}  // namespace vx
