#include "recon/Backprojector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "recon/BackprojectParallel.h"
#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

const double kPi = 3.14159265358979323846;

// Projections with the scan parameters the backprojectors read; the views'
// values are not used here (the tests pass filtered views directly).
std::unique_ptr<Projections> make_projections(int nDet, int nView, double detInc, double phmLen,
                                              int geometry = GEOMETRY_PARALLEL,
                                              double rotInc = -1) {
  std::unique_ptr<Projections> p(new Projections);
  p->setup(nView, nDet);
  p->geometry = geometry;
  p->detInc = detInc;
  p->detStart = -(nDet - 1) / 2.0 * detInc;
  p->phmLen = phmLen;
  p->rotStart = 0;
  p->rotInc = rotInc >= 0 ? rotInc : (nView > 0 ? kPi / nView : 0);
  p->focalLength = 2 * phmLen;
  p->fieldOfView = nDet * detInc;
  return p;
}

std::vector<float> pixels(const ImageArrayFile& im) {
  std::vector<float> out;
  for (int ix = 0; ix < im.nx; ix++)
    for (int iy = 0; iy < im.ny; iy++)
      out.push_back(im.arrayData[ix][iy]);
  return out;
}

// Backprojects one view with a finished backprojector (its destruction applies
// the rotation scale) and returns the pixels, column by column.
std::vector<float> backproject_one(const Projections& proj, int nx, int ny, const char* method,
                                   const char* interp, const std::vector<double>& f, double theta,
                                   int factor = 1) {
  ImageArrayFile im(nx, ny);
  {
    Backprojector bp(proj, im, method, interp, factor);
    EXPECT_FALSE(bp.failed) << bp.failText;
    bp.BackprojectView(f.data(), theta);
  }
  return pixels(im);
}

const char* const kMethods[] = {"trig", "table", "diff", "diff2", "idiff2", "idiff3"};

TEST(BackprojectKeywords, TablesConvertBothWaysIgnoringCase) {
  struct Case {
    const char* name;
    int id;
  };
  const Case backproj[] = {{"trig", 0},   {"table", 1},  {"diff", 2},  {"diff2", 3},
                           {"idiff2", 4}, {"IDIFF3", 5}, {"idiff", -1}, {"", -1}};
  for (const Case& c : backproj)
    EXPECT_EQ(backproj_name_to_id(c.name), c.id) << c.name;
  const Case interp[] = {{"nearest", 0},
                         {"Linear", 1},
                         {"freq_preinterpolationj", 2},
                         {"freq_preinterpolation", -1}};
  for (const Case& c : interp)
    EXPECT_EQ(interp_name_to_id(c.name), c.id) << c.name;
  EXPECT_STREQ(backproj_id_to_name(5), "idiff3");
  EXPECT_STREQ(backproj_id_to_name(6), "");
  EXPECT_STREQ(interp_id_to_name(-1), "");
  EXPECT_STREQ(interp_id_to_name(2), "freq_preinterpolationj");
  EXPECT_STREQ(s_aszBackprojTitle[5], "Integer Difference Iteration Highly-Optimized");
  EXPECT_STREQ(s_aszInterpTitle[2], "Frequency Preinterpolation");
}

TEST(Backprojector, ReportsBadKeywordsAndUnusableData) {
  struct Case {
    const char* method;
    const char* interp;
    int geometry;
    int nView;
    double rotInc;
    std::string failText;
  };
  const Case cases[] = {
      {"IDIFF3", "linear", GEOMETRY_PARALLEL, 4, -1, ""},
      {"foo", "linear", GEOMETRY_PARALLEL, 4, -1, "Invalid backprojection name foo"},
      {"trig", "bar", GEOMETRY_PARALLEL, 4, -1, "Invalid interpolation name bar"},
      {"foo", "bar", GEOMETRY_PARALLEL, 4, -1, "Invalid interpolation name bar"},
      {"foo", "linear", GEOMETRY_EQUIANGULAR, 4, -1, "Invalid backprojection name foo"},
      {"trig", "linear", 7, 4, -1,
       "Unable to select a backprojection method [Backprojector::initBackprojector]"},
      {"idiff3", "linear", GEOMETRY_PARALLEL, 4, 0,
       "Rotation increment must be non-zero [Backprojector::initBackprojector]"},
      {"idiff3", "linear", GEOMETRY_PARALLEL, 0, -1,
       "No views to backproject [Backprojector::initBackprojector]"},
  };
  for (const Case& c : cases) {
    auto proj = make_projections(5, c.nView, 0.5, 2.0, c.geometry, c.rotInc);
    ImageArrayFile im(4, 4);
    Backprojector bp(*proj, im, c.method, c.interp, 1);
    EXPECT_EQ(bp.failed, !c.failText.empty()) << c.method << " " << c.interp;
    EXPECT_EQ(bp.failText, c.failText);
    EXPECT_EQ(bp.method() != nullptr, c.failText.empty());
  }
}

TEST(Backprojector, ChoosesTheMethodClassByKeyword) {
  auto proj = make_projections(5, 4, 0.5, 2.0);
  ImageArrayFile im(4, 4);
  Backprojector trig(*proj, im, "Trig", "nearest", 1);
  EXPECT_NE(dynamic_cast<const BackprojectTrig*>(trig.method()), nullptr);
  Backprojector idiff3(*proj, im, "idiff3", "linear", 1);
  EXPECT_NE(dynamic_cast<const BackprojectIntDiff3*>(idiff3.method()), nullptr);
  Backprojector diff2(*proj, im, "diff2", "linear", 1);
  EXPECT_NE(dynamic_cast<const BackprojectDiff2*>(diff2.method()), nullptr);
  EXPECT_EQ(dynamic_cast<const BackprojectIntDiff2*>(diff2.method()), nullptr);
}

TEST(Backproject, DetectorCentreIsTheTrueCentreAndRotationScaleIsPiOverViews) {
  struct Case {
    int nDet;
    double centre;
  };
  for (const Case& c : {Case{255, 127}, Case{256, 127.5}, Case{1, 0}, Case{4, 1.5}}) {
    auto proj = make_projections(c.nDet, 180, 0.5, 2.0);
    ImageArrayFile im(3, 3);
    BackprojectTrig bp(*proj, im, INTERP_LINEAR, 1);
    EXPECT_EQ(bp.getDetCenter(), c.centre) << c.nDet;
    EXPECT_NEAR(bp.getRotScale(), kPi / 180, 1e-15);
  }
}

TEST(Backproject, CreationClearsTheImage) {
  auto proj = make_projections(5, 2, 0.5, 2.0);
  ImageArrayFile im(3, 2);
  for (int ix = 0; ix < 3; ix++)
    for (int iy = 0; iy < 2; iy++)
      im.arrayData[ix][iy] = 7;
  { Backprojector bp(*proj, im, "idiff3", "linear", 1); }
  for (float p : pixels(im))
    EXPECT_EQ(p, 0.0f);
}

// One view of a detector wide enough for the whole image, against the value
// of the view at each pixel centre's detector position computed here.
struct ViewCase {
  int nDet;
  double detInc;
  double theta;
};

class OneView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(OneView, EveryMethodMatchesTheViewAtEachPixelCentre) {
  const ViewCase& c = GetParam();
  const int nx = 12;
  const int ny = 9;
  const double phmLen = 2.0;
  auto proj = make_projections(c.nDet, 1, c.detInc, phmLen);
  const double rotScale = kPi;  // one view over pi
  std::vector<double> f(c.nDet);
  for (int i = 0; i < c.nDet; i++)
    f[i] = std::sin(0.7 * i) + 0.1 * i;
  const double centre = (c.nDet - 1) / 2.0;

  for (const char* method : kMethods) {
    std::vector<float> nearest = backproject_one(*proj, nx, ny, method, "nearest", f, c.theta);
    std::vector<float> linear = backproject_one(*proj, nx, ny, method, "linear", f, c.theta);
    for (int ix = 0; ix < nx; ix++) {
      for (int iy = 0; iy < ny; iy++) {
        double x = -phmLen / 2 + (ix + 0.5) * phmLen / nx;
        double y = -phmLen / 2 + (iy + 0.5) * phmLen / ny;
        double pos = centre + (x * std::cos(c.theta) + y * std::sin(c.theta)) / c.detInc;
        ASSERT_GT(pos, 0);
        ASSERT_LT(pos, c.nDet - 1);
        int lower = static_cast<int>(std::floor(pos));
        double t = pos - lower;
        double expectLinear = ((1 - t) * f[lower] + t * f[lower + 1]) * rotScale;
        size_t k = static_cast<size_t>(ix) * ny + iy;
        EXPECT_NEAR(linear[k], expectLinear, 2e-3) << method << " " << ix << "," << iy;
        // Near a half-way point either neighbour may be taken.
        double a = f[lower] * rotScale;
        double b = f[lower + 1] * rotScale;
        if (std::fabs(t - 0.5) < 1e-3)
          EXPECT_TRUE(std::fabs(nearest[k] - a) < 1e-4 || std::fabs(nearest[k] - b) < 1e-4);
        else
          EXPECT_NEAR(nearest[k], t < 0.5 ? a : b, 1e-4) << method << " " << ix << "," << iy;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, OneView,
                         ::testing::Values(ViewCase{41, 0.07, 0.0}, ViewCase{41, 0.07, kPi / 2},
                                           ViewCase{40, 0.07, 0.0}, ViewCase{40, 0.07, kPi / 2},
                                           ViewCase{45, 0.0731, 0.61},
                                           ViewCase{44, 0.0731, 2.3},
                                           ViewCase{45, 0.0731, 4.0}));

// Backprojects one view at each angle with idiff3 and requires every pixel to
// be exactly what idiff3's rule gives for its 16.16 position pF (the detector
// position with the centre folded in, stepped column by column and row by
// row): linear takes i = floor(pF / 65536) and adds (pF & 0xFFFF) * slope[i]
// + f[i], the slope 0 at the last detector; nearest takes floor((pF + half)
// / 65536) with half = 32768, and 32767 on the detector centre itself; with
// preinterpolation the same in samples, floor((pF * factor + half) / 65536).
// Pixels whose index falls off the view get nothing.
void expect_idiff3_rule(int nDet, int nx, int ny, double detInc, double phmLen,
                        const std::vector<double>& thetas, const char* interp, int factor = 1) {
  auto proj = make_projections(nDet, 1, detInc, phmLen);
  const int64_t nSamples = static_cast<int64_t>(nDet) * factor;
  std::vector<double> f(nSamples);
  for (int64_t i = 0; i < nSamples; i++)
    f[i] = 1.0 + static_cast<double>(i * i);
  auto fixed = [](double v) {
    double s = v * 65536;
    return s > 0 ? static_cast<int64_t>(s + 0.5) : static_cast<int64_t>(s - 0.5);
  };
  const bool linear = std::string(interp) == "linear";
  const int64_t centreF = static_cast<int64_t>(nDet - 1) << 15;
  const double xInc = phmLen / nx;
  const double yInc = phmLen / ny;
  const double x0 = -phmLen / 2 + xInc / 2;
  const double y0 = -phmLen / 2 + yInc / 2;
  for (double theta : thetas) {
    std::vector<float> im = backproject_one(*proj, nx, ny, "idiff3", interp, f, theta, factor);
    int64_t dxF = fixed(std::cos(theta) * xInc / detInc);
    int64_t dyF = fixed(std::sin(theta) * yInc / detInc);
    int64_t colF = fixed(std::cos(theta - std::atan2(y0, x0)) * std::sqrt(x0 * x0 + y0 * y0) /
                             detInc +
                         (nDet - 1) / 2.0);
    int mismatches = 0;
    for (int ix = 0; ix < nx; ix++, colF += dxF) {
      int64_t pF = colF;
      for (int iy = 0; iy < ny; iy++, pF += dyF) {
        const int64_t half = pF == centreF ? 32767 : 32768;
        int64_t i = linear ? pF >> 16 : (pF * factor + half) >> 16;
        double expect = 0;
        if (i >= 0 && i < nSamples) {
          double slope = i < nSamples - 1 ? (f[i + 1] - f[i]) / 65536 : 0;
          expect = linear ? static_cast<double>(pF & 0xFFFF) * slope + f[i] : f[i];
        }
        // Added to a cleared pixel, stored as float, then scaled by pi / 1 view.
        float pixel = static_cast<float>(0.0f + expect);
        float scaled = static_cast<float>(pixel * (kPi / (1 * kPi * 0.3183098861837907)));
        if (im[static_cast<size_t>(ix) * ny + iy] != scaled && mismatches++ < 5) {
          ADD_FAILURE() << nDet << " " << theta << " " << interp << " " << factor << " pixel "
                        << ix << "," << iy << ": " << im[static_cast<size_t>(ix) * ny + iy]
                        << " != " << scaled;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << nDet << " " << theta << " " << interp << " " << factor;
  }
}

TEST(BackprojectMethods, IntDiff3SkipsExactlyThePixelsOffTheDetector) {
  // A narrow detector cuts through the columns; the pixels idiff3 fills must
  // be exactly those whose 16.16 position, stepped row by row, lies on it,
  // with exactly the value its rule gives.
  const std::vector<double> thetas = {0.2, 1.3, 2.0, 3.5, 5.1, 0.0, kPi / 2};
  for (int nDet : {7, 8}) {
    for (const char* interp : {"nearest", "linear"})
      expect_idiff3_rule(nDet, 11, 13, 0.11, 2.0, thetas, interp);
  }
}

// A detector sqrt 2 times narrower than the pixels puts every pixel of an
// even count's views at 45 and 135 degrees on a 16.16 tie, below, on (one
// diagonal of the image) and above the centre.
TEST(BackprojectMethods, IntDiff3BreaksColumnsOfFixedPointTiesByItsRule) {
  const double phmLen = 1.8584;
  const std::vector<double> thetas = {kPi / 4, 3 * kPi / 4, 5 * kPi / 4, 7 * kPi / 4, 0.3};
  for (int nDet : {256, 257}) {
    const double detInc = phmLen * std::sqrt(2.0) / 256;
    expect_idiff3_rule(nDet, 128, 128, detInc, phmLen, thetas, "nearest");
    for (int factor : {1, 2, 3})
      expect_idiff3_rule(nDet, 128, 128, detInc, phmLen, thetas, "freq_preinterpolationj", factor);
  }
}

TEST(BackprojectMethods, EvenDetectorCountIsCentredOnTheImage) {
  // A view symmetric about the true centre of 6 detectors must give an image
  // symmetric about x = 0, and the centre column takes the mean of the two
  // middle detectors.
  auto proj = make_projections(6, 1, 0.5, 2.0);
  const std::vector<double> f = {0.5, 1.0, 3.0, 3.0, 1.0, 0.5};
  for (const char* method : kMethods) {
    std::vector<float> im = backproject_one(*proj, 5, 1, method, "linear", f, 0.0);
    EXPECT_NEAR(im[2], 3.0 * kPi, 1e-3) << method;
    EXPECT_NEAR(im[0], im[4], 1e-3) << method;
    EXPECT_NEAR(im[1], im[3], 1e-3) << method;
  }
}

TEST(BackprojectMethods, RoundingAndBoundsDifferAsEachMethodDefines) {
  // Three pixels along x at -1, 0, 1 and one view at angle 0 onto 3 detectors.
  const std::vector<double> f = {1.0, 2.0, 4.0};
  struct Case {
    const char* method;
    float halfWayBelowCentre;  // nearest, detInc 2: position -0.5 detectors
    float lastDetector;        // linear, detInc 1: position exactly at detector 2
    int reports;               // warnings for that one pixel
  };
  const Case cases[] = {
      {"trig", 1.0f, 0.0f, 2},  {"table", 1.0f, 0.0f, 2},  {"diff", 1.0f, 0.0f, 1},
      {"diff2", 1.0f, 0.0f, 1}, {"idiff2", 1.0f, 0.0f, 1}, {"idiff3", 2.0f, 4.0f, 0},
  };
  for (const Case& c : cases) {
    auto halfWay = make_projections(3, 1, 2.0, 3.0);
    std::vector<float> im = backproject_one(*halfWay, 3, 1, c.method, "nearest", f, 0.0);
    EXPECT_FLOAT_EQ(im[0], static_cast<float>(c.halfWayBelowCentre * kPi)) << c.method;
    EXPECT_FLOAT_EQ(im[2], static_cast<float>(4.0 * kPi)) << c.method;

    auto edge = make_projections(3, 1, 1.0, 3.0);
    error_report_reset();
    im = backproject_one(*edge, 3, 1, c.method, "linear", f, 0.0);
    EXPECT_EQ(error_report_count(), c.reports) << c.method;
    EXPECT_FLOAT_EQ(im[0], static_cast<float>(1.0 * kPi)) << c.method;
    EXPECT_FLOAT_EQ(im[2], static_cast<float>(c.lastDetector * kPi)) << c.method;
  }
  error_report_reset();
}

// Pixels whose detector position lies exactly half-way between two samples.
// Each case lays its pixels along one line (one row at a view angle of 0 or
// pi, or one column at +-pi/2), where every method computes the positions
// without rounding. trig, table, diff, diff2 and idiff2 take the sample
// farther from the detector centre; idiff3 takes the higher one, also below
// the centre. On the centre itself (an even count, the pixel at the origin on
// the central ray) every method takes the lower one. idiff2, where given,
// holds positions within 2^-17 of a tie: the 16.16 methods see an exact tie
// and break it by their rule, while the floating-point methods take the
// nearer sample.
struct TieCase {
  const char* what;
  int nDet;
  int nx;
  int ny;
  double detInc;
  double theta;
  int factor;
  std::vector<int> samples;  // per pixel, column by column; -1 for none
  std::vector<int> idiff2;   // where it differs from samples
  std::vector<int> idiff3;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.what; }

class NearestTie : public ::testing::TestWithParam<TieCase> {};

TEST_P(NearestTie, EachMethodTakesTheSampleItsRuleGives) {
  const TieCase& c = GetParam();
  // Pixels one unit apart: the image spans as many units as it has pixels.
  auto proj = make_projections(c.nDet, 1, c.detInc, std::max(c.nx, c.ny));
  std::vector<double> f(static_cast<size_t>(c.nDet) * c.factor);
  for (size_t k = 0; k < f.size(); k++)
    f[k] = static_cast<double>(k + 1);
  // With odd pixel counts a pixel sits at the origin: its position is the
  // centre, (nDet - 1) / 2 detectors, and its sample the lower middle one.
  const bool origin = c.nx % 2 == 1 && c.ny % 2 == 1;
  const size_t originPixel = static_cast<size_t>(c.nx / 2) * c.ny + c.ny / 2;
  const int centreSample = (c.nDet - 1) * c.factor / 2;
  for (const char* method : kMethods) {
    const std::string name = method;
    const std::vector<int>& expect = name == "idiff3"                        ? c.idiff3
                                     : name == "idiff2" && !c.idiff2.empty() ? c.idiff2
                                                                             : c.samples;
    for (const char* interp : {"nearest", "freq_preinterpolationj"}) {
      error_report_reset();
      testutil::CaptureStdout reports;
      std::vector<float> im =
          backproject_one(*proj, c.nx, c.ny, method, interp, f, c.theta, c.factor);
      reports.finish();
      ASSERT_EQ(im.size(), expect.size());
      std::vector<int> taken;
      for (float p : im)
        taken.push_back(static_cast<int>(std::lround(p / kPi)) - 1);
      EXPECT_EQ(taken, expect) << c.what << ": " << method << " " << interp;
      if (origin) {
        EXPECT_EQ(taken[originPixel], centreSample) << c.what << ": " << method << " " << interp;
      }
    }
  }
  error_report_reset();
}

INSTANTIATE_TEST_SUITE_P(
    Ties, NearestTie,
    ::testing::Values(
        TieCase{"even count, row", 8, 7, 1, 1.0, 0.0, 1, {0, 1, 2, 3, 5, 6, 7}, {},
                {1, 2, 3, 3, 5, 6, 7}},
        TieCase{"even count, row seen from behind", 8, 7, 1, 1.0, kPi, 1,
                {7, 6, 5, 3, 2, 1, 0}, {}, {7, 6, 5, 3, 3, 2, 1}},
        TieCase{"even count, column", 8, 1, 7, 1.0, kPi / 2, 1, {0, 1, 2, 3, 5, 6, 7}, {},
                {1, 2, 3, 3, 5, 6, 7}},
        TieCase{"even count, column seen from behind", 8, 1, 7, 1.0, -kPi / 2, 1,
                {7, 6, 5, 3, 2, 1, 0}, {}, {7, 6, 5, 3, 3, 2, 1}},
        TieCase{"odd count, row", 9, 8, 1, 1.0, 0.0, 1, {0, 1, 2, 3, 5, 6, 7, 8}, {},
                {1, 2, 3, 4, 5, 6, 7, 8}},
        TieCase{"odd count, column", 9, 1, 8, 1.0, kPi / 2, 1, {0, 1, 2, 3, 5, 6, 7, 8}, {},
                {1, 2, 3, 4, 5, 6, 7, 8}},
        TieCase{"odd count, column seen from behind", 9, 1, 8, 1.0, -kPi / 2, 1,
                {8, 7, 6, 5, 3, 2, 1, 0}, {}, {8, 7, 6, 5, 4, 3, 2, 1}},
        TieCase{"half-unit detectors", 6, 5, 1, 0.5, 0.0, 1, {-1, 0, 2, 5, -1}, {},
                {-1, 1, 2, 5, -1}},
        TieCase{"ties at both ends of the detector", 4, 7, 1, 1.0, 0.0, 1,
                {-1, -1, 0, 1, 3, -1, -1}, {}, {-1, 0, 1, 1, 3, -1, -1}},
        TieCase{"ties at both ends, column", 4, 1, 7, 1.0, kPi / 2, 1,
                {-1, -1, 0, 1, 3, -1, -1}, {}, {-1, 0, 1, 1, 3, -1, -1}},
        TieCase{"preinterpolated 3 times, even count", 4, 5, 1, 1.0, 0.0, 3, {-1, 1, 4, 8, 11},
                {}, {-1, 2, 4, 8, 11}},
        TieCase{"preinterpolated 3 times, column", 4, 1, 5, 1.0, kPi / 2, 3, {-1, 1, 4, 8, 11},
                {}, {-1, 2, 4, 8, 11}},
        TieCase{"preinterpolated twice, odd count", 5, 4, 1, 2.0, 0.0, 2, {2, 3, 5, 6}, {},
                {3, 4, 5, 6}},
        // Ties at samples 2.5 and 3.5, a quarter detector either side of the
        // centre (sample 3): each goes away from the centre.
        TieCase{"preinterpolated twice, even count, ties beside the centre", 4, 5, 1, 4.0, 0.0, 2,
                {2, 2, 3, 4, 4}, {}, {2, 3, 3, 4, 4}},
        TieCase{"preinterpolated twice, ties beside the centre seen from behind", 4, 5, 1, 4.0, kPi,
                2, {4, 4, 3, 2, 2}, {}, {4, 4, 3, 3, 2}},
        TieCase{"preinterpolated twice, ties beside the centre, column", 4, 1, 5, 4.0, kPi / 2, 2,
                {2, 2, 3, 4, 4}, {}, {2, 3, 3, 4, 4}},
        // Every pixel half-way between two samples of 4 or beyond them: the
        // first and the last sample are each taken by the tie inside them, the
        // ties past the ends add nothing.
        TieCase{"preinterpolated twice, ties at both ends", 2, 6, 1, 2.0, 0.0, 2,
                {-1, -1, 0, 2, 3, -1}, {}, {-1, 0, 1, 2, 3, -1}},
        TieCase{"16.16 ties, row", 8, 7, 1, 1.0 + 1.0 / 4194304, 0.0, 1, {1, 2, 3, 3, 4, 5, 6},
                {0, 1, 2, 3, 5, 6, 7}, {1, 2, 3, 3, 5, 6, 7}},
        TieCase{"16.16 ties, column", 8, 1, 7, 1.0 + 1.0 / 4194304, kPi / 2, 1,
                {1, 2, 3, 3, 4, 5, 6}, {0, 1, 2, 3, 5, 6, 7}, {1, 2, 3, 3, 5, 6, 7}}));

TEST(BackprojectMethods, OutOfDetectorReportNamesThePixelAndTheGrid) {
  // The pixel at x = 1 lies exactly on the last of 3 detectors: no linear
  // neighbour above it.
  auto proj = make_projections(3, 1, 1.0, 3.0);
  const std::vector<double> f = {1.0, 2.0, 4.0};
  const std::string grid =
      "ix=2, iy=0, theta=0, L=1, detinc=1\n"
      "ndet=3, detInc=1, iDetCenter=1\n"
      "xMin=-1.5, xMax=1.5, xInc=1\n"
      "yMin=-1.5, yMax=1.5, yInc=3\n"
      "iDetPos index outside bounds: 2 [backprojector]\n";
  error_report_reset();
  testutil::CaptureStdout trig;
  backproject_one(*proj, 3, 1, "trig", "linear", f, 0.0);
  EXPECT_EQ(trig.finish(), "WARNING ERROR: r=1.000000, phi=0.000000\nWARNING ERROR: " + grid);
  error_report_reset();
  testutil::CaptureStdout diff;
  backproject_one(*proj, 3, 1, "diff", "linear", f, 0.0);
  EXPECT_EQ(diff.finish(), "WARNING ERROR: " + grid);
  error_report_reset();
}

TEST(BackprojectMethods, PositionsFarOutsideTheDetectorAddNothing) {
  // 1e-6 per detector puts every pixel centre over 60000 detectors from the
  // centre, beyond what 32-bit 16.16 fixed point holds.
  auto proj = make_projections(101, 1, 1e-6, 2.0);
  std::vector<double> f(101, 1.0);
  error_report_reset();
  for (const char* method : kMethods)
    for (const char* interp : {"nearest", "linear"})
      for (float p : backproject_one(*proj, 8, 8, method, interp, f, 0.3))
        ASSERT_EQ(p, 0.0f) << method << " " << interp;
  error_report_reset();
}

TEST(BackprojectMethods, PreinterpolationTakesTheNearestPreinterpolatedSample) {
  auto proj = make_projections(41, 1, 0.07, 2.0);
  std::vector<double> f(41);
  for (int i = 0; i < 41; i++)
    f[i] = std::sin(0.7 * i) + 0.1 * i;
  for (const char* method : kMethods) {
    // A factor of 1 is nearest interpolation exactly.
    EXPECT_EQ(backproject_one(*proj, 10, 7, method, "freq_preinterpolationj", f, 0.4),
              backproject_one(*proj, 10, 7, method, "nearest", f, 0.4))
        << method;
  }
  // Factor 4: sample k lies at detector k / 4; the sample values encode k.
  const int factor = 4;
  std::vector<double> g(41 * factor);
  for (size_t k = 0; k < g.size(); k++)
    g[k] = static_cast<double>(k);
  const double theta = 0.4;
  for (const char* method : kMethods) {
    std::vector<float> im =
        backproject_one(*proj, 10, 7, method, "freq_preinterpolationj", g, theta, factor);
    for (int ix = 0; ix < 10; ix++) {
      for (int iy = 0; iy < 7; iy++) {
        double x = -1 + (ix + 0.5) * 0.2;
        double y = -1 + (iy + 0.5) * 2.0 / 7;
        double pos = 20 + (x * std::cos(theta) + y * std::sin(theta)) / 0.07;
        double sample = im[static_cast<size_t>(ix) * 7 + iy] / kPi;
        EXPECT_NEAR(sample, pos * factor, 0.5 + 1e-3) << method << " " << ix << "," << iy;
        EXPECT_NEAR(sample, std::round(sample), 1e-3);
      }
    }
  }
}

// A preinterpolated view holds a sample every 1/factor detector. With sample
// k holding its own position k / factor (in detectors), every interpolation
// must give back the pixel's detector position: exactly for linear (a linear
// view interpolates without error), within half a sample for nearest.
TEST(BackprojectMethods, EveryInterpolationReadsAPreinterpolatedViewInSamples) {
  auto proj = make_projections(41, 1, 0.07, 2.0);
  const double theta = 0.4;
  for (int factor : {1, 2, 4}) {
    std::vector<double> g(41 * factor);
    for (size_t k = 0; k < g.size(); k++)
      g[k] = static_cast<double>(k) / factor;
    for (const char* method : kMethods) {
      for (const char* interp : {"nearest", "linear"}) {
        const bool linear = std::string(interp) == "linear";
        std::vector<float> im = backproject_one(*proj, 10, 7, method, interp, g, theta, factor);
        for (int ix = 0; ix < 10; ix++) {
          for (int iy = 0; iy < 7; iy++) {
            double x = -1 + (ix + 0.5) * 0.2;
            double y = -1 + (iy + 0.5) * 2.0 / 7;
            double pos = 20 + (x * std::cos(theta) + y * std::sin(theta)) / 0.07;
            double value = im[static_cast<size_t>(ix) * 7 + iy] / kPi;
            EXPECT_NEAR(value, pos, linear ? 1e-3 : 0.5 / factor + 1e-3)
                << method << " " << interp << " factor " << factor << " at " << ix << "," << iy;
          }
        }
      }
    }
  }
}

// The out-of-detector report of one pixel of a 4-detector view of angle 0.3
// onto a 2 x 1 image of side 2.
std::string two_pixel_report(int ix, const char* L, const char* detInc, const char* iDetPos) {
  return std::string("WARNING ERROR: ix=") + std::to_string(ix) + ", iy=0, theta=0.3, L=" + L +
         ", detinc=" + detInc + "\nndet=4, detInc=" + detInc +
         ", iDetCenter=1.5\nxMin=-1, xMax=1, xInc=1\nyMin=-1, yMax=1, yInc=2\n"
         "iDetPos index outside bounds: " + iDetPos + " [backprojector]\n";
}

const char* const kErrorCountBanner =
    "*****************************************************************\n"
    "***   M A X I M U M   E R R O R   C O U N T   R E A C H E D   ***\n"
    "***                                                           ***\n"
    "***           No further errors will be reported              ***\n"
    "*****************************************************************\n";

// Pixels a billion detectors off a 4-detector view: the 16.16 methods must
// add nothing, like the floating-point ones, and with more rows than the
// clamped 64-bit sums could take they must not overflow. idiff3 never
// reports a pixel.
TEST(BackprojectMethods, ViewsBeyondTheFixedPointRangeAddNothing) {
  for (double detInc : {1e-10, 1e-300}) {
    auto proj = make_projections(4, 1, detInc, 2.0);
    std::vector<double> f(4 * 2, 1.0);
    for (const char* method : kMethods) {
      for (const char* interp : {"nearest", "linear", "freq_preinterpolationj"}) {
        for (int factor : {1, 2}) {
          error_report_reset();
          testutil::CaptureStdout reports;
          std::vector<float> im = backproject_one(*proj, 6, 6, method, interp, f, 0.3, factor);
          std::string text = reports.finish();
          for (float p : im) {
            ASSERT_EQ(p, 0.0f) << method << " " << interp << " " << detInc;
          }
          if (std::string(method) == "idiff3") {
            EXPECT_EQ(text, "") << interp << " " << factor << " " << detInc;
          }
        }
      }
    }
  }
  auto tall = make_projections(4, 1, 1e-10, 2.0);
  std::vector<double> f(4, 1.0);
  for (const char* method : {"idiff2", "idiff3"})
    for (float p : backproject_one(*tall, 1, 600000, method, "linear", f, 1.2))
      ASSERT_EQ(p, 0.0f) << method;
  error_report_reset();
}

// What each method prints for the two pixels of a 4-detector view off both
// ends (x = -0.5 and 0.5, so L = -+0.5 cos 0.3 = -+0.4776682446). diff2 gives
// the position in detectors; idiff2 gives its 16.16 position: with detectors
// of 0.1 the first pixel's F(-4.776682446) = -313045 and the second's that
// plus dx = F(9.55336489) = 626089, which is 313044; with detectors of 1e-10
// (4.776682446e9 of them) it takes the view in floating point, as diff2, but
// still reports the position in 16.16 units (x 65536). idiff3 prints nothing.
// The index is the one each interpolation found (nearest, lower for linear, a
// sample for a factor of 2), clamped 1e12 detectors out for 1e-300.
TEST(BackprojectMethods, PixelsOffTheDetectorReportAsEachMethodDoes) {
  struct Case {
    const char* method;
    const char* interp;
    int factor;
    double detInc;
    std::string out;
  };
  const Case cases[] = {
      {"diff2", "nearest", 1, 0.1,
       two_pixel_report(0, "-4.77668", "0.1", "-3") +
           two_pixel_report(1, "4.77668", "0.1", "6")},
      {"idiff2", "nearest", 1, 0.1,
       two_pixel_report(0, "-313045", "0.1", "-3") + two_pixel_report(1, "313044", "0.1", "6")},
      {"idiff2", "linear", 1, 0.1,
       two_pixel_report(0, "-313045", "0.1", "-4") + two_pixel_report(1, "313044", "0.1", "6")},
      {"idiff2", "freq_preinterpolationj", 2, 0.1,
       two_pixel_report(0, "-313045", "0.1", "-7") + two_pixel_report(1, "313044", "0.1", "13")},
      {"idiff2", "nearest", 2, 0.1,
       two_pixel_report(0, "-313045", "0.1", "-7") + two_pixel_report(1, "313044", "0.1", "13")},
      {"idiff3", "nearest", 1, 0.1, ""},
      {"diff2", "nearest", 1, 1e-10,
       two_pixel_report(0, "-4.77668e+09", "1e-10", "-4776682444") +
           two_pixel_report(1, "4.77668e+09", "1e-10", "4776682447")},
      {"idiff2", "nearest", 1, 1e-10,
       two_pixel_report(0, "-3.13045e+14", "1e-10", "-4776682444") +
           two_pixel_report(1, "3.13045e+14", "1e-10", "4776682447")},
      {"idiff2", "linear", 1, 1e-10,
       two_pixel_report(0, "-3.13045e+14", "1e-10", "-4776682445") +
           two_pixel_report(1, "3.13045e+14", "1e-10", "4776682447")},
      {"idiff2", "freq_preinterpolationj", 2, 1e-10,
       two_pixel_report(0, "-3.13045e+14", "1e-10", "-9553364888") +
           two_pixel_report(1, "3.13045e+14", "1e-10", "9553364894")},
      {"idiff2", "nearest", 1, 1e-300,
       two_pixel_report(0, "-3.13045e+304", "1e-300", "-999999999999") +
           two_pixel_report(1, "3.13045e+304", "1e-300", "1000000000001")},
      {"idiff3", "nearest", 1, 1e-10, ""},
      {"idiff3", "linear", 1, 1e-10, ""},
      {"idiff3", "freq_preinterpolationj", 2, 1e-300, ""},
  };
  for (const Case& c : cases) {
    auto proj = make_projections(4, 1, c.detInc, 2.0);
    std::vector<double> f(4 * 2, 1.0);
    error_report_reset();
    testutil::CaptureStdout reports;
    backproject_one(*proj, 2, 1, c.method, c.interp, f, 0.3, c.factor);
    EXPECT_EQ(reports.finish(), c.out) << c.method << " " << c.interp << " " << c.detInc;
  }
  error_report_reset();
}

// A column 2^30 detectors long, with a few rows on the detector: the 16.16
// methods take the view in floating point and give what diff2 gives. Of the
// rows off the detector idiff2 reports the first 19, as diff2 does but with
// positions in 16.16 units, and then the error reporter's banner; idiff3
// reports none.
TEST(BackprojectMethods, ViewsBeyondTheFixedPointRangeMatchDiff2) {
  const int nDet = 20001;
  auto proj = make_projections(nDet, 1, 2.0 / 1073741824.0, 2.0);
  std::vector<double> f(nDet);
  for (int i = 0; i < nDet; i++)
    f[i] = 1 + i % 7;
  const int ny = 600000;
  // Row 0 lies at y = -1 + 1/600000, 536870017.2 detectors below the centre:
  // nearest index 10000 - 536870017, linear 10000 - 536870018.
  const std::string firstReport =
      "WARNING ERROR: ix=0, iy=0, theta=1.5708, L=-3.51843e+13, detinc=1.86265e-09\n"
      "ndet=20001, detInc=1.86265e-09, iDetCenter=10000\n"
      "xMin=-1, xMax=1, xInc=2\n"
      "yMin=-1, yMax=1, yInc=3.33333e-06\n"
      "iDetPos index outside bounds: ";
  for (const char* interp : {"nearest", "linear"}) {
    const std::string firstIndex =
        std::string(interp) == "linear" ? "-536860018 [backprojector]\n" : "-536860017 [backprojector]\n";
    error_report_reset();
    testutil::CaptureStdout diff2Reports;
    std::vector<float> reference = backproject_one(*proj, 1, ny, "diff2", interp, f, kPi / 2);
    diff2Reports.finish();
    int onDetector = 0;
    for (float p : reference)
      onDetector += p != 0;
    EXPECT_GT(onDetector, 5) << interp;
    for (const char* method : {"idiff2", "idiff3"}) {
      error_report_reset();
      testutil::CaptureStdout reports;
      std::vector<float> im = backproject_one(*proj, 1, ny, method, interp, f, kPi / 2);
      std::string text = reports.finish();
      if (std::string(method) == "idiff3") {
        EXPECT_EQ(text, "") << interp;
      } else {
        EXPECT_EQ(text.substr(0, firstReport.size() + firstIndex.size()), firstReport + firstIndex)
            << interp;
        size_t count = 0;
        for (size_t at = text.find("WARNING ERROR: ix="); at != std::string::npos;
             at = text.find("WARNING ERROR: ix=", at + 1))
          count++;
        EXPECT_EQ(count, 19u) << interp;
        ASSERT_GE(text.size(), std::strlen(kErrorCountBanner));
        EXPECT_EQ(text.substr(text.size() - std::strlen(kErrorCountBanner)), kErrorCountBanner);
      }
      for (int iy = 0; iy < ny; iy++) {
        if (reference[iy] != 0 || im[iy] != 0) {
          ASSERT_NEAR(im[iy], reference[iy], 1e-3 * 7) << method << " " << interp << " row " << iy;
        }
      }
    }
  }
  error_report_reset();
}

// The 16.16 methods take a view in fixed point while every position it can
// reach, |start| + |dx| (nx - 1) + |dy| (ny - 1) detectors (times the
// preinterpolation factor, in samples), stays below 2^44 / 65536 = 2^28 with
// one sample per row and column to spare for the rounding of the steps.
// One column at pi / 2 reaches R / detInc detectors, R = |y0| + yInc (ny - 1),
// less idiff3's centre, which it folds into the start. Just beyond that
// limit the view is taken in floating point and gives diff2's pixels bit for
// bit; just inside it is taken in 16.16, whose rounded steps add up to other
// pixels (by idiff3's rule exactly).
TEST(BackprojectMethods, FixedPointRangeEndsWhereTheViewCouldLeaveIt) {
  const int nDet = 20001;
  const int ny = 100000;
  const double yInc = 2.0 / ny;
  const double reachLength = (1 - yInc / 2) + yInc * (ny - 1);
  const double limit = 17592186044416.0;  // 2^44
  std::vector<double> f(static_cast<size_t>(nDet) * 2);
  for (size_t i = 0; i < f.size(); i++)
    f[i] = 1 + static_cast<double>(i % 7);
  for (const char* method : {"idiff2", "idiff3"}) {
    const double centre = std::string(method) == "idiff3" ? (nDet - 1) / 2.0 : 0;
    for (int factor : {1, 2}) {
      const double spare = static_cast<double>(1 + ny + 2) * factor;
      const double detInc = reachLength / ((limit - spare) / (65536.0 * factor) + centre);
      for (double side : {-1e-9, 1e-9}) {
        const bool beyond = side < 0;
        auto proj = make_projections(nDet, 1, detInc * (1 + side), 2.0);
        for (const char* interp : {"nearest", "linear"}) {
          error_report_reset();
          testutil::CaptureStdout reports;
          const std::vector<float> reference =
              backproject_one(*proj, 1, ny, "diff2", interp, f, kPi / 2, factor);
          const std::vector<float> im =
              backproject_one(*proj, 1, ny, method, interp, f, kPi / 2, factor);
          reports.finish();
          int onDetector = 0;
          for (float p : reference)
            onDetector += p != 0;
          EXPECT_GT(onDetector, 5) << method << " " << interp << " factor " << factor;
          if (beyond) {
            EXPECT_EQ(im, reference) << method << " " << interp << " factor " << factor;
          } else if (std::string(interp) == "linear") {
            EXPECT_NE(im, reference) << method << " factor " << factor;
          }
        }
        if (!beyond && centre != 0) {
          expect_idiff3_rule(nDet, 1, ny, detInc * (1 + side), 2.0, {kPi / 2},
                             factor == 1 ? "nearest" : "freq_preinterpolationj", factor);
        }
      }
    }
  }
  error_report_reset();
}

}  // namespace
