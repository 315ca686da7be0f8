#pragma once
// Gain and phase from the samples of the three excitation runs.
#include <array>

#include "bode/resultset.h"

namespace vx {

constexpr int kSampleRows = 128;
constexpr int kSampleColumns = 9;
// Row k, column 3r: k; 3r+1: response sample of run r; 3r+2: excitation sample of run r.
using AcquisitionBuffer = std::array<std::array<double, kSampleColumns>, kSampleRows>;

constexpr std::array<double, 3> SamplingPeriods = {0.00025, 0.002, 0.016};
constexpr int kResponseCount = 168;

// Writes all 192 entries of result.ResponsePoints.
void ComputeResponse(const AcquisitionBuffer& samples, BodeResultSet& result);

// The order in which an exchange sort (for i < j: exchange when key i > key j) leaves the
// keys: entry i is the original index of the i-th sorted key.
std::array<int, kResultCapacity> ExchangeSort(std::array<double, kResultCapacity> keys);
// That order for the fixed frequencies of the three runs' bins, laid out as 3 x bin + run.
const std::array<int, kResultCapacity>& ExchangeSortOrder();

// Removes the least-squares straight line from n values; output may alias input.
void Detrend(const double* input, double* output, int n);

// In-place radix-2 transform; direction +1 is the unscaled forward transform.
void Fft(int n, int direction, double* re, double* im);

// The complex helpers, with the arithmetic the result bits depend on.
struct Complex {
    double re = 0;
    double im = 0;
};
Complex ComplexProduct(Complex a, Complex b);
Complex ComplexConjugate(Complex a);
double ComplexMagnitude(Complex a);

}  // namespace vx
