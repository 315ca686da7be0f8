// Bode diagram file bytes through everything opening a file does: decoding, the conditions
// taken field by field, the screen points, the chart redraw, the cursor on every point with
// its three texts, and (for some files) the CSV export of what was opened.
#include <QGuiApplication>
#include <QImage>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bode/chart.h"
#include "bode/cursor.h"
#include "bode/plot.h"
#include "files/bodfile.h"
#include "files/csvexport.h"

namespace {

vx::BodeChart* chart = nullptr;
QImage* cursorImage = nullptr;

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_bodfile";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    chart = new vx::BodeChart();
    cursorImage = new QImage(chart->ChartBitmap());
    frequencyTexts = new FrequencyTexts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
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
    result.PlottedPoints = file.points;
    const int n = vx::PlottedCount(result.PlottedPoints);
    const auto segments = vx::RebuildScreenPoints(result);
    Check(segments.size() <= static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    Check(result.LastPlottedIndex == (n > 1 ? n - 1 : 0));
    Check(result.LastPlottedIndex >= 0 && result.LastPlottedIndex < vx::kResultCapacity);
    if (n < vx::kResultCapacity) Check(result.ScreenPoints[static_cast<std::size_t>(n)].X == vx::kEndMarkerX);

    // The redraw. The empty frame does not depend on the file and its labels are slow to draw,
    // so it is drawn afresh for one file in 64 (picked by a hash of its bytes); the curves always.
    const std::size_t pick = std::hash<std::string>{}(bytes);
    if (pick % 64 == 0) {
        vx::BodeResultSet again{};
        again.PlottedPoints = file.points;
        chart->RedrawFromPlotted(again);
        Check(again.ScreenPoints == result.ScreenPoints && again.LastPlottedIndex == result.LastPlottedIndex);
    } else {
        chart->DrawSegments(segments);
    }
    Check(chart->ChartBitmap().width() == vx::kChartWidth &&
          chart->ChartBitmap().height() == vx::kChartHeight);

    // The cursor: the first point shown from its pixels, the scroll bar every entry up to
    // LastPlottedIndex from the plotted values, with the red line at its pixel column (drawn
    // here for the first and the last entry; the columns in between are the same kind of value).
    const vx::BodePoint first = vx::PointFromPixels(result.ScreenPoints[0]);
    Check(!vx::FormatCursorFrequency(first.Frequency).empty());
    Check(!vx::FormatCursorInteger(first.Gain).empty() && !vx::FormatCursorInteger(first.Phase).empty());
    for (const int k : {0, result.LastPlottedIndex}) {
        const std::int64_t x = result.ScreenPoints[static_cast<std::size_t>(k)].X;
        vx::DrawLine(*cursorImage, x - 1, 20, x - 1, 360, qRgb(255, 0, 0), vx::LineStyle::Solid);
        vx::DrawLine(*cursorImage, x, 20, x, 360, qRgb(255, 0, 0), vx::LineStyle::Solid);
    }
    for (int k = 0; k <= result.LastPlottedIndex; ++k) {
        const vx::BodePoint& p = result.PlottedPoints[static_cast<std::size_t>(k)];
        const std::string& f = frequencyTexts->Get(p.Frequency);
        Check(!f.empty() && f.size() < 400);
        Check(!vx::FormatCursorInteger(p.Gain).empty() && !vx::FormatCursorInteger(p.Phase).empty());
    }

    // Saving what was opened: the same bytes for the points, the CSV export of them.
    vx::BodFile saved;
    saved.points = result.PlottedPoints;
    saved.conditions = conditions;
    saved.ampId = ampId;
    Check(vx::EncodeBodFile(saved).compare(0, 4608, bytes, 0, 4608) == 0);
    if (pick / 64 % 64 == 0)
        Check(vx::CsvExportText(result.PlottedPoints, conditions, ampId).size() > 192 * 2);
    return 0;
}
