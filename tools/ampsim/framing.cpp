/*
 * Cuts the host's byte stream into frames with a good checksum and tells which kind of request a
 * frame holds. Feed queues bytes with their arrival time, Next takes out one frame per call, and
 * AbandonPartial gets past a frame that never completes. The two queues run in step, one time per
 * byte, so every removal must take the same count from both. ClassifyRequest then looks at fixed
 * byte positions of a finished frame.
 */
#include "tools/ampsim/framing.h"

#include <algorithm>

#include "link/frames.h"

namespace vx::ampsim {

void FrameParser::Feed(const std::uint8_t* data, std::size_t n, Clock::time_point now) {
    for (std::size_t i = 0; i < n; ++i) {
        buf_.push_back(data[i]);
        times_.push_back(now);
    }
    // Over the limit the oldest bytes go, 6 of them at 1030, which may cut a frame; the search
    // below then realigns.
    if (buf_.size() > kMaxBuffered) Drop(buf_.size() - kMaxBuffered);
    SkipToStart();
}

// Only discarded bytes pass through here and are counted; Next erases good frames itself.
void FrameParser::Drop(std::size_t n) {
    n = std::min(n, buf_.size());
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(n));
    droppedBytes_ += n;
}

void FrameParser::SkipToStart() {
    const auto it = std::find(buf_.begin(), buf_.end(), kStartByte);
    Drop(static_cast<std::size_t>(it - buf_.begin()));
}

std::optional<Frame> FrameParser::Next() {
    for (;;) {
        SkipToStart();
        if (buf_.size() < 2) return std::nullopt;
        // The length byte leaves three bytes of the frame uncounted: a value of 12 means 15 bytes
        // in all.
        const std::size_t n = static_cast<std::size_t>(buf_[1]) + 3;
        if (buf_.size() < n) return std::nullopt;
        std::uint8_t sum = 0;
        // The sum modulo 256 runs from the length byte to the last byte, without the start byte,
        // and must come to 0.
        for (std::size_t i = 1; i < n; ++i) sum = static_cast<std::uint8_t>(sum + buf_[i]);
        if (sum == 0) {
            Frame f;
            f.bytes.assign(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
            f.firstByte = times_.front();
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
            times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(n));
            return f;
        }
        ++checksumErrors_;
        // A frame of a length the host uses is dropped whole; otherwise the start byte was
        // probably noise, and a real frame may begin inside what we took for its body.
        const bool knownLength = n == kCannedLength || n == kExcitationLength || n == kParameterWriteLength;
        Drop(knownLength ? n : 1);
    }
}

// Once Next has returned nothing, the front byte is a start byte, so its time tells how long the
// frame has been waiting.
std::optional<Clock::time_point> FrameParser::PartialSince() const {
    if (buf_.empty()) return std::nullopt;
    return times_.front();
}

void FrameParser::AbandonPartial() {
    if (buf_.empty()) return;
    Drop(1);
    SkipToStart();
}

RequestInfo ClassifyRequest(const std::vector<std::uint8_t>& f) {
    RequestInfo info;
    const std::size_t n = f.size();
    // The highest index read directly below is 19.
    if (n < 20) return info;
    const std::uint8_t cmd = f[13];
    if (n == static_cast<std::size_t>(kCannedLength)) {
        if (cmd == 0x50) {
            info.kind = RequestKind::Identification;
        } else if (cmd == 0x53) {
            info.kind = RequestKind::StatusQuery;
        } else if (cmd == 0x52 && f[19] == 0x0E) {
            info.kind = RequestKind::BlockRead;
        } else if (cmd == 0x51) {
            // A request that matches no row stays Other.
            for (int row = 1; row <= 7; ++row) {
                const auto& image = kCommandTable[static_cast<std::size_t>(row - 1)];
                bool same = true;
                // The station may differ from the table, and with it the checksum in the last
                // byte, so neither is compared.
                for (int i = 0; i < kCannedLength - 1 && same; ++i)
                    same = i == kStationByte ||
                           image[static_cast<std::size_t>(i)] == f[static_cast<std::size_t>(i)];
                if (same) {
                    info.kind = RequestKind::Canned;
                    info.cannedRow = row;
                    break;
                }
            }
        }
    } else if (n == static_cast<std::size_t>(kExcitationLength) && cmd == 0x52) {
        info.kind = RequestKind::ExcitationStart;
    } else if (n == static_cast<std::size_t>(kParameterWriteLength) && cmd == 0x51 && f[17] == 0x0B) {
        info.kind = RequestKind::ParameterWrite;
    }
    return info;
}

namespace {
struct KindNameEntry {
    RequestKind kind;
    std::string_view name;
};
constexpr KindNameEntry kKindNames[] = {
    {RequestKind::Identification, "ident"},
    {RequestKind::Canned, "canned"},
    {RequestKind::ExcitationStart, "excite"},
    {RequestKind::StatusQuery, "status"},
    {RequestKind::BlockRead, "block"},
    {RequestKind::ParameterWrite, "write"},
    {RequestKind::Other, "other"},
};
}  // namespace

std::string_view KindName(RequestKind kind) {
    for (const auto& e : kKindNames)
        if (e.kind == kind) return e.name;
    return "other";
}

std::optional<RequestKind> KindFromName(std::string_view name) {
    for (const auto& e : kKindNames)
        if (e.name == name) return e.kind;
    return std::nullopt;
}

}  // namespace vx::ampsim
