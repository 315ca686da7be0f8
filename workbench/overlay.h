#pragma once
// What the overlay chart shows, composed once for the window and vexolan-cli compare: the
// results with their peaks, the difference of each to the first and a notch preview of the
// first, each trace with its name, line and colour. Standard library only; OverlayPlot draws it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/accurateresponse.h"
#include "analysis/notch.h"
#include "analysis/peaks.h"
#include "analysis/response.h"
#include "bode/resultset.h"

namespace vx {

// The visible frequency range, the measured one.
constexpr double kOverlayMinHz = 2.0;
constexpr double kOverlayMaxHz = 2000.0;

struct OverlayColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const OverlayColor&) const = default;
};

// Colours told apart on screen and on paper; result i gets entry i modulo the size, so a file
// looks the same wherever it is shown in that position, unless it names its own entry.
constexpr int kOverlayPaletteSize = 10;
OverlayColor PaletteColor(int index);

// One result to overlay.
struct OverlayInput {
    std::string name;               // for the legend, e.g. the file's name
    std::vector<BodePoint> curve;   // plotted points: Hz, dB, degrees; frequencies rising
    std::vector<double> coherence;  // empty, or 0..1 for each point of curve (NaN where unknown)
    // The samples the curve was computed from, when known: the notch preview is then an
    // analysis of them with the filter, otherwise the filter applied to the curve.
    std::optional<AcquisitionBuffer> acquisition;
    // The accurate response of those samples, when known: shown in place of the curve, its
    // peaks marked, and the preview made on it.
    std::optional<AccurateResponse> accurate;
    // The palette entry it keeps wherever it stands; -1: the entry of its position.
    int palette = -1;
};

struct OverlayOptions {
    bool difference = false;                  // each result after the first minus the first
    std::vector<NotchFilter> previewNotches;  // none (or none switched on): no preview trace
    // Filters acting in the first result's measurement that the preview takes out (a notch
    // whose setting the previewed one replaces); only where the first result has an accurate
    // response.
    std::vector<NotchFilter> previewReplaces;
    // Where a result has an accurate response, its curve is shown beside it too, dotted.
    bool curvesBesideAccurate = false;
};

// Result: a result's curve (the main chart's); Accurate: its accurate response.
enum class TraceKind { Result, Accurate, Difference, NotchPreview };
enum class TraceLine { Solid, Dashed, DashDotted, Dotted };

struct OverlayTrace {
    TraceKind kind = TraceKind::Result;
    std::string name;  // the legend's text
    int source = 0;    // index of the result it belongs to
    OverlayColor color;
    TraceLine line = TraceLine::Solid;
    std::vector<BodePoint> points;  // Hz, dB, degrees
    std::vector<double> coherence;  // results and accurate responses only: empty or one per point
    CurvePeaks peaks;               // results and accurate responses only
};

struct Overlay {
    // The results in their order (an accurate response, then its curve where both are shown),
    // then the differences (result 1 - result 0, 2 - 0, ...),
    // then the preview.
    std::vector<OverlayTrace> traces;
    double minHz = kOverlayMinHz;
    double maxHz = kOverlayMaxHz;
};

// Result i is drawn solid in its colour (PaletteColor(i), or of its own entry): its accurate response where
// it has one, with the peaks FindAccuratePeaks gives and the coherence of an average (and, when asked for,
// its curve dotted beside it, named "NAME（主图曲线）"), otherwise its curve with the peaks FindPeaks gives.
// Its difference to the first (of what each shows solid) is dashed in its own colour, named
// "NAME − FIRST"; the preview is the first result's colour dash-dotted, named
// "FIRST 陷波 F Hz/D dB" (one such part per filter); these words in the operator's language
// (Translated). Without results the overlay has no traces.
Overlay ComposeOverlay(std::span<const OverlayInput> results, const OverlayOptions& options);

// Whether some result has at least one finite coherence value (the coherence pane is shown).
bool HasCoherence(const Overlay& overlay);

}  // namespace vx
