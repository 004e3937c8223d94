// The trace plots as the signal processor and the driver draw them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "graphics/EzPlotTaggedDevice.h"
#include "graphics/SGP.h"
#include "recon/ProcessSignal.h"
#include "recon/ReconstructionDriver.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"

namespace {

const double kPi = 3.14159265358979323846;

std::vector<std::string> titles(const TaggedDevice& d) { return d.textsIn(4); }

// Constructing ProcessSignal is enough to draw the panels; no signal is filtered here. The method
// and the way the filter is generated decide which panels appear, and direct convolution has none.
TEST(ReconstructionTracePlots, EachSetUpCaseDrawsItsPanels) {
  struct Case {
    const char* method;
    const char* generation;
    std::vector<std::string> titles;
  } cases[] = {
      {"convolution", "direct", {}},
      {"convolution",
       "inverse_fourier",
       {"Filter Response: Natural Order", "Filter Response: Fourier Order",
        "Inverse Fourier Frequency: Fourier Order", "Inverse Fourier Frequency: Natural Order"}},
      {"rfftw", "direct", {"Filter Filter: Natural Order", "Filter Filter: Fourier Order"}},
      {"fourier", "inverse_fourier", {"Spatial Filter: Natural Order", "Spatial Filter: Inverse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.generation);
    // The second level is given the same context but must draw nothing, so its expected list is
    // empty whatever the case.
    for (int level : {TRACE_PLOT, TRACE_PROJECTIONS}) {
      TaggedDevice device;
      SGP sgp(device);
      ProcessSignal ps("abs_bandlimit", c.method, 10, 0.1, 9, -1, "spatial", c.generation, 0, 1, level,
                       GEOMETRY_PARALLEL, 0, &sgp);
      ASSERT_FALSE(ps.failed) << ps.failText;
      std::vector<std::string> expected = level == TRACE_PLOT ? c.titles : std::vector<std::string>{};
      // Panels of one case share one plot: each shows the titles drawn so far.
      std::vector<std::string> got = titles(device);
      // Drops only neighbouring repeats: A, A, B becomes A, B, while A, B, A would stay as it is
      // and fail the comparison.
      std::vector<std::string> distinct;
      for (const auto& t : got)
        if (distinct.empty() || distinct.back() != t)
          distinct.push_back(t);
      EXPECT_EQ(expected, distinct);
    }
  }
}

// Builds a parallel scan whose views all hold the same bump, exp(-20 x^2), centred on the detector
// row. With 11 detectors x runs from -0.5 to 0.5 in steps of 0.1, so detector 5 holds about 1 and
// the end ones about 0.007.
std::unique_ptr<Projections> bump_scan(int nView, int nDet) {
  std::unique_ptr<Projections> p(new Projections);
  p->setup(nView, nDet);
  p->geometry = GEOMETRY_PARALLEL;
  p->detInc = 0.1;
  p->detStart = -(nDet - 1) / 2.0 * 0.1;
  p->phmLen = 1.0;
  // Spreads the views over half a turn without repeating the first: three views lie at 0, 60 and
  // 120 degrees.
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

// Reconstructs all views in one call on an 8 by 8 image and returns its 64 pixels, one ix after
// another, so that runs with different trace settings can be compared as plain vectors. The driver
// is destroyed before the pixels are read.
std::vector<float> reconstruct(const Projections& proj, int trace, SGP* sgp) {
  ImageArrayFile im(8, 8);
  {
    ReconstructionDriver d(proj, im, "abs_bandlimit", -1, "convolution", 1, "direct", "linear", 1, "idiff3",
                           trace, sgp);
    // Not an ASSERT, because a fatal GoogleTest assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_FALSE(d.failed) << d.failText;
    d.reconstructView(0, proj.nView, sgp, true);
  }
  std::vector<float> pixels;
  for (int ix = 0; ix < im.nx; ix++)
    pixels.insert(pixels.end(), im.arrayData[ix], im.arrayData[ix] + im.ny);
  return pixels;
}

TEST(ReconstructionTracePlots, DriverPlotsEveryViewRawThenFiltered) {
  error_report_reset();
  auto proj = bump_scan(3, 11);
  TaggedDevice device;
  SGP sgp(device);
  std::vector<float> plotted = reconstruct(*proj, TRACE_PLOT, &sgp);
  std::vector<std::string> expected;
  // The two titles must alternate view by view; all raw plots followed by all filtered ones would
  // fail.
  for (int v = 0; v < 3; v++) {
    expected.push_back("Raw Projection");
    expected.push_back("Filtered Projection");
  }
  EXPECT_EQ(expected, titles(device));
  // Plotting changes nothing of the image, and without a context nothing is drawn.
  EXPECT_EQ(reconstruct(*proj, TRACE_NONE, nullptr), plotted);
  // This level would plot if it had a context. The vectors are compared for exact equality, so
  // even a rounding difference in one pixel fails.
  EXPECT_EQ(reconstruct(*proj, TRACE_CLIPPING, nullptr), plotted);
  EXPECT_EQ(error_report_count(), 0);
}

}  // namespace
