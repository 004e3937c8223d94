#include "recon/BackprojectParallel.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TOMO_HAVE_AVX2_PATH 1
#endif

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"

namespace {

// 16.16 fixed point: the running positions are 64-bit so that positions far
// outside the detector never wrap. Values are clamped to a range that holds
// every reachable detector position and cannot overflow over an image.
const double kFixedLimit = 17592186044416.0;  // 2^44

int64_t to_fixed(double v) {
  double s = v * 65536;
  if (!(s > -kFixedLimit))
    return static_cast<int64_t>(-kFixedLimit);
  if (!(s < kFixedLimit))
    return static_cast<int64_t>(kFixedLimit);
  return s > 0 ? static_cast<int64_t>(s + 0.5) : static_cast<int64_t>(s - 0.5);
}

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0)))
    q--;
  return q;
}

int64_t ceil_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) == (b < 0)))
    q++;
  return q;
}

// The rows iy in [lo, hi] of a column whose position start + iy * step lies
// within [low, high]; lo > hi when there is none. The same rows and positions
// as stepping through every row and testing each.
void row_range(int64_t start, int64_t step, int64_t low, int64_t high, int ny, int& lo, int& hi) {
  int64_t first = 0;
  int64_t last = ny - 1;
  if (step == 0) {
    if (start < low || start > high)
      last = -1;
  } else if (step > 0) {
    int64_t a = ceil_div(low - start, step);
    int64_t b = floor_div(high - start, step);
    if (a > first)
      first = a;
    if (b < last)
      last = b;
  } else {
    int64_t a = ceil_div(high - start, step);
    int64_t b = floor_div(low - start, step);
    if (a > first)
      first = a;
    if (b < last)
      last = b;
  }
  if (first > last) {
    lo = 0;
    hi = -1;
  } else {
    lo = static_cast<int>(first);
    hi = static_cast<int>(last);
  }
}

// One column of idiff3 with linear interpolation over rows lo..hi, whose
// positions pF = start + (iy - lo) * step all lie on the detector (pF >= 0).
// table holds slope[i] and f[i] side by side at 2i and 2i + 1. The pixel gets
// (pF & 0xFFFF) * slope[i] + f[i] for i = pF >> 16, computed in double and
// stored back as float.
void idiff3_linear_column(float* col, int lo, int hi, int64_t pF, int64_t step,
                          const double* table) {
  for (int iy = lo; iy <= hi; iy++, pF += step) {
    const double* entry = table + 2 * (pF >> 16);
    col[iy] += static_cast<double>(pF & 0xFFFF) * entry[0] + entry[1];
  }
}

#ifdef TOMO_HAVE_AVX2_PATH
// The same four rows at a time, with the same operations in the same order
// on each row (no fused multiply-add), so the pixels are bit for bit those of
// the plain loop.
__attribute__((target("avx2"))) void idiff3_linear_column_avx2(float* col, int lo, int hi,
                                                               int64_t pF, int64_t step,
                                                               const double* table) {
  const __m256i fracMask = _mm256_set1_epi64x(0xFFFF);
  // 2^52 as bits and as a value: a fraction below 2^16 placed in the low
  // mantissa bits of 2^52 converts to double exactly.
  const __m256i twoTo52Bits = _mm256_set1_epi64x(0x4330000000000000LL);
  const __m256d twoTo52 = _mm256_set1_pd(4503599627370496.0);
  const int64_t step2 = 2 * step;
  const int64_t step3 = 3 * step;
  // The four positions in a vector for the fractions, and in pF for the
  // detector indices.
  __m256i p = _mm256_set_epi64x(pF + step3, pF + step2, pF + step, pF);
  const __m256i step4 = _mm256_set1_epi64x(4 * step);
  int iy = lo;
  for (; iy + 3 <= hi; iy += 4, pF += 4 * step, p = _mm256_add_epi64(p, step4)) {
    __m128d e0 = _mm_loadu_pd(table + 2 * (pF >> 16));
    __m128d e1 = _mm_loadu_pd(table + 2 * ((pF + step) >> 16));
    __m128d e2 = _mm_loadu_pd(table + 2 * ((pF + step2) >> 16));
    __m128d e3 = _mm_loadu_pd(table + 2 * ((pF + step3) >> 16));
    __m256d e02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(e0), e2, 1);
    __m256d e13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(e1), e3, 1);
    __m256d slope = _mm256_unpacklo_pd(e02, e13);
    __m256d value = _mm256_unpackhi_pd(e02, e13);
    __m256d frac = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(p, fracMask), twoTo52Bits)),
        twoTo52);
    __m256d contribution = _mm256_add_pd(_mm256_mul_pd(frac, slope), value);
    __m256d pixel = _mm256_cvtps_pd(_mm_loadu_ps(col + iy));
    _mm_storeu_ps(col + iy, _mm256_cvtpd_ps(_mm256_add_pd(pixel, contribution)));
  }
  idiff3_linear_column(col, iy, hi, pF, step, table);
}

const bool s_haveAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

// ---- trig -------------------------------------------------------------------

BackprojectTrig::BackprojectTrig(const Projections& proj, ImageArrayFile& im, int interpType,
                                 int interpFactor)
    : Backproject(proj, im, interpType, interpFactor) {}

BackprojectTrig::~BackprojectTrig() {}

void BackprojectTrig::BackprojectView(const double* filteredView, double theta) {
  const double* f = filteredView;
  double x = xMin + xInc / 2;
  for (int ix = 0; ix < nx; ix++, x += xInc) {
    float* col = v[ix];
    double y = yMin + yInc / 2;
    for (int iy = 0; iy < ny; iy++, y += yInc) {
      double r = std::sqrt(x * x + y * y);
      double phi = std::atan2(y, x);
      double L = r * std::cos(theta - phi);
      double q = L / detInc;
      if (interpType == INTERP_NEAREST) {
        int64_t iDetPos = nearestIndex(q);
        if (iDetPos >= 0 && iDetPos < nDet)
          col[iy] += f[iDetPos] * rotScale;
        else
          errorIndexOutsideDetector(ix, iy, theta, r, phi, L, iDetPos);
      } else if (interpType == INTERP_LINEAR) {
        double t;
        int64_t iDetPos = linearIndex(q, t);
        if (iDetPos >= 0 && iDetPos < nSamples - 1)
          col[iy] += ((1 - t) * f[iDetPos] + t * f[iDetPos + 1]) * rotScale;
        else
          errorIndexOutsideDetector(ix, iy, theta, r, phi, L, iDetPos);
      } else if (interpType == INTERP_FREQ_PREINTERPOLATION) {
        int64_t iSample = preinterpIndex(q);
        if (iSample >= 0 && iSample < nSamples)
          col[iy] += f[iSample] * rotScale;
        else
          errorIndexOutsideDetector(ix, iy, theta, r, phi, L, iSample);
      }
    }
  }
}

// ---- table ------------------------------------------------------------------

BackprojectTable::BackprojectTable(const Projections& proj, ImageArrayFile& im, int interpType,
                                   int interpFactor)
    : BackprojectTable(proj, im, interpType, interpFactor, true) {}

BackprojectTable::BackprojectTable(const Projections& proj, ImageArrayFile& im, int interpType,
                                   int interpFactor, bool fillTables)
    : Backproject(proj, im, interpType, interpFactor) {
  if (!fillTables)
    return;
  size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  m_rTable.resize(count);
  m_phiTable.resize(count);
  double x = xMin + xInc / 2;
  for (int ix = 0; ix < nx; ix++, x += xInc) {
    double* r = &m_rTable[static_cast<size_t>(ix) * ny];
    double* phi = &m_phiTable[static_cast<size_t>(ix) * ny];
    double y = yMin + yInc / 2;
    for (int iy = 0; iy < ny; iy++, y += yInc) {
      r[iy] = std::sqrt(x * x + y * y);
      phi[iy] = std::atan2(y, x);
    }
  }
}

BackprojectTable::~BackprojectTable() { scaleImageByRotIncrement(); }

void BackprojectTable::BackprojectView(const double* filteredView, double theta) {
  const double* f = filteredView;
  for (int ix = 0; ix < nx; ix++) {
    float* col = v[ix];
    const double* rCol = &m_rTable[static_cast<size_t>(ix) * ny];
    const double* phiCol = &m_phiTable[static_cast<size_t>(ix) * ny];
    for (int iy = 0; iy < ny; iy++) {
      double L = rCol[iy] * std::cos(theta - phiCol[iy]);
      double q = L / detInc;
      if (interpType == INTERP_NEAREST) {
        int64_t iDetPos = nearestIndex(q);
        if (iDetPos >= 0 && iDetPos < nDet)
          col[iy] += f[iDetPos];
        else
          errorIndexOutsideDetector(ix, iy, theta, rCol[iy], phiCol[iy], L, iDetPos);
      } else if (interpType == INTERP_LINEAR) {
        double t;
        int64_t iDetPos = linearIndex(q, t);
        if (iDetPos >= 0 && iDetPos < nSamples - 1)
          col[iy] += (1 - t) * f[iDetPos] + t * f[iDetPos + 1];
        else
          errorIndexOutsideDetector(ix, iy, theta, rCol[iy], phiCol[iy], L, iDetPos);
      } else if (interpType == INTERP_FREQ_PREINTERPOLATION) {
        int64_t iSample = preinterpIndex(q);
        if (iSample >= 0 && iSample < nSamples)
          col[iy] += f[iSample];
        else
          errorIndexOutsideDetector(ix, iy, theta, rCol[iy], phiCol[iy], L, iSample);
      }
    }
  }
}

// ---- diff -------------------------------------------------------------------

BackprojectDiff::BackprojectDiff(const Projections& proj, ImageArrayFile& im, int interpType,
                                 int interpFactor)
    : Backproject(proj, im, interpType, interpFactor) {
  double x0 = xMin + xInc / 2;
  double y0 = yMin + yInc / 2;
  startR = std::sqrt(x0 * x0 + y0 * y0);
  startPhi = std::atan2(y0, x0);
  im.arrayDataClear();
}

BackprojectDiff::~BackprojectDiff() { scaleImageByRotIncrement(); }

void BackprojectDiff::BackprojectView(const double* filteredView, double theta) {
  const double* f = filteredView;
  double dx = std::cos(theta) * xInc;
  double dy = std::sin(theta) * yInc;
  double colStart = std::cos(theta - startPhi) * startR;
  for (int ix = 0; ix < nx; ix++, colStart += dx) {
    float* col = v[ix];
    double L = colStart;
    for (int iy = 0; iy < ny; iy++, L += dy) {
      double q = L / detInc;
      if (interpType == INTERP_NEAREST) {
        int64_t iDetPos = nearestIndex(q);
        if (iDetPos >= 0 && iDetPos < nDet)
          col[iy] += f[iDetPos];
        else
          errorIndexOutsideDetector(ix, iy, theta, L, iDetPos);
      } else if (interpType == INTERP_LINEAR) {
        double t;
        int64_t iDetPos = linearIndex(q, t);
        if (iDetPos >= 0 && iDetPos < nSamples - 1)
          col[iy] += (1 - t) * f[iDetPos] + t * f[iDetPos + 1];
        else
          errorIndexOutsideDetector(ix, iy, theta, L, iDetPos);
      } else if (interpType == INTERP_FREQ_PREINTERPOLATION) {
        int64_t iSample = preinterpIndex(q);
        if (iSample >= 0 && iSample < nSamples)
          col[iy] += f[iSample];
        else
          errorIndexOutsideDetector(ix, iy, theta, L, iSample);
      }
    }
  }
}

// ---- diff2 ------------------------------------------------------------------

void BackprojectDiff2::BackprojectView(const double* filteredView, double theta) {
  backprojectDiff2View(filteredView, theta, REPORT_DETECTORS);
}

void BackprojectDiff::backprojectDiff2View(const double* filteredView, double theta,
                                           Diff2Reports reports) {
  const double* f = filteredView;
  const bool report = reports != REPORT_NONE;
  // idiff2 reports its raw 16.16 position; scaling by 2^16 is exact.
  const double reportScale = reports == REPORT_FIXED_POINT ? 65536.0 : 1.0;
  double dx = std::cos(theta) * xInc / detInc;
  double dy = std::sin(theta) * yInc / detInc;
  double colStart = std::cos(theta - startPhi) * startR / detInc;
  for (int ix = 0; ix < nx; ix++, colStart += dx) {
    float* col = v[ix];
    double p = colStart;
    for (int iy = 0; iy < ny; iy++, p += dy) {
      if (interpType == INTERP_NEAREST) {
        int64_t iDetPos = nearestIndex(p);
        if (iDetPos >= 0 && iDetPos < nDet)
          col[iy] += f[iDetPos];
        else if (report)
          errorIndexOutsideDetector(ix, iy, theta, p * reportScale, iDetPos);
      } else if (interpType == INTERP_LINEAR) {
        double t;
        int64_t iDetPos = linearIndex(p, t);
        if (iDetPos >= 0 && iDetPos < nSamples - 1)
          col[iy] += (f[iDetPos + 1] - f[iDetPos]) * t + f[iDetPos];
        else if (report)
          errorIndexOutsideDetector(ix, iy, theta, p * reportScale, iDetPos);
      } else if (interpType == INTERP_FREQ_PREINTERPOLATION) {
        int64_t iSample = preinterpIndex(p);
        if (iSample >= 0 && iSample < nSamples)
          col[iy] += f[iSample];
        else if (report)
          errorIndexOutsideDetector(ix, iy, theta, p * reportScale, iSample);
      }
    }
  }
}

bool BackprojectDiff::fixedPointFits(double start, double dx, double dy, int scale) const {
  // The largest position the view reaches, in 16.16 units of samples, with
  // room for the rounding of every step that the running sums add up.
  double reach = (std::fabs(start) + std::fabs(dx) * (nx - 1) + std::fabs(dy) * (ny - 1)) * scale;
  double slack = (static_cast<double>(nx) + ny + 2) * scale;
  return reach * 65536 + slack < kFixedLimit;
}

// ---- idiff2 -----------------------------------------------------------------

void BackprojectIntDiff2::BackprojectView(const double* filteredView, double theta) {
  const double* f = filteredView;
  const int64_t factor = interpFactor;
  // The fraction of the centre (half a detector for even counts) in 16.16.
  const int64_t centreFrac = m_detCenterFrac != 0 ? 32768 : 0;
  const int64_t centreWhole = m_detCenterWhole;
  const double dx = std::cos(theta) * xInc / detInc;
  const double dy = std::sin(theta) * yInc / detInc;
  const double start = std::cos(theta - startPhi) * startR / detInc;
  if (!fixedPointFits(start, dx, dy, interpFactor)) {
    backprojectDiff2View(filteredView, theta, REPORT_FIXED_POINT);
    return;
  }
  int64_t dxF = to_fixed(dx);
  int64_t dyF = to_fixed(dy);
  int64_t colStart = to_fixed(start);
  for (int ix = 0; ix < nx; ix++, colStart += dxF) {
    float* col = v[ix];
    int64_t pF = colStart;
    for (int iy = 0; iy < ny; iy++, pF += dyF) {
      int64_t a = pF + centreFrac;
      if (interpType == INTERP_NEAREST) {
        // Half-way goes away from the centre; on the centre itself (an even
        // count) to the lower detector, as in the floating-point methods.
        int64_t k = pF > 0 ? (a + 32768) >> 16 : -((32768 - a) >> 16);
        int64_t iDetPos = centreWhole + k;
        if (iDetPos >= 0 && iDetPos < nDet)
          col[iy] += f[iDetPos];
        else
          errorIndexOutsideDetector(ix, iy, theta, static_cast<double>(pF), iDetPos);
      } else if (interpType == INTERP_LINEAR) {
        // a * factor in whole samples and fraction; a factor of 1 leaves a.
        int64_t whole = (a >> 16) * factor;
        int64_t frac = (a & 0xFFFF) * factor;
        int64_t iDetPos = centreWhole * factor + whole + (frac >> 16);
        double t = (frac & 0xFFFF) / 65536.0;
        if (iDetPos >= 0 && iDetPos < nSamples - 1)
          col[iy] += (1 - t) * f[iDetPos] + t * f[iDetPos + 1];
        else
          errorIndexOutsideDetector(ix, iy, theta, static_cast<double>(pF), iDetPos);
      } else if (interpType == INTERP_FREQ_PREINTERPOLATION) {
        // a * factor without overflow: whole detectors and fraction apart.
        int64_t whole = (a >> 16) * factor;
        int64_t frac = (a & 0xFFFF) * factor;
        int64_t k = pF > 0 ? whole + ((frac + 32768) >> 16) : whole - ((32768 - frac) >> 16);
        int64_t iSample = centreWhole * factor + k;
        if (iSample >= 0 && iSample < nSamples)
          col[iy] += f[iSample];
        else
          errorIndexOutsideDetector(ix, iy, theta, static_cast<double>(pF), iSample);
      }
    }
  }
}

// ---- idiff3 -----------------------------------------------------------------

BackprojectIntDiff3::BackprojectIntDiff3(const Projections& proj, ImageArrayFile& im,
                                         int interpType, int interpFactor)
    : BackprojectDiff(proj, im, interpType, interpFactor),
      m_slope(nSamples > 0 ? 2 * static_cast<size_t>(nSamples) : 2) {}

void BackprojectIntDiff3::BackprojectView(const double* filteredView, double theta) {
  const double* f = filteredView;
  const double dx = std::cos(theta) * xInc / detInc;
  const double dy = std::sin(theta) * yInc / detInc;
  const double start = std::cos(theta - startPhi) * startR / detInc + iDetCenter;
  if (!fixedPointFits(start, dx, dy, interpFactor)) {
    backprojectDiff2View(filteredView, theta, REPORT_NONE);
    return;
  }

  if (interpType == INTERP_LINEAR) {
    // Positions in samples of the (preinterpolated) view: sample k lies at
    // detector k / factor. A factor of 1 scales exactly.
    const int factor = interpFactor;
    int64_t dxF = to_fixed(dx * factor);
    int64_t dyF = to_fixed(dy * factor);
    int64_t colStart = to_fixed(start * factor);
    const int64_t detEndF = nSamples << 16;
    // The slope table, each slope beside its sample value.
    double* table = m_slope.data();
    const int64_t last = nSamples - 1;
    for (int64_t i = 0; i < last; i++) {
      table[2 * i] = (f[i + 1] - f[i]) * 1.52587890625e-05;
      table[2 * i + 1] = f[i];
    }
    table[2 * last] = 0;
    table[2 * last + 1] = f[last];
    // Rows whose position floors onto a sample: 0 <= pF >> 16 <= nSamples - 1.
    for (int ix = 0; ix < nx; ix++, colStart += dxF) {
      int lo, hi;
      row_range(colStart, dyF, 0, detEndF - 1, ny, lo, hi);
      int64_t pF = colStart + lo * dyF;
#ifdef TOMO_HAVE_AVX2_PATH
      if (s_haveAvx2) {
        idiff3_linear_column_avx2(v[ix], lo, hi, pF, dyF, table);
        continue;
      }
#endif
      idiff3_linear_column(v[ix], lo, hi, pF, dyF, table);
    }
    return;
  }

  int64_t dxF = to_fixed(dx);
  int64_t dyF = to_fixed(dy);
  int64_t colStart = to_fixed(start);
  const int64_t detEndF = static_cast<int64_t>(nDet) << 16;
  // The detector centre in 16.16 (exact: the centre is a whole or half
  // number). Nearest takes floor((pF + 32768) / 65536), so a position
  // half-way between two samples goes to the higher one on both sides of the
  // centre. On the centre itself (a tie only with an even count: the pixel on
  // the central ray) it adds 32767 and takes the lower sample, as every other
  // method does.
  const int64_t centreF = static_cast<int64_t>(nDet - 1) << 15;
  if (interpType == INTERP_NEAREST) {
    // Rows whose position rounds onto a detector: 0 <= (pF + 32768) >> 16 <=
    // nDet - 1. The loop over them rounds every row with 32768; the one row
    // of a column that lies on the centre (found below without dividing)
    // gets its pixel back as it was plus the lower sample, the very sum that
    // adding that sample in the loop would have stored.
    //
    // Along a column the position reaches the centre at row c = (centreF -
    // colStart) / dyF when that division is exact. With the dividend's sign
    // turned by dyF's, c = ceil(dividend / |dyF|) and r = c * |dyF| -
    // dividend (0 <= r < |dyF|, the row is on the centre when r = 0) follow
    // the columns by addition: each column adds e = -dxF, turned likewise,
    // to the dividend, that is qe whole steps of |dyF| and re more.
    const int64_t centreSample = (centreF + 32767) >> 16;
    const int64_t stepAbs = dyF < 0 ? -dyF : dyF;
    int64_t c = 0;
    int64_t r = 0;
    int64_t qe = 0;
    int64_t re = 0;
    if (dyF != 0) {
      const int64_t dividend = dyF > 0 ? centreF - colStart : colStart - centreF;
      c = ceil_div(dividend, stepAbs);
      r = c * stepAbs - dividend;
      const int64_t e = dyF > 0 ? -dxF : dxF;
      qe = floor_div(e, stepAbs);
      re = e - qe * stepAbs;
    }
    for (int ix = 0; ix < nx; ix++, colStart += dxF) {
      float* col = v[ix];
      int lo, hi;
      row_range(colStart, dyF, -32768, detEndF - 32768 - 1, ny, lo, hi);
      int64_t pF = colStart + lo * dyF;
      if (dyF == 0 && colStart == centreF) {
        // The whole column lies on the centre.
        for (int iy = lo; iy <= hi; iy++)
          col[iy] += f[centreSample];
        continue;
      }
      const bool centreRow = dyF != 0 && r == 0 && c >= lo && c <= hi;
      const int iyCentre = centreRow ? static_cast<int>(c) : 0;
      const float before = centreRow ? col[iyCentre] : 0.0f;
      if (dyF != 0) {
        c += qe;
        r -= re;
        if (r < 0) {
          r += stepAbs;
          c++;
        }
      }
      for (int iy = lo; iy <= hi; iy++, pF += dyF)
        col[iy] += f[(pF + 32768) >> 16];
      if (centreRow)
        col[iyCentre] = static_cast<float>(before + f[centreSample]);
    }
  } else if (interpType == INTERP_FREQ_PREINTERPOLATION) {
    const int64_t factor = interpFactor;
    for (int ix = 0; ix < nx; ix++, colStart += dxF) {
      float* col = v[ix];
      int64_t pF = colStart;
      for (int iy = 0; iy < ny; iy++, pF += dyF) {
        // floor((pF * factor + half) / 65536), whole detectors and fraction
        // apart; half is 32767 on the centre, as for nearest.
        const int64_t half = pF == centreF ? 32767 : 32768;
        int64_t iSample = (pF >> 16) * factor + (((pF & 0xFFFF) * factor + half) >> 16);
        if (iSample >= 0 && iSample < nSamples)
          col[iy] += f[iSample];
      }
    }
  }
}
