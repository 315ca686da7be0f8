#pragma once
// Gain and phase from the samples of the three excitation runs.
#include <array>

#include "bode/resultset.h"

namespace vx {

constexpr int kSampleRows = 128;
constexpr int kSampleColumns = 9;
// Row k, column 3r: k; 3r+1: response sample of run r; 3r+2: excitation sample of run r.
using AcquisitionBuffer = std::array<std::array<double, kSampleColumns>, kSampleRows>;

constexpr std::array<double, 3> kSamplingPeriods = {0.00025, 0.002, 0.016};
// Counts of full scale: the excitation's (100 % torque) and the response's (a ratio of 1).
constexpr double kExcitationFullScale = 8191.0;
constexpr double kResponseFullScale = 16384.0;
constexpr int kResponseCount = 168;

// Writes all 192 entries of result.responsePoints: AccumulateSpectra of the one record,
// TransfersFromSpectra, ResponseFromTransfers.
void ComputeResponse(const AcquisitionBuffer& samples, BodeResultSet& result);

// The computation in its three stages, so that an average over records or a filter applied to
// the transfer values can take the place of the single record's ratio. Indexed [run][bin].
constexpr int kAnalysisRuns = 3;
constexpr int kRunBins = 64;
struct Complex;

// Frequency of a bin of a run [Hz], as the computation takes it.
double RunBinFrequency(int run, int bin);
// Bins 0..4 and 63 are dropped by the computation whatever they hold.
bool KeptBin(int bin);

// Where two runs meet, bins 48..54 and 56..62 of run r + 1 (r = 0, 1) are replaced by the mean
// of its bin Anchor and the point Eighths / 8 of the way from bin From to bin From + 1 of run r.
struct BinBlend {
    int anchor = 0;
    int from = 0;
    int eighths = 0;  // 0: a bin the blend leaves alone
};
constexpr int kBlendedRuns = 2;  // runs 1 and 2 lean on runs 0 and 1
BinBlend BlendOfBin(int bin);

// Cross and auto spectra summed over records, from the detrended and scaled transforms the
// computation uses: Sxy = sum of Y conj(X), Sxx = sum of |X|^2, Syy = sum of |Y|^2. Kept bins
// only; the others stay zero.
struct CrossSpectra;
void AccumulateSpectra(const AcquisitionBuffer& samples, CrossSpectra& spectra);

// H1 = Sxy / Sxx (0 where Sxx is 0) and the coherence |Sxy|^2 / (Sxx Syy) within 0..1 (0 where
// either auto spectrum is 0 or it is not a number). For one record H1 is the computation's
// own ratio to the bit.
struct BinTransfers;
void TransfersFromSpectra(const CrossSpectra& spectra, BinTransfers& transfers);

// Gain and phase of each bin, the blend where two runs meet, the merge of equal frequencies
// and the three-point mean: writes all 192 responsePoints and, when asked for, the coherence
// of each of them, carried through the same arithmetic as the linear gain (0 for the filler).
void ResponseFromTransfers(const BinTransfers& transfers, BodeResultSet& result,
                           std::array<double, kResultCapacity>* coherence);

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

struct CrossSpectra {
    std::array<std::array<Complex, kRunBins>, kAnalysisRuns> sxy{};
    std::array<std::array<double, kRunBins>, kAnalysisRuns> sxx{};
    std::array<std::array<double, kRunBins>, kAnalysisRuns> syy{};
    int records = 0;
};

struct BinTransfers {
    std::array<std::array<Complex, kRunBins>, kAnalysisRuns> h{};
    std::array<std::array<double, kRunBins>, kAnalysisRuns> coherence{};
};
Complex ComplexProduct(Complex a, Complex b);
Complex ComplexConjugate(Complex a);
double ComplexMagnitude(Complex a);

}  // namespace vx
