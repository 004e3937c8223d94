#include "recon/BackprojectFan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TOMO_HAVE_AVX2_PATH 1
#endif

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// atan(t) = t + t^3 P(t^2) for |t| <= tan(pi/8): a Chebyshev fit of
// (atan(t) - t) / t^3 in t^2, highest power first. Evaluated in double it is
// within 1.2e-16 of atan over that range.
const double kAtanPoly[10] = {
    0.02275052699336167, -0.04483334622272886, 0.05736332165907643, -0.06649613695291669,
    0.0769105515839315,  -0.09090852557176049, 0.11111109636534361, -0.1428571426609662,
    0.19999999999898407, -0.3333333333333325,
};
const double kTanPiOver8 = 0.41421356237309503;
const double kPiOver4 = 0.7853981633974483;
const double kPiOver2 = 1.5707963267948966;

// The per-view constants of pass one.
struct FanPass {
  double invDetInc;    // 1 / detInc
  double lineScale;    // 2 D / detInc: the flat-detector position per unit of b1 / b2
  double focalLength;  // D
  double centreFrac;   // the fraction of the detector centre (0 or 0.5)
  double factor;       // the preinterpolation factor
  double firstEntry;   // the table entry of sample 0 plus the centre's whole samples
  double lastEntry;    // the last table entry; it and entry 0 are zero
};

// One row at a time: the operations of the fan pass's rules on doubles. min
// and max return the second operand when the first is not less (greater),
// as the vector instructions do.
struct ScalarLane {
  using V = double;
  using M = bool;
  using Sign = bool;  // whether the sign is negative
  static const int kWidth = 1;
  static V set1(double v) { return v; }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V mul(V a, V b) { return a * b; }
  static V div(V a, V b) { return a / b; }
  static V min(V a, V b) { return a < b ? a : b; }
  static V max(V a, V b) { return a > b ? a : b; }
  static V abs(V a) { return std::fabs(a); }
  static V floor(V a) { return std::floor(a); }
  static V ceil(V a) { return std::ceil(a); }
  static M gt(V a, V b) { return a > b; }
  static M lt(V a, V b) { return a < b; }
  static M both(M a, M b) { return a && b; }
  static V select(M m, V a, V b) { return m ? a : b; }
  static V keep(M m, V a) { return m ? a : 0.0; }
  static Sign signOf(V a) { return std::signbit(a); }
  static Sign maskSign(M m) { return m; }
  static Sign xorSign(Sign a, Sign b) { return a != b; }
  static V flip(V a, Sign s) { return s ? -a : a; }
  static V load(const double* p) { return *p; }
  static void store(double* p, V v) { *p = v; }
  static void storeEntry(int32_t* p, V e) { *p = static_cast<int32_t>(e); }
  static void gather(const double* table, const int32_t* entry, V& slope, V& value) {
    const double* e = table + 2 * static_cast<size_t>(entry[0]);
    slope = e[0];
    value = e[1];
  }
  template <bool Reversed>
  static void addToPixels(float* col, int ny, int iy, V contribution) {
    col[Reversed ? ny - 1 - iy : iy] += contribution;
  }
};

#define TOMO_FAN_RULE inline __attribute__((always_inline))

namespace scalar_rules {
#include "recon/BackprojectFanRules.inc"
}  // namespace scalar_rules

// The two geometries' pass one for one row on the scalar loops: detector
// position (in detectors from the centre) and weight of a point b1 across and
// b2 along the central ray.
struct EquiangularGeometry {
  static void point(double b1, double b2, const scalar_rules::LanePass<ScalarLane>& c, double& q,
                    double& weight) {
    double t, base;
    scalar_rules::equiangular_reduce<ScalarLane, false>(b1, b2, t, base, weight);
    q = scalar_rules::equiangular_angle<ScalarLane>(t, base) * c.invDetInc;
  }
};

// Equiangular for a view in which every pixel sees the central ray at less
// than 45 degrees (|b1| < b2): the same values, and the AVX2 loop leaves out
// the exchange of b1 and b2.
struct EquiangularNarrowGeometry : EquiangularGeometry {};

struct EquilinearGeometry {
  static void point(double b1, double b2, const scalar_rules::LanePass<ScalarLane>& c, double& q,
                    double& weight) {
    scalar_rules::equilinear_point<ScalarLane>(b1, 1.0 / b2, c, q, weight);
  }
};

// The scalar loops are inlined into the vector loops for their last rows,
// so that no call to them leaves the vector registers' upper halves in use.
template <class Geometry, bool Linear, bool Masked>
TOMO_FAN_RULE void fan_column(const FanPass& pass, double xCos, double xSinD, const double* ySin,
                const double* yCos, int from, int ny, int32_t* entry, double* frac,
                double* weight) {
  const scalar_rules::LanePass<ScalarLane> c(pass);
  for (int iy = from; iy < ny; iy++) {
    double b1 = xCos + ySin[iy];
    double b2 = xSinD - yCos[iy];
    double q, w;
    Geometry::point(b1, b2, c, q, w);
    scalar_rules::fan_finish<ScalarLane, Linear, Masked>(c, q, w, b2, entry + iy, frac + iy,
                                                         weight + iy);
  }
}

// Pass two for rows from .. ny - 1 of a column; Reversed adds row iy's
// contribution to pixel ny - 1 - iy.
template <bool Reversed>
TOMO_FAN_RULE void fan_add_column(float* col, int from, int ny, const double* table, const int32_t* entry,
                    const double* frac, const double* weight) {
  scalar_rules::fan_add_rows<ScalarLane, Reversed>(col, from, ny, table, entry, frac, weight);
}

#ifdef TOMO_HAVE_AVX2_PATH
#define TOMO_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Four rows at a time: the same operations as ScalarLane's (no fused
// multiply-add), so every value is bit for bit that of the scalar loops.
// Masks and signs are lanes of all ones and of the sign bit alone.
struct Avx2Lane {
  using V = __m256d;
  using M = __m256d;
  using Sign = __m256d;
  static const int kWidth = 4;
  TOMO_AVX2 static V set1(double v) { return _mm256_set1_pd(v); }
  TOMO_AVX2 static V add(V a, V b) { return _mm256_add_pd(a, b); }
  TOMO_AVX2 static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  TOMO_AVX2 static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  TOMO_AVX2 static V div(V a, V b) { return _mm256_div_pd(a, b); }
  TOMO_AVX2 static V min(V a, V b) { return _mm256_min_pd(a, b); }
  TOMO_AVX2 static V max(V a, V b) { return _mm256_max_pd(a, b); }
  TOMO_AVX2 static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  TOMO_AVX2 static V floor(V a) {
    return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  }
  TOMO_AVX2 static V ceil(V a) {
    return _mm256_round_pd(a, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
  }
  TOMO_AVX2 static M gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  TOMO_AVX2 static M lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  TOMO_AVX2 static M both(M a, M b) { return _mm256_and_pd(a, b); }
  TOMO_AVX2 static V select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
  TOMO_AVX2 static V keep(M m, V a) { return _mm256_and_pd(a, m); }
  TOMO_AVX2 static Sign signOf(V a) { return _mm256_and_pd(a, _mm256_set1_pd(-0.0)); }
  TOMO_AVX2 static Sign maskSign(M m) { return _mm256_and_pd(m, _mm256_set1_pd(-0.0)); }
  TOMO_AVX2 static Sign xorSign(Sign a, Sign b) { return _mm256_xor_pd(a, b); }
  TOMO_AVX2 static V flip(V a, Sign s) { return _mm256_xor_pd(a, s); }
  TOMO_AVX2 static V load(const double* p) { return _mm256_loadu_pd(p); }
  TOMO_AVX2 static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
  TOMO_AVX2 static void storeEntry(int32_t* p, V e) {
    // e is a whole number in range, so rounding converts it exactly.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvtpd_epi32(e));
  }
  TOMO_AVX2 static void gather(const double* table, const int32_t* entry, V& slope, V& value) {
    __m128d e0 = _mm_loadu_pd(table + 2 * static_cast<size_t>(entry[0]));
    __m128d e1 = _mm_loadu_pd(table + 2 * static_cast<size_t>(entry[1]));
    __m128d e2 = _mm_loadu_pd(table + 2 * static_cast<size_t>(entry[2]));
    __m128d e3 = _mm_loadu_pd(table + 2 * static_cast<size_t>(entry[3]));
    __m256d e02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(e0), e2, 1);
    __m256d e13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(e1), e3, 1);
    slope = _mm256_unpacklo_pd(e02, e13);
    value = _mm256_unpackhi_pd(e02, e13);
  }
  template <bool Reversed>
  TOMO_AVX2 static void addToPixels(float* col, int ny, int iy, V contribution) {
    // Reversed: rows iy .. iy + 3 go to pixels ny - 1 - iy down to ny - 4 - iy.
    float* pixels = Reversed ? col + (ny - 4 - iy) : col + iy;
    if (Reversed)
      contribution = _mm256_permute4x64_pd(contribution, 0x1B);
    __m256d pixel = _mm256_cvtps_pd(_mm_loadu_ps(pixels));
    _mm_storeu_ps(pixels, _mm256_cvtpd_ps(_mm256_add_pd(pixel, contribution)));
  }
};

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2_rules {
#include "recon/BackprojectFanRules.inc"
}  // namespace avx2_rules
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

using AvxPass = avx2_rules::LanePass<Avx2Lane>;

// Pass one over a column, four rows at a time, in stages: each stage is a
// loop over the whole column that keeps its results in the column's arrays
// for the next. A stage's chain of dependent operations is short, so the
// processor overlaps many rows of it; one loop doing every step of a row
// would wait on its long chain. Every row gets the operations of the scalar
// loop in the same order, so the values are the same bit for bit.
template <class Geometry, bool Linear, bool Masked>
struct FanColumnAvx2;

// The equiangular stages: the reduced argument (into frac), the base (into
// scratch) and the weight; the arctangent in place; the fan angle, then the
// entry, fraction and weight.
template <bool Narrow, bool Linear, bool Masked>
struct EquiangularColumnAvx2 {
  TOMO_AVX2 static void run(const FanPass& pass, __m256d xCos, __m256d xSinD, const double* ySin,
                            const double* yCos, int n, int32_t* entry, double* frac,
                            double* weight, double* scratch) {
    const AvxPass c(pass);
    const __m256d one = _mm256_set1_pd(1.0);
    for (int iy = 0; iy < n; iy += 4) {
      __m256d b1 = _mm256_add_pd(xCos, _mm256_loadu_pd(ySin + iy));
      __m256d b2 = _mm256_sub_pd(xSinD, _mm256_loadu_pd(yCos + iy));
      __m256d t, base, w;
      avx2_rules::equiangular_reduce<Avx2Lane, Narrow>(b1, b2, t, base, w);
      _mm256_storeu_pd(frac + iy, t);
      _mm256_storeu_pd(scratch + iy, base);
      _mm256_storeu_pd(weight + iy, w);
    }
    for (int iy = 0; iy < n; iy += 4)
      _mm256_storeu_pd(frac + iy, avx2_rules::atan_reduced<Avx2Lane>(_mm256_loadu_pd(frac + iy)));
    for (int iy = 0; iy < n; iy += 4) {
      __m256d gamma = _mm256_add_pd(_mm256_loadu_pd(scratch + iy), _mm256_loadu_pd(frac + iy));
      __m256d q = _mm256_mul_pd(gamma, c.invDetInc);
      __m256d b2 = Masked ? _mm256_sub_pd(xSinD, _mm256_loadu_pd(yCos + iy)) : one;
      avx2_rules::fan_finish<Avx2Lane, Linear, Masked>(c, q, _mm256_loadu_pd(weight + iy), b2,
                                                       entry + iy, frac + iy, weight + iy);
    }
  }
};

template <bool Linear, bool Masked>
struct FanColumnAvx2<EquiangularGeometry, Linear, Masked>
    : EquiangularColumnAvx2<false, Linear, Masked> {};

template <bool Linear, bool Masked>
struct FanColumnAvx2<EquiangularNarrowGeometry, Linear, Masked>
    : EquiangularColumnAvx2<true, Linear, Masked> {};

// The equilinear stages: 1 / b2 (into weight), then the position, the
// weight, the entry and the fraction.
template <bool Linear, bool Masked>
struct FanColumnAvx2<EquilinearGeometry, Linear, Masked> {
  TOMO_AVX2 static void run(const FanPass& pass, __m256d xCos, __m256d xSinD, const double* ySin,
                            const double* yCos, int n, int32_t* entry, double* frac,
                            double* weight, double*) {
    const AvxPass c(pass);
    const __m256d one = _mm256_set1_pd(1.0);
    for (int iy = 0; iy < n; iy += 4)
      _mm256_storeu_pd(weight + iy,
                       _mm256_div_pd(one, _mm256_sub_pd(xSinD, _mm256_loadu_pd(yCos + iy))));
    for (int iy = 0; iy < n; iy += 4) {
      __m256d b1 = _mm256_add_pd(xCos, _mm256_loadu_pd(ySin + iy));
      __m256d b2 = _mm256_sub_pd(xSinD, _mm256_loadu_pd(yCos + iy));
      __m256d q, w;
      avx2_rules::equilinear_point<Avx2Lane>(b1, _mm256_loadu_pd(weight + iy), c, q, w);
      avx2_rules::fan_finish<Avx2Lane, Linear, Masked>(c, q, w, b2, entry + iy, frac + iy,
                                                       weight + iy);
    }
  }
};

template <class Geometry, bool Linear, bool Masked>
__attribute__((target("avx2"))) void fan_column_avx2(const FanPass& c, double xCos, double xSinD,
                                                     const double* ySin, const double* yCos, int ny,
                                                     int32_t* entry, double* frac, double* weight,
                                                     double* scratch) {
  const int n = ny - ny % 4;
  FanColumnAvx2<Geometry, Linear, Masked>::run(c, _mm256_set1_pd(xCos), _mm256_set1_pd(xSinD),
                                               ySin, yCos, n, entry, frac, weight, scratch);
  fan_column<Geometry, Linear, Masked>(c, xCos, xSinD, ySin, yCos, n, ny, entry, frac, weight);
}

template <bool Reversed>
__attribute__((target("avx2"))) void fan_add_column_avx2(float* col, int ny, const double* table,
                                                         const int32_t* entry, const double* frac,
                                                         const double* weight) {
  int iy = avx2_rules::fan_add_rows<Avx2Lane, Reversed>(col, 0, ny, table, entry, frac, weight);
  fan_add_column<Reversed>(col, iy, ny, table, entry, frac, weight);
}

// Pass two of a pair of distinct columns: each row's contribution from
// table to col and, rows reversed, from partnerTable to partnerCol.
__attribute__((target("avx2"))) void fan_add_pair_avx2(float* col, float* partnerCol, int ny,
                                                       const double* table,
                                                       const double* partnerTable,
                                                       const int32_t* entry, const double* frac,
                                                       const double* weight) {
  int iy = avx2_rules::fan_add_pair_rows<Avx2Lane>(col, partnerCol, 0, ny, table, partnerTable,
                                                   entry, frac, weight);
  fan_add_column<false>(col, iy, ny, table, entry, frac, weight);
  fan_add_column<true>(partnerCol, iy, ny, partnerTable, entry, frac, weight);
}

// The points of fan_angles_and_weights four at a time; returns how many
// were done.
__attribute__((target("avx2"))) int fan_angles_avx2(const double* b1, const double* b2, int n,
                                                    double* gamma, double* weight) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256d t, base, w;
    avx2_rules::equiangular_reduce<Avx2Lane, false>(_mm256_loadu_pd(b1 + i),
                                                    _mm256_loadu_pd(b2 + i), t, base, w);
    _mm256_storeu_pd(gamma + i, avx2_rules::equiangular_angle<Avx2Lane>(t, base));
    _mm256_storeu_pd(weight + i, w);
  }
  return i;
}

const bool s_haveAvx2 = __builtin_cpu_supports("avx2");
#else
const bool s_haveAvx2 = false;
#endif

// Pass one of a column on the AVX2 loops (vector) or the scalar ones; true
// when it ran the AVX2 loops.
template <class Geometry, bool Linear, bool Masked>
bool fan_column_any(bool vector, const FanPass& c, double xCos, double xSinD, const double* ySin,
                    const double* yCos, int ny, int32_t* entry, double* frac, double* weight,
                    double* scratch) {
#ifdef TOMO_HAVE_AVX2_PATH
  if (vector) {
    fan_column_avx2<Geometry, Linear, Masked>(c, xCos, xSinD, ySin, yCos, ny, entry, frac, weight,
                                              scratch);
    return true;
  }
#endif
  (void)vector;
  (void)scratch;
  fan_column<Geometry, Linear, Masked>(c, xCos, xSinD, ySin, yCos, 0, ny, entry, frac, weight);
  return false;
}

}  // namespace

void fan_angles_and_weights(const double* b1, const double* b2, int n, double* gamma,
                            double* weight, bool vector) {
  int i = 0;
#ifdef TOMO_HAVE_AVX2_PATH
  if (vector && s_haveAvx2)
    i = fan_angles_avx2(b1, b2, n, gamma, weight);
#endif
  (void)vector;
  for (; i < n; i++) {
    double t, base;
    scalar_rules::equiangular_reduce<ScalarLane, false>(b1[i], b2[i], t, base, weight[i]);
    gamma[i] = scalar_rules::equiangular_angle<ScalarLane>(t, base);
  }
}

BackprojectFan::BackprojectFan(const Projections& proj, ImageArrayFile& im, int interpType,
                               int interpFactor)
    : BackprojectTable(proj, im, interpType, interpFactor, false),
      m_ySin(ny),
      m_yCos(ny),
      m_entry(ny),
      m_frac(ny),
      m_weight(ny),
      m_scratch(ny),
      m_slotsPerChunk(1),
      m_bucketShift(64),
      m_orderFirst(-1),
      m_orderLast(-1),
      m_waiting(0),
      m_arrivals(0),
      m_maxPending(0),
      m_largestWaiting(0),
      m_cos(1),
      m_sin(0),
      m_inFront(false),
      m_narrow(false),
      m_vector(s_haveAvx2),
      m_groupViews(true),
      m_equiangular(proj.geometry == GEOMETRY_EQUIANGULAR) {
  for (std::vector<double>& table : m_tables)
    table.resize(2 * (static_cast<size_t>(nSamples) + 2));
  // Three views in four wait at the most, within 64 MB.
  const size_t budget = (size_t{64} << 20) / sizeof(double);
  const size_t perView = static_cast<size_t>(nSamples > 0 ? nSamples : 1);
  const size_t views = static_cast<size_t>(proj.nView > 0 ? proj.nView : 0);
  m_maxPending = std::min(views - views / 4 + 1, budget / perView);
  // Chunks of 64 kB or one view.
  m_slotsPerChunk = std::max(size_t{8192} / perView, size_t{1});
}

BackprojectFan::~BackprojectFan() { finish(); }

bool BackprojectFan::vectorPathAvailable() { return s_haveAvx2; }

void BackprojectFan::setVectorPath(bool on) { m_vector = on && s_haveAvx2; }

namespace {

const double kTurn = 6.283185307179586;
const double kHalfTurn = 3.141592653589793;
const double kQuarterTurn = 1.5707963267948966;
// Views whose angles differ from a half or a quarter turn by no more than
// this (radians) are partners: a scan's angles carry rounding well below it,
// and it moves a pixel's detector position by far less than the rounding of
// the pixel's sum.
const double kPartnerTolerance = 1e-11;
// Angles up to 2^20 turns take part in grouping. Up to there the difference
// of two angles minus a quarter turn is rounded by less than 2e-9 before
// it is compared with the tolerance; beyond, the rounding of the angles
// themselves outgrows a quarter turn's tolerance and then a quarter turn.
const double kGroupLimit = 6588397.3328320924;  // 2^20 turns
// Buckets are 2^-36 radians (1.5e-11) of the reduced angle wide, about the
// tolerance, so that a search looks at few views that are not partners,
// even when many views wait at angles that rounding has moved apart by more
// than the tolerance (a scan of thousands of turns).
const double kBucketScale = 68719476736.0;

// How far from the probe, in the reduced angles, a waiting view can lie and
// still pass the partner test, when neither angle exceeds largest in
// magnitude: the tolerance, and the rounding of the test, of the two
// reductions, of the probe's target and of the search interval's ends, which
// come to less than (6 largest + 30) 2^-53 (up to 4.4e-9 at kGroupLimit).
double bucket_reach(double largest) { return kPartnerTolerance + 1e-15 * (largest + 8); }

// The angle reduced to about [-pi, pi], within 1e-9 of the angle minus a
// whole number of turns for angles up to kGroupLimit.
double reduce_to_turn(double angle) { return angle - kTurn * std::nearbyint(angle / kTurn); }

int64_t bucket_key(double reduced) { return static_cast<int64_t>(std::floor(reduced * kBucketScale)); }

// Whether two angles are the same double, so that every partner test gives
// them the same answer.
bool same_angle(double a, double b) {
  uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

bool partners(double pendingAngle, double theta, double offset) {
  return std::fabs(std::remainder(pendingAngle - theta - offset, kTurn)) <= kPartnerTolerance;
}

}  // namespace

size_t BackprojectFan::bucketOf(int64_t key) const {
  return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> m_bucketShift);
}

int32_t BackprojectFan::searchBucket(int64_t key, double theta, double offset, int32_t skip1,
                                     int32_t skip2, int32_t best) {
  const size_t bucket = bucketOf(key);
  if (!((m_bucketUsed[bucket >> 6] >> (bucket & 63)) & 1))
    return best;
  // The runs in the order they came: the first that passes holds the view
  // of this bucket that came first, and no run after one that came after
  // best can do better.
  for (int32_t h = m_bucketFirst[bucket], next; h >= 0; h = next) {
    const PendingView& head = m_pending[h];
    next = head.bucketNext;
    if (head.done) {
      unlinkRun(bucket, h);
      continue;
    }
    if (head.key != key)
      continue;
    if (best >= 0 && head.arrival > m_pending[best].arrival)
      break;
    if (!partners(head.angle, theta, offset))
      continue;
    int32_t i = h;
    while (i >= 0 && (i == skip1 || i == skip2))
      i = m_pending[i].runNext;
    if (i < 0)
      continue;
    if (best < 0 || m_pending[i].arrival < m_pending[best].arrival)
      best = i;
    break;
  }
  return best;
}

int32_t BackprojectFan::findPending(double theta, double reduced, double offset, int32_t skip1,
                                    int32_t skip2) {
  if (m_waiting == 0)
    return -1;
  double target = reduced + offset;
  if (target > kHalfTurn)
    target -= kTurn;
  const double reach = bucket_reach(std::fmax(std::fabs(theta), m_largestWaiting));
  // Every key the partners can have, on both sides of the turn's ends.
  int32_t best = -1;
  for (double centre : {target, target - kTurn, target + kTurn}) {
    if (centre != target && std::fabs(centre) > kHalfTurn + 2 * reach)
      continue;
    const int64_t last = bucket_key(centre + reach);
    for (int64_t key = bucket_key(centre - reach); key <= last; key++)
      best = searchBucket(key, theta, offset, skip1, skip2, best);
  }
  return best;
}

void BackprojectFan::appendRun(size_t bucket, int32_t head) {
  PendingView& p = m_pending[head];
  const int32_t first = m_bucketFirst[bucket];
  p.bucketNext = -1;
  if (first < 0) {
    m_bucketFirst[bucket] = head;
    p.bucketPrev = head;
    m_bucketUsed[bucket >> 6] |= uint64_t{1} << (bucket & 63);
  } else {
    const int32_t last = m_pending[first].bucketPrev;
    m_pending[last].bucketNext = head;
    p.bucketPrev = last;
    m_pending[first].bucketPrev = head;
  }
}

void BackprojectFan::replaceRunHead(size_t bucket, int32_t head, int32_t next) {
  const PendingView& p = m_pending[head];
  PendingView& n = m_pending[next];
  const int32_t first = m_bucketFirst[bucket];
  if (p.bucketNext >= 0)
    m_pending[p.bucketNext].bucketPrev = next;
  if (head == first) {
    m_bucketFirst[bucket] = next;
    // The first run's bucketPrev is the last run: this one when alone.
    n.bucketPrev = p.bucketNext >= 0 ? p.bucketPrev : next;
  } else {
    m_pending[p.bucketPrev].bucketNext = next;
    if (p.bucketNext < 0)
      m_pending[first].bucketPrev = next;
    n.bucketPrev = p.bucketPrev;
  }
  n.bucketNext = p.bucketNext;
}

void BackprojectFan::unlinkRun(size_t bucket, int32_t head) {
  const PendingView& p = m_pending[head];
  const int32_t first = m_bucketFirst[bucket];
  if (head == first) {
    m_bucketFirst[bucket] = p.bucketNext;
    if (p.bucketNext >= 0)
      m_pending[p.bucketNext].bucketPrev = p.bucketPrev;
    else
      m_bucketUsed[bucket >> 6] &= ~(uint64_t{1} << (bucket & 63));
  } else {
    m_pending[p.bucketPrev].bucketNext = p.bucketNext;
    if (p.bucketNext >= 0)
      m_pending[p.bucketNext].bucketPrev = p.bucketPrev;
    else
      m_pending[first].bucketPrev = p.bucketPrev;
  }
}

void BackprojectFan::joinRun(int32_t slot) {
  PendingView& p = m_pending[slot];
  const size_t bucket = bucketOf(p.key);
  const int32_t first = m_bucketFirst[bucket];
  const int32_t last = first < 0 ? -1 : m_pending[first].bucketPrev;
  p.runNext = -1;
  // The same angle has the same key.
  if (last >= 0 && same_angle(m_pending[last].angle, p.angle)) {
    PendingView& head = m_pending[last];
    m_pending[head.runLast].runNext = slot;
    p.runPrev = head.runLast;
    head.runLast = slot;
  } else {
    p.runPrev = -1;
    p.runLast = slot;
    appendRun(bucket, slot);
  }
}

void BackprojectFan::growBuckets() {
  const size_t oldCount = m_bucketFirst.size();
  m_bucketShift = oldCount == 0 ? 64 - 6 : m_bucketShift - 1;
  const size_t count = size_t{1} << (64 - m_bucketShift);
  m_bucketFirst.resize(count, -1);
  m_bucketUsed.assign((count + 63) / 64, 0);
  // Bucket b splits into 2b and 2b + 1: its runs go, in their order, to the
  // end of the new bucket of their key, which keeps them in the order they
  // came. From the last bucket down, every bucket above b is already done
  // and empty when b's runs move.
  for (size_t b = oldCount; b-- > 0;) {
    int32_t h = m_bucketFirst[b];
    m_bucketFirst[b] = -1;
    while (h >= 0) {
      const int32_t next = m_pending[h].bucketNext;
      appendRun(bucketOf(m_pending[h].key), h);
      h = next;
    }
  }
}

void BackprojectFan::addPending(const double* f, double theta, double reduced) {
  while (8 * (m_waiting + 1) > m_bucketFirst.size())
    growBuckets();
  int32_t slot;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
  } else {
    slot = static_cast<int32_t>(m_pending.size());
    m_pending.emplace_back();
    if (m_pending.size() > m_pendingChunks.size() * m_slotsPerChunk)
      m_pendingChunks.emplace_back(new double[m_slotsPerChunk * static_cast<size_t>(nSamples)]);
  }
  std::copy(f, f + nSamples, pendingValues(slot));
  m_largestWaiting = std::fmax(m_largestWaiting, std::fabs(theta));
  PendingView& p = m_pending[slot];
  p.angle = theta;
  p.key = bucket_key(reduced);
  p.arrival = m_arrivals++;
  p.done = false;
  p.orderNext = -1;
  p.orderPrev = m_orderLast;
  if (m_orderLast >= 0)
    m_pending[m_orderLast].orderNext = slot;
  else
    m_orderFirst = slot;
  m_orderLast = slot;
  joinRun(slot);
  m_waiting++;
}

void BackprojectFan::removePending(int32_t slot, bool atEnd) {
  PendingView& p = m_pending[slot];
  if (atEnd && p.runPrev < 0 && p.runNext < 0) {
    // Alone in its run at the end: marked, and taken out of its bucket's
    // chain only if a search comes by, as few do.
    p.done = true;
  } else if (p.runPrev < 0) {
    // The head of its run: the next view of the run, if any, takes its place.
    const size_t bucket = bucketOf(p.key);
    if (p.runNext >= 0) {
      PendingView& next = m_pending[p.runNext];
      next.runPrev = -1;
      next.runLast = p.runLast;
      replaceRunHead(bucket, slot, p.runNext);
    } else {
      unlinkRun(bucket, slot);
    }
  } else {
    // Only a view passed over in a search lies inside a run; its head is
    // found by walking back.
    m_pending[p.runPrev].runNext = p.runNext;
    if (p.runNext >= 0) {
      m_pending[p.runNext].runPrev = p.runPrev;
    } else {
      int32_t head = p.runPrev;
      while (m_pending[head].runPrev >= 0)
        head = m_pending[head].runPrev;
      m_pending[head].runLast = p.runPrev;
    }
  }
  if (p.orderPrev >= 0)
    m_pending[p.orderPrev].orderNext = p.orderNext;
  else
    m_orderFirst = p.orderNext;
  if (p.orderNext >= 0)
    m_pending[p.orderNext].orderPrev = p.orderPrev;
  else
    m_orderLast = p.orderPrev;
  m_waiting--;
  m_freeSlots.push_back(slot);
}

void BackprojectFan::addView(const double* f, double theta) {
  if (!m_groupViews || !(std::fabs(theta) <= kGroupLimit) || nSamples < 1 || nx < 1 || ny < 1) {
    backprojectGroup(&f, 1, theta);
    return;
  }
  const double reduced = reduce_to_turn(theta);
  // The transposed image costs as much memory again: kept to 64 MB.
  const bool square = nx == ny && xInc == yInc &&
                      static_cast<int64_t>(nx) * ny <= (int64_t{16} << 20);
  if (square) {
    // The group of four, with this view first.
    int32_t quarter = findPending(theta, reduced, kQuarterTurn);
    int32_t half = quarter < 0 ? -1 : findPending(theta, reduced, kHalfTurn, quarter);
    int32_t threeQuarters =
        half < 0 ? -1 : findPending(theta, reduced, 3 * kQuarterTurn, quarter, half);
    if (threeQuarters >= 0) {
      const double* views[4] = {f, pendingValues(quarter), pendingValues(half),
                                pendingValues(threeQuarters)};
      backprojectGroup(views, 4, theta);
      removePending(quarter);
      removePending(half);
      removePending(threeQuarters);
      return;
    }
  } else if (pairWithPending(f, theta, reduced)) {
    return;
  }
  if (m_waiting < m_maxPending) {
    addPending(f, theta, reduced);
    return;
  }
  // No room to wait: with the view half a turn on if that is here.
  if (!pairWithPending(f, theta, reduced))
    backprojectGroup(&f, 1, theta);
}

bool BackprojectFan::pairWithPending(const double* f, double theta, double reduced) {
  int32_t half = findPending(theta, reduced, kHalfTurn);
  if (half < 0)
    return false;
  const double* views[2] = {f, pendingValues(half)};
  backprojectGroup(views, 2, theta);
  removePending(half);
  return true;
}

void BackprojectFan::finish() {
  // Waiting views in the order they came, each with the view half a turn
  // on where that waits too. A slot freed here is not reused, so a view's
  // values stay in place while it is done.
  while (m_orderFirst >= 0) {
    const int32_t first = m_orderFirst;
    const double angle = m_pending[first].angle;
    removePending(first, true);
    const double* view = pendingValues(first);
    const int32_t half = findPending(angle, reduce_to_turn(angle), kHalfTurn);
    if (half >= 0) {
      const double* views[2] = {view, pendingValues(half)};
      removePending(half, true);
      backprojectGroup(views, 2, angle);
    } else {
      backprojectGroup(&view, 1, angle);
    }
  }
  if (!m_transposed.empty()) {
    for (int ix = 0; ix < nx; ix++) {
      float* col = v[ix];
      for (int iy = 0; iy < ny; iy++)
        col[iy] += m_transposed[static_cast<size_t>(iy) * nx + ix];
    }
    m_transposed.clear();
  }
}

void BackprojectFan::backprojectGroup(const double* const* f, int count, double theta) {
  for (int k = 0; k < count; k++)
    if (!fillTable(f[k], m_tables[k]))
      return;
  if (count == 4 && m_transposed.empty())
    m_transposed.assign(static_cast<size_t>(nx) * ny, 0.0f);
  (count == 4 ? m_work.viewsInFours : count == 2 ? m_work.viewsInPairs : m_work.viewsAlone) +=
      static_cast<uint64_t>(count);
  prepareGeometry(theta);
  if (!m_equiangular)
    backprojectColumns<EquilinearGeometry>(count);
  else if (m_narrow)
    backprojectColumns<EquiangularNarrowGeometry>(count);
  else
    backprojectColumns<EquiangularGeometry>(count);
}

bool BackprojectFan::fillTable(const double* f, std::vector<double>& tableStore) const {
  const bool linear = interpType == INTERP_LINEAR;
  if (!linear && interpType != INTERP_NEAREST && interpType != INTERP_FREQ_PREINTERPOLATION)
    return false;
  if (nx < 1 || ny < 1)
    return false;
  double* table = tableStore.data();
  const int64_t n = nSamples;
  // Entry 0 and the entries past the last usable sample stay zero.
  table[0] = 0;
  table[1] = 0;
  if (linear) {
    for (int64_t k = 0; k + 1 < n; k++) {
      table[2 * k + 2] = f[k + 1] - f[k];
      table[2 * k + 3] = f[k];
    }
    table[2 * n] = 0;
    table[2 * n + 1] = 0;
  } else {
    for (int64_t k = 0; k < n; k++) {
      table[2 * k + 2] = 0;
      table[2 * k + 3] = f[k];
    }
  }
  table[2 * n + 2] = 0;
  table[2 * n + 3] = 0;
  return true;
}

void BackprojectFan::prepareGeometry(double theta) {
  m_cos = std::cos(theta);
  m_sin = std::sin(theta);
  double y = yMin + yInc / 2;
  for (int iy = 0; iy < ny; iy++, y += yInc) {
    m_ySin[iy] = y * m_sin;
    m_yCos[iy] = y * m_cos;
  }

  // b2 is affine in the pixel centre, so its least value over the image is
  // at a corner. When every pixel lies well in front of the focal point and
  // the positions stay far from overflow, pass one needs no mask.
  double xFirst = xMin + xInc / 2;
  double xLast = xFirst + (nx - 1) * xInc;
  double yFirst = yMin + yInc / 2;
  double yLast = yFirst + (ny - 1) * yInc;
  double leastB2 = kInf;
  for (double x : {xFirst, xLast})
    for (double yc : {yFirst, yLast})
      leastB2 = std::fmin(leastB2, x * m_sin - yc * m_cos + focalLength);
  double extent = focalLength + std::fmax(std::fabs(xFirst), std::fabs(xLast)) +
                  std::fmax(std::fabs(yFirst), std::fabs(yLast));
  double positionScale =
      (std::fabs(1.0 / detInc) + std::fabs(2 * focalLength / detInc)) * interpFactor;
  m_inFront = extent < 1e100 && leastB2 > 1e-6 * extent && leastB2 > 1e-100 &&
              extent / leastB2 * positionScale < 1e15;
  // |b1| / b2 is a ratio of affine functions with b2 > 0 over the image, so
  // its largest value is at a corner; the margin covers the rounding of the
  // pixels' own b1 and b2.
  m_narrow = m_inFront;
  for (double x : {xFirst, xLast})
    for (double yc : {yFirst, yLast})
      m_narrow = m_narrow && std::fabs(x * m_cos + yc * m_sin) <
                                 0.999 * (x * m_sin - yc * m_cos + focalLength);
}

bool BackprojectFan::addColumn(float* col, const std::vector<double>& table,
                               bool reversed) const {
#ifdef TOMO_HAVE_AVX2_PATH
  if (m_vector) {
    if (reversed)
      fan_add_column_avx2<true>(col, ny, table.data(), m_entry.data(), m_frac.data(),
                                m_weight.data());
    else
      fan_add_column_avx2<false>(col, ny, table.data(), m_entry.data(), m_frac.data(),
                                 m_weight.data());
    return true;
  }
#endif
  if (reversed)
    fan_add_column<true>(col, 0, ny, table.data(), m_entry.data(), m_frac.data(), m_weight.data());
  else
    fan_add_column<false>(col, 0, ny, table.data(), m_entry.data(), m_frac.data(), m_weight.data());
  return false;
}

bool BackprojectFan::addColumns(float* col, const std::vector<double>& table, float* reversedCol,
                                const std::vector<double>& reversedTable) const {
#ifdef TOMO_HAVE_AVX2_PATH
  if (m_vector && col != reversedCol) {
    fan_add_pair_avx2(col, reversedCol, ny, table.data(), reversedTable.data(), m_entry.data(),
                      m_frac.data(), m_weight.data());
    return true;
  }
#endif
  const bool vector = addColumn(col, table, false);
  return addColumn(reversedCol, reversedTable, true) && vector;
}

template <class Geometry>
void BackprojectFan::backprojectColumns(int count) {
  const bool linear = interpType == INTERP_LINEAR;
  FanPass c;
  c.invDetInc = 1.0 / detInc;
  c.lineScale = 2 * focalLength / detInc;
  c.focalLength = focalLength;
  c.centreFrac = m_detCenterFrac;
  c.factor = interpFactor;
  c.firstEntry = static_cast<double>(m_detCenterWhole) * interpFactor + 1;
  c.lastEntry = static_cast<double>(linear ? nSamples : nSamples + 1);
  auto column = linear ? (m_inFront ? fan_column_any<Geometry, true, false>
                                    : fan_column_any<Geometry, true, true>)
                       : (m_inFront ? fan_column_any<Geometry, false, false>
                                    : fan_column_any<Geometry, false, true>);
  double x = xMin + xInc / 2;
  for (int ix = 0; ix < nx; ix++, x += xInc) {
    bool vector = column(m_vector, c, x * m_cos, x * m_sin + focalLength, m_ySin.data(),
                         m_yCos.data(), ny, m_entry.data(), m_frac.data(), m_weight.data(),
                         m_scratch.data());
    const int opposite = nx - 1 - ix;
    if (count == 1) {
      vector = addColumn(v[ix], m_tables[0], false) && vector;
    } else {
      // Half a turn on, the opposite pixel (column nx - 1 - ix, row ny - 1 -
      // iy) has these positions and weights.
      vector = addColumns(v[ix], m_tables[0], v[opposite], m_tables[count == 4 ? 2 : 1]) && vector;
      if (count == 4) {
        // A quarter turn on, pixel (ny - 1 - iy, ix) has them: row ix of the
        // image, rows reversed; three quarters on, pixel (iy, nx - 1 - ix).
        float* row = &m_transposed[static_cast<size_t>(ix) * nx];
        float* oppositeRow = &m_transposed[static_cast<size_t>(opposite) * nx];
        vector = addColumns(oppositeRow, m_tables[3], row, m_tables[1]) && vector;
      }
    }
    (vector ? m_work.vectorColumns : m_work.scalarColumns)++;
  }
}

void BackprojectEquiangular::BackprojectView(const double* filteredView, double theta) {
  addView(filteredView, theta);
}

void BackprojectEquilinear::BackprojectView(const double* filteredView, double theta) {
  addView(filteredView, theta);
}
