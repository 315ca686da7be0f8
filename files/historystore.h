// The history: every completed analysis kept in one SQLite database with where, when and how
// it was measured, its samples (the source of truth: everything else can be recomputed from
// them), the described curve and the peaks found, and a note the operator may add later.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "bode/resultset.h"

struct sqlite3;

namespace vx {

struct HistoryPeak {
    enum class Kind : std::uint8_t { Resonance = 0, AntiResonance = 1 };
    Kind kind = Kind::Resonance;
    double frequencyHz = 0;
    double gainDb = 0;
    bool operator==(const HistoryPeak&) const = default;
};

struct HistoryEntry {
    std::int64_t id = 0;       // given by Add
    std::int64_t timeUtc = 0;  // seconds since 1970-01-01 UTC
    std::string port;          // as the operator named it ("COM1", or a device path)
    std::string device;        // the device path it led to
    std::int32_t baudRate = 0;
    std::int32_t station = 0;
    std::uint16_t amplifierCode = 0;
    ExcitationConditions conditions{};
    AcquisitionBuffer samples{};   // as the amplifier sent them: 16-bit counts
    std::vector<BodePoint> curve;  // the described curve, gain in dB
    std::vector<HistoryPeak> peaks;
    std::string version;  // of the program that measured it
    std::string note;
};

// One line of a listing.
struct HistorySummary {
    std::int64_t id = 0;
    std::int64_t timeUtc = 0;
    std::string port, device;
    std::int32_t station = 0;
    std::uint16_t amplifierCode = 0;
    std::optional<double> resonanceHz;  // the strongest resonance
    std::string note;
};

// The peaks of one analysis, for a trend.
struct HistoryPeaks {
    std::int64_t id = 0;
    std::int64_t timeUtc = 0;
    std::uint16_t amplifierCode = 0;
    std::vector<HistoryPeak> peaks;
};

struct HistoryFilter {
    std::optional<std::int32_t> station;
    std::optional<std::uint16_t> amplifierCode;
    std::optional<std::int64_t> sinceUtc;  // inclusive
    std::optional<std::int64_t> untilUtc;  // inclusive
};

class HistoryStore {
public:
    // $XDG_DATA_HOME/vexolan/history.sqlite (~/.local/share when unset).
    static std::string DefaultPath();

    // Opens the database at path, creating it (0600, its folder 0700) and its tables when new,
    // upgrading an older schema. A file that is not a sound database is moved aside (never
    // deleted) and a new one started; `notice` then says so with both paths. Null with the
    // reason in `error` when the database cannot be used (a read-only or missing folder, a
    // schema newer than this program's).
    static std::unique_ptr<HistoryStore> Open(const std::string& path, std::string& error,
                                              std::string& notice);
    // Open for reading what is kept: null with an empty error when there is no history yet, so
    // that looking creates nothing.
    static std::unique_ptr<HistoryStore> OpenExisting(const std::string& path, std::string& error,
                                                      std::string& notice);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // One transaction: committed before it returns. The id, or none with the reason.
    std::optional<std::int64_t> Add(const HistoryEntry& entry, std::string& error);
    // Newest first.
    std::optional<std::vector<HistorySummary>> List(const HistoryFilter& filter, std::string& error);
    // None with an empty error when there is no such entry.
    std::optional<HistoryEntry> Get(std::int64_t id, std::string& error);
    // The newest analysis of the same station before the one with `id`; none with an empty error
    // when there is none (or no such entry).
    std::optional<std::int64_t> Previous(std::int64_t id, std::string& error);
    // The peaks of the analyses the filter takes, oldest first, in one query.
    std::optional<std::vector<HistoryPeaks>> Peaks(const HistoryFilter& filter, std::string& error);
    // False with an empty error when there is no such entry.
    bool SetNote(std::int64_t id, const std::string& note, std::string& error);
    bool Delete(std::int64_t id, std::string& error);
    // SQLite's integrity check and ours (every entry's samples and curve readable); the faults
    // found, none when sound.
    std::vector<std::string> Check();

    const std::string& Path() const { return path_; }
    static constexpr int kSchemaVersion = 2;

private:
    HistoryStore(sqlite3* db, std::string path);
    sqlite3* db_;
    std::string path_;
};

}  // namespace vx
