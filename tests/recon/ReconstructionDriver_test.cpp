#include "recon/ReconstructionDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/RayChord.h"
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

// Parallel raysums of the Shepp-Logan ellipses, written out by hand in a
// unit of length s: every centre and half-size, the detector positions, the
// phantom length and the raysums are those of s = 1 times s.
std::unique_ptr<Projections> ellipse_scan(double s, int nView, int nDet) {
  const std::vector<testutil::TestEllipse> e = testutil::shepp_logan_ellipses();
  std::unique_ptr<Projections> p(new Projections);
  p->setup(nView, nDet);
  p->geometry = GEOMETRY_PARALLEL;
  const double inc = 2.0 / (nDet - 1);
  p->detInc = inc * s;
  p->detStart = -1.0 * s;
  p->phmLen = 1.84 * s;
  p->rotStart = 0;
  p->rotInc = kPi / nView;
  p->focalLength = 2 * s;
  p->fieldOfView = 2 * s;
  for (int v = 0; v < nView; v++) {
    const double theta = v * p->rotInc;
    p->m_projData[v]->viewAngle = theta;
    for (int j = 0; j < nDet; j++) {
      // The ray x cos(theta) + y sin(theta) = t through each ellipse.
      const double t = -1.0 + j * inc;
      double sum = 0;
      for (const testutil::TestEllipse& el : e) {
        const double a = el.sx, b = el.sy;
        const double phi = el.rotDegrees * kPi / 180;
        const double tc = t - (el.cx * std::cos(theta) + el.cy * std::sin(theta));
        const double c = std::cos(theta - phi), d = std::sin(theta - phi);
        const double q = a * a * c * c + b * b * d * d;
        if (tc * tc < q)
          sum += 2 * el.atten * a * b * std::sqrt(q - tc * tc) / q;
      }
      p->m_projData[v]->detValues[j] = static_cast<float>(sum * s);
    }
  }
  return p;
}

TEST(ReconstructionDriver, ImageDoesNotDependOnTheUnitOfLength) {
  // The same analytic projections in units from 1e-12 to 1e12 times the first
  // give one image, to 1e-5 of its maximum, with every filter
  // method and generation, and every filter by convolution and by FFT. The
  // kinds without the ramp |f| only smooth the backprojected raysums, so their
  // image is that of s = 1 times s.
  struct Setting {
    const char* filter;
    const char* method;
    const char* generation;
    bool ramp() const {
      return std::string(filter).compare(0, 4, "abs_") == 0 || std::string(filter) == "shepp";
    }
  };
  std::vector<Setting> settings;
  for (const char* method : {"convolution", "fourier", "fouier_table", "fft", "fftw", "rfftw"})
    for (const char* generation : {"direct", "inverse_fourier"})
      settings.push_back({"abs_bandlimit", method, generation});
  for (const char* filter : {"abs_hamming", "abs_cosine", "abs_sinc", "shepp", "bandlimit",
                             "sinc", "hamming", "cosine", "triangle"})
    for (const char* method : {"convolution", "rfftw"})
      settings.push_back({filter, method, "direct"});

  const double scales[] = {1e-12, 1e-6, 1e-4, 1, 1e4, 1e9, 1e12};
  std::vector<std::unique_ptr<Projections>> scans;
  for (double s : scales)
    scans.push_back(ellipse_scan(s, 60, 65));
  for (const Setting& setting : settings) {
    std::vector<std::vector<float>> images;
    for (const auto& scan : scans) {
      ImageArrayFile im(24, 24);
      std::unique_ptr<ReconstructionDriver> d(
          new ReconstructionDriver(*scan, im, setting.filter, -1.0, setting.method, 1,
                                   setting.generation, "linear", 1, "idiff3", TRACE_NONE));
      ASSERT_FALSE(d->failed) << d->failText;
      d->reconstructAllViews();
      std::vector<float> pixels;
      for (int ix = 0; ix < 24; ix++)
        pixels.insert(pixels.end(), im.arrayData[ix], im.arrayData[ix] + 24);
      images.push_back(pixels);
    }
    const std::vector<float>& unit = images[std::find(std::begin(scales), std::end(scales), 1.0) -
                                            std::begin(scales)];
    double peak = 0;
    for (float p : unit)
      peak = std::max(peak, std::fabs(static_cast<double>(p)));
    ASSERT_GT(peak, 0.5) << setting.filter << " " << setting.method;
    for (size_t k = 0; k < images.size(); k++) {
      double worst = 0;
      const double unitFactor = setting.ramp() ? 1 : scales[k];
      for (size_t i = 0; i < unit.size(); i++)
        worst = std::max(worst, std::fabs(images[k][i] / unitFactor - unit[i]));
      EXPECT_LE(worst, 1e-5 * peak) << setting.filter << " " << setting.method << " "
                                    << setting.generation << " at scale " << scales[k];
    }
  }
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
