/*
 * Turns the outcomes of the file layer into the exit statuses the commands return. The openers,
 * readers and writers pass an error text to Fail, which prints it and gives kBadInput, while a
 * wrong option goes through Usage. Objects filled by reference are meant for use only after kOk.
 * OwnSamplesBeside gives no status: it explains a problem on stderr and returns its records.
 */
#include "tools/cli/fileio.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "analysis/acquisition.h"
#include "files/samplesfile.h"
#include "files/save.h"
#include "platform/atomicfile.h"
#include "platform/wholefile.h"

namespace vx::cli {

int Fail(const std::string& message) {
    std::fprintf(stderr, "vexolan-cli: %s\n", message.c_str());
    return kBadInput;
}

int OpenBod(const std::string& path, BodFile& file, std::time_t& mtime) {
    if (FormatForPath(path) != SaveFormat::Bod)
        return Fail(path + ": not a Bode diagram file (the extension must be bod or BOD)");
    std::string error;
    // There is no default case, so compilers can warn when a new ReadError is left unhandled; the
    // return after the switch covers a value outside the enumerators.
    switch (ReadBodFile(path, file, mtime, error)) {
    case ReadError::None:
        return kOk;
    case ReadError::CannotOpen:
        return Fail("cannot open " + path + ": " + error);
    case ReadError::TooShort:
        return Fail(path + ": " + error);
    }
    return kBadInput;
}

int Save(const std::string& out, const BodFile& file) {
    std::string error;
    switch (SaveResultAs(out, file, error)) {
    case SaveOutcome::Saved:
        return kOk;
    case SaveOutcome::Refused:
        return Fail(out + ": the extension must be bod, BOD, csv or CSV");
    case SaveOutcome::Failed:
        return Fail("cannot create " + out + ": " + error);
    }
    return kBadInput;
}

int WriteWhole(const std::string& out, std::string_view content) {
    std::string error;
    if (!WriteFileAtomically(out, content, error)) return Fail("cannot create " + out + ": " + error);
    return kOk;
}

// Accepts all small or all capital letters, not a mixture: for "png", chart.png and chart.PNG pass
// and chart.Png does not. A path without a dot has an empty extension.
bool HasExtension(const std::string& path, std::string_view lower) {
    const auto dot = path.rfind('.');
    const std::string_view ext = dot == std::string::npos ? "" : std::string_view(path).substr(dot + 1);
    std::string upper(lower);
    // Plain ASCII arithmetic, so the locale has no say in the result.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return ext == lower || ext == upper;
}

std::string ShortestDecimal(double v) {
    char text[32];
    // The longest shortest form of a double takes 24 characters, so 32 are enough. Fixed or
    // scientific notation is used, whichever is shorter: 0.1 gives "0.1", 100000 gives "1e+05". No
    // terminating zero is written, hence the end pointer.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, ec == std::errc() ? end : text);
}

std::string JsonNumber(double v) { return std::isfinite(v) ? ShortestDecimal(v) : "null"; }

int ReadStoredConditions(const CommandLine& line, BodFile& file) {
    struct Field {
        const char* option;
        long long min, max, fallback;
    };
    // The ranges a Bode diagram file is accepted with when opened.
    const Field fields[] = {{"--mode", 0, 1, 0},
                            {"--torque", 0, 200, 50},
                            {"--stroke", 0, 30, 3},
                            {"--notch", 0, 1, 0},
                            {"--ampid", 0, 65535, 0}};
    // One slot for each row of the table above, in its order; the positions decide which member
    // gets which value below, so rows, array size and loop bound change together.
    long long values[5];
    std::string error;
    for (int i = 0; i < 5; ++i) {
        // Set before the call so that an option left out keeps its default. Nothing reaches file
        // until all five have passed.
        values[i] = fields[i].fallback;
        if (!ReadWholeNumber(line, fields[i].option, fields[i].min, fields[i].max, Digits::DecimalOrHex,
                             values[i], error))
            return Usage(error);
    }
    file.conditions =
        ExcitationConditions{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
                             static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
    file.ampId = static_cast<std::int32_t>(values[4]);
    return kOk;
}

int ReadSamples(const std::string& path, AcquisitionBuffer& samples) {
    std::string text, error;
    if (!ReadWholeFile(path, text, error)) return Fail(error);
    if (!ParseAcquisitionTable(text, samples, error)) return Fail(path + ": " + error);
    return kOk;
}

int ReadSampleTables(const std::string& path, std::vector<AcquisitionBuffer>& records) {
    std::string text, error;
    if (!ReadWholeFile(path, text, error)) return Fail(error);
    // Parsed into a local list first, so a table that cannot be parsed leaves records as it was.
    std::vector<AcquisitionBuffer> tables;
    if (!ParseAcquisitionTables(text, tables, error)) return Fail(path + ": " + error);
    records.insert(records.end(), tables.begin(), tables.end());
    return kOk;
}

std::vector<AcquisitionBuffer> OwnSamplesBeside(const std::string& bodPath, const BodFile& file) {
    std::vector<AcquisitionBuffer> records;
    std::string error;
    // No outcome ends the command: the two that print a line say that the file's own curve is used
    // instead.
    switch (ReadSamplesBeside(bodPath, file, records, error)) {
    case SamplesBeside::None:
    case SamplesBeside::Taken:
        break;
    case SamplesBeside::Unreadable:
        std::fprintf(stderr, "vexolan-cli: %s; %s's own curve is used\n", error.c_str(), bodPath.c_str());
        break;
    case SamplesBeside::Different:
        std::fprintf(stderr, "vexolan-cli: %s holds the samples of another result; %s's own curve is used\n",
                     SamplesPathFor(bodPath).c_str(), bodPath.c_str());
        break;
    }
    return records;
}

}  // namespace vx::cli
