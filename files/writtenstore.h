#pragma once
// What this program last wrote to each amplifier, so that the tuning knows the settings in use
// (the protocol has no parameter read). Kept in ConfigFolder()/written-settings.tsv, beside
// registry.ini, one line per parameter of a device and station:
//
//   /dev/ttyUSB0<TAB>1<TAB>notch1-freq<TAB>500<TAB>2026-12-17T18:00:00Z
//
// with the parameter names `vexolan-cli write --param` takes and the value in Hz or dB. The
// window and vexolan-cli both record their writes; each rewrite is whole (temporary file, then
// rename) and made under a lock, so neither loses the other's.
#include <array>
#include <ctime>
#include <string>

#include "analysis/suggest.h"

namespace vx {

// The written parameters, in the order of WrittenSettings' fields.
enum class WrittenParameter {
    Notch1Freq,
    Notch2Freq,
    Notch1Depth,
    Notch2Depth,
    AntiRes0,
    AntiRes1,
    AntiRes2,
    AntiRes3
};
constexpr int kWrittenParameterCount = 8;
// notch1-freq, notch2-freq, notch1-depth, notch2-depth, antires0 .. antires3.
const char* WrittenParameterName(WrittenParameter parameter);

struct WrittenRecord {
    WrittenSettings settings;                                 // a notch depth never written: 0
    std::array<std::time_t, kWrittenParameterCount> times{};  // 0: never written
};

class WrittenStore {
public:
    static std::string DefaultPath();
    explicit WrittenStore(std::string path = DefaultPath()) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // What was written to `station` behind `device` (a device path); all zero without the file.
    WrittenRecord Read(const std::string& device, int station) const;

    // Records one write; false with the system's reason when the file cannot be written (the
    // write itself has happened: the caller says so and goes on).
    [[nodiscard]] bool Record(const std::string& device, int station, WrittenParameter parameter,
                              double value, std::time_t when, std::string& error);

private:
    std::string path_;
};

}  // namespace vx
