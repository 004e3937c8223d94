#include "recon/ReconstructionDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/TestUtil.h"
#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "support/NameTable.h"

namespace {

const double kPi = 3.14159265358979323846;

// nView views over pi of nDet detectors, each a centred bump.
std::unique_ptr<Projections> bump_scan(int nView, int nDet) {
  std::unique_ptr<Projections> p(new Projections);
  p->setup(nView, nDet);
  p->geometry = GEOMETRY_PARALLEL;
  p->detInc = 0.1;
  p->detStart = -(nDet - 1) / 2.0 * 0.1;
  p->phmLen = 1.0;
  p->rotStart = 0;
  p->rotInc = kPi / nView;
  p->focalLength = 2;
  p->fieldOfView = nDet * 0.1;
  for (int v = 0; v < nView; v++) {
    p->m_projData[v]->viewAngle = v * p->rotInc;
    for (int j = 0; j < nDet; j++) {
      double x = p->detStart + j * p->detInc;
      p->m_projData[v]->detValues[j] = static_cast<float>(std::exp(-x * x * 20));
    }
  }
  return p;
}

ReconstructionDriver* make_driver(const Projections& proj, ImageArrayFile& im,
                                  const char* filter = "abs_bandlimit",
                                  const char* backproj = "idiff3", int trace = TRACE_NONE) {
  return new ReconstructionDriver(proj, im, filter, -1.0, "convolution", 1, "direct", "linear", 1,
                                  backproj, trace, nullptr);
}

TEST(ReconstructionDriver, ReportsWhichPartCouldNotBeCreated) {
  auto proj = bump_scan(4, 15);
  ImageArrayFile im(6, 6);
  std::unique_ptr<ReconstructionDriver> badFilter(make_driver(*proj, im, "sharp"));
  EXPECT_TRUE(badFilter->failed);
  EXPECT_EQ(badFilter->failText, "Error creating ProcessSignal: Invalid Filter name sharp");
  std::unique_ptr<ReconstructionDriver> badMethod(make_driver(*proj, im, "shepp", "fast"));
  EXPECT_TRUE(badMethod->failed);
  EXPECT_EQ(badMethod->failText, "Error creating backprojector: Invalid backprojection name fast");
  // A failed driver reconstructs nothing and is safe to run and destroy.
  badMethod->reconstructAllViews();
  std::unique_ptr<ReconstructionDriver> good(make_driver(*proj, im));
  EXPECT_FALSE(good->failed) << good->failText;
}

TEST(ReconstructionDriver, ConsoleTraceNamesEveryViewFromTheFirstToTheLast) {
  auto proj = bump_scan(5, 15);
  ImageArrayFile im(4, 4);
  std::unique_ptr<ReconstructionDriver> d(make_driver(*proj, im, "abs_bandlimit", "idiff3",
                                                      TRACE_CONSOLE));
  testutil::CaptureStdout capture;
  d->reconstructView(2, 0, nullptr, false);
  EXPECT_EQ(capture.finish(),
            "Reconstructing view 2 (last = 4)\nReconstructing view 3 (last = 4)\n"
            "Reconstructing view 4 (last = 4)\n");

  // Only the console level itself prints the line, not the levels above it.
  for (int level : {TRACE_PHANTOM, TRACE_PROJECTIONS, TRACE_PLOT, TRACE_CLIPPING}) {
    std::unique_ptr<ReconstructionDriver> quiet(make_driver(*proj, im, "abs_bandlimit", "idiff3",
                                                            level));
    testutil::CaptureStdout none;
    quiet->reconstructAllViews();
    EXPECT_EQ(none.finish(), "") << level;
  }
}

TEST(ReconstructionDriver, ImageIsCompleteOnlyAfterAllViews) {
  // The bump's peak lands in the middle of the image at the scale of a
  // finished reconstruction; all six methods agree on it.
  auto proj = bump_scan(60, 31);
  double reference = 0;
  for (const char* method : {"idiff3", "trig", "table", "diff", "diff2", "idiff2"}) {
    ImageArrayFile im(9, 9);
    std::unique_ptr<ReconstructionDriver> d(make_driver(*proj, im, "abs_bandlimit", method));
    ASSERT_FALSE(d->failed) << d->failText;
    d->reconstructAllViews();
    float centre = im.arrayData[4][4];
    if (reference == 0)
      reference = centre;
    EXPECT_NEAR(centre, reference, 0.02 * std::fabs(reference)) << method;
    EXPECT_GT(centre, im.arrayData[0][4]) << method;
    EXPECT_GT(centre, im.arrayData[4][8]) << method;
  }
  // Raysums exp(-20 s^2) are those of the density sqrt(20 / pi) exp(-20 r^2).
  EXPECT_NEAR(reference, std::sqrt(20 / kPi), 0.1);
}

TEST(ReconstructionDriver, DetectorCoordinatesRunAboutTheTrueCentre) {
  for (int nDet : {5, 6}) {
    auto proj = bump_scan(3, nDet);
    ImageArrayFile im(2, 2);
    std::unique_ptr<ReconstructionDriver> d(make_driver(*proj, im));
    ASSERT_FALSE(d->failed) << d->failText;
    const std::vector<double>& x = d->detectorCoordinates();
    ASSERT_EQ(x.size(), static_cast<size_t>(nDet));
    EXPECT_NEAR(x.front(), -x.back(), 1e-12) << nDet;
    EXPECT_NEAR(x[1] - x[0], 0.1, 1e-12);
  }
}

}  // namespace
