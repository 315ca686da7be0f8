#pragma once
// Several analyses in a row averaged into one response, with the coherence of each point.
#include <array>
#include <span>

#include "analysis/response.h"
#include "bode/resultset.h"

namespace vx {

// Per run and bin, the cross and auto spectra of all records are summed and H1 = Sxy / Sxx
// takes the place of the single record's ratio; blending, merging and smoothing are the
// computation's own. For one record the result is ComputeResponse's to the bit. Writes all
// responsePoints and the coherence of each of them (gamma^2 = |Sxy|^2 / (Sxx Syy) per bin,
// then the weighted means the linear gain goes through: 1 for a noise-free linear response,
// towards 0 where noise dominates). No records: false, nothing written.
bool ComputeAveragedResponse(std::span<const AcquisitionBuffer> records, BodeResultSet& result,
                             std::array<double, kResultCapacity>& coherence);

// After the plot pass: the coherence of each plottedPoints entry up to the end marker, taken
// from the responsePoints entry it was plotted from (NaN where none matches, after a file
// replaced the plotted points).
std::array<double, kResultCapacity> PlottedCoherence(const BodeResultSet& result,
                                                     const std::array<double, kResultCapacity>& coherence);

}  // namespace vx
