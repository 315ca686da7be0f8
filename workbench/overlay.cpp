/*
 * Turns a list of results into the list of traces an overlay chart shows. ComposeOverlay adds each
 * result's own traces first, then the differences to the first result, then one notch preview of
 * the first. Each trace carries the index of its result and that result's colour, so a drawing
 * routine needs nothing but the Overlay. Nothing is kept between calls.
 */
#include "workbench/overlay.h"

#include <cmath>
#include <cstdio>

#include "analysis/difference.h"
#include "platform/translatable.h"

namespace vx {

namespace {

// Ten hues apart in tone as well, so neighbours stay apart on a grey print.
constexpr OverlayColor kPalette[kOverlayPaletteSize] = {
    {0, 90, 181},  {214, 39, 40}, {0, 140, 70},   {230, 130, 0}, {120, 60, 160},
    {0, 160, 170}, {150, 85, 40}, {210, 60, 150}, {90, 90, 90},  {150, 150, 0},
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Drops filters that have no effect, so a list of switched-off ones counts as empty and yields no
// preview trace.
std::vector<NotchFilter> ActiveNotches(const std::vector<NotchFilter>& notches) {
    std::vector<NotchFilter> active;
    for (const NotchFilter& n : notches)
        if (NotchActs(n)) active.push_back(n);
    return active;
}

}  // namespace

OverlayColor PaletteColor(int index) {
    const int i = index % kOverlayPaletteSize;
    // In C++ the remainder keeps the sign of the index: 12 gives entry 2, while -3 gives -3 and is
    // moved up to entry 7.
    return kPalette[i < 0 ? i + kOverlayPaletteSize : i];
}

namespace {

OverlayColor ColorOf(std::span<const OverlayInput> results, std::size_t i) {
    return PaletteColor(results[i].palette >= 0 ? results[i].palette : static_cast<int>(i));
}

// What result `in` shows solid: its accurate response's curve, or its own.
std::vector<BodePoint> ShownCurve(const OverlayInput& in) {
    return in.accurate ? AccurateCurve(*in.accurate) : in.curve;
}

}  // namespace

Overlay ComposeOverlay(std::span<const OverlayInput> results, const OverlayOptions& options) {
    Overlay overlay;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const OverlayInput& in = results[i];
        OverlayTrace t;
        t.name = in.name;
        t.source = static_cast<int>(i);
        t.color = ColorOf(results, i);
        if (in.accurate) {
            t.kind = TraceKind::Accurate;
            t.points = AccurateCurve(*in.accurate);
            // A single record is no average, so its coherence stays empty and HasCoherence finds
            // nothing in it.
            if (in.accurate->records > 1)
                for (const AccuratePoint& p : in.accurate->points) t.coherence.push_back(p.coherence);
            t.peaks = FindAccuratePeaks(*in.accurate);
            overlay.traces.push_back(std::move(t));
            if (!options.curvesBesideAccurate) continue;
            // The trace was moved from above, so it starts afresh; otherwise the peaks or
            // coherence of the accurate response could end up on the plain curve.
            t = OverlayTrace{};
            t.name = WithArgument(Translated(QT_TRANSLATE_NOOP("vx", "%1（主图曲线）")), in.name);
            t.source = static_cast<int>(i);
            t.color = ColorOf(results, i);
            t.line = TraceLine::Dotted;
        }
        t.kind = TraceKind::Result;
        t.points = in.curve;
        // Taken only with exactly one value per point, since readers pair both lists by index; a
        // list of any other length is dropped whole.
        if (in.coherence.size() == in.curve.size()) t.coherence = in.coherence;
        t.peaks = FindPeaks(t.points);
        overlay.traces.push_back(std::move(t));
    }
    // Everything below reads results[0].
    if (results.empty()) return overlay;

    if (options.difference) {
        // Computed once, as every difference subtracts the same curve. It is what the first result
        // shows solid, so an accurate response is used here where there is one.
        const std::vector<BodePoint> first = ShownCurve(results[0]);
        for (std::size_t i = 1; i < results.size(); ++i) {
            OverlayTrace t;
            t.kind = TraceKind::Difference;
            t.name = results[i].name + " \u2212 " + results[0].name;
            t.source = static_cast<int>(i);
            t.color = ColorOf(results, i);
            t.line = TraceLine::Dashed;
            t.points = CurveDifference(ShownCurve(results[i]), first);
            overlay.traces.push_back(std::move(t));
        }
    }

    const std::vector<NotchFilter> notches = ActiveNotches(options.previewNotches);
    if (!notches.empty()) {
        const OverlayInput& first = results[0];
        OverlayTrace t;
        t.kind = TraceKind::NotchPreview;
        t.name = first.name;
        for (const NotchFilter& n : notches)
            t.name += " " + WithArgument(Translated(QT_TRANSLATE_NOOP("vx", "陷波 %1")),
                                         Number(n.frequencyHz) + " Hz/" + Number(n.depthDb) + " dB");
        t.source = 0;
        t.color = ColorOf(results, 0);
        t.line = TraceLine::DashDotted;
        // The best source known is used: the accurate response, then the samples, then the curve
        // alone. Only the first can also take out the filters in previewReplaces.
        if (first.accurate) {
            t.points = AccurateCurve(
                WithNotchChange(*first.accurate, ActiveNotches(options.previewReplaces), notches));
        } else if (first.acquisition) {
            BodeResultSet result{};
            PreviewNotchesOnAcquisition(*first.acquisition, notches, result);
            const auto curve = PlottedCurve(result);
            t.points.assign(curve.begin(), curve.end());
        } else {
            t.points = PreviewNotchesOnCurve(first.curve, notches);
        }
        overlay.traces.push_back(std::move(t));
    }
    return overlay;
}

bool HasCoherence(const Overlay& overlay) {
    for (const OverlayTrace& t : overlay.traces)
        for (double c : t.coherence)
            if (std::isfinite(c)) return true;
    return false;
}

}  // namespace vx
