#pragma once
// What the file commands share: their failure line, opening a Bode diagram file, saving by
// extension, compute's reading of an acquisition table with the conditions to store, and the
// samples beside a Bode diagram file.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/response.h"
#include "files/bodfile.h"
#include "tools/cli/options.h"

namespace vx::cli {

// Prints "vexolan-cli: MESSAGE" on stderr and gives the bad input status.
int Fail(const std::string& message);

// Opens a Bode diagram file as the window's open operation does, from a fresh start.
int OpenBod(const std::string& path, BodFile& file, std::time_t& mtime);

// Writes `file` by the extension of `out`, as the window's save does.
int Save(const std::string& out, const BodFile& file);

// Writes `content` to `out` whole or not at all.
int WriteWhole(const std::string& out, std::string_view content);

// Whether the text after the last "." of `path` is `lower` or the same in capitals.
bool HasExtension(const std::string& path, std::string_view lower);

// The shortest decimal that reads back as the same double ("inf", "-inf", "nan" for those).
std::string ShortestDecimal(double v);
// As JSON takes it: the shortest decimal, null where the value is not finite.
std::string JsonNumber(double v);

// --mode, --torque, --stroke, --notch and --ampid into `file`, with compute's defaults; a usage
// error when one is out of the range a Bode diagram file is opened with.
int ReadStoredConditions(const CommandLine& line, BodFile& file);

// The acquisition table at `path`.
int ReadSamples(const std::string& path, AcquisitionBuffer& samples);

// The acquisition tables at `path`, one or more one after another, added to `records`.
int ReadSampleTables(const std::string& path, std::vector<AcquisitionBuffer>& records);

// The samples file beside an opened Bode diagram file when it holds that file's samples;
// otherwise none, and one line on standard error when there is a samples file that is not
// readable or is another result's.
std::vector<AcquisitionBuffer> OwnSamplesBeside(const std::string& bodPath, const BodFile& file);

}  // namespace vx::cli
