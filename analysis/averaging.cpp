/*
 * Averages acquisitions by accumulating their spectra before one set of transfers is formed, then
 * carries the coherence over to the plotted points. Both steps rely on entry k of the coherence
 * describing response point k.
 */
#include "analysis/averaging.h"

#include <limits>

namespace vx {

bool ComputeAveragedResponse(std::span<const AcquisitionBuffer> records, BodeResultSet& result,
                             std::array<double, kResultCapacity>& coherence) {
    if (records.empty()) return false;
    CrossSpectra spectra;
    for (const AcquisitionBuffer& r : records) AccumulateSpectra(r, spectra);
    BinTransfers transfers;
    TransfersFromSpectra(spectra, transfers);
    ResponseFromTransfers(transfers, result, &coherence);
    return true;
}

std::array<double, kResultCapacity> PlottedCoherence(const BodeResultSet& result,
                                                     const std::array<double, kResultCapacity>& coherence) {
    std::array<double, kResultCapacity> out;
    // NaN stays in the slots past the plotted count and at points without a match.
    out.fill(std::numeric_limits<double>::quiet_NaN());
    const int n = PlottedCount(result.plottedPoints);
    // The plot pass keeps the response's order and drops points only, so one walk matches them.
    std::size_t j = 0;
    for (int i = 0; i < n; ++i) {
        const double f = result.plottedPoints[static_cast<std::size_t>(i)].frequency;
        std::size_t k = j;
        while (k < kResultCapacity && result.responsePoints[k].frequency != f) ++k;
        // Leaves j where it was, so one unmatched point does not use up the entries later points
        // need.
        if (k == kResultCapacity) continue;
        out[static_cast<std::size_t>(i)] = coherence[k];
        // Stepping past the match gives a repeated frequency the next entry, not the same one
        // twice.
        j = k + 1;
    }
    return out;
}

}  // namespace vx
