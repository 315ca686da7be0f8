#pragma once
// Splitting the byte stream from the host into request frames, and telling requests apart.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace vx::ampsim {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kStartByte = 0x5A;
// A frame is at most 255 + 3 bytes; keep a little more than one frame of backlog.
constexpr std::size_t kMaxBuffered = 1024;

struct Frame {
    std::vector<std::uint8_t> bytes;
    Clock::time_point firstByte{};  // arrival of its start byte
};

class FrameParser {
public:
    void Feed(const std::uint8_t* data, std::size_t n, Clock::time_point now);
    // The next complete frame with a good checksum, if any. Frames with a wrong checksum are
    // counted and skipped; bytes before a start byte are dropped.
    std::optional<Frame> Next();
    // A frame has started but is incomplete: when it came in.
    std::optional<Clock::time_point> PartialSince() const;
    // Give up on the incomplete frame at the front (its length byte was garbage): skip its start
    // byte and look for the next one.
    void AbandonPartial();

    std::uint64_t ChecksumErrors() const { return checksumErrors_; }
    std::uint64_t DroppedBytes() const { return droppedBytes_; }
    void ResetCounts() { checksumErrors_ = droppedBytes_ = 0; }

private:
    void Drop(std::size_t n);
    void SkipToStart();
    std::deque<std::uint8_t> buf_;
    std::deque<Clock::time_point> times_;
    std::uint64_t checksumErrors_ = 0;
    std::uint64_t droppedBytes_ = 0;
};

enum class RequestKind {
    Identification,
    Canned,
    ExcitationStart,
    StatusQuery,
    BlockRead,
    ParameterWrite,
    Other
};

struct RequestInfo {
    RequestKind kind = RequestKind::Other;
    int cannedRow = 0;  // 1..7 for a canned request
};

RequestInfo ClassifyRequest(const std::vector<std::uint8_t>& frame);
std::string_view KindName(RequestKind kind);
std::optional<RequestKind> KindFromName(std::string_view name);

}  // namespace vx::ampsim
