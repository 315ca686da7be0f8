/*
 * Names, writes and reads the samples file beside a Bode diagram file, and decides whether its
 * samples belong to that diagram. ReadSamplesBeside ties the parts together: it derives the path,
 * reads the tables, computes the plotted curve again through PlottedFromSamples and compares it
 * with the curve in the file. Only a match hands the samples to the caller.
 */
#include "files/samplesfile.h"

#include <sys/stat.h>

#include <cstring>

#include "analysis/acquisition.h"
#include "analysis/averaging.h"
#include "bode/plot.h"
#include "platform/atomicfile.h"
#include "platform/wholefile.h"

namespace vx {

std::string SamplesPathFor(const std::string& bodPath) {
    const std::size_t slash = bodPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = bodPath.rfind('.');
    // The dot that starts a name (".bod") is no extension's, with a folder before it or not.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    if (hasExtension) {
        std::string extension = bodPath.substr(dot + 1);
        for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        // Only the extension is compared in lower case; the rest keeps its spelling, so "Run.BOD"
        // gives "Run.samples.csv", while "run.csv" gives "run.csv.samples.csv".
        if (extension == "bod") return bodPath.substr(0, dot) + ".samples.csv";
    }
    return bodPath + ".samples.csv";
}

bool WriteSamplesFile(const std::string& path, std::span<const AcquisitionBuffer> records,
                      std::string& error) {
    std::string text;
    // The tables follow each other in record order with nothing added between them.
    for (const AcquisitionBuffer& r : records) text += FormatAcquisitionTable(r);
    return WriteFileAtomically(path, text, error);
}

bool ReadSamplesFile(const std::string& path, std::vector<AcquisitionBuffer>& records, std::string& error) {
    std::string text;
    if (!ReadWholeFile(path, text, error, FileKind::RegularOnly)) return false;
    std::string why;
    if (!ParseAcquisitionTables(text, records, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

std::array<BodePoint, kResultCapacity> PlottedFromSamples(std::span<const AcquisitionBuffer> records) {
    BodeResultSet result{};
    std::array<double, kResultCapacity> coherence{};
    if (!ComputeAveragedResponse(records, result, coherence)) return {};
    PlotPass(result);
    return result.plottedPoints;
}

SamplesBeside ReadSamplesBeside(const std::string& bodPath, const BodFile& file,
                                std::vector<AcquisitionBuffer>& records, std::string& error) {
    const std::string path = SamplesPathFor(bodPath);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return SamplesBeside::None;
    // A local vector, so that the caller's records stay untouched when the file is unreadable or
    // gives another curve.
    std::vector<AcquisitionBuffer> read;
    if (!ReadSamplesFile(path, read, error)) return SamplesBeside::Unreadable;
    // The curve and where it ends; what follows is whatever the result held before.
    const auto plotted = PlottedFromSamples(read);
    const int n = PlottedCount(plotted);
    // The counts are compared first, so memcmp covers the same n points on both sides. It compares
    // bits without tolerance: a difference in the last bit of one value already makes the result
    // Different.
    if (PlottedCount(file.points) != n ||
        std::memcmp(plotted.data(), file.points.data(), static_cast<std::size_t>(n) * sizeof(BodePoint)) != 0)
        return SamplesBeside::Different;
    records = std::move(read);
    return SamplesBeside::Taken;
}

}  // namespace vx
