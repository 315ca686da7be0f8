#pragma once
// The Bode diagram file: 192 plotted points and five 32-bit integers, 4628 bytes,
// little-endian, no header.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "analysis/conditions.h"
#include "bode/resultset.h"

namespace vx {

constexpr std::size_t kBodFileSize = 4628;

struct BodFile {
    std::array<BodePoint, kResultCapacity> points{};
    ExcitationConditions conditions{};
    std::int32_t ampId = 0;
};

// Which of the file's fields lie in their accepted ranges.
struct AcceptedFields {
    bool mode, torque, stroke, notch, ampId;
};
AcceptedFields CheckRanges(const BodFile& file);

std::string EncodeBodFile(const BodFile& file);
// Needs at least kBodFileSize bytes; bytes after it are ignored.
[[nodiscard]] bool DecodeBodFile(const std::string& bytes, BodFile& file);

// The file name's kind, by the text after the last "." of the whole path, case-sensitive.
enum class SaveFormat { Bod, Csv, Refused };
SaveFormat FormatForPath(const std::string& path);

// Part of path after its last separator.
std::string NameFromPath(const std::string& path);

[[nodiscard]] bool WriteBodFile(const std::string& path, const BodFile& file, std::string& error);

enum class ReadError { None, CannotOpen, TooShort };
// Reads a whole file; on failure nothing in `file` changes. mtime is the file's last-modified
// time, in seconds since the epoch.
[[nodiscard]] ReadError ReadBodFile(const std::string& path, BodFile& file, std::time_t& mtime,
                                    std::string& error);

// The last-modified time as the file system stamp keeps it: to two seconds, rounded down.
std::time_t TwoSecondStamp(std::time_t t);

// Applies the fields of an opened file that lie in range: the conditions go into both
// `conditions` and `fileConditions`, the code into `ampId`; fields out of range are skipped.
AcceptedFields ApplyFileConditions(const BodFile& file, ExcitationConditions& conditions,
                                   ExcitationConditions& fileConditions, std::int32_t& ampId);

}  // namespace vx
