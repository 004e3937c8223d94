/*
 * Checks the drawing of filter tables and projection views by reading back what a recording device
 * received. Each test passes the fixture's context, or a null one, to FilterTablePlots or
 * recon_plot_view, then picks strokes and texts out of the device by their colour number. Curves
 * and titles are both read under number 4, so the tests tell curves apart by their order and
 * segment counts, and titles by their text. Expected heights are converted to device rows, which
 * grow downwards.
 */
#include "recon/ReconstructionPlots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "graphics/EzPlot.h"
#include "graphics/EzPlotTaggedDevice.h"
#include "graphics/SGP.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"

namespace {

// Row on the 640 by 480 device of a drawing height.
int pixel_y(double y) { return 480 - static_cast<int>(479 * y + 0.5); }

class ReconstructionPlotsTest : public ::testing::Test {
 protected:
  // Clears the count left by earlier tests, so that a later check for 0 errors covers this test
  // alone.
  void SetUp() override { error_report_reset(); }
  // Must stay declared before sgp: members are constructed in declaration order, and sgp is built
  // from the device.
  TaggedDevice device;
  SGP sgp{device};
};

std::vector<std::string> titles(const TaggedDevice& d) { return d.textsIn(4); }

TEST_F(ReconstructionPlotsTest, NothingWithoutAContextOrBelowThePlotLevel) {
  const double values[] = {1, 2, 3};
  const double detX[] = {-1, 0, 1};
  const float raw[] = {0, 1, 0};
  // Both of these levels draw when there is a context, as the tests below show, so here the null
  // context alone must stop them.
  for (int level : {TRACE_PLOT, TRACE_CLIPPING}) {
    FilterTablePlots plots(nullptr, level);
    EXPECT_FALSE(plots.active());
    plots.panel(FILTER_PANEL_C1, values, 3);
    recon_plot_view(nullptr, level, detX, raw, 3, values, 3, 1.0);
  }
  // The reverse case: the context is valid and the level must stop the drawing. Calls to panel on
  // an inactive object must be harmless too.
  for (int level : {TRACE_NONE, TRACE_CONSOLE, TRACE_PHANTOM, TRACE_PROJECTIONS}) {
    FilterTablePlots plots(&sgp, level);
    EXPECT_FALSE(plots.active());
    plots.panel(FILTER_PANEL_C1, values, 3);
    recon_plot_view(&sgp, level, detX, raw, 3, values, 3, 1.0);
  }
  EXPECT_TRUE(device.strokes.empty());
  EXPECT_TRUE(device.labels.empty());
  EXPECT_EQ(error_report_count(), 0);
}

TEST_F(ReconstructionPlotsTest, ConvolutionPanelsStackUpTheDrawingArea) {
  const double h[] = {0, 1, 3, 1, 0};
  {
    FilterTablePlots plots(&sgp, TRACE_PLOT);
    ASSERT_TRUE(plots.active());
    for (int panel : {FILTER_PANEL_B1, FILTER_PANEL_B2, FILTER_PANEL_B3, FILTER_PANEL_B4})
      plots.panel(panel, h, 5);
  }
  EXPECT_EQ(titles(device),
            (std::vector<std::string>{"Filter Response: Natural Order", "Filter Response: Fourier Order",
                                      "Inverse Fourier Frequency: Fourier Order",
                                      "Inverse Fourier Frequency: Natural Order"}));
  // Each panel's title sits at the top of its quarter of the drawing area.
  const double tops[] = {0.25, 0.5, 0.75, 1.0};
  // Counts title labels only. Other labels in the device are skipped by the colour test and must
  // not advance the position in tops.
  int i = 0;
  for (const auto& l : device.labels) {
    if (l.colour.red == 128 && l.colour.green == 0) {
      // Heights 0.25, 0.5, 0.75 and 1.0 become rows 360, 240, 121 and 1, so successive titles
      // climb the device.
      EXPECT_EQ(l.text.y, pixel_y(tops[i++]));
    }
  }
  // One plot object holds the case's curves: panel k draws k curves of four
  // segments each, so 4 + 8 + 12 + 16 curve strokes in all.
  EXPECT_EQ(device.strokesIn(4).size(), 40u);
}

TEST_F(ReconstructionPlotsTest, FrequencyPanelsUseHalves) {
  const double t[] = {1, 2, 4, 2};
  {
    FilterTablePlots plots(&sgp, TRACE_CLIPPING);
    plots.panel(FILTER_PANEL_D1, t, 3);
    plots.panel(FILTER_PANEL_D2, t, 4);
  }
  {
    FilterTablePlots plots(&sgp, TRACE_PLOT);
    plots.panel(FILTER_PANEL_C1, t, 4);
    plots.panel(FILTER_PANEL_C2, t, 4);
  }
  EXPECT_EQ(titles(device),
            (std::vector<std::string>{"Spatial Filter: Natural Order", "Spatial Filter: Inverse",
                                      "Filter Filter: Natural Order", "Filter Filter: Fourier Order"}));
  const double tops[] = {0.5, 1.0, 0.5, 1.0};
  int i = 0;
  for (const auto& l : device.labels) {
    if (l.colour.red == 128 && l.colour.green == 0) {
      EXPECT_EQ(l.text.y, pixel_y(tops[i++]));
    }
  }
  // A curve of n points gives n - 1 segments. The first object draws 2 for the three-point panel,
  // then that curve again plus 3 new ones; the second starts afresh with 3, then 3 + 3. That makes
  // 7 + 9 = 16.
  EXPECT_EQ(device.strokesIn(4).size(), (2u + 2u + 3u) + (3u + 3u + 3u));
}

TEST_F(ReconstructionPlotsTest, ViewPlotsRawAboveFilteredBelow) {
  const double detX[] = {-2, -1, 0, 1, 2};
  const float raw[] = {0, 1, 2, 1, 0};
  const double filtered[] = {-0.5, 1, 2, 1, -0.5};
  recon_plot_view(&sgp, TRACE_PLOT, detX, raw, 5, filtered, 5, 1.0);

  EXPECT_EQ(titles(device), (std::vector<std::string>{"Raw Projection", "Filtered Projection"}));
  auto curves = device.strokesIn(4);
  // Two curves of five points give four segments each. The check is fatal because the loop below
  // indexes up to curves[7].
  ASSERT_EQ(curves.size(), 8u);
  for (int i = 0; i < 4; i++) {
    EXPECT_LT(curves[i].line.y1, 240) << i;  // upper half
    EXPECT_GT(curves[i + 4].line.y1, 240) << i;  // lower half
  }
  // Box and grid in both plots.
  EXPECT_FALSE(device.strokesIn(8).empty());
  EXPECT_EQ(device.textsIn(1), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(ReconstructionPlotsTest, PreinterpolatedViewStaysWithinTheDetectors) {
  const int nDet = 4, factor = 3;
  const double detX[] = {-1.5, -0.5, 0.5, 1.5};
  const float raw[] = {1, 2, 2, 1};
  std::vector<double> filtered(nDet * factor);
  for (int k = 0; k < nDet * factor; k++)
    filtered[k] = k % 3;
  recon_plot_view(&sgp, TRACE_PLOT, detX, raw, nDet, filtered.data(), nDet * factor, 1.0);
  auto curves = device.strokesIn(4);
  // Four raw points give 3 segments and twelve filtered samples give 11. The raw curve is drawn
  // first, so the filtered one begins at index 3.
  ASSERT_EQ(curves.size(), 3u + 11u);
  // The filtered samples start at the first detector and step a third of
  // the detector spacing: the same plot drawn from those positions agrees.
  std::vector<double> x(nDet * factor);
  // Every third sample falls on a detector position: k = 3 gives -0.5, the second entry of detX.
  for (int k = 0; k < nDet * factor; k++)
    x[k] = -1.5 + k / 3.0;
  // The reference plot gets its own device and context, so its strokes do not mix with those under
  // test.
  TaggedDevice expectedDevice;
  SGP expectedContext(expectedDevice);
  EzPlot expected;
  for (const char* c : {"title Filtered Projection", "xticks major 5", "ylength .5", "box", "grid"})
    expected.runCommand(c);
  expected.appendCurve(x.data(), filtered.data(), nDet * factor);
  expected.render(&expectedContext);
  auto want = expectedDevice.strokesIn(4);
  ASSERT_EQ(want.size(), 11u);
  for (int i = 0; i < 11; i++) {
    EXPECT_EQ(curves[3 + i].line.x1, want[i].line.x1) << i;
    EXPECT_EQ(curves[3 + i].line.x2, want[i].line.x2) << i;
    EXPECT_EQ(curves[3 + i].line.y2, want[i].line.y2) << i;
  }
}

}  // namespace
