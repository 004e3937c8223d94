/*
 * Checks the one-dimensional filtering of projection views, from keyword lookup and refusal of bad
 * settings, through filter sizes and table values, to the filtered output itself. Most filtering
 * tests fill an Options, which make turns into a ProcessSignal; the helper filter then runs one
 * view through it, and expect_close compares the result with a reference. That reference is
 * another method, a sum written out by hand or a known formula. Construction reports trouble
 * through failed and failText, so failed has to be looked at before filterSignal or filterTable is
 * used. The caller owns the output buffer, whose required length depends on the method and on the
 * preinterpolation factor.
 */
#include "recon/ProcessSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/Projections.h"
#include "recon/SignalFilter.h"
#include "support/NameTable.h"

namespace {

const double kPi = 3.141592653589793;

// Plain settings for a single filter run. The defaults describe parallel data filtered by
// convolution with unit spacing, so a test sets only what it varies. Tests also change one Options
// between runs, which makes the order of assignments and calls matter.
struct Options {
  std::string filter = "abs_bandlimit";
  std::string method = "convolution";
  std::string generation = "direct";
  int zeropad = 1;
  int factor = 1;
  int geometry = GEOMETRY_PARALLEL;
  double detInc = 1.0;
  double focalLength = 0;
  double param = -1;
};

// The bandwidth is not an option of its own: it is derived as 1 / detInc, so changing detInc
// changes both arguments together. The object comes back even when setup failed, and the caller
// must test failed.
std::unique_ptr<ProcessSignal> make(const Options& s, int n) {
  return std::make_unique<ProcessSignal>(s.filter, s.method, 1 / s.detInc, s.detInc, n, s.param,
                                         "spatial", s.generation, s.zeropad, s.factor, TRACE_NONE,
                                         s.geometry, s.focalLength, nullptr);
}

// Filters one view; the output has room for n * factor values.
std::vector<double> filter(const Options& s, const std::vector<float>& view) {
  // The filter length is taken from the view, so the two cannot disagree here.
  auto p = make(s, static_cast<int>(view.size()));
  EXPECT_FALSE(p->failed) << p->failText;
  // The lower bound of 1 keeps the buffer at the view's length for a zero or negative factor.
  // Methods that ignore the factor write only the first n values, and the rest stay 0.
  std::vector<double> out(view.size() * std::max(s.factor, 1), 0.0);
  // A failed setup is recorded by the expectation above, then filtering is skipped and the zeros
  // are returned, so the calling test goes on to its own comparisons.
  if (!p->failed)
    p->filterSignal(view.data(), out.data());
  return out;
}

// A disc's projection off centre with an edge: both smooth and sharp parts.
std::vector<float> sample_view(int n) {
  std::vector<float> v(n);
  for (int j = 0; j < n; j++) {
    // The centre lies at 0.4 n and the radius is 0.35 n. For n = 9 that is 3.6 and 3.15, so j = 0
    // gives x = -1.14; the clamp to 0 before the square root keeps such outside samples from
    // becoming NaN. The extra 0.5 falls on the single sample j = 3. The lack of symmetry lets a
    // mirrored or shifted result show up.
    const double x = (j - 0.4 * n) / (0.35 * n);
    v[j] = static_cast<float>(std::sqrt(std::max(0.0, 1 - x * x)) + (j == n / 3 ? 0.5 : 0.0));
  }
  return v;
}

double max_abs(const std::vector<double>& a) {
  double m = 0;
  for (double x : a)
    m = std::max(m, std::fabs(x));
  return m;
}

// The first vector is the reference: the tolerance is rel times its largest magnitude, one
// absolute bound for all elements, so small elements are not held to their own relative accuracy.
// A fatal assertion here leaves only this helper, and the calling test continues.
void expect_close(const std::vector<double>& a, const std::vector<double>& b, double rel,
                  const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  // The floor keeps the tolerance above zero for an all-zero reference: with rel = 1e-12 it is
  // about 1e-312, which in practice demands equality.
  const double tol = rel * std::max(max_abs(a), 1e-300);
  for (size_t i = 0; i < a.size(); i++)
    ASSERT_NEAR(a[i], b[i], tol) << what << " at " << i;
}

TEST(ProcessSignalNames, MethodAndGenerationKeywords) {
  // The loop index is the expected id, so the order of this list is part of the check. The keyword
  // in the table is "fouier_table"; the spelling "fourier_table" is looked up below and yields -1.
  const char* const methods[] = {"convolution", "fourier", "fouier_table", "fft", "fftw", "rfftw"};
  for (int id = 0; id < 6; id++) {
    EXPECT_EQ(filter_method_name_to_id(methods[id]), id);
    EXPECT_STREQ(filter_method_id_to_name(id), methods[id]);
  }
  EXPECT_EQ(filter_method_name_to_id("fourier_table"), -1);
  // Lookup ignores case, while an id turned back into a name gives the lower-case keyword.
  EXPECT_EQ(filter_method_name_to_id("RFFTW"), FILTER_METHOD_RFFTW);
  // An id just outside the table, 6 here and -1 below, yields an empty string and not a null
  // pointer; EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(filter_method_id_to_name(6), "");
  EXPECT_EQ(filter_generation_name_to_id("Inverse_Fourier"), FILTER_GENERATION_INVERSE_FOURIER);
  // A leading part of a keyword is not accepted as an abbreviation.
  EXPECT_EQ(filter_generation_name_to_id("inverse"), -1);
  EXPECT_STREQ(filter_generation_id_to_name(0), "direct");
  EXPECT_STREQ(filter_generation_id_to_name(-1), "");
}

TEST(ProcessSignalSetup, StoresTableKeywordsAndTurnsFftIntoRfftw) {
  Options s;
  s.method = "FFT";
  s.generation = "DIRECT";
  auto p = make(s, 16);
  ASSERT_FALSE(p->failed);
  // After setup the name still reads "fft" while the id is the one for rfftw. Name and id
  // therefore do not map onto each other for this method, and code that branches on the id sees
  // only rfftw.
  EXPECT_EQ(p->filterMethodName, "fft");
  EXPECT_EQ(p->filterGenerationName, "direct");
  EXPECT_EQ(p->filterMethodId, FILTER_METHOD_RFFTW);
}

// One constructor call that must be refused, with the exact failText expected. The remaining
// constructor arguments are harmless constants supplied by the loop.
struct FailureCase {
  const char* filter;
  const char* method;
  const char* domain;
  const char* generation;
  int n;
  int zeropad;
  int factor;
  const char* text;
};

TEST(ProcessSignalSetup, RefusesBadKeywordsAndSizesWithAClearText) {
  // The first three rows contain several bad keywords at once and so fix the order of the checks:
  // method, then generation, then filter, then domain. The size rows guard int arithmetic. In the
  // last one the convolution kernel would need 2n - 1 = 3999999999 values, beyond the largest
  // 32-bit int, so the refusal has to come before that length is used.
  const FailureCase cases[] = {
      {"nofilter", "nomethod", "nodomain", "nogen", 8, 1, 1, "Invalid filter method name nomethod"},
      {"nofilter", "fftw", "nodomain", "nogen", 8, 1, 1, "Invalid frequency filter name nogen"},
      {"nofilter", "fftw", "nodomain", "direct", 8, 1, 1, "Invalid Filter name nofilter"},
      {"shepp", "fftw", "freq", "direct", 8, 1, 1, "Invalid domain name freq"},
      {"shepp", "convolution", "spatial", "direct", 1, 1, 1, "Number of signal points 1 less than 2"},
      {"shepp", "rfftw", "spatial", "direct", 0, 1, 1, "Number of signal points 0 less than 2"},
      {"shepp", "rfftw", "spatial", "direct", 8, 1, 0, "Preinterpolation factor 0 less than 1"},
      {"shepp", "convolution", "spatial", "direct", 8, 1, -2, "Preinterpolation factor -2 less than 1"},
      {"shepp", "rfftw", "spatial", "direct", 8, 40, 1, "Zero padding 40 too large for 8 signal points"},
      {"shepp", "fftw", "spatial", "direct", 8, 2147483647, 1,
       "Zero padding 2147483647 too large for 8 signal points"},
      {"shepp", "rfftw", "spatial", "direct", 1000, 1, 3000000,
       "Preinterpolation factor 3000000 too large for a filter of 1024 points"},
      {"shepp", "fouier_table", "spatial", "direct", 40000, 1, 1,
       "Filter of 65536 points too large for the trigonometric tables"},
      {"shepp", "convolution", "spatial", "direct", 2000000000, 1, 1,
       "Number of signal points 2000000000 too large for the filter"},
  };
  for (const FailureCase& c : cases) {
    ProcessSignal p(c.filter, c.method, 1, 1, c.n, 0, c.domain, c.generation, c.zeropad, c.factor,
                    TRACE_NONE, GEOMETRY_PARALLEL, 0, nullptr);
    EXPECT_TRUE(p.failed) << c.text;
    EXPECT_EQ(p.failText, c.text);
    // A refused setup leaves no table behind, so a null filterTable goes together with failed.
    EXPECT_EQ(p.filterTable, nullptr) << c.text;
  }
}

const char* const kKinds[] = {"abs_bandlimit", "abs_hamming", "abs_cosine", "abs_sinc", "shepp",
                              "bandlimit",     "sinc",        "hamming",    "cosine",   "triangle"};

TEST(ProcessSignalSetup, RefusesSpacingsAndParametersThatGiveNoFiniteFilter) {
  struct Case {
    const char* filter;
    const char* method;
    double detInc;
    double param;
    std::string text;
  };
  // The window limit comes from 2 alpha - 1. For alpha = 1.8e38 that is about 3.6e38, above
  // FLT_MAX at roughly 3.4e38, although alpha itself would still fit in a float.
  const Case cases[] = {
      {"abs_bandlimit", "convolution", 0, -1, "Detector increment 0 is not a positive length"},
      {"abs_bandlimit", "rfftw", -0.25, -1, "Detector increment -0.25 is not a positive length"},
      {"shepp", "fourier", std::nan(""), -1, "Detector increment nan is not a positive length"},
      {"abs_bandlimit", "fftw", HUGE_VAL, -1, "Detector increment inf is not a positive length"},
      // The spatial kernels grow as 1 / detInc^2.
      {"abs_bandlimit", "convolution", 1e-300, -1,
       "Detector increment 1e-300 overflows the abs_bandlimit filter"},
      {"shepp", "convolution", 1e-160, -1, "Detector increment 1e-160 overflows the shepp filter"},
      // The window 1 .. 2 alpha - 1 beyond a float, in either domain.
      {"hamming", "convolution", 1, 1e39, "Filter parameter 1e+39 too large for the hamming "
                                          "filter: its window exceeds the range of a float"},
      {"abs_hamming", "fft", 1, 1.8e38, "Filter parameter 1.8e+38 too large for the abs_hamming "
                                        "filter: its window exceeds the range of a float"},
      // Just above FLT_MAX / 2, whose 2 alpha - 1 is FLT_MAX itself.
      {"hamming", "rfftw", 1, std::nextafter(FLT_MAX / 2.0, HUGE_VAL),
       "Filter parameter 1.70141e+38 too large for the hamming filter: its window exceeds the "
       "range of a float"},
  };
  for (const Case& c : cases) {
    // The bandwidth 1 / detInc is itself infinite for an increment of 0 and NaN for NaN, yet the
    // expected text names the increment, the value the user supplied.
    ProcessSignal p(c.filter, c.method, 1 / c.detInc, c.detInc, 9, c.param, "spatial", "direct",
                    1, 1, TRACE_NONE, GEOMETRY_PARALLEL, 0, nullptr);
    EXPECT_TRUE(p.failed) << c.text;
    EXPECT_EQ(p.failText, c.text);
    EXPECT_EQ(p.filterTable, nullptr) << c.text;
  }
  // A window that reaches the largest float exactly still fits.
  for (const char* kind : {"hamming", "abs_hamming"}) {
    // In double arithmetic 2 alpha is exactly FLT_MAX and subtracting 1 is lost in rounding, so
    // the window lands on the limit. The nextafter row above is the closest double beyond it, and
    // together they pin the comparison to its last bit.
    ProcessSignal p(kind, "convolution", 1, 1, 9, FLT_MAX / 2.0, "spatial", "direct", 1, 1,
                    TRACE_NONE, GEOMETRY_PARALLEL, 0, nullptr);
    EXPECT_FALSE(p.failed) << kind << ": " << p.failText;
  }

  // Every other setting, near the limits, gives a filter whose every value is
  // finite: what overflows is refused, whichever kind, method and geometry.
  int accepted = 0;
  for (int geometry : {GEOMETRY_PARALLEL, GEOMETRY_EQUIANGULAR, GEOMETRY_EQUILINEAR})
    for (const char* kind : kKinds)
      for (const char* method : {"convolution", "fourier", "fftw"})
        for (const char* generation : {"direct", "inverse_fourier"})
          for (double detInc : {1e-300, 1e-155, 1e-154, 1e-150, 1e-20, 1e150, 1e300})
            for (double param : {-1.0, 0.5, 1e38, 1.7e38, FLT_MAX / 2.0}) {
              ProcessSignal p(kind, method, 1 / detInc, detInc, 9, param, "spatial", generation, 1,
                              1, TRACE_NONE, geometry, 2, nullptr);
              // Refusal is a valid outcome in this sweep; only accepted settings owe a finite
              // table.
              if (p.failed)
                continue;
              accepted++;
              for (int i = 0; i < p.nFilterPoints; i++)
                ASSERT_TRUE(std::isfinite(p.filterTable[i]))
                    << kind << " " << method << " " << generation << " " << detInc << " " << param;
            }
  // The sweep covers 3 * 10 * 3 * 2 * 7 * 5 = 6300 settings. Without this lower bound a
  // constructor that refused everything would pass, since the loop above would check nothing.
  EXPECT_GT(accepted, 1000);
}

// Expected lengths for one setting. An nOutputPoints of 0 means that the output length is not
// compared for that row.
struct SizeCase {
  const char* method;
  const char* generation;
  int n;
  int zeropad;
  int factor;
  int nFilterPoints;
  int nOutputPoints;
};

TEST(ProcessSignalSetup, ZeroPaddingAndPreinterpolationSizes) {
  // Direct generation starts from n points and inverse_fourier from the 2n - 1 points of the
  // spatial kernel. A padding level z of 1 or more rounds up to a power of two and multiplies by
  // 2^(z-1): 256 points with inverse_fourier and level 3 go 511, 512, 2048. Level 0 or below
  // leaves the length alone. Convolution ignores padding and keeps 2n - 1. The output length of
  // the frequency methods is the filter length times the factor.
  const SizeCase cases[] = {
      {"rfftw", "direct", 256, 1, 1, 256, 256},
      {"rfftw", "direct", 257, 1, 1, 512, 512},
      {"fftw", "direct", 367, 1, 2, 512, 1024},
      {"fourier", "direct", 256, 2, 1, 512, 512},
      {"fourier", "direct", 257, 2, 1, 1024, 1024},
      {"fftw", "direct", 367, 0, 1, 367, 367},
      {"fftw", "direct", 367, -3, 3, 367, 1101},
      {"rfftw", "inverse_fourier", 256, 1, 1, 512, 512},
      {"rfftw", "inverse_fourier", 256, 0, 1, 511, 511},
      {"rfftw", "inverse_fourier", 256, 3, 2, 2048, 4096},
      {"convolution", "direct", 100, 4, 3, 199, 0},
      {"convolution", "inverse_fourier", 100, 0, 2, 199, 0},
  };
  for (const SizeCase& c : cases) {
    ProcessSignal p("abs_bandlimit", c.method, 1, 1, c.n, 0, "spatial", c.generation, c.zeropad,
                    c.factor, TRACE_NONE, GEOMETRY_PARALLEL, 0, nullptr);
    ASSERT_FALSE(p.failed) << p.failText;
    EXPECT_EQ(p.nFilterPoints, c.nFilterPoints) << c.method << " n=" << c.n << " zp=" << c.zeropad;
    if (c.nOutputPoints > 0) {
      EXPECT_EQ(p.nOutputPoints, c.nOutputPoints) << c.method << " n=" << c.n;
    }
  }
}

TEST(ProcessSignalSetup, EquilinearHalvesTheIncrementAndDoublesTheBandwidth) {
  // The arguments 0.5 and 2 become a bandwidth and an increment of 1 each, so their product stays
  // 1. For n = 9 the kernel has 17 values, and index 8 = n - 1 is its centre.
  ProcessSignal p("abs_bandlimit", "convolution", 0.5, 2, 9, 0, "spatial", "direct", 1, 1,
                  TRACE_NONE, GEOMETRY_EQUILINEAR, 10, nullptr);
  ASSERT_FALSE(p.failed);
  EXPECT_DOUBLE_EQ(p.signalInc, 1.0);
  EXPECT_DOUBLE_EQ(p.bandwidth, 1.0);
  // The ramp kernel at its centre, b^2 = 1/4, times the equilinear half.
  EXPECT_NEAR(p.filterTable[8], 0.125, 1e-15);
}

TEST(ProcessSignalSetup, SheppConvolutionKernelIsTheStandardDiscreteKernel) {
  const double detInc = 0.5;
  ProcessSignal p("shepp", "convolution", 1 / detInc, detInc, 5, 0, "spatial", "direct", 1, 1,
                  TRACE_NONE, GEOMETRY_PARALLEL, 0, nullptr);
  ASSERT_FALSE(p.failed);
  ASSERT_EQ(p.nFilterPoints, 9);
  for (int j = 0; j < 9; j++) {
    // The table holds offsets -4 to 4 with offset 0 at index n - 1 = 4. With detInc = 0.5 the
    // centre value is 8 / pi^2, about 0.811, and its neighbours are -8 / (3 pi^2), about -0.270.
    const double i = j - 4;
    EXPECT_NEAR(p.filterTable[j], -2 / (kPi * kPi * detInc * detInc * (4 * i * i - 1)), 1e-12);
  }
}

TEST(FourierSums, ReordersRotateAboutTheMiddle) {
  // Both lengths bring element n / 2 to the front. For 5 elements that is a rotation by 2 one way
  // and by 3 back, so the two functions are not interchangeable; for an even length they do the
  // same thing, and only the odd case can tell them apart.
  std::vector<double> odd = {0, 1, 2, 3, 4};
  reorder_centered_to_fft(odd.data(), 5);
  EXPECT_EQ(odd, (std::vector<double>{2, 3, 4, 0, 1}));
  reorder_fft_to_centered(odd.data(), 5);
  EXPECT_EQ(odd, (std::vector<double>{0, 1, 2, 3, 4}));
  std::vector<double> even = {0, 1, 2, 3};
  reorder_centered_to_fft(even.data(), 4);
  EXPECT_EQ(even, (std::vector<double>{2, 3, 0, 1}));
  reorder_fft_to_centered(even.data(), 4);
  EXPECT_EQ(even, (std::vector<double>{0, 1, 2, 3}));
}

TEST(FourierSums, ImpulseAndConstantByHand) {
  const double impulse[] = {1, 0, 0, 0};
  std::complex<double> z[4];
  // The sign also selects the scale: -1 divides by n, giving 1/4 for each coefficient of the
  // impulse, while +1 below leaves the sum unscaled and gives 1. A -1 transform followed by a +1
  // transform therefore restores the input.
  finite_fourier_transform(impulse, z, 4, -1);
  for (const auto& c : z) {
    EXPECT_NEAR(c.real(), 0.25, 1e-15);
    EXPECT_NEAR(c.imag(), 0, 1e-15);
  }
  finite_fourier_transform(impulse, z, 4, +1);
  for (const auto& c : z)
    EXPECT_NEAR(c.real(), 1, 1e-15);

  const std::complex<double> ones[] = {1.0, 1.0, 1.0, 1.0};
  double x[4];
  // The four ones add up to 4 at x[0] and cancel elsewhere, which confirms that the +1 direction
  // applies no 1/n here either.
  finite_fourier_inverse(ones, x, 4, +1);
  EXPECT_NEAR(x[0], 4, 1e-12);
  for (int i = 1; i < 4; i++)
    EXPECT_NEAR(x[i], 0, 1e-12);

  // One cosine cycle over 5 points: forward with 1/n gives 1/2 at k = 1 and 4.
  double cosine[5];
  for (int j = 0; j < 5; j++)
    cosine[j] = std::cos(2 * kPi * j / 5);
  double re[5];
  finite_fourier_transform_real(cosine, re, 5, -1);
  const double want[] = {0, 0.5, 0, 0, 0.5};
  for (int k = 0; k < 5; k++)
    EXPECT_NEAR(re[k], want[k], 1e-12);
}

// The convolution, written out from its definition: the blocked loop must
// give exactly the same sums.
TEST(ProcessSignalFilter, ConvolutionEqualsTheSumWrittenOut) {
  // Length 2 is the shortest that setup accepts; the others include odd and even lengths.
  for (int n : {2, 7, 8, 37}) {
    Options s;
    s.filter = "hamming";
    s.param = 0.6;
    s.detInc = 0.3;
    auto p = make(s, n);
    ASSERT_FALSE(p->failed);
    const std::vector<float> view = sample_view(n);
    std::vector<double> out(n);
    p->filterSignal(view.data(), out.data());
    for (int k = 0; k < n; k++) {
      double sum = 0;
      // The index runs from 0 at k = 0, i = n - 1 to 2n - 2 at k = n - 1, i = 0. These are exactly
      // the bounds of the 2n - 1 value table, so an offset wrong by one would read outside it.
      for (int i = 0; i < n; i++)
        sum += p->filterTable[(n - 1) + k - i] * static_cast<double>(view[i]);
      // Exact equality works only if filterSignal adds the products in this order, in double, and
      // multiplies by the increment once at the end. Floating-point addition is not associative,
      // so regrouping the sum can fail this line while the result is still accurate.
      EXPECT_EQ(out[k], 0.3 * sum) << "n " << n << " k " << k;
      std::vector<double> v(view.begin(), view.end());
      // The single-point convolve takes doubles, hence the copy of the view, and must match the
      // whole-view path bit for bit.
      EXPECT_EQ(p->convolve(v.data(), p->signalInc, k, n), out[k]);
    }
  }
}

// A geometry with a matching spacing and focal length. For equiangular data detInc is an angle in
// radians; otherwise it is a length in the same unit as focalLength.
struct GeometryCase {
  const char* name;
  int geometry;
  double detInc;
  double focalLength;
};

const GeometryCase kGeometries[] = {
    {"parallel", GEOMETRY_PARALLEL, 0.7, 0},
    {"equiangular", GEOMETRY_EQUIANGULAR, 0.06, 4.5},
    {"equilinear", GEOMETRY_EQUILINEAR, 0.4, 5},
};

// Every way of filtering one view, for every geometry and kind: the frequency
// methods with inverse_fourier generation are the convolution; "fft" is
// "rfftw"; the four frequency methods agree for either generation.
TEST(ProcessSignalFilter, EveryMethodAgreesWithConvolution) {
  for (const GeometryCase& g : kGeometries)
    for (const char* kind : kKinds)
      for (int n : {7, 8, 9}) {
        Options s;
        s.filter = kind;
        s.geometry = g.geometry;
        s.detInc = g.detInc;
        s.focalLength = g.focalLength;
        s.param = 0.6;
        const std::vector<float> view = sample_view(n);
        const std::string where = std::string(g.name) + " " + kind + " n=" + std::to_string(n);
        // The reference has to be computed first, while s still holds the default convolution
        // method; the loops below overwrite method, zeropad and generation in the same object.
        const std::vector<double> conv = filter(s, view);
        // A reference of zeros would let methods agree without having filtered anything.
        ASSERT_GT(max_abs(conv), 0) << where;

        for (int zeropad : {0, 1, 2})
          for (const char* generation : {"direct", "inverse_fourier"}) {
            s.zeropad = zeropad;
            s.generation = generation;
            const std::string at = where + " zp=" + std::to_string(zeropad) + " " + generation;
            s.method = "fourier";
            const std::vector<double> fourier = filter(s, view);
            s.method = "fouier_table";
            const std::vector<double> table = filter(s, view);
            s.method = "fftw";
            const std::vector<double> fftw = filter(s, view);
            s.method = "rfftw";
            const std::vector<double> rfftw = filter(s, view);
            s.method = "fft";
            const std::vector<double> fft = filter(s, view);

            // Both keywords end up with the same method id, so the results are compared exactly
            // and not within a tolerance.
            EXPECT_EQ(fft, rfftw) << at;
            expect_close(fourier, table, 1e-12, at + " fouier_table");
            expect_close(fourier, fftw, 1e-12, at + " fftw");
            expect_close(fourier, rfftw, 1e-12, at + " rfftw");
            // Equality holds even without padding, because the 2n - 1 point transform gives each
            // offset k - i its own slot. For n = 8 the offsets -7 to 7 fill 15 points and nothing
            // wraps round. Direct generation samples the frequency response instead and is
            // compared only among the frequency methods.
            if (std::string(generation) == "inverse_fourier")
              expect_close(conv, fourier, 1e-12, at + " against convolution");
          }
      }
}

// Direct frequency sampling differs from convolution only by its frequency
// grid, which zero padding refines; the fan-beam weight, which belongs to the
// spatial kernel, must not add to that difference.
TEST(ProcessSignalFilter, DirectFrequencyFilteringOfFanBeamDataApproachesConvolution) {
  // The half ellipse is nonzero for j = 31 to 109 only, leaving empty margins, and its centre at
  // 70 is off the middle of the view at 64.
  const int n = 129;
  std::vector<float> view(n);
  for (int j = 0; j < n; j++) {
    const double x = (j - 70.0) / 40;
    view[j] = static_cast<float>(x * x < 1 ? std::sqrt(1 - x * x) : 0);
  }
  const GeometryCase wide[] = {
      {"parallel", GEOMETRY_PARALLEL, 0.5, 0},
      {"equiangular", GEOMETRY_EQUIANGULAR, 0.008, 60},  // a fan of +-0.5 radians
      {"equilinear", GEOMETRY_EQUILINEAR, 0.5, 60},
  };
  for (const GeometryCase& g : wide)
    for (const char* method : {"rfftw", "fftw", "fourier"}) {
      Options s;
      s.filter = "abs_hamming";
      s.param = 0.54;
      s.geometry = g.geometry;
      s.detInc = g.detInc;
      s.focalLength = g.focalLength;
      const std::vector<double> conv = filter(s, view);
      s.method = method;
      // Level 3 takes 129 samples to 256 and then to 1024 points, a grid fine enough for the limit
      // below.
      s.zeropad = 3;
      const std::vector<double> freq = filter(s, view);
      double diff = 0, norm = 0;
      for (int j = 0; j < n; j++) {
        diff += (freq[j] - conv[j]) * (freq[j] - conv[j]);
        norm += conv[j] * conv[j];
      }
      // The measure is the root of the summed squared differences relative to the convolution
      // result, so 0.003 allows 0.3 percent over the whole view, not at each sample.
      EXPECT_LT(std::sqrt(diff / norm), 0.003) << g.name << " " << method;
    }
}

// Preinterpolation: every factor-th sample is the view filtered without it.
TEST(ProcessSignalFilter, PreinterpolatedViewPassesThroughTheFilteredSamples) {
  for (const GeometryCase& g : kGeometries)
    for (const char* method : {"fftw", "rfftw"})
      for (const char* generation : {"direct", "inverse_fourier"})
        for (int n : {7, 8, 9})
          for (int zeropad : {0, 1})
            for (int factor : {2, 3}) {
              Options s;
              s.filter = "abs_hamming";
              s.method = method;
              s.generation = generation;
              s.zeropad = zeropad;
              s.geometry = g.geometry;
              s.detInc = g.detInc;
              s.focalLength = g.focalLength;
              const std::vector<float> view = sample_view(n);
              const std::vector<double> plain = filter(s, view);
              // The factor is raised only after the plain result has been computed, so the two
              // runs differ in nothing else. Only fftw and rfftw are tried, since the other
              // methods do not produce the finer output.
              s.factor = factor;
              const std::vector<double> fine = filter(s, view);
              ASSERT_EQ(fine.size(), static_cast<size_t>(n * factor));
              std::vector<double> every(n);
              for (int j = 0; j < n; j++)
                every[j] = fine[j * factor];
              expect_close(plain, every, 1e-12,
                           std::string(g.name) + " " + method + " " + generation +
                               " n=" + std::to_string(n) + " zp=" + std::to_string(zeropad) +
                               " factor=" + std::to_string(factor));
            }
}

// Between the samples the preinterpolated view follows the band-limited
// interpolation: a pure cosine under the bandlimit filter stays that cosine.
TEST(ProcessSignalFilter, PreinterpolationInterpolatesABandLimitedView) {
  // Without padding the transform has 16 points, so three whole cycles fit and the view continues
  // smoothly from its end to its start. Padding to more points would add zeros, and the cosine
  // would no longer be a single frequency.
  const int n = 16;
  for (const char* method : {"fftw", "rfftw"}) {
    Options s;
    s.filter = "bandlimit";
    s.method = method;
    s.zeropad = 0;
    s.factor = 4;
    std::vector<float> view(n);
    for (int j = 0; j < n; j++)
      view[j] = static_cast<float>(std::cos(2 * kPi * 3 * j / n));
    const std::vector<double> out = filter(s, view);
    // Output m lies at sample position m / 4, hence the divisor 4n. The last three values fall
    // beyond sample 15 and interpolate towards the wrapped-round first sample. The tolerance of
    // 1e-6 leaves room for the rounding of the view to float.
    for (int m = 0; m < n * 4; m++)
      EXPECT_NEAR(out[m], std::cos(2 * kPi * 3 * m / (4.0 * n)), 1e-6) << method << " m " << m;
  }
}

// The kinds do not depend on the unit of length: with every length u times
// larger, u from 1e-6 to 1e12, the same detector values
// filter to the same view up to the factor the units imply (1/u for the |f|
// kinds, 1 for the others; an angular increment does not scale, so
// equiangular data scales with the focal length).
TEST(ProcessSignalFilter, SameViewInOtherUnitsScalesByTheUnitFactor) {
  const int n = 12;
  const std::vector<float> view = sample_view(n);
  for (double u : {1e-6, 1e-4, 10.0, 1e4, 1e9, 1e12})
  for (const GeometryCase& g : kGeometries)
    for (const char* kind : kKinds)
      for (const char* method : {"convolution", "fourier", "rfftw"})
        for (const char* generation : {"direct", "inverse_fourier"}) {
          Options s;
          s.filter = kind;
          s.method = method;
          s.generation = generation;
          s.geometry = g.geometry;
          s.detInc = g.detInc;
          s.focalLength = g.focalLength;
          const std::vector<double> base = filter(s, view);
          if (g.geometry != GEOMETRY_EQUIANGULAR)
            s.detInc *= u;
          s.focalLength *= u;
          const std::vector<double> scaled = filter(s, view);

          // The call rfind with position 0 is a prefix test; "shepp" is a ramp kind too but lacks
          // the prefix, so it is named separately.
          const bool ramp = std::string(kind).rfind("abs_", 0) == 0 || std::string(kind) == "shepp";
          // For the ramp kinds the kernel goes as 1 / detInc^2 and the sum is multiplied by
          // detInc, leaving 1 / u: with u = 10 the view comes out a tenth as large. In equiangular
          // data only the weight's factor F changes, which gives u. The equilinear weight is a
          // ratio of lengths and does not change.
          double factor = g.geometry == GEOMETRY_EQUIANGULAR ? u : (ramp ? 1 / u : 1);
          std::vector<double> expected(base);
          for (double& x : expected)
            x *= factor;
          expect_close(expected, scaled, 1e-10,
                       std::string(g.name) + " " + kind + " " + method + " " + generation +
                           " units " + std::to_string(u));
        }
  // The 183 detectors of a Shepp-Logan scan: the kernel positions, once a
  // running sum, missed 0 by far more than 1e-6 in large units.
  const std::vector<float> wide = sample_view(183);
  // With 183 detectors the kernel offsets reach 182 increments each way, so errors in the
  // positions have far more steps to build up than with the 12 samples above.
  for (double u : {1e8, 1e12}) {
    Options s;
    s.detInc = 0.014361609203902592;
    const std::vector<double> base = filter(s, wide);
    s.detInc *= u;
    std::vector<double> expected(base);
    for (double& x : expected)
      x /= u;
    expect_close(expected, filter(s, wide), 1e-10, "183 detectors, units " + std::to_string(u));
  }
}

// The shepp kind reconstructs at the scale of abs_bandlimit, by every method.
TEST(ProcessSignalFilter, SheppFiltersAtTheRampScale) {
  // The radius is 20 samples, which at the increment of 0.25 set below is the length R = 5 used
  // for the expected level. The centre 31.5 is the exact middle of 64 samples.
  const int n = 64;
  std::vector<float> view(n);
  for (int j = 0; j < n; j++) {
    const double x = (j - 31.5) / 20;
    view[j] = static_cast<float>(std::sqrt(std::max(0.0, 1 - x * x)));
  }
  for (const char* method : {"convolution", "fourier", "rfftw", "fftw"}) {
    // A fresh Options for each method restores abs_bandlimit, since the loop body later switches
    // the filter to shepp.
    Options s;
    s.method = method;
    s.zeropad = 2;
    s.detInc = 0.25;
    const std::vector<double> ramp = filter(s, view);
    s.filter = "shepp";
    const std::vector<double> shepp = filter(s, view);
    // Inside a disc of radius R the ramp-filtered projection is flat, at
    // 1 / (2 pi R) for a view that is 1 at the centre; here R = 5. The direct
    // frequency samples of |f| miss the kernel's small zero-frequency term
    // and come out a few percent low.
    for (int j = 22; j < 42; j++) {
      // The samples 22 to 41 stay within 9.5 of the centre, less than half the radius, away from
      // the disc's edges. The expected level 1 / (10 pi) is about 0.0318 and the allowance is 5
      // percent of it.
      EXPECT_NEAR(ramp[j], 1 / (10 * kPi), 0.05 / (10 * kPi)) << method << " j " << j;
      EXPECT_NEAR(shepp[j], ramp[j], 0.01 * std::fabs(ramp[j])) << method << " j " << j;
    }
  }
}

TEST(ProcessSignalFilter, ViewWeightingOfTheFanBeamGeometries) {
  const int n = 9;
  // With a single nonzero sample each output is one table value times one weight, so the weight
  // can be read off without any summation error.
  std::vector<float> impulse(n, 0.0f);
  impulse[n / 2] = 1.0f;
  for (const GeometryCase& g : kGeometries) {
    Options s;
    s.geometry = g.geometry;
    s.detInc = g.detInc;
    s.focalLength = g.focalLength;
    auto p = make(s, n);
    ASSERT_FALSE(p->failed);
    std::vector<double> out(n);
    p->filterSignal(impulse.data(), out.data());
    // The centre detector enters unchanged for parallel data, weighted by
    // exactly F for equiangular data and by F / F for equilinear data.
    const double weight = g.geometry == GEOMETRY_EQUIANGULAR ? g.focalLength : 1;
    for (int k = 0; k < n; k++)
      EXPECT_DOUBLE_EQ(out[k], p->signalInc * (p->filterTable[(n - 1) + k - n / 2] * weight))
          << g.name << " k " << k;

    // A detector d places off the centre n / 2 of an even-length view:
    // F / sqrt(d² h² + F²) for equilinear data, where h is the halved
    // increment, and cos(d h) · F for equiangular data, both written out by
    // hand.
    const int m = 8;
    auto q = make(s, m);
    ASSERT_FALSE(q->failed);
    std::vector<double> outM(m);
    // For m = 8 these positions give d = -4, -1 and 3. The two ends are unequally far from the
    // centre, so a centre taken at (m - 1) / 2 would give other weights.
    for (int j : {0, 3, m - 1}) {
      std::vector<float> off(m, 0.0f);
      off[j] = 1.0f;
      q->filterSignal(off.data(), outM.data());
      const int d = j - m / 2;
      const double h = q->signalInc;
      const double F = g.focalLength;
      // At d = -4 the equiangular case gives cos(0.24) * 4.5, about 4.371. The equilinear case has
      // h = 0.2 after halving and gives 5 / sqrt(0.64 + 25), about 0.987.
      const double offWeight = g.geometry == GEOMETRY_EQUIANGULAR ? std::cos(d * h) * F
                               : g.geometry == GEOMETRY_EQUILINEAR
                                   ? F / std::sqrt(d * d * h * h + F * F)
                                   : 1;
      for (int k = 0; k < m; k++)
        EXPECT_DOUBLE_EQ(outM[k], q->signalInc * (q->filterTable[(m - 1) + k - j] * offWeight))
            << g.name << " j " << j << " k " << k;
    }
  }
}

TEST(ProcessSignalFilter, OutputLengthByMethod) {
  const int n = 8;
  const std::vector<float> view = sample_view(n);
  for (const char* method : {"convolution", "fourier", "fouier_table", "fftw", "rfftw"}) {
    auto p = std::make_unique<ProcessSignal>("abs_bandlimit", method, 1.0, 1.0, n, 0, "spatial",
                                             "direct", 1, 2, TRACE_NONE, GEOMETRY_PARALLEL, 0,
                                             nullptr);
    ASSERT_FALSE(p->failed);
    // The buffer is longer than the largest expected output of 2n, and the marker 99 shows which
    // elements were touched. An overrun of up to n values is thus detected inside owned memory.
    std::vector<double> out(3 * n, 99.0);
    p->filterSignal(view.data(), out.data());
    // Only these two methods honour the factor of 2 and write 16 values; the others write the 8
    // samples of the view.
    const bool fine = std::string(method) == "fftw" || std::string(method) == "rfftw";
    const int written = fine ? 2 * n : n;
    for (int k = 0; k < 3 * n; k++)
      EXPECT_EQ(out[k] != 99.0, k < written) << method << " " << k;
  }
}

TEST(ProcessSignalFilter, ZeroViewGivesZeroAndViewsDoNotLeakIntoEachOther) {
  const int n = 9;
  const std::vector<float> zero(n, 0.0f);
  const std::vector<float> view = sample_view(n);
  for (const char* method : {"convolution", "fourier", "fouier_table", "fftw", "rfftw"})
    for (int factor : {1, 2}) {
      auto p = std::make_unique<ProcessSignal>("hamming", method, 1.0, 1.0, n, 0.5, "spatial",
                                               "inverse_fourier", 1, factor, TRACE_NONE,
                                               GEOMETRY_PARALLEL, 0, nullptr);
      ASSERT_FALSE(p->failed);
      // The zero view's buffer starts at 5, so a zero found in it must have been written by the
      // filter. The other two start at 0, so the whole-vector comparison below also holds for the
      // tail that some methods leave untouched.
      std::vector<double> first(n * factor), zeroOut(n * factor, 5.0), again(n * factor);
      p->filterSignal(view.data(), first.data());
      p->filterSignal(zero.data(), zeroOut.data());
      // The same object filters the view, a zero view and the view again. Any work buffer not
      // fully reset between calls would show up as a nonzero zeroOut or as a difference between
      // first and again, which must match exactly.
      p->filterSignal(view.data(), again.data());
      const bool fine = std::string(method) == "fftw" || std::string(method) == "rfftw";
      const int written = fine ? n * factor : n;
      for (int k = 0; k < written; k++)
        EXPECT_EQ(zeroOut[k], 0.0) << method << " " << k;
      EXPECT_EQ(first, again) << method;
    }
}

}  // namespace
