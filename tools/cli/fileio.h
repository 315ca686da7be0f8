#pragma once
// What the file commands share: their failure line, opening a Bode diagram file, saving by
// extension, and compute's reading of an acquisition table with the conditions to store.
#include <ctime>
#include <string>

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

// --mode, --torque, --stroke, --notch and --ampid into `file`, with compute's defaults; a usage
// error when one is out of the range a Bode diagram file is opened with.
int ReadStoredConditions(const CommandLine& line, BodFile& file);

// The acquisition table at `path`.
int ReadSamples(const std::string& path, AcquisitionBuffer& samples);

}  // namespace vx::cli
