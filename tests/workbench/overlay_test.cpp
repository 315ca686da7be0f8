// What the overlay chart shows: which traces, their names, colours and lines, the differences,
// the notch preview from the curve or the acquisition, and the peaks of a plant's curve.
#include "workbench/overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bode/plot.h"
#include "tests/support/overlayoptions.h"
#include "tools/ampsim/excitation.h"

namespace vx {
namespace {

// Gain and phase of a two-mass plant, normalised to 0 dB at low frequency:
// (wr^2/wa^2) (s^2 + 2 za wa s + wa^2) / (s^2 + 2 zr wr s + wr^2), anti-resonance 250 Hz,
// resonance 500 Hz, both damped 0.05; n points spaced evenly in log frequency over 2 Hz..2 kHz.
std::vector<BodePoint> TwoMassCurve(int n = 200, double offsetDb = 0) {
    const double wa = 2 * std::numbers::pi * 250, wr = 2 * std::numbers::pi * 500;
    std::vector<BodePoint> c;
    for (int i = 0; i < n; ++i) {
        const double f = 2 * std::pow(1000.0, double(i) / (n - 1));
        const std::complex<double> s(0, 2 * std::numbers::pi * f);
        const auto g = (wr * wr / (wa * wa)) * (s * s + 2 * 0.05 * wa * s + wa * wa) /
                       (s * s + 2 * 0.05 * wr * s + wr * wr);
        c.push_back(
            BodePoint{f, 20 * std::log10(std::abs(g)) + offsetDb, std::arg(g) * 180 / std::numbers::pi});
    }
    return c;
}

OverlayInput Input(const std::string& name, std::vector<BodePoint> curve) {
    OverlayInput in;
    in.name = name;
    in.curve = std::move(curve);
    return in;
}

std::vector<double> Frequencies(const std::vector<CurvePeak>& peaks) {
    std::vector<double> f;
    for (const CurvePeak& p : peaks) f.push_back(p.frequencyHz);
    return f;
}

TEST(Overlay, TracesByOptions) {
    const std::vector<OverlayInput> three = {Input("a.bod", TwoMassCurve()),
                                             Input("b.bod", TwoMassCurve(200, 6)),
                                             Input("c.bod", TwoMassCurve(200, -3))};
    using K = TraceKind;
    using Want = std::vector<std::tuple<K, std::string, int, TraceLine>>;
    const struct {
        std::size_t results;
        bool difference;
        std::vector<NotchFilter> notches;
        Want want;
    } cases[] = {
        {0, true, {{500, 20}}, {}},
        {1, false, {}, {{K::Result, "a.bod", 0, TraceLine::Solid}}},
        // One result has nothing to be compared with.
        {1, true, {}, {{K::Result, "a.bod", 0, TraceLine::Solid}}},
        {3,
         false,
         {},
         {{K::Result, "a.bod", 0, TraceLine::Solid},
          {K::Result, "b.bod", 1, TraceLine::Solid},
          {K::Result, "c.bod", 2, TraceLine::Solid}}},
        {3,
         true,
         {},
         {{K::Result, "a.bod", 0, TraceLine::Solid},
          {K::Result, "b.bod", 1, TraceLine::Solid},
          {K::Result, "c.bod", 2, TraceLine::Solid},
          {K::Difference, "b.bod \u2212 a.bod", 1, TraceLine::Dashed},
          {K::Difference, "c.bod \u2212 a.bod", 2, TraceLine::Dashed}}},
        // Filters that are off give no preview; those that are on are each named.
        {2,
         false,
         {{500, 20}, {0, 10}, {120.5, 7.5}},
         {{K::Result, "a.bod", 0, TraceLine::Solid},
          {K::Result, "b.bod", 1, TraceLine::Solid},
          {K::NotchPreview, "a.bod 陷波 500 Hz/20 dB 陷波 120.5 Hz/7.5 dB", 0, TraceLine::DashDotted}}},
        {2,
         true,
         {{300, 0}},
         {{K::Result, "a.bod", 0, TraceLine::Solid},
          {K::Result, "b.bod", 1, TraceLine::Solid},
          {K::Difference, "b.bod \u2212 a.bod", 1, TraceLine::Dashed}}},
    };
    for (const auto& c : cases) {
        OverlayOptions options;
        options.difference = c.difference;
        options.previewNotches = c.notches;
        const Overlay o = ComposeOverlay(std::span(three).first(c.results), options);
        Want got;
        for (const auto& t : o.traces) {
            got.emplace_back(t.kind, t.name, t.source, t.line);
            EXPECT_EQ(t.color, PaletteColor(t.source)) << t.name;
            EXPECT_FALSE(t.points.empty()) << t.name;
        }
        EXPECT_EQ(got, c.want) << c.results << " results, difference " << c.difference;
        EXPECT_EQ(o.minHz, 2.0);
        EXPECT_EQ(o.maxHz, 2000.0);
    }
}

// b is a shifted by +6 dB and +30 degrees: its difference to a is that shift at every point.
TEST(Overlay, DifferenceIsEachResultMinusTheFirst) {
    auto shifted = TwoMassCurve();
    for (auto& p : shifted) {
        p.gain += 6;
        p.phase += 30;
    }
    const std::vector<OverlayInput> in = {Input("a", TwoMassCurve()), Input("b", shifted)};
    const Overlay o = ComposeOverlay(in, WithOptions(true, {}));
    ASSERT_EQ(o.traces.size(), 3u);
    const auto& d = o.traces[2].points;
    ASSERT_EQ(d.size(), 200u);
    for (const auto& p : d) {
        EXPECT_NEAR(p.gain, 6, 1e-9) << p.frequency;
        EXPECT_NEAR(p.phase, 30, 1e-9) << p.frequency;
    }
}

// The preview redoes the computation's three-point mean on the notch, weighted by the curve's
// linear gain, so at the notch frequency the depth is mostly averaged away by its neighbours:
// the preview lies below the curve by the weighted mean of |N| at the point and its neighbours
// (zz/zp = 10^(-depth/20) at the point itself), worked in Python from the plant and the filter.
// The neighbours are spaced evenly in log frequency, where arg N is odd: the phase is unchanged.
// Two decades below, N is within 0.01 dB of 1.
TEST(Overlay, PreviewFromTheCurveIsTheMeanOfTheNotchAroundIt) {
    const auto curve = TwoMassCurve(167);
    const struct {
        std::size_t index;  // the notch sits on this point's frequency
        double depth;
        double belowDb;
    } cases[] = {{120, 20, 18.418412824256}, {150, 6, 5.941068610908}, {160, 40, 24.576236584845}};
    for (const auto& c : cases) {
        const double hz = curve[c.index].frequency;
        const std::vector<OverlayInput> in = {Input("a", curve)};
        const Overlay o = ComposeOverlay(in, WithOptions(false, {{hz, c.depth}}));
        ASSERT_EQ(o.traces.size(), 2u);
        const auto& preview = o.traces[1].points;
        ASSERT_EQ(preview.size(), curve.size());
        EXPECT_NEAR(preview[c.index].gain, curve[c.index].gain - c.belowDb, 1e-9) << hz;
        EXPECT_NEAR(preview[c.index].phase, curve[c.index].phase, 1e-9) << hz;
        std::size_t far = 0;
        while (curve[far].frequency < hz / 100) ++far;
        EXPECT_NEAR(preview[far - 1].gain, curve[far - 1].gain, 0.01) << hz;
    }
}

// The samples the simulator records for its plant, with its notch filters in series.
AcquisitionBuffer SimulatedSamples(const ampsim::Notches& notches) {
    AcquisitionBuffer samples{};
    const int torque[3] = {50, 33, 16};
    for (int r = 0; r < 3; ++r) {
        const auto run = ampsim::GenerateRun(ampsim::PlantParams{}, notches, r, torque[r]);
        for (int k = 0; k < 128; ++k) {
            samples[k][3 * r] = k;
            samples[k][3 * r + 1] = run.response[k];
            samples[k][3 * r + 2] = run.excitation[k];
        }
    }
    return samples;
}

// With the samples at hand, the preview is an analysis of them with the filter: it matches an
// analysis of what the simulator records with that filter written, not the (deliberately wrong)
// curve that came along.
TEST(Overlay, PreviewFromTheAcquisitionIsTheAnalysisWithTheFilterWritten) {
    OverlayInput in = Input("a", TwoMassCurve(167, 40));
    in.acquisition = SimulatedSamples({});
    const NotchFilter notch{100, 20};
    const Overlay o = ComposeOverlay(std::span(&in, 1), WithOptions(false, {notch}));
    ASSERT_EQ(o.traces.size(), 2u);
    BodeResultSet written{};
    ComputeResponse(SimulatedSamples({ampsim::Notch{notch.frequencyHz, notch.depthDb}, ampsim::Notch{}}),
                    written);
    PlotPass(written);
    const auto want = PlottedCurve(written);
    const auto& got = o.traces[1].points;
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].frequency, want[i].frequency);
        // Only the rounding of the recorded samples to whole counts tells the two apart.
        EXPECT_NEAR(got[i].gain, want[i].gain, 0.2) << want[i].frequency;
    }
}

// An accurate response of the two-mass plant at 168 frequencies spaced evenly in log frequency
// over 2.44 Hz..1.94 kHz, each point's coherence 1 - i/1000.
AccurateResponse TwoMassAccurate(int records) {
    const double wa = 2 * std::numbers::pi * 250, wr = 2 * std::numbers::pi * 500;
    AccurateResponse r;
    r.records = records;
    for (int i = 0; i < 168; ++i) {
        const double f = 2.44 * std::pow(1937.5 / 2.44, i / 167.0);
        const std::complex<double> s(0, 2 * std::numbers::pi * f);
        const auto g = (wr * wr / (wa * wa)) * (s * s + 2 * 0.05 * wa * s + wa * wa) /
                       (s * s + 2 * 0.05 * wr * s + wr * wr);
        r.points.push_back(AccuratePoint{f, g, 1 - i / 1000.0, i < 58 ? 2 : i < 113 ? 1 : 0, i, 0});
    }
    return r;
}

// Gain in dB and phase in degrees of a transfer value, as the chart takes them.
BodePoint Polar(double hz, std::complex<double> h) {
    return BodePoint{hz, 20 * std::log10(std::abs(h)), std::arg(h) * 180 / std::numbers::pi};
}

void ExpectCurve(const std::vector<BodePoint>& got, const std::vector<BodePoint>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].frequency, want[i].frequency) << i;
        EXPECT_NEAR(got[i].gain, want[i].gain, 1e-9) << want[i].frequency;
        EXPECT_NEAR(got[i].phase, want[i].phase, 1e-9) << want[i].frequency;
    }
}

// A result with its accurate response shows that, with its peaks, and its coherence where it
// is an average; asked for, its curve dotted beside it. A result without one is drawn as its
// curve, as before, whatever the others have.
TEST(Overlay, AccurateResponseInPlaceOfTheCurve) {
    using K = TraceKind;
    using L = TraceLine;
    OverlayInput accurate = Input("a.bod", TwoMassCurve(167, 40));
    accurate.coherence.assign(167, 0.5);
    const OverlayInput plain = Input("b.bod", TwoMassCurve(167, 6));
    using Want = std::vector<std::tuple<K, std::string, int, L>>;
    const struct {
        int records;
        bool beside;
        Want want;
    } cases[] = {
        {1, false, {{K::Accurate, "a.bod", 0, L::Solid}, {K::Result, "b.bod", 1, L::Solid}}},
        {3, false, {{K::Accurate, "a.bod", 0, L::Solid}, {K::Result, "b.bod", 1, L::Solid}}},
        {1,
         true,
         {{K::Accurate, "a.bod", 0, L::Solid},
          {K::Result, "a.bod（主图曲线）", 0, L::Dotted},
          {K::Result, "b.bod", 1, L::Solid}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.records << " records, beside " << c.beside);
        OverlayInput in = accurate;
        in.accurate = TwoMassAccurate(c.records);
        const std::vector<OverlayInput> results = {in, plain};
        OverlayOptions options;
        options.curvesBesideAccurate = c.beside;
        const Overlay o = ComposeOverlay(results, options);
        Want got;
        for (const auto& t : o.traces) {
            got.emplace_back(t.kind, t.name, t.source, t.line);
            EXPECT_EQ(t.color, PaletteColor(t.source)) << t.name;
        }
        ASSERT_EQ(got, c.want);

        const OverlayTrace& shown = o.traces[0];
        std::vector<BodePoint> want;
        std::vector<double> coherence;
        for (const AccuratePoint& p : in.accurate->points) {
            want.push_back(Polar(p.frequencyHz, p.transfer));
            coherence.push_back(p.coherence);
        }
        ExpectCurve(shown.points, want);
        EXPECT_EQ(shown.coherence, c.records > 1 ? coherence : std::vector<double>{});
        const CurvePeaks peaks = FindAccuratePeaks(*in.accurate);
        ASSERT_EQ(shown.peaks.resonances.size(), peaks.resonances.size());
        ASSERT_EQ(shown.peaks.antiResonances.size(), peaks.antiResonances.size());
        ASSERT_EQ(peaks.resonances.size(), 1u);
        ASSERT_EQ(peaks.antiResonances.size(), 1u);
        EXPECT_EQ(shown.peaks.resonances[0].frequencyHz, peaks.resonances[0].frequencyHz);
        EXPECT_EQ(shown.peaks.antiResonances[0].frequencyHz, peaks.antiResonances[0].frequencyHz);

        // The curves are the inputs' own, with their own peaks and coherence.
        const OverlayTrace& other = o.traces.back();
        EXPECT_EQ(other.points, plain.curve);
        EXPECT_EQ(other.peaks.resonances.size(), FindPeaks(plain.curve).resonances.size());
        if (c.beside) {
            const OverlayTrace& dotted = o.traces[1];
            EXPECT_EQ(dotted.points, accurate.curve);
            EXPECT_EQ(dotted.coherence, accurate.coherence);
            EXPECT_EQ(Frequencies(dotted.peaks.resonances),
                      Frequencies(FindPeaks(accurate.curve).resonances));
        }
    }
}

// The difference is taken of what each result shows solid: b's curve at the accurate response's
// own frequencies, 6 dB and 30 degrees above it, differs from a by that shift everywhere.
TEST(Overlay, DifferenceToAnAccurateResponseIsToWhatItShows) {
    OverlayInput a = Input("a", TwoMassCurve(167, 40));
    a.accurate = TwoMassAccurate(1);
    std::vector<BodePoint> shifted;
    for (const AccuratePoint& p : a.accurate->points) {
        BodePoint q = Polar(p.frequencyHz, p.transfer);
        q.gain += 6;
        q.phase += 30;
        shifted.push_back(q);
    }
    const std::vector<OverlayInput> in = {a, Input("b", shifted)};
    const Overlay o = ComposeOverlay(in, WithOptions(true, {}));
    ASSERT_EQ(o.traces.size(), 3u);
    ASSERT_EQ(o.traces[2].kind, TraceKind::Difference);
    ASSERT_EQ(o.traces[2].points.size(), shifted.size());
    for (const BodePoint& p : o.traces[2].points) {
        EXPECT_NEAR(p.gain, 6, 1e-9) << p.frequency;
        EXPECT_NEAR(p.phase, 30, 1e-9) << p.frequency;
    }
}

// On an accurate response the preview is each point's transfer value with the filters it
// replaces divided out and the previewed ones multiplied in, N computed here from its form;
// filters that are off in either list are left alone. Without an accurate response the
// replaced filters are not known to have acted: the preview is the curve's, as before.
TEST(Overlay, PreviewOnTheAccurateResponseReplacesTheFiltersThatActed) {
    auto notchForm = [](const NotchFilter& n, double hz) {
        const std::complex<double> s(0, 2 * std::numbers::pi * hz);
        const double wn = 2 * std::numbers::pi * n.frequencyHz;
        const double zz = 0.5 * std::pow(10.0, -n.depthDb / 20);
        return (s * s + 2 * zz * wn * s + wn * wn) / (s * s + 2 * 0.5 * wn * s + wn * wn);
    };
    const struct {
        std::vector<NotchFilter> preview, replaces;
    } cases[] = {
        {{{500, 20}}, {}},
        {{{500, 20}}, {{480, 12}}},
        {{{500, 20}, {1200, 8}}, {{480, 12}, {0, 10}, {900, 0}}},
    };
    for (const auto& c : cases) {
        OverlayInput in = Input("a", TwoMassCurve(167));
        in.accurate = TwoMassAccurate(1);
        OverlayOptions options = WithOptions(false, c.preview);
        options.previewReplaces = c.replaces;
        const Overlay o = ComposeOverlay(std::span(&in, 1), options);
        ASSERT_EQ(o.traces.size(), 2u);
        ASSERT_EQ(o.traces[1].kind, TraceKind::NotchPreview);
        std::vector<BodePoint> want;
        for (const AccuratePoint& p : in.accurate->points) {
            std::complex<double> h = p.transfer;
            for (const NotchFilter& n : c.replaces)
                if (n.frequencyHz > 0 && n.depthDb > 0) h /= notchForm(n, p.frequencyHz);
            for (const NotchFilter& n : c.preview) h *= notchForm(n, p.frequencyHz);
            want.push_back(Polar(p.frequencyHz, h));
        }
        ExpectCurve(o.traces[1].points, want);

        in.accurate.reset();
        const Overlay curveOnly = ComposeOverlay(std::span(&in, 1), options);
        ASSERT_EQ(curveOnly.traces.size(), 2u);
        EXPECT_EQ(curveOnly.traces[1].points, PreviewNotchesOnCurve(in.curve, c.preview));
    }
}

TEST(Overlay, PaletteIsFixedByPosition) {
    std::set<std::tuple<int, int, int>> distinct;
    for (int i = 0; i < kOverlayPaletteSize; ++i) {
        const OverlayColor c = PaletteColor(i);
        distinct.emplace(c.red, c.green, c.blue);
        EXPECT_EQ(PaletteColor(i + kOverlayPaletteSize), c);
        EXPECT_EQ(PaletteColor(i - kOverlayPaletteSize), c);
        // Not white on the white chart.
        EXPECT_LT(c.red + c.green + c.blue, 3 * 230) << i;
    }
    EXPECT_EQ(distinct.size(), std::size_t(kOverlayPaletteSize));

    // A file's colour depends on its position only, not on how many are shown.
    const std::vector<OverlayInput> in = {Input("a", TwoMassCurve()), Input("b", TwoMassCurve()),
                                          Input("c", TwoMassCurve())};
    const Overlay two = ComposeOverlay(std::span(in).first(2), {});
    const Overlay three = ComposeOverlay(in, {});
    EXPECT_EQ(two.traces[1].color, three.traces[1].color);
    EXPECT_NE(three.traces[0].color, three.traces[1].color);
}

// A result that names its palette entry keeps that colour wherever it stands, in its curve, its
// difference and the preview; the others keep the one of their position.
TEST(Overlay, AResultsOwnPaletteEntryGoesWithIt) {
    std::vector<OverlayInput> in = {Input("a", TwoMassCurve()), Input("b", TwoMassCurve()),
                                    Input("c", TwoMassCurve())};
    in[0].palette = 7;
    in[2].palette = 4;
    const Overlay o = ComposeOverlay(in, WithOptions(true, {{500, 20}}));
    const int colour[] = {7, 1, 4};  // by Source
    ASSERT_EQ(o.traces.size(), 6u);  // three results, two differences, the preview
    for (const OverlayTrace& t : o.traces) EXPECT_EQ(t.color, PaletteColor(colour[t.source])) << t.name;
}

// The plant's true extremes, found by a dense search (Python, 200001 points from 100 Hz to
// 1 kHz): the resonance at 502.08 Hz, 29.59 dB, the anti-resonance at 248.96 Hz, -17.55 dB.
// On 200 points over three decades the parabola through three of them lands close to those.
TEST(Overlay, PeaksOfATwoMassPlant) {
    const std::vector<OverlayInput> in = {Input("a", TwoMassCurve())};
    const Overlay o = ComposeOverlay(in, {});
    const CurvePeaks& p = o.traces[0].peaks;
    ASSERT_EQ(p.resonances.size(), 1u);
    ASSERT_EQ(p.antiResonances.size(), 1u);
    EXPECT_NEAR(p.resonances[0].frequencyHz, 502.08, 502.08 * 0.01);
    EXPECT_NEAR(p.resonances[0].gainDb, 29.59, 1.0);
    EXPECT_NEAR(p.antiResonances[0].frequencyHz, 248.96, 248.96 * 0.01);
    EXPECT_NEAR(p.antiResonances[0].gainDb, -17.55, 1.0);
    // Differences and previews carry no peaks of their own.
    const std::vector<OverlayInput> two = {in[0], in[0]};
    const Overlay d = ComposeOverlay(two, WithOptions(true, {{300, 10}}));
    ASSERT_EQ(d.traces.size(), 4u);
    EXPECT_TRUE(d.traces[2].peaks.resonances.empty());
    EXPECT_TRUE(d.traces[3].peaks.resonances.empty());
}

TEST(Overlay, CoherenceKeptOnlyWhenItFitsTheCurve) {
    OverlayInput with = Input("a", TwoMassCurve(3));
    with.coherence = {1.0, 0.5, std::nan("")};
    OverlayInput wrongLength = Input("b", TwoMassCurve(3));
    wrongLength.coherence = {1.0};
    OverlayInput unknown = Input("c", TwoMassCurve(3));
    unknown.coherence = {std::nan(""), std::nan(""), std::nan("")};
    const struct {
        std::vector<OverlayInput> in;
        bool shown;
    } cases[] = {
        {{Input("x", TwoMassCurve(3))}, false},
        {{wrongLength}, false},
        {{unknown}, false},
        {{Input("x", TwoMassCurve(3)), with}, true},
    };
    for (const auto& c : cases) {
        const Overlay o = ComposeOverlay(c.in, {});
        EXPECT_EQ(HasCoherence(o), c.shown) << c.in.back().name;
    }
    const Overlay o = ComposeOverlay(std::span(&wrongLength, 1), {});
    EXPECT_TRUE(o.traces[0].coherence.empty());
}

}  // namespace
}  // namespace vx
