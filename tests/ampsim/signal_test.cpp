// The samples a real amplifier sends rather than the kind the host was written for: a multisine
// without its tuned low bins, a binary sequence, a drift, and the response from rest, each held
// to a calculation of its own: the plant's formula, a hand count, an integration of its ODE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "analysis/conditions.h"
#include "link/frames.h"
#include "tests/support/casename.h"
#include "tools/ampsim/amplifier.h"

namespace vx::ampsim {
namespace {

constexpr double kPi = std::numbers::pi;
using Cx = std::complex<double>;
using Samples = std::vector<double>;
using Bytes = std::vector<std::uint8_t>;

double BinHz(int run, int bin) {
    constexpr double kPeriods[] = {0.00025, 0.002, 0.016};
    return bin / (128 * kPeriods[run]);
}

double Lead(int run, int bin) { return run == 0 ? 0.0 : 2 * std::atan(bin / 64.0); }

// The plant and its notches written out again from their formulas, s in rad/s.
Cx Plant(const PlantParams& p, const std::vector<Notch>& notches, Cx s) {
    const double k = std::pow(10.0, p.gainDb / 20) * 4 * kPi;  // |K / (j 2 pi 2)| is the gain
    const double wa = 2 * kPi * p.antiResonanceHz, wr = 2 * kPi * p.resonanceHz;
    Cx h = k / s * (s * s / (wa * wa) + 2 * p.antiResonanceDamping * s / wa + 1.0) /
           (s * s / (wr * wr) + 2 * p.resonanceDamping * s / wr + 1.0);
    for (const Notch& n : notches) {
        const double wn = 2 * kPi * n.frequencyHz, zz = 0.5 * std::pow(10.0, -n.depthDb / 20);
        h *= (s * s + 2 * zz * wn * s + wn * wn) / (s * s + wn * s + wn * wn);
    }
    return h;
}

Cx Dft(const Samples& v, int bin) {
    Cx sum = 0;
    for (std::size_t q = 0; q < v.size(); ++q)
        sum += v[q] * std::polar(1.0, -2 * kPi * bin * double(q) / double(v.size()));
    return sum;
}

template <typename A>
Samples AsDoubles(const A& a) {
    return Samples(a.begin(), a.end());
}

double Largest(const Samples& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::abs(x));
    return m;
}

// (response/16384) / (excitation/8191) at a bin, and how far 16-bit rounding of the response
// can move it: each sample by half a count, so the bin's sum by 64 counts.
struct BinRatio {
    Cx ratio;
    double bound;
};
BinRatio Ratio(const RunRecord& rec, int bin, double excitationError) {
    const Cx xs = Dft(AsDoubles(rec.excitation), bin), ys = Dft(AsDoubles(rec.response), bin);
    const Cx ratio = (ys / 16384.0) / (xs / 8191.0);
    const double ex = 64 * excitationError, ey = 64;
    return {ratio, (8191.0 / 16384.0) * (ey + std::abs(ratio) * 16384.0 / 8191.0 * ex) / (std::abs(xs) - ex)};
}

SignalOptions Kind(ExcitationKind kind, double drift = 0.0, bool fromRest = false) {
    return SignalOptions{kind, drift, fromRest};
}

TEST(Prbs, TwoLevelsHalfEachAndEverySevenBitWindowOnce) {
    for (const int torque : {20, 100}) {
        const RunRecord rec =
            GenerateRun(PlantParams{}, Notches{}, 0, torque, nullptr, Kind(ExcitationKind::Prbs));
        const int level = static_cast<int>(std::lround(torque / 100.0 * 8191));
        std::vector<int> bits;
        for (const auto v : rec.excitation) {
            ASSERT_EQ(std::abs(int(v)), level) << torque;
            bits.push_back(v > 0);
        }
        EXPECT_EQ(std::count(bits.begin(), bits.end(), 1), 64);
        std::set<int> windows;
        for (int i = 0; i < 128; ++i) {
            int w = 0;
            for (int j = 0; j < 7; ++j) w = 2 * w + bits[(i + j) % 128];
            windows.insert(w);
        }
        EXPECT_EQ(windows.size(), 128u);  // a de Bruijn sequence

        // Without the added 0 it is the register's output from all ones: o[n] = o[n-6] xor o[n-7].
        EXPECT_TRUE(std::all_of(bits.begin(), bits.begin() + 7, [](int b) { return b == 1; }));
        const auto seven = std::search_n(bits.begin(), bits.end(), 7, 0);
        ASSERT_NE(seven, bits.end());
        bits.erase(seven);
        for (int n = 0; n < 127; ++n) EXPECT_EQ(bits[n], bits[(n + 121) % 127] ^ bits[(n + 120) % 127]) << n;
    }
}

struct RunCase {
    int run;
    int torque;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << "run " << c.run << " at " << c.torque << " %"; }
std::string Name(const RunCase& c) {
    return "Run" + std::to_string(c.run) + "AtTorque" + std::to_string(c.torque);
}

// A sequence of two levels puts as much power near 0.5 Hz as anywhere, where the rigid body's
// gain is large: run 2 takes half the torque of the others without clipping.
class PrbsRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PrbsRuns, EveryBinCarriesThePlantAndTheNyquistBinItsRealPart) {
    const auto [run, torque] = GetParam();
    const RunRecord rec =
        GenerateRun(PlantParams{}, Notches{}, run, torque, nullptr, Kind(ExcitationKind::Prbs));
    ASSERT_FALSE(rec.saturated);
    for (int bin = 1; bin <= 64; ++bin) {
        Cx want =
            Plant(PlantParams{}, {}, Cx(0, 2 * kPi * BinHz(run, bin))) * std::polar(1.0, Lead(run, bin));
        if (bin == 64) want = want.real();          // a real record has a real Nyquist bin
        const BinRatio got = Ratio(rec, bin, 0.0);  // the levels are whole counts
        EXPECT_LE(std::abs(got.ratio - want), got.bound)
            << "bin " << bin << ": " << got.ratio << " vs " << want;
    }
}

INSTANTIATE_TEST_SUITE_P(, PrbsRuns, ::testing::Values(RunCase{0, 20}, RunCase{1, 20}, RunCase{2, 10}),
                         [](const auto& info) { return Name(info.param); });

class MultisineRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(MultisineRuns, LowBinsStayEmptyAndKeptBinsCarryThePlant) {
    const auto [run, torque] = GetParam();
    const RunRecord rec =
        GenerateRun(PlantParams{}, Notches{}, run, torque, nullptr, Kind(ExcitationKind::Multisine));
    ASSERT_FALSE(rec.saturated);
    EXPECT_NEAR(Largest(AsDoubles(rec.excitation)), torque / 100.0 * 8191, 1.0);
    for (int bin = 1; bin <= 4; ++bin) {
        // Rounding each sample by at most half a count moves a bin by at most 64.
        EXPECT_LE(std::abs(Dft(AsDoubles(rec.excitation), bin)), 64.0) << "bin " << bin;
        EXPECT_LE(std::abs(Dft(AsDoubles(rec.response), bin)), 64.0) << "bin " << bin;
    }
    for (int bin = 5; bin <= 62; ++bin) {
        const Cx want =
            Plant(PlantParams{}, {}, Cx(0, 2 * kPi * BinHz(run, bin))) * std::polar(1.0, Lead(run, bin));
        const BinRatio got = Ratio(rec, bin, 1.0);
        EXPECT_LE(std::abs(got.ratio - want), got.bound) << "bin " << bin;
    }
}

INSTANTIATE_TEST_SUITE_P(, MultisineRuns, ::testing::Values(RunCase{0, 50}, RunCase{1, 33}, RunCase{2, 16}),
                         [](const auto& info) { return Name(info.param); });

TEST(Drift, ARampFromZeroToItsCountsAtTheLastSample) {
    struct Case {
        ExcitationKind kind;
        bool fromRest;
        int run;
        int torque;
        double drift;
    };
    for (const Case& c : {Case{ExcitationKind::Tuned, false, 0, 50, 3000.0},
                          Case{ExcitationKind::Prbs, false, 1, 20, -1234.5},
                          Case{ExcitationKind::Multisine, true, 2, 16, 0.4},
                          Case{ExcitationKind::Multisine, true, 1, 33, -27000.0}}) {
        const RunRecord base =
            GenerateRun(PlantParams{}, Notches{}, c.run, c.torque, nullptr, Kind(c.kind, 0.0, c.fromRest));
        const RunRecord drifted = GenerateRun(PlantParams{}, Notches{}, c.run, c.torque, nullptr,
                                              Kind(c.kind, c.drift, c.fromRest));
        ASSERT_FALSE(drifted.saturated) << c.drift;
        EXPECT_EQ(drifted.excitation, base.excitation);
        for (int q = 0; q < 128; ++q)
            EXPECT_NEAR(drifted.response[q] - base.response[q], c.drift * q / 127, 1.0)
                << c.drift << " at " << q;
    }
}

// The request frames of one run as the host sends them, and its samples read back.
template <typename F>
Bytes Build(F&& build) {
    TxFrame tx{};
    const int n = build(tx);
    return Bytes(tx.begin(), tx.begin() + n);
}

Outcome Ask(Amplifier& amp, const Bytes& req) {
    auto out = amp.Handle(req);
    EXPECT_TRUE(out.has_value());
    return out ? *out : Outcome{};
}

struct Recorded {
    std::string note;
    int torque = 0;  // as sent: the host gives runs 1 and 2 less
    Samples response, excitation;
};
Recorded Record(Amplifier& amp, int run, int torque) {
    Recorded r;
    const ExcitationConditions conditions{0, torque, 3, 0};
    const Bytes start = Build([&](TxFrame& tx) { return BuildExcitationStart(tx, run, conditions, 1); });
    r.torque = start[26];
    r.note = Ask(amp, start).note;
    for (const auto item : {kItemResponse, kItemExcitation}) {
        Samples& into = item == kItemResponse ? r.response : r.excitation;
        for (int block = 1; block <= 3; ++block) {
            const Bytes reply =
                Ask(amp, Build([&](TxFrame& tx) { return BuildBlockRead(tx, item, block, 1); })).bytes;
            for (int i = 0; i < BlockSampleCount(block); ++i) into.push_back(ReplySample(reply.data(), i));
        }
    }
    return r;
}

TEST(Drift, ABigDriftClipsWhereItPassesTheLimitAndTheLogSaysSo) {
    Amplifier amp(AmpConfig{});
    const Recorded base = Record(amp, 2, 200);
    ASSERT_EQ(base.note.find("saturated"), std::string::npos) << base.note;
    int clippedInAll = 0;
    for (const double drift : {30000.0, -30000.0}) {
        amp.Config().signal.driftCounts = drift;
        const Recorded drifted = Record(amp, 2, 200);
        int clipped = 0;
        for (int q = 0; q < 128; ++q) {
            const double want = base.response[q] + drift * q / 127;
            if (std::abs(want) > 32767.5) {
                EXPECT_EQ(drifted.response[q], drift > 0 ? 32767 : -32768) << q;
                ++clipped;
            } else {
                EXPECT_NEAR(drifted.response[q], want, 1.0) << q;
            }
        }
        EXPECT_EQ(drifted.note.find("(response saturated)") != std::string::npos, clipped > 0)
            << drifted.note;
        clippedInAll += clipped;
    }
    EXPECT_GT(clippedInAll, 0);
}

// The response from rest by fourth-order Runge-Kutta on the system as a cascade of the rigid
// body's integrator and second-order sections, each in controllable canonical form:
// (b2 s^2 + b1 s + b0) / (s^2 + a1 s + a0).
struct Section {
    double b2, b1, b0, a1, a0;
};

// x(t) = sum over k of Re(c[k] e^(j w_k t)), k = 1..64.
struct Drive {
    std::vector<Cx> c;  // index = bin
    double period;
    double At(double t) const {
        double u = 0;
        for (std::size_t k = 1; k < c.size(); ++k)
            u += (c[k] * std::polar(1.0, 2 * kPi * double(k) * t / (128 * period))).real();
        return u;
    }
};

Samples Integrate(const PlantParams& p, const std::vector<Notch>& notches, const Drive& drive) {
    const double k = std::pow(10.0, p.gainDb / 20) * 4 * kPi;
    const double wa = 2 * kPi * p.antiResonanceHz, wr = 2 * kPi * p.resonanceHz;
    std::vector<Section> sections{{wr * wr / (wa * wa), 2 * p.antiResonanceDamping * wr * wr / wa, wr * wr,
                                   2 * p.resonanceDamping * wr, wr * wr}};
    for (const Notch& n : notches) {
        const double wn = 2 * kPi * n.frequencyHz, zz = 0.5 * std::pow(10.0, -n.depthDb / 20);
        sections.push_back({1.0, 2 * zz * wn, wn * wn, wn, wn * wn});
    }
    double fastest = kPi / drive.period;  // bin 64
    for (const Section& s : sections) fastest = std::max({fastest, std::sqrt(s.a0), s.a1});

    // State: the integrator's output, then x1, x2 of each section. Output: the last section's.
    using State = std::array<double, 7>;
    auto output = [&](const State& x) {
        double in = x[0];
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const Section& s = sections[i];
            in = (s.b0 - s.b2 * s.a0) * x[1 + 2 * i] + (s.b1 - s.b2 * s.a1) * x[2 + 2 * i] + s.b2 * in;
        }
        return in;
    };
    auto derivative = [&](const State& x, double u) {
        State d{};
        d[0] = k * u;
        double in = x[0];
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const Section& s = sections[i];
            const double x1 = x[1 + 2 * i], x2 = x[2 + 2 * i];
            d[1 + 2 * i] = x2;
            d[2 + 2 * i] = -s.a0 * x1 - s.a1 * x2 + in;
            in = (s.b0 - s.b2 * s.a0) * x1 + (s.b1 - s.b2 * s.a1) * x2 + s.b2 * in;
        }
        return d;
    };
    auto plus = [](const State& x, const State& d, double f) {
        State r = x;
        for (std::size_t j = 0; j < r.size(); ++j) r[j] += f * d[j];
        return r;
    };
    const int steps = static_cast<int>(std::ceil(fastest * drive.period / 0.02));  // w h <= 0.02
    const double h = drive.period / steps;
    // The drive's components turned half a step at a time, set exactly at each sample.
    std::vector<Cx> phasor(drive.c.size()), halfStep(drive.c.size());
    for (std::size_t b = 1; b < drive.c.size(); ++b)
        halfStep[b] = std::polar(1.0, kPi * double(b) / (128 * steps));
    auto input = [&] {
        double u = 0;
        for (std::size_t b = 1; b < phasor.size(); ++b) u += phasor[b].real();
        return u;
    };
    auto turn = [&] {
        for (std::size_t b = 1; b < phasor.size(); ++b) phasor[b] *= halfStep[b];
    };
    State x{};
    Samples y;
    for (int q = 0; q < 128; ++q) {
        y.push_back(output(x) * 16384.0 / 8191.0);
        for (std::size_t b = 1; b < phasor.size(); ++b)
            phasor[b] = drive.c[b] * std::polar(1.0, 2 * kPi * double(b) * q / 128);
        double u0 = input();
        for (int i = 0; i < steps; ++i) {
            turn();
            const double u1 = input();
            turn();
            const double u2 = input();
            const State k1 = derivative(x, u0);
            const State k2 = derivative(plus(x, k1, h / 2), u1);
            const State k3 = derivative(plus(x, k2, h / 2), u1);
            const State k4 = derivative(plus(x, k3, h), u2);
            for (std::size_t j = 0; j < x.size(); ++j)
                x[j] += h / 6 * (k1[j] + 2 * k2[j] + 2 * k3[j] + k4[j]);
            u0 = u2;
        }
    }
    return y;
}

// The lead of runs 1 and 2 on a whole record: bin k turned by 2 atan(k/64), its mirror back.
Samples WithLead(int run, const Samples& y) {
    Samples out(128, 0.0);
    for (int k = 0; k <= 64; ++k) {
        const Cx turned = Dft(y, k) * std::polar(1.0, k == 64 ? 0.0 : Lead(run, k));
        for (int q = 0; q < 128; ++q)
            out[q] += (k == 0 || k == 64 ? 1.0 : 2.0) *
                      (turned * std::polar(1.0, 2 * kPi * k * q / 128)).real() / 128;
    }
    return out;
}

// The multisine as the simulator documents it: equal components on bins 5..62 with Schroeder
// phases, its largest sample at torque/100 * 8191.
std::vector<Cx> MultisineComponents(int torque) {
    std::vector<Cx> c(65, 0.0);
    for (int k = 5; k <= 62; ++k) c[k] = std::polar(1.0, -kPi * (k - 4) * (k - 5) / 58);
    double peak = 0;
    for (int q = 0; q < 128; ++q) peak = std::max(peak, std::abs(Drive{c, 1.0}.At(q)));
    for (Cx& v : c) v *= torque / 100.0 * 8191 / peak;
    return c;
}

// A binary sequence's components from its own samples, which are whole counts.
std::vector<Cx> ComponentsOf(const Samples& x) {
    std::vector<Cx> c(65, 0.0);
    for (int k = 1; k <= 64; ++k) c[k] = Dft(x, k) / (k == 64 ? 128.0 : 64.0);
    return c;
}

struct RestCase {
    const char* what;
    PlantParams plant;
    std::vector<Notch> notches;  // written as parameters 86..89
    int run;
    int torque;
    ExcitationKind kind;
};
void PrintTo(const RestCase& c, std::ostream* os) { *os << c.what; }

PlantParams WithDampings(double resonance, double antiResonance) {
    PlantParams p;
    p.resonanceDamping = resonance;
    p.antiResonanceDamping = antiResonance;
    return p;
}

class FromRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(FromRest, AgreesWithAnIntegrationOfTheSystem) {
    const RestCase& c = GetParam();
    AmpConfig cfg;
    cfg.plant = c.plant;
    cfg.signal = Kind(c.kind, 0.0, true);
    Amplifier amp(cfg);
    Notches notches{};
    for (std::size_t i = 0; i < c.notches.size(); ++i) {
        notches[i] = c.notches[i];
        for (const auto& [parameter, value] : {std::pair{86 + 2 * int(i), c.notches[i].frequencyHz / 10},
                                               std::pair{87 + 2 * int(i), c.notches[i].depthDb}}) {
            // Named captures: clang (clang-tidy) before 16 cannot capture a structured binding.
            const Bytes req = Build([&, parameter = parameter, value = value](TxFrame& tx) {
                return BuildParameterWrite(tx, parameter, 0, ToPackedBcd(std::uint64_t(value)), 1);
            });
            ASSERT_EQ(Ask(amp, req).bytes[kStatusByte1], 0);
        }
    }
    const Recorded rec = Record(amp, c.run, c.torque);
    ASSERT_EQ(rec.note.find("saturated"), std::string::npos);

    Drive drive{
        c.kind == ExcitationKind::Prbs ? ComponentsOf(rec.excitation) : MultisineComponents(rec.torque),
        kRunPeriods[c.run]};
    for (int q = 0; q < 128; ++q) ASSERT_NEAR(rec.excitation[q], drive.At(q * drive.period), 0.5) << q;

    const Samples want = Integrate(c.plant, c.notches, drive);
    Components components{};
    std::copy(drive.c.begin(), drive.c.end(), components.begin());
    const auto exact = ResponseFromRest(c.plant, notches, c.run, components);
    const Samples led = WithLead(c.run, want);
    double most = 0;
    for (int q = 0; q < 128; ++q) {
        most = std::max(most, std::abs(exact[q] - want[q]));
        EXPECT_NEAR(rec.response[q], led[q], 0.5 + 1e-3) << q;
    }
    // With w h <= 0.02 the integration is good to about 1e-9 of the largest sample.
    EXPECT_LE(most, 1e-6 * Largest(want));
    EXPECT_GT(Largest(want), 200.0);
}

INSTANTIATE_TEST_SUITE_P(
    , FromRest,
    ::testing::Values(
        RestCase{"plant", PlantParams{}, {}, 0, 50, ExcitationKind::Multisine},
        RestCase{"notch at the resonance", PlantParams{}, {{500, 20}}, 1, 33, ExcitationKind::Multisine},
        RestCase{"two notches at one frequency",
                 PlantParams{},
                 {{500, 20}, {500, 10}},
                 0,
                 50,
                 ExcitationKind::Multisine},
        RestCase{"resonance on the notches' poles",
                 WithDampings(0.5, 0.05),
                 {{500, 20}, {500, 10}},
                 0,
                 50,
                 ExcitationKind::Multisine},
        RestCase{"critical and overdamped", WithDampings(1.0, 2.0), {}, 1, 33, ExcitationKind::Multisine},
        RestCase{"prbs", PlantParams{}, {{300, 6}}, 0, 20, ExcitationKind::Prbs},
        RestCase{"prbs with lead", PlantParams{}, {}, 1, 20, ExcitationKind::Prbs}),
    [](const auto& info) { return test::NameFromWords(info.param.what); });

TEST(FromRestPoles, NearlyOneOnAnotherTheyStayExact) {
    // The resonance's poles are those of a notch at 500 Hz; the second notch lies on them or
    // beside them by a relative offset.
    const PlantParams plant = WithDampings(0.5, 0.05);
    const Drive drive{MultisineComponents(50), kRunPeriods[0]};
    Components components{};
    std::copy(drive.c.begin(), drive.c.end(), components.begin());
    for (const double offset : {0.0, 1e-9, 1e-6, 0.99e-4, 1.01e-4, 1e-3, 1e-1}) {
        const std::vector<Notch> notches{{500, 20}, {500 * (1 + offset), 10}};
        const Samples want = Integrate(plant, notches, drive);
        const auto got = ResponseFromRest(plant, Notches{notches[0], notches[1]}, 0, components);
        double most = 0;
        for (int q = 0; q < 128; ++q) most = std::max(most, std::abs(got[q] - want[q]));
        EXPECT_LE(most, 1e-6 * Largest(want)) << offset;
    }
}

TEST(FromRestStart, StartsAtZeroAndSettlesOntoTheSteadyState) {
    for (const auto kind : {ExcitationKind::Tuned, ExcitationKind::Prbs}) {
        const int torque = kind == ExcitationKind::Prbs ? 20 : 50;
        const RunRecord rest =
            GenerateRun(PlantParams{}, Notches{}, 0, torque, nullptr, Kind(kind, 0.0, true));
        const RunRecord steady = GenerateRun(PlantParams{}, Notches{}, 0, torque, nullptr, Kind(kind));
        ASSERT_FALSE(rest.saturated);
        EXPECT_EQ(rest.excitation, steady.excitation);
        EXPECT_LE(std::abs(rest.response[0]), 1);
        // The rigid body keeps the speed it gained in the first moments: what is left of the
        // difference is a constant and a transient that dies away at the resonance's damping,
        // e^(-0.05 * 2 pi 500 t), to about 1 % over the record.
        std::vector<double> gap;
        for (int q = 0; q < 128; ++q) gap.push_back(rest.response[q] - steady.response[q]);
        auto spread = [&](int from, int to) {
            double s = 0;
            for (int q = from; q < to; ++q) s = std::max(s, std::abs(gap[q] - gap[127]));
            return s;
        };
        EXPECT_GT(spread(0, 16), 100.0);
        EXPECT_LT(spread(112, 128), 0.05 * spread(0, 16));
    }
}

}  // namespace
}  // namespace vx::ampsim
