#pragma once
#include <cstdint>

namespace vx {

// The operator's excitation settings, stored with every result.
struct ExcitationConditions {
    std::int32_t mode = 0;    // 0 normal, 1 up-down
    std::int32_t torque = 0;  // percent
    std::int32_t stroke = 0;  // motor revolutions
    std::int32_t notch = 0;   // 0 invalid, 1 valid
    bool operator==(const ExcitationConditions&) const = default;
};

}  // namespace vx
