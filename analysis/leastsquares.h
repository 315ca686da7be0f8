#pragma once
// Small dense least-squares problems (a window of bins, a few unknowns) by Householder QR, for
// real or complex values. Fixed capacity, no allocation: the accurate response solves a few
// hundred of them per analysis.
#include <array>
#include <complex>

namespace vx {

constexpr int kMaxLsqRows = 16;
constexpr int kMaxLsqColumns = 8;

template <typename T>
class SmallLeastSquares {
public:
    // Column j of the m x n matrix is columns[j][0..m-1]; m <= kMaxLsqRows, n <= kMaxLsqColumns,
    // n <= m. Columns are scaled to unit length first, so unknowns of very different size are
    // found alike; a column of zeros gets the unknown 0.
    void Factor(const std::array<std::array<T, kMaxLsqRows>, kMaxLsqColumns>& columns, int m, int n);

    // x minimising |A x - b|; returns that minimum, squared.
    double Solve(const std::array<T, kMaxLsqRows>& b, std::array<T, kMaxLsqColumns>& x) const;

    // Entry p: the minimum of |A x - b|^2 with only the first p columns (p = 0 .. n), all from
    // one factorisation, so that nested models are compared at the price of the largest.
    std::array<double, kMaxLsqColumns + 1> PrefixResiduals(const std::array<T, kMaxLsqRows>& b) const;

    // v minus its projection on the columns' span: the part of v the columns cannot explain.
    void RemoveSpan(std::array<T, kMaxLsqRows>& v) const;

    // An orthonormal basis of the columns' span (as many vectors as usable columns), for a caller
    // that removes the span from many vectors: v - Q (Q^H v) is cheaper than the reflectors.
    int SpanBasis(std::array<std::array<T, kMaxLsqRows>, kMaxLsqColumns>& basis) const;

private:
    void Reflect(std::array<T, kMaxLsqRows>& v, int j) const;
    void ApplyReflectors(std::array<T, kMaxLsqRows>& v) const;
    void ApplyReflectorsBackwards(std::array<T, kMaxLsqRows>& v) const;

    std::array<std::array<T, kMaxLsqRows>, kMaxLsqColumns> qr_{};  // R above, reflectors below
    std::array<T, kMaxLsqColumns> diagonal_{};
    std::array<double, kMaxLsqColumns> scale_{};
    std::array<bool, kMaxLsqColumns> usable_{};
    std::array<int, kMaxLsqColumns> row_{};  // of each column's diagonal entry in R
    int rank_ = 0;
    int rows_ = 0;
    int columns_ = 0;
};

extern template class SmallLeastSquares<double>;
extern template class SmallLeastSquares<std::complex<double>>;

}  // namespace vx
