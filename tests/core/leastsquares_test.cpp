// The small least-squares solver the accurate response is built on, for real and complex values:
// exact and hand-worked solutions, columns of zeros and of very different scale, the residuals
// of nested models and the projection off the columns' span.
#include "analysis/leastsquares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace vx {
namespace {

using Cx = std::complex<double>;

template <typename T>
using Columns = std::array<std::array<T, kMaxLsqRows>, kMaxLsqColumns>;
template <typename T>
using Vector = std::array<T, kMaxLsqRows>;
template <typename T>
using Unknowns = std::array<T, kMaxLsqColumns>;

// A value of T from its real and imaginary parts (the real solver drops the latter).
template <typename T>
T Value(double re, double im);
template <>
double Value<double>(double re, double) {
    return re;
}
template <>
Cx Value<Cx>(double re, double im) {
    return {re, im};
}

double Abs2(double v) { return v * v; }
double Abs2(Cx v) { return std::norm(v); }
double Conj(double v) { return v; }
Cx Conj(Cx v) { return std::conj(v); }

// Entries drawn from a fixed seed: the same matrix every run, in general position.
template <typename T>
Columns<T> RandomColumns(int m, int n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Columns<T> a{};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) a[j][i] = Value<T>(u(rng), u(rng));
    return a;
}

template <typename T>
Vector<T> RandomVector(int m, unsigned seed) {
    return RandomColumns<T>(m, 1, seed)[0];
}

template <typename T>
Vector<T> Times(const Columns<T>& a, int m, int n, const Unknowns<T>& x) {
    Vector<T> b{};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) b[i] += a[j][i] * x[j];
    return b;
}

template <typename T>
T Dot(const Vector<T>& a, const Vector<T>& b, int m) {
    T s{};
    for (int i = 0; i < m; ++i) s += Conj(a[i]) * b[i];
    return s;
}

template <typename T>
double Norm2(const Vector<T>& v, int m) {
    double s = 0;
    for (int i = 0; i < m; ++i) s += Abs2(v[i]);
    return s;
}

template <typename T>
class LeastSquares : public ::testing::Test {};
using Types = ::testing::Types<double, Cx>;
TYPED_TEST_SUITE(LeastSquares, Types);

TYPED_TEST(LeastSquares, ConsistentOverdeterminedSystemGivesItsSolution) {
    using T = TypeParam;
    const int m = 12, n = 5;
    const Columns<T> a = RandomColumns<T>(m, n, 1);
    const Unknowns<T> want = {Value<T>(1.5, -2), Value<T>(-3, 0.25), Value<T>(0.125, 7), Value<T>(40, 1),
                              Value<T>(-0.5, -0.5)};
    SmallLeastSquares<T> lsq;
    lsq.Factor(a, m, n);
    Unknowns<T> x{};
    const double residual = lsq.Solve(Times(a, m, n, want), x);
    for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(x[j] - want[j]), 1e-12 * 40) << j;
    EXPECT_LT(residual, 1e-24 * Norm2(Times(a, m, n, want), m));
}

// y = a + b t through (0, 1), (1, 2), (2, 4): the normal equations give b = 3/2, a = 5/6, the
// residuals 1/6, -1/3, 1/6 and their squares' sum 1/6. A complex factor c on the data scales the
// solution by c and the sum by |c|^2.
TYPED_TEST(LeastSquares, LineThroughThreePointsIsTheHandWorkedFit) {
    using T = TypeParam;
    const T c = Value<T>(2, -1);
    Columns<T> a{};
    Vector<T> b{};
    const double t[3] = {0, 1, 2}, y[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        a[0][i] = T(1.0);
        a[1][i] = T(t[i]);
        b[i] = c * y[i];
    }
    SmallLeastSquares<T> lsq;
    lsq.Factor(a, 3, 2);
    Unknowns<T> x{};
    const double residual = lsq.Solve(b, x);
    EXPECT_LT(std::abs(x[0] - c * (5.0 / 6)), 1e-14);
    EXPECT_LT(std::abs(x[1] - c * 1.5), 1e-14);
    EXPECT_NEAR(residual, Abs2(c) / 6, 1e-14);
}

// A column of zeros, first, in the middle or last: its unknown is 0 and the others are what the
// system without that column gives, for data the columns fit exactly and for data they do not.
// A column with an infinite entry (an overflowed spectrum) is left out alike.
TYPED_TEST(LeastSquares, ZeroColumnGetsZeroAndTheRestStillFit) {
    using T = TypeParam;
    const int m = 9, n = 4;
    for (double fill : {0.0, std::numeric_limits<double>::infinity()})
        for (int zero = 0; zero < n; ++zero) {
            SCOPED_TRACE(::testing::Message() << "column " << zero << " of " << fill);
            Columns<T> a = RandomColumns<T>(m, n, 2);
            Columns<T> rest{};
            for (int j = 0, k = 0; j < n; ++j)
                if (j != zero) rest[k++] = a[j];
            for (int i = 0; i < m; ++i) a[zero][i] = T{};
            a[zero][m / 2] = T(fill);
            SmallLeastSquares<T> lsq;
            lsq.Factor(a, m, n);
            SmallLeastSquares<T> without;
            without.Factor(rest, m, n - 1);

            const Unknowns<T> want = {Value<T>(2, 1), Value<T>(-1, 3), Value<T>(0.5, -0.25)};
            const Vector<T> exact = Times(rest, m, n - 1, want);
            const Vector<T> inconsistent = RandomVector<T>(m, 3);
            for (const Vector<T>& b : {exact, inconsistent}) {
                Unknowns<T> y{};
                const double residual = without.Solve(b, y);
                Unknowns<T> x{};
                x[zero] = Value<T>(99, 99);
                EXPECT_NEAR(lsq.Solve(b, x), residual, 1e-12 * Norm2(b, m));
                Unknowns<T> expected{};
                for (int j = 0, k = 0; j < n; ++j) expected[j] = j == zero ? T{} : y[k++];
                for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(x[j] - expected[j]), 1e-12) << j;
            }
            Unknowns<T> y{};
            EXPECT_LT(without.Solve(exact, y), 1e-24 * Norm2(exact, m));
            for (int j = 0; j < n - 1; ++j) EXPECT_LT(std::abs(y[j] - want[j]), 1e-12) << j;
        }
}

// Unknowns of 1e6 and 1e-6 on columns of 1e-6 and 1e6: the scaling to unit length finds both to
// the same relative accuracy.
TYPED_TEST(LeastSquares, ColumnsOfVeryDifferentScale) {
    using T = TypeParam;
    const int m = 8, n = 3;
    Columns<T> a = RandomColumns<T>(m, n, 3);
    const double scale[n] = {1e-6, 1, 1e6};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) a[j][i] *= scale[j];
    const Unknowns<T> want = {Value<T>(3e6, -1e6), Value<T>(2, 0.5), Value<T>(-7e-6, 2e-6)};
    SmallLeastSquares<T> lsq;
    lsq.Factor(a, m, n);
    Unknowns<T> x{};
    lsq.Solve(Times(a, m, n, want), x);
    for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(x[j] - want[j]), 1e-10 * std::abs(want[j])) << j;
}

// Entry p of the nested residuals is what a solve with the first p columns alone leaves; the
// same with a column of zeros among them (it adds nothing to the model that has it).
TYPED_TEST(LeastSquares, PrefixResidualsAreThoseOfSeparateSolves) {
    using T = TypeParam;
    const int m = 11, n = 6;
    for (int zero : {-1, 0, 2}) {
        Columns<T> a = RandomColumns<T>(m, n, 4);
        if (zero >= 0)
            for (int i = 0; i < m; ++i) a[zero][i] = T{};
        const Vector<T> b = RandomVector<T>(m, 5);
        SmallLeastSquares<T> all;
        all.Factor(a, m, n);
        const auto prefix = all.PrefixResiduals(b);
        for (int p = 0; p <= n; ++p) {
            SmallLeastSquares<T> first;
            first.Factor(a, m, p);
            Unknowns<T> x{};
            first.Solve(b, x);
            // The residual as |A x - b|^2 from the solution, not from the solver's own sum.
            Vector<T> r = Times(a, m, p, x);
            for (int i = 0; i < m; ++i) r[i] -= b[i];
            EXPECT_NEAR(prefix[p], Norm2(r, m), 1e-12 * Norm2(b, m)) << "zero " << zero << ", p " << p;
        }
        EXPECT_NEAR(prefix[0], Norm2(b, m), 1e-12 * Norm2(b, m));
    }
}

// RemoveSpan leaves what no combination of the columns explains: orthogonal to each of them,
// and what it took off is such a combination. SpanBasis is orthonormal, one vector per column
// that is not zero, and rebuilds every column.
TYPED_TEST(LeastSquares, RemoveSpanAndSpanBasis) {
    using T = TypeParam;
    const int m = 10, n = 4;
    for (int zero : {-1, 1}) {
        Columns<T> a = RandomColumns<T>(m, n, 6);
        if (zero >= 0)
            for (int i = 0; i < m; ++i) a[zero][i] = T{};
        SmallLeastSquares<T> lsq;
        lsq.Factor(a, m, n);

        const Vector<T> v0 = RandomVector<T>(m, 7);
        Vector<T> v = v0;
        lsq.RemoveSpan(v);
        for (int j = 0; j < n; ++j)
            EXPECT_LT(std::abs(Dot(a[j], v, m)), 1e-12) << "zero " << zero << ", column " << j;
        Vector<T> taken{};
        for (int i = 0; i < m; ++i) taken[i] = v0[i] - v[i];
        Unknowns<T> x{};
        EXPECT_LT(lsq.Solve(taken, x), 1e-24) << "zero " << zero;

        Columns<T> q{};
        const int count = lsq.SpanBasis(q);
        ASSERT_EQ(count, zero >= 0 ? n - 1 : n);
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
                EXPECT_LT(std::abs(Dot(q[i], q[j], m) - (i == j ? 1.0 : 0.0)), 1e-13) << i << ", " << j;
        for (int j = 0; j < n; ++j) {
            Vector<T> rebuilt{};
            for (int b = 0; b < count; ++b) {
                const T c = Dot(q[b], a[j], m);
                for (int i = 0; i < m; ++i) rebuilt[i] += c * q[b][i];
            }
            for (int i = 0; i < m; ++i)
                EXPECT_LT(std::abs(rebuilt[i] - a[j][i]), 1e-13) << "zero " << zero << ", column " << j;
        }
    }
}

}  // namespace
}  // namespace vx
