#pragma once
// The measured frequency response in its computed, plotted and pixel forms. Arrays carry no
// count: the end of the plotted part is a marker entry.
#include <array>
#include <cstdint>

namespace vx {

struct BodePoint {
    double frequency = 0;  // Hz
    double gain = 0;       // linear ratio in responsePoints, dB in plottedPoints
    double phase = 0;      // degrees
    bool operator==(const BodePoint&) const = default;
};

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t gainY = 0;
    std::int32_t phaseY = 0;
    bool operator==(const ScreenPoint&) const = default;
};

constexpr int kResultCapacity = 192;
constexpr double kEndMarkerFrequency = 65535.0;
constexpr std::int32_t kEndMarkerX = 65535;

struct BodeResultSet {
    std::array<BodePoint, kResultCapacity> responsePoints{};
    std::array<BodePoint, kResultCapacity> plottedPoints{};
    std::array<ScreenPoint, kResultCapacity> screenPoints{};
    std::int32_t lastPlottedIndex = 0;
};

// Index of the first plottedPoints entry whose Frequency is exactly the end marker, or 192.
int PlottedCount(const std::array<BodePoint, kResultCapacity>& plotted);

}  // namespace vx
