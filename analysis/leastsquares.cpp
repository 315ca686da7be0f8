#include "analysis/leastsquares.h"

#include <cmath>

namespace vx {

namespace {
double Conj(double v) { return v; }
std::complex<double> Conj(std::complex<double> v) { return std::conj(v); }
double Norm2(double v) { return v * v; }
double Norm2(std::complex<double> v) { return std::norm(v); }
// The sign of a real number, the direction of a complex one; 1 for zero.
double Direction(double v) { return v < 0 ? -1.0 : 1.0; }
std::complex<double> Direction(std::complex<double> v) { return v == 0.0 ? 1.0 : v / std::abs(v); }

// A column scaled to length 1 that keeps less than this of its length once the columns before
// it are taken out adds nothing the others cannot say.
constexpr double kRankTolerance = 1e-11;
}  // namespace

template <typename T>
void SmallLeastSquares<T>::Factor(const std::array<std::array<T, kMaxLsqRows>, kMaxLsqColumns>& columns,
                                  int m, int n) {
    rows_ = m;
    columns_ = n;
    for (int j = 0; j < n; ++j) {
        double length = 0;
        for (int i = 0; i < m; ++i) length += Norm2(columns[j][i]);
        length = std::sqrt(length);
        scale_[j] = length > 0 && std::isfinite(length) ? 1 / length : 0.0;
        for (int i = 0; i < m; ++i) qr_[j][i] = columns[j][i] * scale_[j];
    }
    // A column that adds nothing takes no row: the next usable one continues on the row it
    // left free, so that R stays triangular on the usable columns.
    int row = 0;
    for (int j = 0; j < n; ++j) {
        auto& v = qr_[j];
        double norm = 0;
        for (int i = row; i < m; ++i) norm += Norm2(v[i]);
        norm = std::sqrt(norm);
        row_[j] = row;
        usable_[j] = scale_[j] > 0 && norm > kRankTolerance;
        if (!usable_[j]) {
            diagonal_[j] = T{};
            v.fill(T{});
            continue;
        }
        const T alpha = -Direction(v[row]) * norm;
        v[row] -= alpha;
        double vNorm = 0;
        for (int i = row; i < m; ++i) vNorm += Norm2(v[i]);
        vNorm = std::sqrt(vNorm);
        for (int i = row; i < m; ++i) v[i] /= vNorm;
        diagonal_[j] = alpha;
        for (int k = j + 1; k < n; ++k) {
            T dot{};
            for (int i = row; i < m; ++i) dot += Conj(v[i]) * qr_[k][i];
            for (int i = row; i < m; ++i) qr_[k][i] -= 2.0 * v[i] * dot;
        }
        ++row;
    }
    rank_ = row;
}

template <typename T>
void SmallLeastSquares<T>::Reflect(std::array<T, kMaxLsqRows>& b, int j) const {
    if (!usable_[j]) return;
    const auto& v = qr_[j];
    T dot{};
    for (int i = row_[j]; i < rows_; ++i) dot += Conj(v[i]) * b[i];
    for (int i = row_[j]; i < rows_; ++i) b[i] -= 2.0 * v[i] * dot;
}

// Q^H b: the reflectors in the order they were made; Q b: the other way round.
template <typename T>
void SmallLeastSquares<T>::ApplyReflectors(std::array<T, kMaxLsqRows>& b) const {
    for (int j = 0; j < columns_; ++j) Reflect(b, j);
}

template <typename T>
void SmallLeastSquares<T>::ApplyReflectorsBackwards(std::array<T, kMaxLsqRows>& b) const {
    for (int j = columns_ - 1; j >= 0; --j) Reflect(b, j);
}

template <typename T>
double SmallLeastSquares<T>::Solve(const std::array<T, kMaxLsqRows>& b,
                                   std::array<T, kMaxLsqColumns>& x) const {
    std::array<T, kMaxLsqRows> c = b;
    ApplyReflectors(c);
    double residual = 0;
    for (int i = rank_; i < rows_; ++i) residual += Norm2(c[i]);
    for (int j = columns_ - 1; j >= 0; --j) {
        if (!usable_[j]) {
            x[j] = T{};
            continue;
        }
        T sum = c[row_[j]];
        for (int k = j + 1; k < columns_; ++k) sum -= qr_[k][row_[j]] * x[k];
        x[j] = sum / diagonal_[j];
    }
    for (int j = 0; j < columns_; ++j) x[j] *= scale_[j];
    return residual;
}

template <typename T>
std::array<double, kMaxLsqColumns + 1> SmallLeastSquares<T>::PrefixResiduals(
    const std::array<T, kMaxLsqRows>& b) const {
    std::array<T, kMaxLsqRows> c = b;
    ApplyReflectors(c);
    std::array<double, kMaxLsqRows + 1> tail{};  // tail[i]: the squares of rows i and below
    for (int i = rows_ - 1; i >= 0; --i) tail[i] = tail[i + 1] + Norm2(c[i]);
    std::array<double, kMaxLsqColumns + 1> residuals{};
    int rank = 0;
    residuals[0] = tail[0];
    for (int p = 1; p <= columns_; ++p) {
        if (usable_[p - 1]) ++rank;
        residuals[p] = tail[rank];
    }
    return residuals;
}

template <typename T>
void SmallLeastSquares<T>::RemoveSpan(std::array<T, kMaxLsqRows>& v) const {
    ApplyReflectors(v);
    for (int i = 0; i < rank_; ++i) v[i] = T{};
    ApplyReflectorsBackwards(v);
}

template <typename T>
int SmallLeastSquares<T>::SpanBasis(std::array<std::array<T, kMaxLsqRows>, kMaxLsqColumns>& basis) const {
    for (int i = 0; i < rank_; ++i) {
        std::array<T, kMaxLsqRows> e{};
        e[i] = T(1.0);
        ApplyReflectorsBackwards(e);
        basis[i] = e;
    }
    return rank_;
}

template class SmallLeastSquares<double>;
template class SmallLeastSquares<std::complex<double>>;

}  // namespace vx
