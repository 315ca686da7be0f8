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
        t.Name = in.Name;
        t.Source = static_cast<int>(i);
        t.Color = ColorOf(results, i);
        if (in.Accurate) {
            t.Kind = TraceKind::Accurate;
            t.Points = AccurateCurve(*in.Accurate);
            if (in.Accurate->Records > 1)
                for (const AccuratePoint& p : in.Accurate->Points) t.Coherence.push_back(p.Coherence);
            t.Peaks = FindAccuratePeaks(*in.Accurate);
            overlay.Traces.push_back(std::move(t));
            if (!options.CurvesBesideAccurate) continue;
            t = OverlayTrace{};
            t.Name = in.Name + "（主图曲线）";
            t.Source = static_cast<int>(i);
            t.Color = ColorOf(results, i);
            t.Line = TraceLine::Dotted;
        }
        t.Kind = TraceKind::Result;
        t.Points = in.Curve;
        if (in.Coherence.size() == in.Curve.size()) t.Coherence = in.Coherence;
        t.Peaks = FindPeaks(t.Points);
        overlay.Traces.push_back(std::move(t));
    }
    if (results.empty()) return overlay;

    if (options.Difference) {
        const std::vector<BodePoint> first = ShownCurve(results[0]);
        for (std::size_t i = 1; i < results.size(); ++i) {
            OverlayTrace t;
            t.Kind = TraceKind::Difference;
            t.Name = results[i].Name + " \u2212 " + results[0].Name;
            t.Source = static_cast<int>(i);
            t.Color = ColorOf(results, i);
            t.Line = TraceLine::Dashed;
            t.Points = CurveDifference(ShownCurve(results[i]), first);
            overlay.Traces.push_back(std::move(t));
        }
    }

    const std::vector<NotchFilter> notches = ActiveNotches(options.PreviewNotches);
    if (!notches.empty()) {
        const OverlayInput& first = results[0];
        OverlayTrace t;
        t.Kind = TraceKind::NotchPreview;
        t.Name = first.Name;
        for (const NotchFilter& n : notches)
            t.Name += " 陷波 " + Number(n.FrequencyHz) + " Hz/" + Number(n.DepthDb) + " dB";
        t.Source = 0;
        t.Color = ColorOf(results, 0);
        t.Line = TraceLine::DashDotted;
        if (first.Accurate) {
            t.Points = AccurateCurve(
                WithNotchChange(*first.Accurate, ActiveNotches(options.PreviewReplaces), notches));
        } else if (first.Acquisition) {
            BodeResultSet result{};
            PreviewNotchesOnAcquisition(*first.Acquisition, notches, result);
            const auto curve = PlottedCurve(result);
            t.Points.assign(curve.begin(), curve.end());
        } else {
            t.Points = PreviewNotchesOnCurve(first.Curve, notches);
        }
        overlay.Traces.push_back(std::move(t));
    }
    return overlay;
}

bool HasCoherence(const Overlay& overlay) {
    for (const OverlayTrace& t : overlay.Traces)
        for (double c : t.Coherence)
            if (std::isfinite(c)) return true;
    return false;
}

}  // namespace vx
