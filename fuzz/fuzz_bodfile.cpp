// Bode diagram file bytes through everything opening a file does: decoding, the conditions
// taken field by field, the screen points, the chart redraw, the cursor on every point with
// its three texts, and (for some files) the CSV export of what was opened. Then the tuning
// analysis on the file's points: peaks, suggested settings, notch previews, differences, and
// the same bytes as an acquisition table for the preview and the average; the workbench's
// overlay of them drawn by its widget (and, for some files, exported) within a time bound.
#include <QApplication>
#include <QImage>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "analysis/accurateresponse.h"
#include "analysis/averaging.h"
#include "analysis/difference.h"
#include "analysis/notch.h"
#include "analysis/peaks.h"
#include "analysis/suggest.h"
#include "bode/chart.h"
#include "bode/cursor.h"
#include "bode/plot.h"
#include "files/bodfile.h"
#include "files/csvexport.h"
#include "files/qualitytable.h"
#include "tests/support/overlayoptions.h"
#include "workbench/overlay.h"
#include "workbench/overlayplot.h"

namespace {

vx::BodeChart* chart = nullptr;
QImage* cursorImage = nullptr;
vx::OverlayPlot* overlayPlot = nullptr;
std::string* exportFolder = nullptr;

// A normal drawing takes milliseconds even under the sanitizers; a value that stretches an
// axis beyond what can be drawn took the widget forever.
constexpr std::chrono::seconds kDrawLimit{10};

void Check(bool ok) {
    if (!ok) std::abort();
}

// The frequency text is a pure function of the value and by far the slowest step (an exact
// decimal expansion); a mutated file changes few values, so each distinct value is formatted
// once and remembered in a fixed table (no allocation that would look like a leak).
struct FrequencyTexts {
    struct Slot {
        std::uint64_t bits = 0;
        bool used = false;
        std::string text;
    };
    std::vector<Slot> table = std::vector<Slot>(1 << 16);
    FrequencyTexts() {
        for (Slot& s : table) s.text.reserve(64);
    }
    const std::string& Get(double hz) {
        const auto bits = std::bit_cast<std::uint64_t>(hz);
        Slot& s = table[(bits * 0x9E3779B97F4A7C15ull) >> 48];
        if (!s.used || s.bits != bits) {
            s.text = vx::FormatCursorFrequency(hz);
            s.bits = bits;
            s.used = true;
        }
        return s.text;
    }
};
FrequencyTexts* frequencyTexts = nullptr;

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// Every peak finite, on a usable point of the curve it was found in.
void CheckPeaks(std::span<const vx::BodePoint> curve, const vx::CurvePeaks& peaks) {
    for (const auto* list : {&peaks.resonances, &peaks.antiResonances})
        for (const vx::CurvePeak& p : *list) {
            Check(std::isfinite(p.frequencyHz) && p.frequencyHz > 0 && std::isfinite(p.gainDb));
            Check(std::isfinite(p.prominenceDb) && p.prominenceDb >= vx::kMinProminenceDb);
            Check(p.index > 0 && static_cast<std::size_t>(p.index) + 1 < curve.size());
            const vx::BodePoint& at = curve[static_cast<std::size_t>(p.index)];
            Check(std::isfinite(at.frequency) && std::isfinite(at.gain));
        }
}

void CheckSettings(const vx::SuggestedSettings& s) {
    for (const auto* n : {&s.notch1, &s.notch2})
        if (*n)
            Check((*n)->frequencyHz % 10 == 0 && InRange((*n)->frequencyHz, 100, 2000) &&
                  InRange((*n)->depthDb, 0, 40));
    if (s.antiResonance0Hz) Check(*s.antiResonance0Hz >= 1.0 && *s.antiResonance0Hz <= 2000.0);
}

// The overlay as the workbench and vexolan-cli compare lay it out: value ranges ordered and no
// wider than the plausible values with their margins. Drawn for one file in 16 (by `pick`), the
// slowest step, and for one in 256 each export written.
void DrawOverlay(const vx::Overlay& overlay, std::size_t pick) {
    const auto start = std::chrono::steady_clock::now();
    overlayPlot->setOverlay(overlay);
    for (vx::PlotPane pane : {vx::PlotPane::Gain, vx::PlotPane::Phase}) {
        const vx::ValueRange r = overlayPlot->fittedValues(pane);
        const double limit = pane == vx::PlotPane::Gain ? vx::kPlausibleGainDb : vx::kPlausiblePhaseDeg;
        Check(r.lower < r.upper && r.lower >= -2 * limit && r.upper <= 2 * limit);
    }
    if (pick % 16 == 0) Check(overlayPlot->renderImage(320, 240).size() == QSize(320, 240));
    if (pick % 256 == 0)
        for (const char* name : {"/chart.svg", "/chart.pdf", "/chart.png"}) {
            std::string error;
            Check(overlayPlot->exportChart(*exportFolder + name, 400, 300, error) ==
                  vx::ExportOutcome::Written);
        }
    Check(std::chrono::steady_clock::now() - start < kDrawLimit);
}

void CheckDifference(const std::vector<vx::BodePoint>& d, std::size_t firstSize) {
    Check(d.size() <= firstSize);
    for (const vx::BodePoint& p : d) Check(std::isfinite(p.frequency) && p.frequency > 0);
}

// The tuning analysis of the opened points, and the file's numbers as an acquisition table.
void Tuning(const vx::BodFile& file, const vx::BodeResultSet& opened, std::size_t pick) {
    const auto curve = vx::PlottedCurve(opened);
    const vx::CurvePeaks peaks = vx::FindPeaks(curve);
    CheckPeaks(curve, peaks);
    const vx::SuggestedSettings settings = vx::SuggestSettings(peaks);
    CheckSettings(settings);

    // The suggested notches, else notches from the file's condition fields (any value).
    std::vector<vx::NotchFilter> notches;
    for (const auto* n : {&settings.notch1, &settings.notch2})
        if (*n) notches.push_back({double((*n)->frequencyHz), double((*n)->depthDb)});
    if (notches.empty())
        notches = {{double(file.conditions.torque), double(file.conditions.stroke)},
                   {double(file.ampId), double(file.conditions.mode)}};
    const auto preview = vx::PreviewNotchesOnCurve(curve, notches);
    Check(preview.size() == curve.size());
    CheckPeaks(preview, vx::FindPeaks(preview));

    CheckDifference(vx::CurveDifference(curve, curve), curve.size());
    CheckDifference(vx::CurveDifference(curve, preview), curve.size());
    CheckDifference(vx::CurveDifference(curve, file.points), curve.size());

    // 576 numbers cycled through the 128 x 9 table.
    vx::AcquisitionBuffer table{};
    for (int k = 0; k < vx::kSampleRows; ++k)
        for (int c = 0; c < vx::kSampleColumns; ++c) {
            const int i = (k * vx::kSampleColumns + c) % (3 * vx::kResultCapacity);
            const vx::BodePoint& p = file.points[static_cast<std::size_t>(i / 3)];
            table[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] = i % 3 == 0   ? p.frequency
                                                                              : i % 3 == 1 ? p.gain
                                                                                           : p.phase;
        }
    // The workbench's overlay of the file, its preview and the table's analysis, with the
    // differences and a preview from the table; the menu's cursor on the strongest resonance.
    // The table's accurate response, alone and averaged with an empty one: finite points in
    // rising frequency, coherence within 0..1, finite peaks.
    const vx::AcquisitionBuffer withEmpty[] = {table, vx::AcquisitionBuffer{}};
    const vx::AccurateResponse accurate = vx::ComputeAccurateResponse(std::span(&table, 1));
    for (const vx::AccurateResponse& r : {accurate, vx::ComputeAccurateResponse(withEmpty)}) {
        for (std::size_t i = 0; i < r.points.size(); ++i) {
            const vx::AccuratePoint& p = r.points[i];
            Check(std::isfinite(p.transfer.real()) && std::isfinite(p.transfer.imag()));
            Check(p.coherence >= 0 && p.coherence <= 1 && !(p.uncertaintyDb < 0));
            Check(i == 0 || r.points[i - 1].frequencyHz < p.frequencyHz);
        }
        const vx::CurvePeaks found = vx::FindAccuratePeaks(r);
        for (const auto* list : {&found.resonances, &found.antiResonances})
            for (const vx::CurvePeak& p : *list)
                Check(std::isfinite(p.frequencyHz) && std::isfinite(p.gainDb));
    }
    vx::OverlayInput withAccurate{"accurate", {curve.begin(), curve.end()}, {}, table, accurate};
    const vx::OverlayInput inputs[] = {
        withAccurate,
        {"preview", preview, std::vector<double>(preview.size(), 0.5), std::nullopt, std::nullopt},
        {"points", {file.points.begin(), file.points.end()}, {}, std::nullopt, std::nullopt}};
    const vx::Overlay overlay = vx::ComposeOverlay(inputs, WithOptions(true, notches));
    for (const vx::OverlayTrace& t : overlay.traces) {
        Check(t.source >= 0 && t.source < 3);
        if (t.kind == vx::TraceKind::Result || t.kind == vx::TraceKind::Accurate)
            CheckPeaks(t.points, t.peaks);
        if (t.kind == vx::TraceKind::Difference)
            CheckDifference(t.points, inputs[static_cast<std::size_t>(t.source)].curve.size());
        Check(t.coherence.empty() || t.coherence.size() == t.points.size());
    }
    DrawOverlay(overlay, pick);
    if (const auto strongest = vx::StrongestResonance(peaks)) {
        const int k = vx::NearestPointOverLogFrequency(curve, strongest->frequencyHz);
        Check(k >= 0 && static_cast<std::size_t>(k) < curve.size());
    }

    vx::BodeResultSet filtered{};
    vx::PreviewNotchesOnAcquisition(table, notches, filtered);
    const auto filteredCurve = vx::PlottedCurve(filtered);
    CheckPeaks(filteredCurve, vx::FindPeaks(filteredCurve));

    vx::BodeResultSet ordinary{}, averaged{};
    std::array<double, vx::kResultCapacity> coherence{};
    vx::ComputeResponse(table, ordinary);
    Check(vx::ComputeAveragedResponse(std::span(&table, 1), averaged, coherence));
    Check(std::memcmp(ordinary.responsePoints.data(), averaged.responsePoints.data(),
                      sizeof ordinary.responsePoints) == 0);
    const vx::AcquisitionBuffer pair[] = {table, vx::AcquisitionBuffer{}};
    Check(vx::ComputeAveragedResponse(pair, averaged, coherence));
    vx::PlotPass(averaged);
    const auto plotted = vx::PlottedCoherence(averaged, coherence);
    const int n = vx::PlottedCount(averaged.plottedPoints);
    for (int k = 0; k < n; ++k) {
        const double g = plotted[static_cast<std::size_t>(k)];
        Check(std::isnan(g) || (g >= 0 && g <= 1 + 1e-12));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_bodfile";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    chart = new vx::BodeChart();
    cursorImage = new QImage(chart->ChartBitmap());
    frequencyTexts = new FrequencyTexts();
    overlayPlot = new vx::OverlayPlot();
    overlayPlot->resize(640, 480);
    char folder[] = "/tmp/fuzz_bodfile-XXXXXX";
    exportFolder = new std::string(::mkdtemp(folder));
    std::atexit([] { std::filesystem::remove_all(*exportFolder); });
    return 0;
}

// Any text as a quality table: what is taken is finite and within its rules.
void QualityTable(const std::string& text) {
    vx::QualityTable table;
    std::string error;
    if (!vx::ParseQualityTable(text, table, error)) {
        Check(!error.empty());
        return;
    }
    Check(!table.empty() && table.size() <= static_cast<std::size_t>(vx::kResultCapacity));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const vx::QualityPoint& p = table[i];
        Check(std::isfinite(p.frequency) && std::isfinite(p.gain) && std::isfinite(p.phase));
        Check(p.frequency > 0 && p.coherence >= 0 && p.coherence <= 1);
        if (i > 0) Check(p.frequency > table[i - 1].frequency);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    QualityTable(bytes);
    vx::BodFile file;
    if (!vx::DecodeBodFile(bytes, file)) {
        Check(size < vx::kBodFileSize);
        return 0;
    }
    Check(size >= vx::kBodFileSize);

    // The conditions before: what a field out of range must leave alone.
    const vx::ExcitationConditions old{1, 50, 3, 0};
    vx::ExcitationConditions conditions = old, fileConditions = old;
    std::int32_t ampId = 0x4321;
    const vx::AcceptedFields ok = vx::ApplyFileConditions(file, conditions, fileConditions, ampId);
    const auto& c = file.conditions;
    Check(ok.mode == InRange(c.mode, 0, 1) && ok.torque == InRange(c.torque, 0, 200) &&
          ok.stroke == InRange(c.stroke, 0, 30) && ok.notch == InRange(c.notch, 0, 1) &&
          ok.ampId == InRange(file.ampId, 0, 65535));
    Check(conditions.mode == (ok.mode ? c.mode : old.mode) &&
          conditions.torque == (ok.torque ? c.torque : old.torque) &&
          conditions.stroke == (ok.stroke ? c.stroke : old.stroke) &&
          conditions.notch == (ok.notch ? c.notch : old.notch));
    Check(fileConditions == conditions);
    Check(ampId == (ok.ampId ? file.ampId : 0x4321));

    vx::BodeResultSet result{};
    result.plottedPoints = file.points;
    const int n = vx::PlottedCount(result.plottedPoints);
    const auto segments = vx::RebuildScreenPoints(result);
    Check(segments.size() <= static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    Check(result.lastPlottedIndex == (n > 1 ? n - 1 : 0));
    Check(result.lastPlottedIndex >= 0 && result.lastPlottedIndex < vx::kResultCapacity);
    if (n < vx::kResultCapacity) Check(result.screenPoints[static_cast<std::size_t>(n)].x == vx::kEndMarkerX);

    // The redraw. The empty frame does not depend on the file and its labels are slow to draw,
    // so it is drawn afresh for one file in 64 (picked by a hash of its bytes); the curves always.
    const std::size_t pick = std::hash<std::string>{}(bytes);
    if (pick % 64 == 0) {
        vx::BodeResultSet again{};
        again.plottedPoints = file.points;
        chart->RedrawFromPlotted(again);
        Check(again.screenPoints == result.screenPoints && again.lastPlottedIndex == result.lastPlottedIndex);
    } else {
        chart->DrawSegments(segments);
    }
    Check(chart->ChartBitmap().width() == vx::kChartWidth &&
          chart->ChartBitmap().height() == vx::kChartHeight);

    // The cursor: the first point shown from its pixels, the scroll bar every entry up to
    // lastPlottedIndex from the plotted values, with the red line at its pixel column (drawn
    // here for the first and the last entry; the columns in between are the same kind of value).
    const vx::BodePoint first = vx::PointFromPixels(result.screenPoints[0]);
    Check(!vx::FormatCursorFrequency(first.frequency).empty());
    Check(!vx::FormatCursorInteger(first.gain).empty() && !vx::FormatCursorInteger(first.phase).empty());
    for (const int k : {0, result.lastPlottedIndex}) {
        const std::int64_t x = result.screenPoints[static_cast<std::size_t>(k)].x;
        vx::DrawLine(*cursorImage, x - 1, 20, x - 1, 360, qRgb(255, 0, 0), vx::LineStyle::Solid);
        vx::DrawLine(*cursorImage, x, 20, x, 360, qRgb(255, 0, 0), vx::LineStyle::Solid);
    }
    for (int k = 0; k <= result.lastPlottedIndex; ++k) {
        const vx::BodePoint& p = result.plottedPoints[static_cast<std::size_t>(k)];
        const std::string& f = frequencyTexts->Get(p.frequency);
        Check(!f.empty() && f.size() < 400);
        Check(!vx::FormatCursorInteger(p.gain).empty() && !vx::FormatCursorInteger(p.phase).empty());
    }

    // Saving what was opened: the same bytes for the points, the CSV export of them.
    vx::BodFile saved;
    saved.points = result.plottedPoints;
    saved.conditions = conditions;
    saved.ampId = ampId;
    Check(vx::EncodeBodFile(saved).compare(0, 4608, bytes, 0, 4608) == 0);
    if (pick / 64 % 64 == 0)
        Check(vx::CsvExportText(result.plottedPoints, conditions, ampId).size() > 192 * 2);

    Tuning(file, result, pick / 4096);
    return 0;
}
