#pragma once
// The curves of an analysis of the in-process simulated amplifier held to its plant's formula:
// the described curve and the accurate response, bin by bin and peak by peak. Shared by the
// validation tests and the accuracy report (bench/accuracy_report.cpp), which prints the
// README's table.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/accurateresponse.h"
#include "analysis/averaging.h"
#include "analysis/peaks.h"
#include "bode/plot.h"
#include "tests/support/ampmeasure.h"
#include "tools/ampsim/amplifier.h"

namespace vx::test {

struct PlantCase {
    double resonanceHz;
    double damping;  // of the resonance and of the anti-resonance, which lies at 0.6 of it
};

struct SignalCase {
    std::string name;
    ampsim::SignalOptions signal;
    int torque = 50;
    double noiseCounts = 0;
    int records = 1;
};

// A bin counts when the plant's response there is at least this many counts of amplitude:
// below it the samples' rounding to whole counts alone can cost half a dB. With noise, at least
// this many times the noise's standard deviation over the square root of the records averaged
// (a bin's error is then about 0.15 dB, one standard deviation).
constexpr double kResolvableCounts = 4;
constexpr double kResolvableNoiseRatio = 10;
constexpr double kFirstCheckedHz = 5;
constexpr double kLastCheckedHz = 1900;

inline ampsim::PlantParams PlantOf(const PlantCase& c) {
    ampsim::PlantParams p;
    p.resonanceHz = c.resonanceHz;
    p.resonanceDamping = c.damping;
    p.antiResonanceHz = 0.6 * c.resonanceHz;
    p.antiResonanceDamping = c.damping;
    return p;
}

inline std::complex<double> Formula(const ampsim::PlantParams& p, const ampsim::Notches& notches, double hz) {
    return ampsim::SystemResponse(p, notches, hz);
}

// The frequency of the gain's largest (sign +1) or smallest (-1) value within 0.8..1.2 of `near`,
// by golden-section search over log frequency.
inline double Extremum(const ampsim::PlantParams& p, const ampsim::Notches& notches, double near, int sign) {
    auto f = [&](double x) { return -sign * std::abs(Formula(p, notches, std::exp(x))); };
    double a = std::log(0.8 * near), b = std::log(1.2 * near);
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    for (int i = 0; i < 200 && b - a > 1e-12; ++i) {
        if (f(c) < f(d)) {
            b = d;
        } else {
            a = c;
        }
        c = b - g * (b - a);
        d = a + g * (b - a);
    }
    return std::exp((a + b) / 2);
}

struct BinError {
    double hz = 0;
    double gainDb = 0;    // measured minus formula
    double phaseDeg = 0;  // measured minus formula, within -180..180
    int run = 0;
};

struct Figures {
    std::vector<BinError> accurate;      // resolvable bins from 5 Hz to 1.9 kHz
    std::vector<BinError> curve;         // the described curve's points from 5 Hz to 1.9 kHz
    std::vector<BinError> unresolvable;  // accurate bins left out of `accurate`: below the resolution
    double resonanceHz = 0, antiResonanceHz = 0;  // the formula's
    // Relative error of the strongest resonance and the deepest anti-resonance found near the
    // formula's (NaN: none found); spurious: peaks of 3 dB prominence more than 5 % away.
    double accurateResonance = NAN, accurateAntiResonance = NAN;
    double curveResonance = NAN, curveAntiResonance = NAN;
    int accurateSpurious = 0, curveSpurious = 0;
    bool clipped = false;
    AccurateResponse response;
    BodeResultSet described{};
};

inline double Wrapped(double deg) {
    deg = std::fmod(deg, 360.0);
    if (deg > 180) deg -= 360;
    if (deg < -180) deg += 360;
    return deg;
}

// The sinusoid amplitude, in counts, of the response the formula gives at a bin of a run.
inline double ResponseCounts(const AcquisitionBuffer& t, int run, int bin, std::complex<double> formula) {
    std::complex<double> x = 0;
    for (int q = 0; q < kSampleRows; ++q)
        x += t[q][3 * run + 2] * std::polar(1.0, -2 * std::numbers::pi * bin * q / kSampleRows);
    return std::abs(x) * std::abs(formula) * kResponseFullScale / kExcitationFullScale / (kSampleRows / 2);
}

inline void PeakErrors(const CurvePeaks& peaks, const Figures& f, double& resonance, double& anti,
                       int& spurious) {
    auto nearest = [](const std::vector<CurvePeak>& list, double hz, double& error) {
        for (const CurvePeak& p : list) {
            const double e = p.frequencyHz / hz - 1;
            if (std::abs(e) < 0.05 && (std::isnan(error) || std::abs(e) < std::abs(error))) error = e;
        }
    };
    nearest(peaks.resonances, f.resonanceHz, resonance);
    nearest(peaks.antiResonances, f.antiResonanceHz, anti);
    for (const CurvePeak& p : peaks.resonances)
        if (std::abs(p.frequencyHz / f.resonanceHz - 1) >= 0.05) ++spurious;
    for (const CurvePeak& p : peaks.antiResonances)
        if (std::abs(p.frequencyHz / f.antiResonanceHz - 1) >= 0.05) ++spurious;
}

inline Figures Evaluate(const PlantCase& plantCase, const SignalCase& s,
                        const ampsim::Notches& written = {}) {
    ampsim::AmpConfig cfg;
    cfg.plant = PlantOf(plantCase);
    cfg.signal = s.signal;
    cfg.noiseCounts = s.noiseCounts;
    ampsim::Amplifier amp(cfg);
    for (int i = 0; i < 2; ++i)
        if (written[i].frequencyHz > 0)
            WriteNotchInProcess(amp, i, written[i].frequencyHz, written[i].depthDb);
    std::vector<AcquisitionBuffer> records;
    for (int i = 0; i < s.records; ++i) records.push_back(MeasureInProcess(amp, s.torque));

    Figures f;
    const ampsim::PlantParams& p = cfg.plant;
    f.resonanceHz = Extremum(p, written, p.resonanceHz, +1);
    f.antiResonanceHz = Extremum(p, written, p.antiResonanceHz, -1);
    f.response = ComputeAccurateResponse(records);
    for (const RunTreatment& r : f.response.runs) f.clipped = f.clipped || r.responseClipped;
    for (const AccuratePoint& pt : f.response.points) {
        if (pt.frequencyHz < kFirstCheckedHz || pt.frequencyHz > kLastCheckedHz) continue;
        const std::complex<double> truth = Formula(p, written, pt.frequencyHz);
        const double floor =
            std::max(kResolvableCounts, kResolvableNoiseRatio * s.noiseCounts / std::sqrt(double(s.records)));
        const BinError error{pt.frequencyHz, GainDb(pt.transfer) - GainDb(truth),
                             Wrapped(PhaseDeg(pt.transfer) - PhaseDeg(truth)), pt.run};
        (ResponseCounts(records[0], pt.run, pt.bin, truth) < floor ? f.unresolvable : f.accurate)
            .push_back(error);
    }
    std::array<double, kResultCapacity> coherence{};
    ComputeAveragedResponse(records, f.described, coherence);
    PlotPass(f.described);
    for (const BodePoint& pt : PlottedCurve(f.described)) {
        if (pt.frequency < kFirstCheckedHz || pt.frequency > kLastCheckedHz) continue;
        const std::complex<double> truth = Formula(p, written, pt.frequency);
        f.curve.push_back({pt.frequency, pt.gain - GainDb(truth), Wrapped(pt.phase - PhaseDeg(truth)), -1});
    }
    PeakErrors(FindAccuratePeaks(f.response), f, f.accurateResonance, f.accurateAntiResonance,
               f.accurateSpurious);
    PeakErrors(FindPeaks(PlottedCurve(f.described)), f, f.curveResonance, f.curveAntiResonance,
               f.curveSpurious);
    return f;
}

struct Worst {
    double gainDb = 0;
    double medianGainDb = 0;
    double phaseDeg = 0;
};

inline Worst WorstOf(const std::vector<BinError>& errors, double loHz = 0, double hiHz = 1e9) {
    Worst w;
    std::vector<double> gains;
    for (const BinError& e : errors) {
        if (e.hz < loHz || e.hz > hiHz) continue;
        w.gainDb = std::max(w.gainDb, std::abs(e.gainDb));
        w.phaseDeg = std::max(w.phaseDeg, std::abs(e.phaseDeg));
        gains.push_back(std::abs(e.gainDb));
    }
    if (!gains.empty()) {
        std::nth_element(gains.begin(), gains.begin() + gains.size() / 2, gains.end());
        w.medianGainDb = gains[gains.size() / 2];
    }
    return w;
}

}  // namespace vx::test
