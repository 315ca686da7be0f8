#pragma once
// The measured frequency response in its computed, plotted and pixel forms. Arrays carry no
// count: the end of the plotted part is a marker entry.
#include <array>
#include <cstdint>

namespace vx {

struct BodePoint {
    double Frequency = 0;  // Hz
    double Gain = 0;       // linear ratio in ResponsePoints, dB in PlottedPoints
    double Phase = 0;      // degrees
    bool operator==(const BodePoint&) const = default;
};

struct ScreenPoint {
    std::int32_t X = 0;
    std::int32_t GainY = 0;
    std::int32_t PhaseY = 0;
    bool operator==(const ScreenPoint&) const = default;
};

constexpr int kResultCapacity = 192;
constexpr double kEndMarkerFrequency = 65535.0;
constexpr std::int32_t kEndMarkerX = 65535;

struct BodeResultSet {
    std::array<BodePoint, kResultCapacity> ResponsePoints{};
    std::array<BodePoint, kResultCapacity> PlottedPoints{};
    std::array<ScreenPoint, kResultCapacity> ScreenPoints{};
    std::int32_t LastPlottedIndex = 0;
};

// Index of the first PlottedPoints entry whose Frequency is exactly the end marker, or 192.
int PlottedCount(const std::array<BodePoint, kResultCapacity>& plotted);

}  // namespace vx
