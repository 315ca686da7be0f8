#include "files/historyrecorder.h"

#include <utility>

#include "analysis/accurateresponse.h"
#include "analysis/peaks.h"
#include "platform/version.h"

namespace vx {

HistoryEntry AnalysisEntry(const MeasuredAt& at, const AcquisitionBuffer& samples,
                           const BodeResultSet& result) {
    HistoryEntry e;
    e.timeUtc = at.timeUtc;
    e.port = at.port;
    e.device = at.device;
    e.baudRate = at.baudRate;
    e.station = at.station;
    e.amplifierCode = at.amplifierCode;
    e.conditions = at.conditions;
    e.samples = samples;
    const auto curve = PlottedCurve(result);
    e.curve.assign(curve.begin(), curve.end());
    const AcquisitionBuffer records[1] = {samples};
    const CurvePeaks peaks = FindAccuratePeaks(ComputeAccurateResponse(records));
    for (const CurvePeak& p : peaks.Resonances)
        e.peaks.push_back({HistoryPeak::Kind::Resonance, p.FrequencyHz, p.GainDb});
    for (const CurvePeak& p : peaks.AntiResonances)
        e.peaks.push_back({HistoryPeak::Kind::AntiResonance, p.FrequencyHz, p.GainDb});
    e.version = kVersion;
    return e;
}

HistoryRecorder::HistoryRecorder(std::string path) : path_(std::move(path)) {}

HistoryRecorder::~HistoryRecorder() = default;

std::optional<std::int64_t> HistoryRecorder::Record(const HistoryEntry& entry, std::string& message) {
    message.clear();
    if (!On()) return std::nullopt;
    std::string error;
    if (!store_) {
        std::string notice;
        store_ = HistoryStore::Open(path_, error, notice);
        message = notice;
    }
    if (store_) {
        if (const auto id = store_->Add(entry, error)) return id;
        error = path_ + ": " + error;
    }
    off_ = true;
    store_.reset();
    message = "the history is off for this session: " + error;
    return std::nullopt;
}

}  // namespace vx
