/*
 * Filters projection views one at a time before backprojection. ProcessSignal::init samples the
 * chosen filter either as a spatial kernel or as a frequency response, converts it to the form the
 * filter method needs and leaves it in filterTable, together with the plans, trigonometric tables
 * and work buffers of that method. filterSignal then weights a view for fan-beam geometry, applies
 * the table by convolution or by a transform pair, and writes the result. The buffers belong to
 * the object and are reused for each view, so calls on one object must not overlap. filterSignal
 * does not test failed; the caller has to do so after construction.
 */
#include "recon/ProcessSignal.h"

#include <fftw3.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/Projections.h"
#include "recon/ReconstructionPlots.h"
#include "recon/SignalFilter.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"

// The ids looked up here are compared with the FILTER_METHOD_ constants, so the order of the names
// is tied to those values, and the titles follow the same order.
const char* const s_aszFilterMethodName[] = {
    "convolution", "fourier", "fouier_table", "fft", "fftw", "rfftw",
};
const char* const s_aszFilterMethodTitle[] = {
    "Convolution", "Fourier", "Fouier Trigometric Table", "FFT", "FFTW", "Real/Half-Complex FFTW",
};
const int s_iFilterMethodCount = sizeof(s_aszFilterMethodName) / sizeof(s_aszFilterMethodName[0]);

const char* const s_aszFilterGenerationName[] = {"direct", "inverse_fourier"};
const char* const s_aszFilterGenerationTitle[] = {"Direct", "Inverse Fourier"};
const int s_iFilterGenerationCount =
    sizeof(s_aszFilterGenerationName) / sizeof(s_aszFilterGenerationName[0]);

int filter_method_name_to_id(const char* name) {
  return name_table_find(s_aszFilterMethodName, s_iFilterMethodCount, name);
}

const char* filter_method_id_to_name(int filterMethodId) {
  return name_table_entry(s_aszFilterMethodName, s_iFilterMethodCount, filterMethodId);
}

// Gives the factor a method really applies: 4 stays 4 for the FFT methods and becomes 1 for the
// others. Values of 1 or less pass through unchanged, so an invalid 0 is still there for the
// caller to refuse.
int filter_method_preinterpolation_factor(int filterMethodId, int preinterpolationFactor) {
  const bool preinterpolates = filterMethodId == FILTER_METHOD_FFT ||
                               filterMethodId == FILTER_METHOD_FFTW ||
                               filterMethodId == FILTER_METHOD_RFFTW;
  return preinterpolationFactor > 1 && !preinterpolates ? 1 : preinterpolationFactor;
}

int filter_generation_name_to_id(const char* name) {
  return name_table_find(s_aszFilterGenerationName, s_iFilterGenerationCount, name);
}

const char* filter_generation_id_to_name(int filterGenerationId) {
  return name_table_entry(s_aszFilterGenerationName, s_iFilterGenerationCount,
                          filterGenerationId);
}

namespace {

const double kTwoPi = 6.283185307179586;

// The angle between neighbouring samples of an n-point transform; a direction of 0 counts as
// positive.
void fourier_angle_step(int n, int direction, double* omega) {
  const double sigma = direction >= 0 ? 1.0 : -1.0;
  *omega = kTwoPi * sigma / n;
}

// The smallest power of two not below m, doubled zeropad - 1 times; m itself
// when zeropad <= 0. Returns -1 when the length does not fit 32 bits.
long long zero_padded_length(long long m, int zeropad) {
  if (zeropad <= 0)
    return m;
  long long p = 0;
  // For m = 367 this stops at p = 9, so a zeropad of 1 gives 512 and a zeropad of 2 gives 1024.
  while ((1LL << p) < m)
    p++;
  const long long e = p + zeropad - 1;
  // Tested before the shift: an exponent of 31 would give 2147483648, one more than an int holds.
  if (e > 30)
    return -1;
  return 1LL << e;
}

// Multiplies an array by the fan-beam weight of the kernel centred at its
// middle entry (K - 1) / 2.
void apply_geometry_weighting(double* a, int k, int geometry, double signalInc) {
  // The equilinear weight is a constant half, the equiangular one is half of (gamma / sin gamma)
  // squared, and parallel data stays as it is. At gamma = 0.5 the ratio is about 1.0429 and the
  // weight about 0.544.
  if (geometry == GEOMETRY_EQUILINEAR) {
    for (int j = 0; j < k; j++)
      a[j] *= 0.5;
  } else if (geometry == GEOMETRY_EQUIANGULAR) {
    const int c = (k - 1) / 2;
    for (int j = 0; j < k; j++) {
      const double gamma = (j - c) * signalInc;
      const double s = std::sin(gamma);
      // At the centre entry gamma and its sine are both zero; the ratio tends to 1 there, which
      // replaces 0 / 0.
      const double r = std::fabs(s) < 1e-7 ? 1.0 : gamma / s;
      a[j] *= 0.5 * r * r;
    }
  }
}

// out[m] = Re sum over k of in[k] e^(sign 2 pi i k m / n), by FFTW.
void dft_real_part(const double* in, double* out, int n, int sign) {
  // The result is not divided by n, so callers scale it themselves: a transform followed by its
  // opposite multiplies the data by n. The input is copied to a buffer of its own and is not
  // changed.
  fftw_complex* a = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  fftw_complex* b = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  fftw_plan plan = fftw_plan_dft_1d(n, a, b, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; i++) {
    a[i][0] = in[i];
    a[i][1] = 0;
  }
  fftw_execute(plan);
  for (int i = 0; i < n; i++)
    out[i] = b[i][0];
  fftw_destroy_plan(plan);
  fftw_free(a);
  fftw_free(b);
}

}  // namespace

// A direct sum whose cost grows with n squared. Only a negative direction divides by n, so a
// forward pass with -1 followed by an inverse with +1 carries the factor 1/n exactly once.
void finite_fourier_transform(const double* x, std::complex<double>* z, int n, int direction) {
  if (n <= 0)
    return;
  double omega;
  fourier_angle_step(n, direction, &omega);
  for (int k = 0; k < n; k++) {
    double re = 0, im = 0;
    // Holds the product j * k, built up by addition. It needs 64 bits: with n = 65536 it reaches
    // about 4.29e9, beyond a 32-bit int.
    long long jk = 0;
    for (int j = 0; j < n; j++, jk += k) {
      const double angle = static_cast<double>(jk) * omega;
      re += x[j] * std::cos(angle);
      im += x[j] * std::sin(angle);
    }
    if (direction < 0) {
      re /= n;
      im /= n;
    }
    z[k] = std::complex<double>(re, im);
  }
}

// Computes just the real part of the inverse sum. This is the whole result when the spectrum has
// the conjugate symmetry of a real signal, which multiplying by a real, even filter preserves.
void finite_fourier_inverse(const std::complex<double>* z, double* x, int n, int direction) {
  if (n <= 0)
    return;
  double omega;
  fourier_angle_step(n, direction, &omega);
  for (int k = 0; k < n; k++) {
    double sum = 0;
    long long jk = 0;
    for (int j = 0; j < n; j++, jk += k) {
      const double angle = static_cast<double>(jk) * omega;
      sum += z[j].real() * std::cos(angle) - z[j].imag() * std::sin(angle);
    }
    if (direction < 0)
      sum /= n;
    x[k] = sum;
  }
}

// Drops the imaginary part, which vanishes when the input is symmetric about index 0. Centred data
// must therefore go through reorder_centered_to_fft first.
void finite_fourier_transform_real(const double* x, double* y, int n, int direction) {
  if (n <= 0)
    return;
  std::vector<std::complex<double>> z(n);
  finite_fourier_transform(x, z.data(), n, direction);
  for (int k = 0; k < n; k++)
    y[k] = z[k].real();
}

// Rotates the array so that the middle entry n / 2 comes first: 0 1 2 3 4 becomes 2 3 4 0 1, and 0
// 1 2 3 becomes 2 3 0 1. The copy is needed because the rotation writes over entries it has yet to
// read.
void reorder_centered_to_fft(double* a, int n) {
  if (n <= 0)
    return;
  const std::vector<double> old(a, a + n);
  const int h = n / 2;
  for (int i = 0; i < n; i++)
    a[i] = old[(i + h) % n];
}

// The exact inverse of reorder_centered_to_fft for odd and even lengths: 2 3 4 0 1 becomes 0 1 2 3
// 4 again. For odd lengths the two rotations differ, so one cannot stand in for the other.
void reorder_fft_to_centered(double* a, int n) {
  if (n <= 0)
    return;
  const std::vector<double> old(a, a + n);
  const int h = n / 2;
  for (int i = 0; i < n; i++)
    a[(i + h) % n] = old[i];
}

// Every owned pointer starts as null, so the destructor can run after any of the early returns.
// The names are resolved in the order method, generation, filter, domain, and the first unknown
// one sets failText and ends construction before init allocates anything.
ProcessSignal::ProcessSignal(const std::string& filterName, const std::string& filterMethodName,
                             double bandwidth, double signalIncrement, int nSignalPoints,
                             double filterParam, const std::string& domainName,
                             const std::string& filterGenerationName, int zeropad,
                             int preinterpolationFactor, int traceLevel, int geometry,
                             double focalLength, SGP* sgp)
    : filterMethodId(FILTER_METHOD_INVALID),
      filterGenerationId(FILTER_GENERATION_INVALID),
      nSignalPoints(0),
      cosTable(nullptr),
      sinTable(nullptr),
      nFilterPoints(0),
      signalInc(0),
      filterInc(0),
      filterMin(0),
      filterMax(0),
      filterTable(nullptr),
      filterId(FILTER_INVALID),
      domainId(DOMAIN_INVALID),
      traceLevel(traceLevel),
      bandwidth(0),
      filterParam(0),
      zeropad(0),
      nOutputPoints(0),
      preinterpolationFactor(0),
      geometry(geometry),
      focalLength(focalLength),
      failed(false),
      rfftwInput(nullptr),
      rfftwOutput(nullptr),
      rfftwPlanForward(nullptr),
      rfftwPlanBackward(nullptr),
      fftwInput(nullptr),
      fftwOutput(nullptr),
      fftwPlanForward(nullptr),
      fftwPlanBackward(nullptr),
      m_sgp(sgp),
      m_fftScratchIn(nullptr),
      m_fftScratchOut(nullptr) {
  const int methodId = filter_method_name_to_id(filterMethodName.c_str());
  if (methodId == FILTER_METHOD_INVALID) {
    failed = true;
    failText = "Invalid filter method name " + filterMethodName;
    return;
  }
  const int generationId = filter_generation_name_to_id(filterGenerationName.c_str());
  if (generationId == FILTER_GENERATION_INVALID) {
    failed = true;
    failText = "Invalid frequency filter name " + filterGenerationName;
    return;
  }
  const int kindId = filter_name_to_id(filterName.c_str());
  if (kindId == FILTER_INVALID) {
    failed = true;
    failText = "Invalid Filter name " + filterName;
    return;
  }
  const int domId = domain_name_to_id(domainName.c_str());
  if (domId == DOMAIN_INVALID) {
    failed = true;
    failText = "Invalid domain name " + domainName;
    return;
  }
  init(kindId, domId, methodId, generationId, bandwidth, signalIncrement, nSignalPoints,
       filterParam, zeropad, preinterpolationFactor, traceLevel, geometry, focalLength);
}

// Meant to run once per object, since it allocates tables, buffers and plans without releasing
// earlier ones. Several parameters share their names with members: a plain name means the value as
// requested, while this-> reaches the value that may have been adjusted.
void ProcessSignal::init(int filterId, int domainId, int filterMethodId, int filterGenerationId,
                         double bandwidth, double signalIncrement, int nSignalPoints,
                         double filterParam, int zeropad, int preinterpolationFactor,
                         int traceLevel, int geometry, double focalLength) {
  this->filterId = filterId;
  this->domainId = domainId;
  this->filterMethodId = filterMethodId;
  this->filterGenerationId = filterGenerationId;
  this->geometry = geometry;
  this->focalLength = focalLength;
  if (filterId == FILTER_INVALID || domainId == DOMAIN_INVALID ||
      filterMethodId == FILTER_METHOD_INVALID || filterGenerationId == FILTER_GENERATION_INVALID) {
    failed = true;
    return;
  }

  this->traceLevel = traceLevel;
  filterMethodName = filter_method_id_to_name(filterMethodId);
  filterGenerationName = filter_generation_id_to_name(filterGenerationId);
  this->bandwidth = bandwidth;
  signalInc = signalIncrement;
  this->filterParam = filterParam;
  this->preinterpolationFactor = preinterpolationFactor;
  this->nSignalPoints = nSignalPoints;
  this->zeropad = zeropad;

  // A view needs two samples for the kernel's range, and the preinterpolated
  // output at least one sample per detector.
  if (nSignalPoints < 2) {
    failed = true;
    failText = "Number of signal points " + std::to_string(nSignalPoints) + " less than 2";
    return;
  }
  if (preinterpolationFactor < 1) {
    failed = true;
    failText = "Preinterpolation factor " + std::to_string(preinterpolationFactor) +
               " less than 1";
    return;
  }

  // A negative spacing would negate the convolution, a zero or non-finite
  // one leaves no kernel.
  if (!(signalIncrement > 0) || !std::isfinite(signalIncrement)) {
    failed = true;
    std::ostringstream text;
    text << "Detector increment " << signalIncrement << " is not a positive length";
    failText = text.str();
    return;
  }
  if (!filter_param_fits(filterId, filterParam)) {
    failed = true;
    failText = filter_param_too_large_text(filter_id_to_name(filterId), filterParam);
    return;
  }

  // Halving the spacing and doubling the bandwidth keeps their product, and with it the filter's
  // cut-off relative to the samples: 0.02 and 50 become 0.01 and 100. Everything below, the view
  // weights included, uses the halved spacing, while error texts quote the requested one.
  if (geometry == GEOMETRY_EQUILINEAR) {
    signalInc /= 2;
    this->bandwidth *= 2;
  }
  // The fft method runs on the real FFTW transforms. filterMethodName was set earlier and keeps
  // the requested name.
  if (this->filterMethodId == FILTER_METHOD_FFT)
    this->filterMethodId = FILTER_METHOD_RFFTW;
  // Only the FFTW methods write a preinterpolated view; the others filter
  // nSignalPoints samples, so for them the view is read at one sample per
  // detector.
  if (filter_method_preinterpolation_factor(this->filterMethodId, preinterpolationFactor) !=
      preinterpolationFactor) {
    error_report(ERR_WARNING,
                 "Filter method %s does not preinterpolate: preinterpolation factor %d taken as 1 "
                 "[ProcessSignal::init]",
                 filterMethodName.c_str(), preinterpolationFactor);
    this->preinterpolationFactor = 1;
  }

  const int n = nSignalPoints;
  // Output k needs the kernel at lag k - i for each input i, so the lags run from -(n - 1) to n -
  // 1: 367 samples need 733 entries. The sum is taken in 64 bits because it can exceed an int.
  const long long kernelLength = 2LL * n - 1;
  if (kernelLength > INT_MAX) {
    failed = true;
    failText = "Number of signal points " + std::to_string(n) + " too large for the filter";
    return;
  }
  // L is the largest lag as a length and fN the highest frequency this spacing can represent: 5
  // samples spaced 0.5 apart give L = 2 and fN = 1.
  const double L = (n - 1) * signalInc;
  const double fN = 1 / (2 * signalInc);
  const bool convolution = this->filterMethodId == FILTER_METHOD_CONVOLUTION;
  const bool inverseFourier = filterGenerationId == FILTER_GENERATION_INVERSE_FOURIER;

  if (!convolution) {
    // A kernel made in space must fit with all its 2n - 1 lags, whereas a sampled frequency
    // response starts from n points. With 367 samples and a zeropad of 1 the lengths are 1024 and
    // 512.
    const long long padded = zero_padded_length(inverseFourier ? kernelLength : n, zeropad);
    if (padded < 0) {
      failed = true;
      failText = "Zero padding " + std::to_string(zeropad) + " too large for " +
                 std::to_string(n) + " signal points";
      return;
    }
    const long long output = padded * this->preinterpolationFactor;
    if (output > INT_MAX) {
      failed = true;
      failText = "Preinterpolation factor " + std::to_string(preinterpolationFactor) +
                 " too large for a filter of " + std::to_string(padded) + " points";
      return;
    }
    // The tables are indexed by the unreduced product j * k, whose largest value is (N - 1)
    // squared. A length of 32768 still fits, 65536 does not.
    if (this->filterMethodId == FILTER_METHOD_FOURIER_TABLE &&
        (padded - 1) * (padded - 1) + 1 > INT_MAX) {
      failed = true;
      failText = "Filter of " + std::to_string(padded) +
                 " points too large for the trigonometric tables";
      return;
    }
    // Both casts are exact: output was checked against INT_MAX, and padded is no larger because
    // the factor is at least 1.
    nFilterPoints = static_cast<int>(padded);
    nOutputPoints = static_cast<int>(output);
  } else {
    nFilterPoints = static_cast<int>(kernelLength);
  }
  const int N = nFilterPoints;
  filterTable = new double[N]();

  if (convolution && !inverseFourier) {
    filterMin = -L;
    filterMax = L;
    // This equals signalInc, so each kernel entry falls on a whole number of detector steps; the
    // entry for lag zero is at index n - 1, where convolve expects it.
    filterInc = 2 * L / (2 * n - 2);
    FilterKernel kernel(filterId, filterMin, filterMax, N, this->bandwidth, filterParam,
                        DOMAIN_SPATIAL);
    kernel.copyFilterData(filterTable, 0, N);
    apply_geometry_weighting(filterTable, N, geometry, signalInc);
  } else if (convolution) {
    FilterTablePlots plots(m_sgp, traceLevel);
    filterMin = -fN;
    filterMax = fN;
    filterInc = 2 * fN / (2 * n - 2);
    FilterKernel kernel(filterId, filterMin, filterMax, N, this->bandwidth, filterParam,
                        DOMAIN_FREQUENCY);
    std::vector<double> h(N);
    kernel.copyFilterData(h.data(), 0, N);
    plots.panel(FILTER_PANEL_B1, h.data(), N);
    // The transform takes frequency zero at index 0, while the kernel was sampled from -fN up to
    // fN; the second reordering below brings lag zero back to the middle for convolve.
    reorder_centered_to_fft(h.data(), N);
    plots.panel(FILTER_PANEL_B2, h.data(), N);
    finite_fourier_transform_real(h.data(), filterTable, N, -1);
    plots.panel(FILTER_PANEL_B3, filterTable, N);
    reorder_fft_to_centered(filterTable, N);
    plots.panel(FILTER_PANEL_B4, filterTable, N);
    // Turns the 1/N-scaled sum into a kernel per unit length; convolve multiplies by signalInc
    // again when it sums the products.
    for (int i = 0; i < N; i++)
      filterTable[i] /= signalInc;
    apply_geometry_weighting(filterTable, N, geometry, signalInc);
  } else if (!inverseFourier) {
    FilterTablePlots plots(m_sgp, traceLevel);
    filterMin = -fN;
    // An even transform has a single bin for both -fN and +fN, so the range stops one step short
    // of fN: 8 points with fN = 1 step by 0.25 from -1 to 0.75. An odd length includes both ends.
    // In either case frequency zero lands at index N / 2, the entry that the reordering moves to
    // the front.
    if (N % 2 == 0) {
      filterInc = 2 * fN / N;
      filterMax = fN - filterInc;
    } else {
      filterMax = fN;
      filterInc = 2 * fN / (N - 1);
    }
    FilterKernel kernel(filterId, filterMin, filterMax, N, this->bandwidth, filterParam,
                        DOMAIN_FREQUENCY);
    kernel.copyFilterData(filterTable, 0, N);
    if (geometry == GEOMETRY_EQUIANGULAR) {
      // The fan-beam weight belongs to the spatial kernel: weight the kernel
      // that these frequency samples describe, about its own centre, and take
      // its spectrum back.
      reorder_centered_to_fft(filterTable, N);
      std::vector<double> k(N);
      // This inverse sum is N times the spatial kernel; the division by N is folded into the
      // weight below.
      dft_real_part(filterTable, k.data(), N, +1);
      const int reach = n - 1;
      for (int m = 0; m < N; m++) {
        // Indices above N / 2 stand for negative lags: with N = 8, index 7 is lag -1.
        int d = m <= N / 2 ? m : m - N;
        // Two samples of a view are at most n - 1 apart. Longer lags exist only through padding
        // and take the weight of the outermost real lag, which stops the angle from growing with
        // the padding towards pi, where the sine vanishes.
        d = d < -reach ? -reach : (d > reach ? reach : d);
        const double gamma = d * signalInc;
        const double s = std::sin(gamma);
        const double r = std::fabs(s) < 1e-7 ? 1.0 : gamma / s;
        k[m] *= 0.5 * r * r / N;
      }
      dft_real_part(k.data(), filterTable, N, -1);
      // Back to centred order, so that the plots and the final reordering below treat all
      // geometries alike.
      reorder_fft_to_centered(filterTable, N);
    } else {
      // Here the weight is at most a constant factor, which has the same effect on the spectrum as
      // on the kernel.
      apply_geometry_weighting(filterTable, N, geometry, signalInc);
    }
    plots.panel(FILTER_PANEL_C1, filterTable, N);
    reorder_centered_to_fft(filterTable, N);
    plots.panel(FILTER_PANEL_C2, filterTable, N);
  } else {
    FilterTablePlots plots(m_sgp, traceLevel);
    const int M = static_cast<int>(kernelLength);
    filterMin = -L;
    filterMax = L;
    filterInc = 2 * L / (2 * n - 2);
    FilterKernel kernel(filterId, filterMin, filterMax, M, this->bandwidth, filterParam,
                        DOMAIN_SPATIAL);
    std::vector<double> s(M);
    kernel.copyFilterData(s.data(), 0, M);
    plots.panel(FILTER_PANEL_D1, s.data(), M);
    apply_geometry_weighting(s.data(), M, geometry, signalInc);
    // The kernel's centre n - 1 goes to index 0, its left half to the top end,
    // so that its transform is real and carries no phase.
    std::vector<double> z(N, 0.0);
    // With n = 3 and N = 8 the five entries go to indices 6, 7, 0, 1 and 2. N is never below M, so
    // no two entries share a place, and the gap between the two halves stays zero.
    for (int j = 0; j < M; j++)
      z[(j - (n - 1) + N) % N] = s[j];
    dft_real_part(z.data(), filterTable, N, +1);
    // The spacing turns the sum over samples into an approximation of the integral. It is applied
    // here because filterSignal multiplies by signalInc only in the convolution method.
    for (int k = 0; k < N; k++)
      filterTable[k] *= signalInc;
    plots.panel(FILTER_PANEL_D2, filterTable, N);
  }

  // The parameter is within its range, so a table that overflowed did so by
  // the powers of the bandwidth that carry the unit of length (or, in the
  // equiangular weight, by the angle): the detector increment is to blame.
  for (int i = 0; i < N; i++) {
    if (!std::isfinite(filterTable[i])) {
      delete[] filterTable;
      // Cleared because the destructor deletes this pointer too.
      filterTable = nullptr;
      failed = true;
      std::ostringstream text;
      text << "Detector increment " << signalIncrement << " overflows the "
           << filter_id_to_name(filterId) << " filter";
      failText = text.str();
      return;
    }
  }

  const int D = nOutputPoints;
  if (this->filterMethodId == FILTER_METHOD_FOURIER_TABLE) {
    // Entry i holds the angle i * 2 pi / N without wrapping, so lookups need no modulo. N = 4
    // takes 10 entries, the last one for 3 * 3.
    const long long t = static_cast<long long>(N - 1) * (N - 1) + 1;
    cosTable = new double[t];
    sinTable = new double[t];
    const double step = kTwoPi / N;
    double theta = 0;
    for (long long i = 0; i < t; i++, theta += step) {
      cosTable[i] = std::cos(theta);
      sinTable[i] = std::sin(theta);
    }
  }
  // FFTW does not normalise, so a forward and a backward pass multiply the signal by N; the table
  // absorbs the 1/N once. It stays 1/N for a longer backward transform as well, since only N bins
  // carry data. The other transform methods divide during their forward pass instead.
  if (this->filterMethodId == FILTER_METHOD_FFTW || this->filterMethodId == FILTER_METHOD_RFFTW)
    for (int i = 0; i < N; i++)
      filterTable[i] /= N;

  if (this->filterMethodId == FILTER_METHOD_RFFTW) {
    // rfftwInput feeds the forward plan, whose spectrum lands in m_fftScratchIn. The filtered
    // spectrum goes to rfftwOutput, which is the input of the backward plan, and the finished view
    // appears in m_fftScratchOut.
    rfftwInput = static_cast<double*>(fftw_malloc(sizeof(double) * N));
    rfftwOutput = static_cast<double*>(fftw_malloc(sizeof(double) * D));
    m_fftScratchIn = static_cast<double*>(fftw_malloc(sizeof(double) * N));
    m_fftScratchOut = static_cast<double*>(fftw_malloc(sizeof(double) * D));
    // filterSignal overwrites only the first n entries for each view, so these zeros remain as the
    // padding. The forward plan works out of place and leaves its input intact.
    std::memset(rfftwInput, 0, sizeof(double) * N);
    std::memset(rfftwOutput, 0, sizeof(double) * D);
    rfftwPlanForward =
        fftw_plan_r2r_1d(N, rfftwInput, m_fftScratchIn, FFTW_R2HC, FFTW_ESTIMATE);
    rfftwPlanBackward =
        fftw_plan_r2r_1d(D, rfftwOutput, m_fftScratchOut, FFTW_HC2R, FFTW_ESTIMATE);
    if (!rfftwPlanForward || !rfftwPlanBackward) {
      failed = true;
      failText = "Unable to plan the real transforms";
      return;
    }
  } else if (this->filterMethodId == FILTER_METHOD_FFTW) {
    fftwInput = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * N));
    fftwOutput = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * D));
    m_fftScratchIn = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * N));
    m_fftScratchOut = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * D));
    // The samples are interleaved real and imaginary parts. filterSignal writes only the real
    // parts of the first n, so the imaginary parts and the padding keep these zeros.
    std::memset(fftwInput, 0, sizeof(fftw_complex) * N);
    // With preinterpolation the bins between the positive and negative frequencies are never
    // written, and they must be zero for the longer transform to interpolate.
    std::memset(fftwOutput, 0, sizeof(fftw_complex) * D);
    fftwPlanForward = fftw_plan_dft_1d(N, reinterpret_cast<fftw_complex*>(fftwInput),
                                       reinterpret_cast<fftw_complex*>(m_fftScratchIn),
                                       FFTW_FORWARD, FFTW_ESTIMATE);
    fftwPlanBackward = fftw_plan_dft_1d(D, reinterpret_cast<fftw_complex*>(fftwOutput),
                                        reinterpret_cast<fftw_complex*>(m_fftScratchOut),
                                        FFTW_BACKWARD, FFTW_ESTIMATE);
    if (!fftwPlanForward || !fftwPlanBackward) {
      failed = true;
      failText = "Unable to plan the complex transforms";
      return;
    }
  } else if (this->filterMethodId != FILTER_METHOD_CONVOLUTION) {
    // The first N entries hold the padded view, the second N the filtered result.
    m_work.assign(2 * static_cast<size_t>(N), 0.0);
    m_spectrum.assign(N, std::complex<double>());
  }

  // The fan-beam pre-weighting of each view depends only on the geometry.
  m_view.assign(n, 0.0);
  const int c = n / 2;
  if (geometry == GEOMETRY_EQUILINEAR) {
    m_viewWeight.resize(n);
    for (int j = 0; j < n; j++) {
      const double d2 = static_cast<double>(static_cast<long long>(j - c) * (j - c));
      // The distance from the source to this sample; filterSignal multiplies by focalLength over
      // it, which is the cosine of the ray's angle. An offset of 4 with a focal length of 3 gives
      // 5 and a factor of 0.6.
      m_viewWeight[j] = std::sqrt(d2 * (signalInc * signalInc) + focalLength * focalLength);
    }
  } else if (geometry == GEOMETRY_EQUIANGULAR) {
    m_viewWeight.resize(n);
    for (int j = 0; j < n; j++)
      m_viewWeight[j] = std::cos((j - c) * signalInc);
  }
}

// Handles partly built objects: members that init never reached are still null, and plans are
// destroyed only if they were made.
ProcessSignal::~ProcessSignal() {
  delete[] sinTable;
  delete[] cosTable;
  delete[] filterTable;
  if (rfftwPlanForward)
    fftw_destroy_plan(rfftwPlanForward);
  if (rfftwPlanBackward)
    fftw_destroy_plan(rfftwPlanBackward);
  if (fftwPlanForward)
    fftw_destroy_plan(fftwPlanForward);
  if (fftwPlanBackward)
    fftw_destroy_plan(fftwPlanBackward);
  fftw_free(rfftwInput);
  fftw_free(rfftwOutput);
  fftw_free(fftwInput);
  fftw_free(fftwOutput);
  fftw_free(m_fftScratchIn);
  fftw_free(m_fftScratchOut);
}

// Sums filterTable[(n - 1) + k - i] * v[i]. For k from 0 to n - 1 the index stays within 0 to 2n -
// 2, exactly the table's length: with n = 3, output 0 reads entries 2, 1, 0 and output 2 reads 4,
// 3, 2.
double ProcessSignal::convolve(const double* v, double signalInc, int k, int n) const {
  const double* kernel = filterTable + (n - 1) + k;
  double sum = 0;
  for (int i = 0; i < n; i++)
    sum += kernel[-i] * v[i];
  return signalInc * sum;
}

// Same result convention as finite_fourier_transform, with the angles looked up instead of
// computed. x must hold all nFilterPoints values, padding included.
void ProcessSignal::tableFourierTransform(const double* x, std::complex<double>* z,
                                          int direction) const {
  const int N = nFilterPoints;
  const double sigma = direction >= 0 ? 1.0 : -1.0;
  for (int k = 0; k < N; k++) {
    double re = 0, im = 0;
    long long jk = 0;
    for (int j = 0; j < N; j++, jk += k) {
      re += cosTable[jk] * x[j];
      im += sinTable[jk] * x[j];
    }
    // The tables hold sines of positive angles, so the direction is applied as a sign afterwards.
    im *= sigma;
    if (sigma < 0) {
      re /= N;
      im /= N;
    }
    z[k] = std::complex<double>(re, im);
  }
}

// Returns only the real part. Called with +1 after a forward pass with -1 it adds no scaling, as
// the forward pass has already divided by N.
void ProcessSignal::tableFourierInverse(const std::complex<double>* z, double* y,
                                        int direction) const {
  const int N = nFilterPoints;
  const double sigma = direction >= 0 ? 1.0 : -1.0;
  for (int k = 0; k < N; k++) {
    double sum = 0;
    long long jk = 0;
    for (int j = 0; j < N; j++, jk += k)
      sum += z[j].real() * cosTable[jk] - sigma * z[j].imag() * sinTable[jk];
    if (sigma < 0)
      sum /= N;
    y[k] = sum;
  }
}

// output must have room for nSignalPoints values, times preinterpolationFactor for the FFTW
// methods. The view is copied to m_view in double precision, so the weighting leaves the caller's
// data unchanged; parallel views are copied without a weight.
void ProcessSignal::filterSignal(const float* input, double* output) {
  const int n = nSignalPoints;
  double* v = m_view.data();
  for (int j = 0; j < n; j++)
    v[j] = input[j];
  if (geometry == GEOMETRY_EQUILINEAR) {
    const double* w = m_viewWeight.data();
    for (int j = 0; j < n; j++)
      v[j] = v[j] * focalLength / w[j];
  } else if (geometry == GEOMETRY_EQUIANGULAR) {
    const double* w = m_viewWeight.data();
    for (int j = 0; j < n; j++)
      v[j] = w[j] * v[j] * focalLength;
  }

  const int N = nFilterPoints;
  const int D = nOutputPoints;
  switch (filterMethodId) {
    case FILTER_METHOD_CONVOLUTION: {
      // Eight outputs at a time share each input sample, held as two groups
      // of four accumulators (a shape the compiler keeps in vector
      // registers); each output still sums its products in input order.
      const double* centre = filterTable + (n - 1);
      int k0 = 0;
      // Twenty samples give two blocks of eight, and convolve computes the remaining four outputs
      // below.
      for (; k0 + 8 <= n; k0 += 8) {
        double low[4] = {0, 0, 0, 0};
        double high[4] = {0, 0, 0, 0};
        // t starts at the kernel entry for the block's first output and steps down with each
        // input, so t[b] is the entry for lag k0 + b - i. The loop condition keeps k0 + 7 within n
        // - 1, which keeps t[b + 4] inside the table.
        const double* t = centre + k0;
        for (int i = 0; i < n; i++, t--) {
          const double vi = v[i];
          for (int b = 0; b < 4; b++)
            low[b] += t[b] * vi;
          for (int b = 0; b < 4; b++)
            high[b] += t[b + 4] * vi;
        }
        for (int b = 0; b < 4; b++) {
          output[k0 + b] = signalInc * low[b];
          output[k0 + 4 + b] = signalInc * high[b];
        }
      }
      for (; k0 < n; k0++)
        output[k0] = convolve(v, signalInc, k0, n);
      break;
    }
    case FILTER_METHOD_FOURIER:
    case FILTER_METHOD_FOURIER_TABLE: {
      double* x = m_work.data();
      double* y = x + N;
      std::complex<double>* z = m_spectrum.data();
      std::memcpy(x, v, sizeof(double) * n);
      // Padding keeps the circular wrap of the transform away from the view as far as N exceeds n.
      std::memset(x + n, 0, sizeof(double) * (N - n));
      const bool table = filterMethodId == FILTER_METHOD_FOURIER_TABLE;
      if (table)
        tableFourierTransform(x, z, -1);
      else
        finite_fourier_transform(x, z, N, -1);
      // The filter is real, so it scales both parts of each bin and shifts no phase.
      for (int k = 0; k < N; k++)
        z[k] = std::complex<double>(z[k].real() * filterTable[k], z[k].imag() * filterTable[k]);
      if (table)
        tableFourierInverse(z, y, +1);
      else
        finite_fourier_inverse(z, y, N, +1);
      // Only the first n results belong to the view; the rest is what the filter spread into the
      // padding.
      std::memcpy(output, y, sizeof(double) * n);
      break;
    }
    case FILTER_METHOD_FFTW: {
      for (int k = 0; k < n; k++)
        fftwInput[2 * k] = v[k];
      fftw_execute(fftwPlanForward);
      const double* X = m_fftScratchIn;
      double* Y = fftwOutput;
      if (D == N) {
        for (int k = 0; k < N; k++) {
          Y[2 * k] = filterTable[k] * X[2 * k];
          Y[2 * k + 1] = filterTable[k] * X[2 * k + 1];
        }
      } else {
        // Positive frequencies at the low end, negative ones at the high end,
        // so that the longer backward transform interpolates.
        const int lastPositive = (N - 1) / 2;
        for (int k = 0; k <= lastPositive; k++) {
          Y[2 * k] = filterTable[k] * X[2 * k];
          Y[2 * k + 1] = filterTable[k] * X[2 * k + 1];
        }
        // Negative frequencies keep their distance from the top end: with N = 8 and D = 16, bins 5
        // to 7 move to 13 to 15.
        for (int k = N / 2 + 1; k < N; k++) {
          const long m = static_cast<long>(D) - N + k;
          Y[2 * m] = filterTable[k] * X[2 * k];
          Y[2 * m + 1] = filterTable[k] * X[2 * k + 1];
        }
        // The middle bin of an even length stands for both +N/2 and -N/2, which are separate bins
        // in the longer transform. With N = 8 and D = 16 half goes to bin 4 and half to bin 12, so
        // the total is unchanged.
        if (N % 2 == 0) {
          const int h = N / 2;
          const double re = filterTable[h] * X[2 * h] / 2;
          const double im = filterTable[h] * X[2 * h + 1] / 2;
          const long m = static_cast<long>(D) - h;
          Y[2 * h] = re;
          Y[2 * h + 1] = im;
          Y[2 * m] = re;
          Y[2 * m + 1] = im;
        }
      }
      fftw_execute(fftwPlanBackward);
      // Output k lies k / preinterpolationFactor detectors from the first one. N is at least n, so
      // the count never exceeds D.
      const long count = static_cast<long>(n) * preinterpolationFactor;
      for (long k = 0; k < count; k++)
        output[k] = m_fftScratchOut[2 * k];
      break;
    }
    case FILTER_METHOD_RFFTW: {
      // Only n values are replaced; the padding behind them is still zero from init.
      std::memcpy(rfftwInput, v, sizeof(double) * n);
      fftw_execute(rfftwPlanForward);
      const double* X = m_fftScratchIn;
      double* Y = rfftwOutput;
      if (D == N) {
        // Entry N - k holds the imaginary part of frequency k, and the table has its value for -k
        // there. The filter is even, so a plain product of equal indices scales both parts alike.
        for (int k = 0; k < N; k++)
          Y[k] = X[k] * filterTable[k];
      } else {
        // Half-complex order: r(k) at k and i(k) at D - k; the Nyquist term of
        // an even length is split between +N/2 and -N/2.
        const int lastPositive = (N - 1) / 2;
        for (int k = 0; k <= lastPositive; k++)
          Y[k] = X[k] * filterTable[k];
        // Imaginary parts are counted from the top end, so they move with the new length: with N =
        // 8 and D = 16, entries 7, 6 and 5 go to 15, 14 and 13.
        for (int k = 1; k <= lastPositive; k++)
          Y[D - k] = X[N - k] * filterTable[N - k];
        const int zeroFrom = N / 2 + 1;
        const int zeroTo = D - lastPositive;
        // Cleared for every view, unlike in the complex method, because a half-complex to real
        // transform may overwrite its input. With N = 8 and D = 16 this covers entries 5 to 12.
        std::memset(Y + zeroFrom, 0, sizeof(double) * (zeroTo - zeroFrom));
        // In the longer real transform this entry implies an equal one at -N/2, so half the value
        // restores the original total.
        if (N % 2 == 0)
          Y[N / 2] = X[N / 2] * filterTable[N / 2] / 2;
      }
      fftw_execute(rfftwPlanBackward);
      const long count = static_cast<long>(n) * preinterpolationFactor;
      std::memcpy(output, m_fftScratchOut, sizeof(double) * count);
      break;
    }
    default:
      break;
  }
}
