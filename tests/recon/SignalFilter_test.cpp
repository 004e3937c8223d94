/*
 * Checks the reconstruction filters from their keywords up to sampled tables. Frequency and
 * spatial responses are first compared with values worked out by hand, and the closed spatial
 * forms then with numeric integration and a power series. These checked functions in turn serve as
 * the reference for FilterKernel, which either samples a response into a table or evaluates it on
 * demand. Invalid input must yield a failed object, a zero or an empty name.
 */
#include "recon/SignalFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/ErrorReport.h"
#include "common/TestUtil.h"

namespace {

const double kPi = 3.141592653589793;

TEST(SignalFilterNames, KeywordsConvertBothWaysIgnoringCase) {
  const char* const kinds[] = {"abs_bandlimit", "abs_hamming", "abs_cosine", "abs_sinc", "shepp",
                               "bandlimit",     "sinc",        "hamming",    "cosine",   "triangle"};
  // The position in kinds is the expected id, so the order of the list is part of the check.
  // Reordering the filter ids breaks it, and so would the test further down that tells the ramp
  // filters by id.
  for (int id = 0; id < 10; id++) {
    EXPECT_EQ(filter_name_to_id(kinds[id]), id);
    EXPECT_STREQ(filter_id_to_name(id), kinds[id]);
  }
  EXPECT_EQ(filter_name_to_id("Abs_Hamming"), FILTER_ABS_HAMMING);
  // Only whole keywords match; the beginning of "cosine" is refused.
  EXPECT_EQ(filter_name_to_id("cos"), -1);
  EXPECT_EQ(filter_name_to_id(""), -1);
  // An id outside the list gives an empty string and not a null pointer, which EXPECT_STREQ would
  // tell apart.
  EXPECT_STREQ(filter_id_to_name(-1), "");
  EXPECT_STREQ(filter_id_to_name(10), "");

  EXPECT_EQ(domain_name_to_id("frequency"), DOMAIN_FREQUENCY);
  EXPECT_EQ(domain_name_to_id("SPATIAL"), DOMAIN_SPATIAL);
  EXPECT_EQ(domain_name_to_id("freq"), -1);
  EXPECT_STREQ(domain_id_to_name(1), "spatial");
  EXPECT_STREQ(domain_id_to_name(2), "");
}

// One row for either response test: at is a frequency in the first suite and a position in the
// second. For the Hamming kinds param is the weight alpha, and -1 selects the default 0.54; the
// rows of the other kinds pass 0.
struct ResponseCase {
  int filterId;
  double bw;
  double at;
  double param;
  double expected;
};

class FrequencyResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(FrequencyResponse, MatchesHandValue) {
  const ResponseCase& c = GetParam();
  EXPECT_NEAR(filter_frequency_response(c.filterId, c.bw, c.at, c.param), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FrequencyResponse,
    ::testing::Values(
        ResponseCase{FILTER_ABS_BANDLIMIT, 2, 0.5, 0, 0.5},
        ResponseCase{FILTER_ABS_BANDLIMIT, 2, -1.0, 0, 1.0},  // band edge is inside
        ResponseCase{FILTER_ABS_BANDLIMIT, 2, 1.1, 0, 0},
        ResponseCase{FILTER_ABS_HAMMING, 2, 0.5, 0.5, 0.25},
        // No parameter: the standard weight 0.54, positive up to the band edge.
        ResponseCase{FILTER_ABS_HAMMING, 2, 0.5, -1, 0.27},
        ResponseCase{FILTER_ABS_HAMMING, 2, 1.0, -1, 0.08},
        ResponseCase{FILTER_ABS_COSINE, 2, 0.5, 0, 0.5 * std::cos(kPi / 4)},
        ResponseCase{FILTER_ABS_SINC, 1, 0.5, 0, 1 / kPi},
        ResponseCase{FILTER_ABS_SINC, 1, 1.5, 0, -1 / kPi},  // not band-limited
        ResponseCase{FILTER_SHEPP, 2, 0.5, 0, 0.5 * std::sin(kPi / 4) / (kPi / 4)},
        ResponseCase{FILTER_SHEPP, 2, -1.0, 0, 2 / kPi},
        ResponseCase{FILTER_SHEPP, 2, 1.5, 0, 0},
        ResponseCase{FILTER_BANDLIMIT, 2, 1.0, 0, 1},
        ResponseCase{FILTER_BANDLIMIT, 2, 1.0000005, 0, 1},
        ResponseCase{FILTER_BANDLIMIT, 2, 1.01, 0, 0},
        ResponseCase{FILTER_SINC, 2, 0, 0, 1},
        ResponseCase{FILTER_SINC, 2, 1.0, 0, 2 / kPi},
        ResponseCase{FILTER_SINC, 2, 3.0, 0, -2 / (3 * kPi)},
        ResponseCase{FILTER_HAMMING, 2, 0.5, 0.6, 0.6},
        ResponseCase{FILTER_HAMMING, 2, 0, -1, 1},
        ResponseCase{FILTER_HAMMING, 2, 1.0, -1, 0.08},
        ResponseCase{FILTER_COSINE, 2, 2.0 / 3, 0, 0.5},
        ResponseCase{FILTER_TRIANGLE, 2, 0.5, 0, 0.75},
        ResponseCase{FILTER_TRIANGLE, 2, 1.0, 0, 0.5},
        ResponseCase{FILTER_TRIANGLE, 2, 1.5, 0, 0}));

// GoogleTest runs the instantiated cases as Kinds/SpatialResponse, so the plain TESTs below that
// share the name form a suite of their own.
class SpatialResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(SpatialResponse, MatchesHandValue) {
  const ResponseCase& c = GetParam();
  EXPECT_NEAR(filter_spatial_response_analytic(c.filterId, c.bw, c.at, c.param), c.expected,
              1e-12);
}

// At x = 0 the value is the area under the frequency response: for the ramp with bw = 2 that is
// twice the integral of f over [0, 1], which is 1. The Shepp rows follow -h0 / (4 i^2 - 1) with h0
// = 8 / pi^2 and i = x * bw, so x = -1 gives i = -2 and the divisor 15.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpatialResponse,
    ::testing::Values(
        ResponseCase{FILTER_ABS_BANDLIMIT, 2, 0, 0, 1},
        ResponseCase{FILTER_ABS_BANDLIMIT, 1, 1, 0, -1 / (kPi * kPi)},
        ResponseCase{FILTER_ABS_BANDLIMIT, 1, 2, 0, 0},
        // The discrete Shepp-Logan values at the sample points 1 / bw apart.
        ResponseCase{FILTER_SHEPP, 2, 0, 0, 8 / (kPi * kPi)},
        ResponseCase{FILTER_SHEPP, 2, 0.5, 0, -8 / (3 * kPi * kPi)},
        ResponseCase{FILTER_SHEPP, 2, -1.0, 0, -8 / (15 * kPi * kPi)},
        ResponseCase{FILTER_BANDLIMIT, 2, 0, 0, 2},
        ResponseCase{FILTER_BANDLIMIT, 2, 0.25, 0, 4 / kPi},
        // The box of half-width 1 / (2 bw) and height bw.
        ResponseCase{FILTER_SINC, 2, 0.2, 0, 2},
        ResponseCase{FILTER_SINC, 2, -0.2, 0, 2},
        ResponseCase{FILTER_SINC, 2, 0.25, 0, 0},
        ResponseCase{FILTER_SINC, 2, 0.3, 0, 0},
        // At x = 0 the limit alpha * bw; at x = 1 / bw the vanishing
        // denominator gives b, not 1.
        ResponseCase{FILTER_HAMMING, 2, 0, 0.6, 1.2},
        ResponseCase{FILTER_HAMMING, 4, 0.25, 0.6, 0.8},
        ResponseCase{FILTER_HAMMING, 2, 0, -1, 1.08},
        ResponseCase{FILTER_COSINE, 4, 0.125, 0, 2},
        ResponseCase{FILTER_COSINE, 2, 0, 0, 4 / kPi},
        ResponseCase{FILTER_TRIANGLE, 2, 0, 0, 2},
        ResponseCase{FILTER_TRIANGLE, 2, 0.25, 0, 2 * 4 / (kPi * kPi)}));

// The closed forms are the transforms of the frequency responses: a fine
// numeric integration must agree with them, near the guarded points too.
TEST(SpatialResponse, ClosedFormsAgreeWithIntegration) {
  // Sinc and triangle could not agree here: both are still non-zero beyond bw / 2, where the
  // integration stops. The ramp times sinc has no closed form at all.
  const int kinds[] = {FILTER_ABS_BANDLIMIT, FILTER_ABS_HAMMING, FILTER_ABS_COSINE, FILTER_SHEPP,
                       FILTER_BANDLIMIT,     FILTER_HAMMING,     FILTER_COSINE};
  const double bws[] = {1.0, 2.5};
  const double params[] = {-1.0, 0.7};
  for (int kind : kinds)
    for (double bw : bws)
      for (double param : params)
        for (double x : {0.0, 1e-8, 0.13, 0.5 / bw, 1.0 / bw, 1.0 / bw + 1e-9, 2.7}) {
          // The positions include the points where a closed form divides by zero: x = 0, 0.5 / bw
          // for the cosine and 1 / bw for the Hamming window, the last also approached from 1e-9
          // away.
          const double closed = filter_spatial_response_analytic(kind, bw, x, param);
          const double numeric = filter_spatial_response_numeric(kind, bw, x, param, 20001);
          EXPECT_NEAR(closed, numeric, 1e-7 * bw * bw)
              << filter_id_to_name(kind) << " bw=" << bw << " x=" << x << " param=" << param;
        }
  // In other units of length, at the same positions in sample spacings 1 / bw:
  // the guards and the small phases near them do not depend on the unit.
  for (int kind : kinds)
    for (double bw : {1e7, 1e-7})
      for (double param : params)
        for (double k : {0.0, 3e-7, 1e-5, 0.13, 0.5, 1.0, 1.0 + 1e-9, 2.7}) {
          const double x = k / bw;
          const double closed = filter_spatial_response_analytic(kind, bw, x, param);
          const double numeric = filter_spatial_response_numeric(kind, bw, x, param, 20001);
          // The |f| kinds carry bw^2, the others bw.
          const bool ramp = kind <= FILTER_SHEPP;
          EXPECT_NEAR(closed, numeric, 1e-7 * (ramp ? bw * bw : bw))
              << filter_id_to_name(kind) << " bw=" << bw << " x=" << k << "/bw param=" << param;
        }
}

// The ramp kernel 2 * integral of f cos(2 pi x f) over [0, bw / 2] is
// 2 b^2 (1/2 - t^2/8 + t^4/144 - t^6/5760 ...) with b = bw / 2 and phase
// t = pi x bw. Just above the guard at t = 1e-6, where 1 - cos t keeps only a
// few digits, the closed form must still give the series to rounding, in any
// unit of length.
TEST(SpatialResponse, RampKernelAtSmallPhaseFollowsItsSeries) {
  for (double bw : {1e-7, 1.0, 1e7}) {
    const double b = bw / 2;
    // Negative phases check that the kernel is even in x. At the largest, 1e-2, the first omitted
    // term of the series is about t^8 / 403200, or 2.5e-22, far below the tolerance.
    for (double t : {1.0000001e-6, -1.5e-6, 3e-6, 1e-5, 1e-4, -1e-3, 1e-2}) {
      const double t2 = t * t;
      const double series = 2 * b * b * (0.5 - t2 / 8 + t2 * t2 / 144 - t2 * t2 * t2 / 5760);
      const double x = t / (kPi * bw);
      EXPECT_NEAR(filter_spatial_response_analytic(FILTER_ABS_BANDLIMIT, bw, x, 0), series,
                  1e-14 * b * b)
          << "bw=" << bw << " phase " << t;
    }
  }
}

TEST(SpatialResponse, AbsSincIsIntegratedAndHasNoClosedForm) {
  EXPECT_FALSE(filter_is_analytic(FILTER_ABS_SINC));
  EXPECT_FALSE(filter_is_analytic(10));
  EXPECT_FALSE(filter_is_analytic(-1));
  EXPECT_TRUE(filter_is_analytic(FILTER_SHEPP));

  // The two calls below report errors on standard output. Capturing it lets the test read the
  // messages, and each call must still return 0.
  error_report_reset();
  testutil::CaptureStdout capture;
  EXPECT_EQ(filter_spatial_response_analytic(FILTER_ABS_SINC, 1, 0.3, 0), 0);
  EXPECT_EQ(filter_frequency_response(10, 1, 0.3, 0), 0);
  const std::string out = capture.finish();
  EXPECT_NE(out.find("Analytic filter type 3 not implemented [filter_spatial_response_analytic]"),
            std::string::npos);
  EXPECT_NE(out.find("Frequency response for filter 10 not implemented [filter_frequency_response]"),
            std::string::npos);
  // Discards the reports provoked above, so they do not count against later tests.
  error_report_reset();

  // h(0) is twice the integral of f sinc(pi f) over [0, 1/2].
  std::vector<double> y(2001);
  for (int i = 0; i < 2001; i++) {
    const double f = 0.5 * i / 2000;
    // At f = 0 the quotient would be 0 / 0; its limit 1 is used instead.
    y[i] = f * (f == 0 ? 1 : std::sin(kPi * f) / (kPi * f));
  }
  double sum = 0;
  // Trapezoid rule over 2000 strips of width 0.00025, which reach the band edge 1/2 for bw = 1.
  for (int i = 0; i < 2000; i++)
    sum += (y[i] + y[i + 1]) / 2 * (0.5 / 2000);
  EXPECT_NEAR(filter_spatial_response(FILTER_ABS_SINC, 1, 0, 0), 2 * sum, 1e-6);
}

TEST(FilterKernelTable, RefusesFewerThanTwoPointsAndInvalidIds) {
  // One point leaves no interval over which to spread the range. The object reports the reason and
  // holds no table.
  FilterKernel one(FILTER_BANDLIMIT, -1, 1, 1, 1, 0, DOMAIN_SPATIAL);
  EXPECT_TRUE(one.failed);
  EXPECT_EQ(one.failText, "Number of filter points 1 less than 2");
  EXPECT_EQ(one.filterData, nullptr);

  FilterKernel badKind(FILTER_INVALID, -1, 1, 5, 1, 0, DOMAIN_SPATIAL);
  EXPECT_TRUE(badKind.failed);
  EXPECT_EQ(badKind.failText, "");
  FilterKernel badDomain(FILTER_BANDLIMIT, -1, 1, 5, 1, 0, DOMAIN_INVALID);
  EXPECT_TRUE(badDomain.failed);
}

TEST(FilterKernelTable, SamplesTheResponseFromMinToMax) {
  // Both ends of the range are sampled, so the step is 1 / (2 - 1) = 1 and the samples lie at -0.5
  // and 0.5. The triangle gives 1 - 0.5 / 2 = 0.75 at each.
  FilterKernel two(FILTER_TRIANGLE, -0.5, 0.5, 2, 2, 0, DOMAIN_FREQUENCY);
  ASSERT_FALSE(two.failed);
  EXPECT_EQ(two.filterName, "triangle");
  EXPECT_EQ(two.domainName, "frequency");
  EXPECT_DOUBLE_EQ(two.filterInc, 1.0);
  EXPECT_DOUBLE_EQ(two.filterData[0], 0.75);
  EXPECT_DOUBLE_EQ(two.filterData[1], 0.75);

  FilterKernel spatial(FILTER_ABS_HAMMING, -2, 2, 9, 1.5, 0.6, DOMAIN_SPATIAL);
  ASSERT_FALSE(spatial.failed);
  for (int i = 0; i < 9; i++)
    EXPECT_NEAR(spatial.filterData[i],
                filter_spatial_response_analytic(FILTER_ABS_HAMMING, 1.5, -2 + 0.5 * i, 0.6), 1e-12);
}

TEST(FilterKernelTable, SheppSpatialTableIsTheDiscreteSheppLoganKernel) {
  const double bw = 4;
  const double h0 = 2 * bw * bw / (kPi * kPi);
  for (int count : {7, 8}) {
    // The range passed here does not place the samples: the expected table is spaced 1 / bw = 0.25
    // around its centre, whatever the -100 and 100.
    FilterKernel k(FILTER_SHEPP, -100, 100, count, bw, 0, DOMAIN_SPATIAL);
    ASSERT_FALSE(k.failed);
    // Index of the centre sample, 3 for both counts. The table of 8 therefore runs from i = -3 to
    // 4, with its extra sample on the right.
    const int c = (count - 1) / 2;
    for (int j = 0; j < count; j++) {
      const double i = j - c;
      EXPECT_NEAR(k.filterData[j], -h0 / (4 * i * i - 1), 1e-12) << "count " << count << " j " << j;
      // The same values as the closed form at the sample points.
      EXPECT_NEAR(k.filterData[j], filter_spatial_response_analytic(FILTER_SHEPP, bw, i / bw, 0),
                  1e-12);
    }
  }
}

TEST(FilterKernelTable, CopiesClampedToTheTable) {
  FilterKernel k(FILTER_TRIANGLE, 0, 4, 5, 20, 0, DOMAIN_FREQUENCY);
  ASSERT_FALSE(k.failed);
  // Samples 1, 0.95, 0.9, 0.85, 0.8.
  struct Case {
    int start, count;
    std::vector<double> copied;
  };
  // A start below 0 reads from the first sample and one past the end from the last: start 7 copies
  // only 0.8. The count is cut at the end of the table, so 10 from sample 3 copies two values. A
  // count of 0 from the first sample still copies one.
  const Case cases[] = {
      {0, 5, {1, 0.95, 0.9, 0.85, 0.8}},
      {3, 10, {0.85, 0.8}},
      {-2, 2, {1, 0.95}},
      {7, 3, {0.8}},
      {0, 0, {1}},
      {-3, -1, {1}},
      {4, -2, {}},
  };
  for (const Case& c : cases) {
    // The filler -7 cannot occur in the table, so any slot written beyond the expected values
    // shows up. The eight slots outnumber the five samples for the same reason.
    std::vector<double> dest(8, -7);
    k.copyFilterData(dest.data(), c.start, c.count);
    for (size_t i = 0; i < dest.size(); i++) {
      const double want = i < c.copied.size() ? c.copied[i] : -7;
      EXPECT_NEAR(dest[i], want, 1e-12) << "start " << c.start << " count " << c.count;
    }
  }
}

TEST(FilterKernelEvaluator, AnswersInItsOwnDomain) {
  // Built from keywords, the object holds no table and computes each answer when asked. At 0 the
  // Hamming kernel is alpha * bw = 0.6 * 2 = 1.2.
  FilterKernel spatial("hamming", "spatial", 2, 0.6);
  ASSERT_FALSE(spatial.failed);
  EXPECT_EQ(spatial.nFilterPoints, 0);
  EXPECT_NEAR(spatial.response(0), 1.2, 1e-12);
  EXPECT_NEAR(spatial.response(0.7), filter_spatial_response(FILTER_HAMMING, 2, 0.7, 0.6), 1e-15);

  // The keywords ignore case here too. Whatever its own domain, the object also answers for the
  // other one through the explicitly named methods.
  FilterKernel freq("Triangle", "Frequency", 2, 0);
  ASSERT_FALSE(freq.failed);
  EXPECT_NEAR(freq.response(0.5), 0.75, 1e-15);
  EXPECT_NEAR(freq.frequencyResponse(0.5), 0.75, 1e-15);
  EXPECT_NEAR(freq.spatialResponseAnalytic(0), 2, 1e-15);
  // The integration stops at the band edge, where the table truncates the
  // triangle: twice the integral of 1 - f/2 over [0, 1].
  EXPECT_NEAR(freq.spatialResponseNumeric(0), 1.5, 2e-3);
}

TEST(FilterKernelEvaluator, UnknownKeywordsFailAndAnswerZero) {
  FilterKernel badFilter("cos", "spatial", 1, 0);
  EXPECT_TRUE(badFilter.failed);
  EXPECT_EQ(badFilter.failText, "Invalid Filter name cos");
  // The filter is valid here and only the domain is wrong. A cosine is not 0 at x = 0 in either
  // domain, so the zero expected below shows that the failure itself decides the answer.
  FilterKernel badDomain("cosine", "freq", 1, 0);
  EXPECT_TRUE(badDomain.failed);
  EXPECT_EQ(badDomain.failText, "Invalid domain name freq");
  for (double x : {0.0, 0.3, 5.0}) {
    EXPECT_EQ(badFilter.response(x), 0);
    EXPECT_EQ(badDomain.response(x), 0);
  }
}

}  // namespace
