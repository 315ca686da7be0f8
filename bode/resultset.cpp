/*
 * Finds where the plotted part ends by scanning for the marker, which a full array lacks.
 */
#include "bode/resultset.h"

namespace vx {

int PlottedCount(const std::array<BodePoint, kResultCapacity>& plotted) {
    for (int k = 0; k < kResultCapacity; ++k)
        if (plotted[static_cast<std::size_t>(k)].frequency == kEndMarkerFrequency) return k;
    return kResultCapacity;
}

}  // namespace vx
