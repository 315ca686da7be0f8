/*
 * Builds history entries from measurements, commits them to the store, and turns stored ones back
 * into results and files. AnalysisEntry gathers the measuring conditions, samples, curve and
 * peaks; Record adds the entry; ExportEntry saves what ResultOfEntry computes from the stored
 * samples. The store is opened by the first Record and kept for later ones; one failure sets off_,
 * and from then on Record returns no id.
 */
#include "files/historyrecorder.h"

#include <utility>

#include "analysis/accurateresponse.h"
#include "analysis/peaks.h"
#include "bode/plot.h"
#include "files/bodfile.h"
#include "files/samplesfile.h"
#include "files/save.h"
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
    for (const CurvePeak& p : peaks.resonances)
        e.peaks.push_back({HistoryPeak::Kind::Resonance, p.frequencyHz, p.gainDb});
    for (const CurvePeak& p : peaks.antiResonances)
        e.peaks.push_back({HistoryPeak::Kind::AntiResonance, p.frequencyHz, p.gainDb});
    e.version = kVersion;
    return e;
}

BodeResultSet ResultOfEntry(const HistoryEntry& entry) {
    BodeResultSet result{};
    ComputeResponse(entry.samples, result);
    (void)PlotPass(result);
    return result;
}

bool ExportEntry(const HistoryEntry& entry, const std::string& bodPath, std::string& error) {
    BodFile file;
    file.points = ResultOfEntry(entry).plottedPoints;
    file.conditions = entry.conditions;
    file.ampId = entry.amplifierCode;
    // The diagram goes first, so a refused name ends the export before a samples file is written.
    if (SaveResultAs(bodPath, file, error) != SaveOutcome::Saved) {
        if (error.empty()) error = "the extension must be bod or BOD";
        error = "cannot create " + bodPath + ": " + error;
        return false;
    }
    const std::string samples = SamplesPathFor(bodPath);
    const AcquisitionBuffer records[1] = {entry.samples};
    if (WriteSamplesFile(samples, records, error)) return true;
    error = "cannot create " + samples + ": " + error;
    return false;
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
        // Open names the path in its own errors; only a failure of Add needs it put in front.
        if (const auto id = store_->Add(entry, error)) return id;
        error = path_ + ": " + error;
    }
    // Later calls stop at On() with an empty message, so the operator is told once. The text below
    // replaces a notice from Open.
    off_ = true;
    store_.reset();
    message = "the history is off for this session: " + error;
    return std::nullopt;
}

}  // namespace vx
