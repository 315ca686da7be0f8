#pragma once
// The samples a result was computed from, kept beside its Bode diagram file as
// NAME.samples.csv: one acquisition table, or one after another for an averaged measurement.
// Everything else can be computed again from them (the accurate response among it); the Bode
// diagram file itself stays as it is.
#include <span>
#include <string>
#include <vector>

#include "analysis/response.h"
#include "files/bodfile.h"

namespace vx {

// NAME.bod (any case of the extension) -> NAME.samples.csv; another name gets ".samples.csv" added.
std::string SamplesPathFor(const std::string& bodPath);

// Written whole or not at all; false with the system's reason.
[[nodiscard]] bool WriteSamplesFile(const std::string& path, std::span<const AcquisitionBuffer> records,
                                    std::string& error);

// One or more tables; false with "PATH: line N: reason" or the system's reason.
[[nodiscard]] bool ReadSamplesFile(const std::string& path, std::vector<AcquisitionBuffer>& records,
                                   std::string& error);

// The plotted curve the records give, as a Bode diagram file holds it: the described computation
// of one record, the average of several.
std::array<BodePoint, kResultCapacity> PlottedFromSamples(std::span<const AcquisitionBuffer> records);

enum class SamplesBeside {
    None,        // no such file
    Taken,       // read, and it gives the Bode diagram file's curve bit for bit, up to its end marker
    Unreadable,  // there, but not a table: `error` says why
    Different,   // a table, but of another result
};

// The samples file beside an opened Bode diagram file; `records` is only filled when Taken.
SamplesBeside ReadSamplesBeside(const std::string& bodPath, const BodFile& file,
                                std::vector<AcquisitionBuffer>& records, std::string& error);

}  // namespace vx
