// Keeps each completed analysis in the history for one session of the window or of vexolan-cli:
// the database is opened at the first analysis, and a failure turns the history off for the rest
// of the session, told once, while the analysis itself still shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/conditions.h"
#include "analysis/response.h"
#include "bode/resultset.h"
#include "files/historystore.h"

namespace vx {

// Where and how an analysis was measured.
struct MeasuredAt {
    std::int64_t timeUtc = 0;
    std::string port, device;
    std::int32_t baudRate = 0;
    std::int32_t station = 0;
    std::uint16_t amplifierCode = 0;
    ExcitationConditions conditions{};
};

// The entry of one analysis: its samples, the described curve of the shown result, and the
// resonances and anti-resonances of the accurate response of the samples.
HistoryEntry AnalysisEntry(const MeasuredAt& at, const AcquisitionBuffer& samples,
                           const BodeResultSet& result);

// The result of an entry as its analysis showed it: computed again from its samples.
BodeResultSet ResultOfEntry(const HistoryEntry& entry);
// The entry as a Bode diagram file at bodPath with NAME.samples.csv beside it, both written
// whole or not at all. False with the system's reason.
bool ExportEntry(const HistoryEntry& entry, const std::string& bodPath, std::string& error);

class HistoryRecorder {
public:
    // path: the database; empty: the history is off.
    explicit HistoryRecorder(std::string path);
    ~HistoryRecorder();

    bool On() const { return !path_.empty() && !off_; }
    // Committed before it returns. The id; none when the history is off, and then `message`
    // holds what to tell the operator once: that it went off, and why, or that a damaged
    // database was moved aside (the entry is kept in the new one then).
    std::optional<std::int64_t> Record(const HistoryEntry& entry, std::string& message);

private:
    std::string path_;
    std::unique_ptr<HistoryStore> store_;
    bool off_ = false;
};

}  // namespace vx
