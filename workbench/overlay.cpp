#include "workbench/overlay.h"

#include <cmath>
#include <cstdio>

#include "analysis/difference.h"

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

std::vector<NotchFilter> ActiveNotches(const std::vector<NotchFilter>& notches) {
    std::vector<NotchFilter> active;
    for (const NotchFilter& n : notches)
        if (NotchActs(n)) active.push_back(n);
    return active;
}

}  // namespace

OverlayColor PaletteColor(int index) {
    const int i = index % kOverlayPaletteSize;
    return kPalette[i < 0 ? i + kOverlayPaletteSize : i];
}

namespace {

OverlayColor ColorOf(std::span<const OverlayInput> results, std::size_t i) {
    return PaletteColor(results[i].Palette >= 0 ? results[i].Palette : static_cast<int>(i));
}

// What result `in` shows solid: its accurate response's curve, or its own.
std::vector<BodePoint> ShownCurve(const OverlayInput& in) {
    return in.Accurate ? AccurateCurve(*in.Accurate) : in.Curve;
}

}  // namespace

Overlay ComposeOverlay(std::span<const OverlayInput> results, const OverlayOptions& options) {
    Overlay overlay;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const OverlayInput& in = results[i];
        OverlayTrace t;
        t.name = in.Name;
        t.source = static_cast<int>(i);
        t.color = ColorOf(results, i);
        if (in.Accurate) {
            t.kind = TraceKind::Accurate;
            t.points = AccurateCurve(*in.Accurate);
            if (in.Accurate->Records > 1)
                for (const AccuratePoint& p : in.Accurate->Points) t.coherence.push_back(p.coherence);
            t.peaks = FindAccuratePeaks(*in.Accurate);
            overlay.traces.push_back(std::move(t));
            if (!options.CurvesBesideAccurate) continue;
            t = OverlayTrace{};
            t.name = in.Name + "（主图曲线）";
            t.source = static_cast<int>(i);
            t.color = ColorOf(results, i);
            t.line = TraceLine::Dotted;
        }
        t.kind = TraceKind::Result;
        t.points = in.Curve;
        if (in.Coherence.size() == in.Curve.size()) t.coherence = in.Coherence;
        t.peaks = FindPeaks(t.points);
        overlay.traces.push_back(std::move(t));
    }
    if (results.empty()) return overlay;

    if (options.Difference) {
        const std::vector<BodePoint> first = ShownCurve(results[0]);
        for (std::size_t i = 1; i < results.size(); ++i) {
            OverlayTrace t;
            t.kind = TraceKind::Difference;
            t.name = results[i].Name + " \u2212 " + results[0].Name;
            t.source = static_cast<int>(i);
            t.color = ColorOf(results, i);
            t.line = TraceLine::Dashed;
            t.points = CurveDifference(ShownCurve(results[i]), first);
            overlay.traces.push_back(std::move(t));
        }
    }

    const std::vector<NotchFilter> notches = ActiveNotches(options.PreviewNotches);
    if (!notches.empty()) {
        const OverlayInput& first = results[0];
        OverlayTrace t;
        t.kind = TraceKind::NotchPreview;
        t.name = first.Name;
        for (const NotchFilter& n : notches)
            t.name += " 陷波 " + Number(n.FrequencyHz) + " Hz/" + Number(n.DepthDb) + " dB";
        t.source = 0;
        t.color = ColorOf(results, 0);
        t.line = TraceLine::DashDotted;
        if (first.Accurate) {
            t.points = AccurateCurve(
                WithNotchChange(*first.Accurate, ActiveNotches(options.PreviewReplaces), notches));
        } else if (first.Acquisition) {
            BodeResultSet result{};
            PreviewNotchesOnAcquisition(*first.Acquisition, notches, result);
            const auto curve = PlottedCurve(result);
            t.points.assign(curve.begin(), curve.end());
        } else {
            t.points = PreviewNotchesOnCurve(first.Curve, notches);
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
