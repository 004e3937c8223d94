/*
 * Feeds curves and text commands to an EzPlot, renders it through an SGP onto a device that
 * records strokes, labels and fonts, and compares the records and the stored layout with positions
 * worked out from the character size. The first tests call axis_scale and makeNumberFormat
 * directly and draw nothing. The record grows from render to render, so a test that renders twice
 * clears it or allows for the earlier strokes. Parts are told apart by colour number: 0 for axes,
 * ticks and frame, 1 for axis labels, 2 for numbers, 3 for the legend box, 4 for the title and a
 * curve given no colour, 8 for the grid.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EzPlotTaggedDevice.h"
#include "common/TestUtil.h"
#include "graphics/EzPlot.h"
#include "graphics/SGP.h"
#include "support/ErrorReport.h"

namespace {

// Pixel of a drawing position on the 640 by 480 device.
int pixel_x(double x) { return static_cast<int>(639 * x + 0.5); }
// Device rows count downwards, so y is flipped: y = 0 gives row 480 and y = 1 gives row 1. Adding
// 0.5 before the cast rounds to the nearest pixel for the non-negative positions used here.
int pixel_y(double y) { return 480 - static_cast<int>(479 * y + 0.5); }

// Compares whole strings, blanks included, so "0.0" does not match a padded " 0.0". The
// crossing-axis test relies on this.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& e : v)
    if (e == s)
      return true;
  return false;
}

// Members are built in the order declared, and sgp takes a reference to device, so device has to
// stay ahead of it. Tests that need a fresh record build their own device, context and plot
// instead.
class EzPlotRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { error_report_reset(); }

  // A failed ASSERT leaves only this helper, not the calling test: the remaining commands are
  // skipped, but the test carries on with the plot as it stands.
  void run(std::initializer_list<const char*> commands) {
    for (const char* c : commands)
      ASSERT_TRUE(plot.runCommand(c)) << c;
  }
  // Renders and returns what the error reporter wrote meanwhile.
  std::string render() {
    testutil::CaptureStdout capture;
    plot.render(&sgp);
    return capture.finish();
  }
  // The arrays end with this call while rendering comes later, so the tests depend on the plot not
  // needing them afterwards.
  void addLine(double x0, double y0, double x1, double y1) {
    const double x[] = {x0, x1};
    const double y[] = {y0, y1};
    plot.appendCurve(x, y, 2);
  }

  TaggedDevice device;  // 640 by 480, characters 8 by 16 pixels
  SGP sgp{device};
  EzPlot plot;
  // Character size as a fraction of the device, about 0.033 high and 0.0125 wide. Expected layout
  // positions are multiples of these two, so they must agree with the device's 8 by 16 characters.
  const double chh = 16.0 / 480;
  const double chw = 8.0 / 640;
};

// The requested interval count is a target, not a promise. For -250 to 1000 with 9 intervals the
// result is -300 to 1000 in 13 steps of 100; for 0 to 1 with 7 it is 5 steps of 0.2.
TEST(EzPlotAxisScale, ChoosesRoundLimits) {
  const struct {
    double min, max;
    int n;
    double axisMin, axisMax;
    int intervals;
  } cases[] = {
      {0, 9, 9, 0, 9, 9},       {0, 1, 7, 0, 1, 5},          {0, 100, 9, 0, 100, 10},
      {-1, 1, 7, -1, 1, 10},    {2, 7, 9, 2, 7, 10},         {0.13, 0.87, 4, 0, 1, 5},
      {-250, 1e3, 9, -300, 1000, 13}, {1e6, 3e6, 4, 1e6, 3e6, 4},
  };
  for (const auto& c : cases) {
    double lo = -99, hi = -99;
    int n = -99;
    ASSERT_EQ(axis_scale(c.min, c.max, c.n, &lo, &hi, &n), 1) << c.min << " " << c.max;
    // The tolerance is relative to the upper limit, so no case may have an expected maximum of 0
    // unless its result is exact.
    EXPECT_NEAR(lo, c.axisMin, 1e-9 * std::fabs(c.axisMax)) << c.min << " " << c.max;
    EXPECT_NEAR(hi, c.axisMax, 1e-9 * std::fabs(c.axisMax)) << c.min << " " << c.max;
    EXPECT_EQ(n, c.intervals) << c.min << " " << c.max;
    // No tolerance here: the chosen limits must enclose the data exactly, or end points would fall
    // outside the axis.
    EXPECT_LE(lo, c.min);
    EXPECT_GE(hi, c.max);
  }
}

TEST(EzPlotAxisScale, RefusesUnusableRanges) {
  // A plain TEST has no fixture SetUp, so the reporter is reset by hand.
  error_report_reset();
  // Equal and reversed limits, a zero interval count and non-finite limits are refused. In the
  // last case both limits are finite, but their difference overflows to infinity.
  const struct {
    double min, max;
    int n;
  } cases[] = {{1, 1, 9}, {2, 1, 9}, {0, 1, 0}, {NAN, 1, 9}, {0, INFINITY, 9}, {-INFINITY, 0, 9}, {-DBL_MAX, DBL_MAX, 9}};
  for (const auto& c : cases) {
    double lo = -99, hi = -99;
    int n = -99;
    testutil::CaptureStdout capture;
    EXPECT_EQ(axis_scale(c.min, c.max, c.n, &lo, &hi, &n), 0) << c.min << " " << c.max;
    std::string out = capture.finish();
    EXPECT_NE(out.find("[axis_scale]"), std::string::npos) << out;
    // A refused call leaves the caller's interval count as it was.
    EXPECT_EQ(n, -99);
  }
  testutil::CaptureStdout capture;
  double lo, hi;
  int n;
  axis_scale(1, 1, 9, &lo, &hi, &n);
  EXPECT_EQ(capture.finish(),
            "WARNING ERROR: Invalid params: min=1.000000, max=1.000000, num intervals=9 [axis_scale]\n");
}

// The digit count goes in and comes out: -1 asks for a choice based on the range, while 3 is kept.
// The width then covers the longest number, so 0 to 100 needs 5 places for "100.0" and -1 to 1
// needs 4 for "-1.0". Very large or small ranges switch to the g form, with one more place for a
// minus sign or a three-digit exponent.
TEST(EzPlotNumberFormat, WidthsAndDigits) {
  EzPlot plot;
  const struct {
    double min, max;
    int n, frac;
    const char* format;
    int width, digits;
  } cases[] = {
      {0, 9, 9, -1, "%3.1f", 3, 1},     {0, 1, 5, -1, "%3.1f", 3, 1},   {0, 100, 10, -1, "%5.1f", 5, 1},
      {-1, 1, 10, -1, "%4.1f", 4, 1},   {0, 2e7, 10, -1, "%7.1g", 7, 1}, {0, 9, 9, 3, "%5.3f", 5, 3},
      {0, 0.01, 5, -1, "%5.3f", 5, 3},  {-2e-7, 0, 2, -1, "%8.1g", 8, 1}, {0, 2e120, 10, -1, "%8.1g", 8, 1},
      {0, 9, 9, 2000000000, "%101.99f", 101, 99},
  };
  for (const auto& c : cases) {
    // The longest expected format, "%101.99f", takes 9 bytes with its terminator.
    char format[20];
    int width = -1, digits = c.frac;
    plot.makeNumberFormat(format, width, digits, c.min, c.max, c.n);
    EXPECT_STREQ(format, c.format) << c.min << " " << c.max;
    EXPECT_EQ(width, c.width) << c.min << " " << c.max;
    EXPECT_EQ(digits, c.digits) << c.min << " " << c.max;
  }
}

TEST_F(EzPlotRenderTest, NoCurvesDrawsNothingAndRemembersNothing) {
  run({"title Empty", "box"});
  EXPECT_EQ(render(), "");
  EXPECT_TRUE(device.strokes.empty());
  EXPECT_TRUE(device.labels.empty());
  // Without curves the context is not remembered either, unlike a render that has curves but stops
  // at a bad extent.
  EXPECT_EQ(plot.rememberedContext(), nullptr);
}

TEST_F(EzPlotRenderTest, DegenerateExtentWarnsAndDrawsNothing) {
  const double one[] = {3};
  const double x[] = {2, 2, 2};
  const double y[] = {1, 5, 1};
  const double nan[] = {NAN, 1, 2};
  // The cases are a single point, a constant x, a constant y, and an x array that starts with NaN.
  // All four share one device, so a stroke from any of them would also show up in the later
  // checks.
  for (int which = 0; which < 4; which++) {
    EzPlot p;
    if (which == 0)
      p.appendCurve(one, 1);
    else if (which == 1)
      p.appendCurve(x, y, 3);
    else if (which == 2)
      p.appendCurve(y, x, 3);
    else
      p.appendCurve(nan, y, 3);
    // An unusual window is set first, so the checks below show that render put the unit window
    // back even though it drew nothing.
    sgp.sgp2_window(-5, -5, 5, 5);
    testutil::CaptureStdout capture;
    p.render(&sgp);
    EXPECT_NE(capture.finish().find("Invalid params"), std::string::npos) << which;
    EXPECT_TRUE(device.strokes.empty()) << which;
    EXPECT_TRUE(device.labels.empty()) << which;
    EXPECT_EQ(p.rememberedContext(), &sgp);
    double x0, y0, x1, y1;
    sgp.getWindow(x0, y0, x1, y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(y1, 1);
  }
}

TEST_F(EzPlotRenderTest, InfiniteValueStopsTheRender) {
  const double y[] = {0, INFINITY, 1};
  plot.appendCurve(y, 3);
  EXPECT_NE(render().find("Invalid params"), std::string::npos);
  EXPECT_TRUE(device.strokes.empty());
}

// Data from 0 to 9 and 0 to 1 gives round limits equal to the data, with 9 and 5 intervals, so the
// curve's ends coincide with corners of the data area.
TEST_F(EzPlotRenderTest, DefaultLayoutLeavesRoomForNumbers) {
  addLine(0, 0, 9, 1);
  EXPECT_EQ(render(), "");
  const EzPlotLayout& o = plot.layout();
  EXPECT_DOUBLE_EQ(o.chh, chh);
  EXPECT_DOUBLE_EQ(o.chw, chw);
  EXPECT_EQ(o.nx, 9);
  EXPECT_EQ(o.ny, 5);
  EXPECT_STREQ(o.fx, "%3.1f");
  EXPECT_STREQ(o.fy, "%3.1f");
  // Room below for the x numbers, left for the y numbers (3 + 2 characters),
  // right for half of the last x number, a little above.
  EXPECT_DOUBLE_EQ(o.db, 1.5 * chh);
  EXPECT_DOUBLE_EQ(o.dl, 5 * chw);
  EXPECT_DOUBLE_EQ(o.dr, 1 - 0.7 * 3 * chw);
  EXPECT_DOUBLE_EQ(o.dt, 1 - 0.7 * chh);
  EXPECT_EQ(o.fl, o.dl);
  EXPECT_EQ(o.fb, o.db);

  // The curve runs corner to corner of the data area, in colour 4.
  auto curve = device.strokesIn(4);
  ASSERT_EQ(curve.size(), 1u);
  EXPECT_EQ(curve[0].line.x1, pixel_x(5 * chw));
  EXPECT_EQ(curve[0].line.y1, pixel_y(1.5 * chh));
  EXPECT_EQ(curve[0].line.x2, pixel_x(1 - 0.7 * 3 * chw));
  EXPECT_EQ(curve[0].line.y2, pixel_y(1 - 0.7 * chh));

  // Numbers: x without leading blanks, y right-aligned in three places.
  auto numbers = device.textsIn(2);
  const std::vector<std::string> expected = {"0.0", "1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0",
                                             "8.0", "9.0", "0.0", "0.2", "0.4", "0.6", "0.8", "1.0"};
  EXPECT_EQ(numbers, expected);
  // The first x number is centred on its tick, below the axis.
  const TaggedDevice::Label* first = device.findText("0.0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text.x, pixel_x(5 * chw - 1.5 * chw));
  EXPECT_EQ(first->text.y, pixel_y(1.5 * chh - 0.5 * chh));

  // Axis colour: the two axis lines, 10 + 6 major ticks and 9 * 4 + 5 * 4
  // minor ticks; no frame or grid.
  EXPECT_EQ(device.strokesIn(0).size(), 2u + 16u + 56u);
  EXPECT_TRUE(device.strokesIn(8).empty());
}

// Fixing one limit turns off rounding for that axis: the other end stays at the data maximum 7 and
// the interval count stays at 9. Left alone, 2 to 7 would be split into 10 intervals.
TEST_F(EzPlotRenderTest, FixedMinimumUsesTheRequestedIntervals) {
  addLine(2, 0, 7, 1);
  run({"xmin 0"});
  render();
  EXPECT_EQ(plot.layout().xa0, 0);
  EXPECT_DOUBLE_EQ(plot.layout().xa1, 7);
  EXPECT_EQ(plot.layout().nx, 9);
  // The curve starts at x = 2 of 7, inside the data area.
  const EzPlotLayout& o = plot.layout();
  auto curve = device.strokesIn(4);
  ASSERT_EQ(curve.size(), 1u);
  EXPECT_EQ(curve[0].line.x1, pixel_x(o.dl + 2.0 / 7 * (o.dr - o.dl)));
}

TEST_F(EzPlotRenderTest, FractionDigitsCommandSetsTheFormat) {
  addLine(0, 0, 9, 1);
  run({"lxfrac 3"});
  render();
  EXPECT_STREQ(plot.layout().fx, "%5.3f");
  EXPECT_TRUE(contains(device.textsIn(2), "4.000"));
}

// Both requests are cut to 99 digits. The width 101 is those digits plus one leading digit and the
// point, so the text for 4 is 101 characters long.
TEST_F(EzPlotRenderTest, HugeFractionDigitCountIsBounded) {
  addLine(0, 0, 9, 1);
  run({"lxfrac 2000000000", "lyfrac 150"});
  render();
  EXPECT_STREQ(plot.layout().fx, "%101.99f");
  EXPECT_STREQ(plot.layout().fy, "%101.99f");
  const std::string four = "4." + std::string(99, '0');
  EXPECT_TRUE(contains(device.textsIn(2), four));
}

TEST_F(EzPlotRenderTest, CrossedFixedLimitsDrawNothing) {
  addLine(0, 0, 9, 1);
  run({"xmin 5", "xmax 1"});
  EXPECT_NE(render().find("[EzPlot::render]"), std::string::npos);
  EXPECT_TRUE(device.strokes.empty());
  // Releasing the x limits first makes the equal y limits the only reason left to refuse. The
  // strokes need no clearing, as the first render must have drawn none.
  run({"xautoscale", "ymin 1", "ymax 1"});
  EXPECT_NE(render().find("[EzPlot::render]"), std::string::npos);
  EXPECT_TRUE(device.strokes.empty());
}

TEST_F(EzPlotRenderTest, InvisibleCurveStillCountsForTheExtent) {
  const double y1[] = {0, 1, 2};
  const double y2[] = {-50, 50};
  plot.appendCurve(y1, 3);
  plot.appendCurve(y2, 2);
  run({"curve 2", "noline", "color 12"});
  render();
  // The first curve only spans 0 to 2, so limits of -60 and 60 can only come from the second
  // curve's -50 to 50, rounded outwards.
  EXPECT_EQ(plot.layout().ya0, -60);
  EXPECT_EQ(plot.layout().ya1, 60);
  // "noline" changes the default, so neither curve draws a line.
  EXPECT_TRUE(device.strokesIn(4).empty());
  EXPECT_TRUE(device.strokesIn(12).empty());
}

// Each curve has two points and no line, so the stroke count in colour 4 is twice that of one
// symbol. The circle's count is measured from the context rather than written down, so it follows
// any change in how circles are split into chords.
TEST_F(EzPlotRenderTest, SymbolKindsAndStrokes) {
  // A circle symbol is the context's own circle of radius w.
  TaggedDevice circleDevice;
  SGP circleContext(circleDevice);
  circleContext.moveTo(0.5, 0.5);
  circleContext.circle(chw);
  const size_t chords = circleDevice.strokes.size();
  ASSERT_GE(chords, 72u);

  const struct {
    int kind;
    size_t strokes;
  } cases[] = {{1, 2}, {2, 2}, {3, 4}, {4, chords}, {5, 3}, {6, 0}};
  for (const auto& c : cases) {
    TaggedDevice d;
    SGP g(d);
    EzPlot p;
    const double y[] = {0, 1};
    p.appendCurve(y, 2);
    p.runCommand("noline");
    p.runCommand(("symbol " + std::to_string(c.kind)).c_str());
    p.render(&g);
    EXPECT_EQ(d.strokesIn(4).size(), 2 * c.strokes) << c.kind;
  }
}

TEST_F(EzPlotRenderTest, SquareSymbolSurroundsThePoint) {
  addLine(0, 0, 9, 1);
  run({"noline", "symbol 3"});
  render();
  const EzPlotLayout& o = plot.layout();
  auto s = device.strokesIn(4);
  // Two points with four sides each. The sides run lower left, lower right, upper right, upper
  // left, so the third stroke ends at the upper left corner.
  ASSERT_EQ(s.size(), 8u);
  // First side of the first square: from (-w/2, -h/2) to (+w/2, -h/2).
  EXPECT_EQ(s[0].line.x1, pixel_x(o.dl - chw / 2));
  EXPECT_EQ(s[0].line.y1, pixel_y(o.db - chh / 2));
  EXPECT_EQ(s[0].line.x2, pixel_x(o.dl + chw / 2));
  EXPECT_EQ(s[0].line.y2, pixel_y(o.db - chh / 2));
  EXPECT_EQ(s[2].line.x2, pixel_x(o.dl - chw / 2));
  EXPECT_EQ(s[2].line.y2, pixel_y(o.db + chh / 2));
}

TEST_F(EzPlotRenderTest, SymbolFrequencyKeepsTheLastPoint) {
  // With every third point marked, 10 points give 0, 3, 6 and 9, the last being a multiple anyway.
  // 11 points give those four plus the last point 10, and 2 points give 0 and 1.
  const struct {
    int n;
    size_t symbols;
  } cases[] = {{10, 4}, {11, 5}, {2, 2}};
  for (const auto& c : cases) {
    TaggedDevice d;
    SGP g(d);
    EzPlot p;
    std::vector<double> y(c.n);
    for (int i = 0; i < c.n; i++)
      y[i] = i;
    p.appendCurve(y.data(), c.n);
    p.runCommand("noline");
    p.runCommand("symbol 2");
    p.runCommand("symbol every 3");
    p.render(&g);
    EXPECT_EQ(d.strokesIn(4).size(), 2 * c.symbols) << c.n;
  }
}

TEST_F(EzPlotRenderTest, PointsBeyondFixedLimitsAreClippedButKeepTheirSymbols) {
  const double x[] = {0, 4, 9};
  const double y[] = {0, 1, 1};
  plot.appendCurve(x, y, 3);
  run({"xmax 4.5", "ymax 0.5", "symbol 2"});
  render();
  const EzPlotLayout& o = plot.layout();
  const int right = pixel_x(o.dr);
  const int top = pixel_y(o.dt);
  auto s = device.strokesIn(4);
  // One clipped segment (the second lies wholly above the data area) and
  // the plus at point 0; points 1 and 2 lie above ymax, so no symbol.
  ASSERT_EQ(s.size(), 3u);
  // The line from (0, 0) to (4, 1) meets ymax 0.5 at x = 2, so it is cut by the top edge and not
  // by the right one.
  EXPECT_EQ(s[0].line.y2, top);
  EXPECT_LE(s[0].line.x2, right);

  // With the top open, the symbol at x = 9 is drawn beyond the right edge,
  // where no line goes.
  run({"yautoscale", "xmax 8.9"});
  device.strokes.clear();
  render();
  s = device.strokesIn(4);
  // The two segments come first, then three pluses of two strokes each, so strokes 6 and 7 belong
  // to the last point.
  ASSERT_EQ(s.size(), 2u + 3 * 2u);
  const int edge = pixel_x(plot.layout().dr);
  EXPECT_EQ(s[1].line.x2, edge);
  EXPECT_GT(s[6].line.x2, edge);  // the plus at the last point
  EXPECT_GT(s[7].line.x1, edge);
}

TEST_F(EzPlotRenderTest, CurveColourAndDashPerCurve) {
  addLine(0, 0, 9, 1);
  addLine(0, 1, 9, 0);
  // Colour and dash follow "curve 2" and touch only that curve, whereas "noline" in an earlier
  // test changes the default for both.
  run({"curve 2", "color 12", "dash 2"});
  render();
  auto first = device.strokesIn(4);
  auto second = device.strokesIn(12);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].style, 100);
  EXPECT_EQ(second[0].style, 103);
}

TEST_F(EzPlotRenderTest, CrossingAxisRunsThroughTheData) {
  addLine(0, -1, 9, 1);
  run({"ycross 0"});
  render();
  const EzPlotLayout& o = plot.layout();
  EXPECT_EQ(o.db, 0);  // no room taken below for the numbers
  // 0 lies halfway between the limits -1 and 1, so the crossing sits in the middle of the data
  // area.
  EXPECT_DOUBLE_EQ(o.yx, o.db + (o.dt - o.db) / 2);
  // The x axis line in the axis colour through the middle.
  const int y = pixel_y(o.yx);
  bool found = false;
  for (const auto& s : device.strokesIn(0))
    if (s.line.y1 == y && s.line.y2 == y && s.line.x1 == pixel_x(o.fl) && s.line.x2 == pixel_x(o.fr))
      found = true;
  EXPECT_TRUE(found);
  // The x number at the y axis would sit on the y numbers: left out.
  auto numbers = device.textsIn(2);
  EXPECT_FALSE(contains(numbers, "0.0"));
  EXPECT_TRUE(contains(numbers, "1.0"));
  EXPECT_TRUE(contains(numbers, " 0.0"));
  EXPECT_TRUE(contains(numbers, "-1.0"));
}

TEST_F(EzPlotRenderTest, MissingAndLogarithmicAxes) {
  addLine(0, 0, 9, 1);
  run({"noxaxis"});
  render();
  EXPECT_EQ(plot.layout().db, 0);
  // The y numbers stop at 1.0, so "5.0" could only come from the x axis.
  EXPECT_FALSE(contains(device.textsIn(2), "5.0"));
  EXPECT_EQ(device.textsIn(1), std::vector<std::string>{""});  // the y label only
  size_t axisStrokes = device.strokesIn(0).size();
  EXPECT_EQ(axisStrokes, 1u + 6u + 20u);  // the y axis only

  run({"xlog"});
  device.strokes.clear();
  device.labels.clear();
  render();
  // A logarithmic x axis gets its room below back, but neither its numbers nor its strokes are
  // drawn, so the stroke count matches the render without an x axis.
  EXPECT_DOUBLE_EQ(plot.layout().db, 1.5 * chh);
  EXPECT_FALSE(contains(device.textsIn(2), "5.0"));
  EXPECT_EQ(device.strokesIn(0).size(), axisStrokes);
}

TEST_F(EzPlotRenderTest, GridFrameTitleAndLabels) {
  addLine(0, 0, 9, 1);
  run({"grid", "title Raw Projection", "xlabel Detector", "ylabel Value"});
  render();
  const EzPlotLayout& o = plot.layout();
  // One grid line for each major tick: 10 across the x axis and 6 across the y axis.
  EXPECT_EQ(device.strokesIn(8).size(), 10u + 6u);
  // Frame, axis lines, ticks.
  EXPECT_EQ(device.strokesIn(0).size(), 4u + 2u + 16u + 56u);
  EXPECT_DOUBLE_EQ(o.ft, 1 - 2 * chh);

  // The title is drawn twice as high as the characters, centred over the
  // frame at the top of the viewport.
  const TaggedDevice::Label* title = device.findText("Raw Projection");
  ASSERT_NE(title, nullptr);
  // The product may land just beside 32 in floating point, so it is rounded before the cast, which
  // would otherwise cut it to 31.
  EXPECT_EQ(title->pointSize, static_cast<int>(std::lround(2 * chh * 480)));
  // The expected position takes the title to be 100 pixels wide, whatever its text, and moves left
  // by half of that.
  EXPECT_EQ(title->text.x, pixel_x(o.fl + (o.fr - o.fl) / 2 - 100.0 / 640 / 2));
  EXPECT_EQ(title->text.y, pixel_y(1));
  EXPECT_EQ(device.textsIn(4), std::vector<std::string>{"Raw Projection"});

  // The y label is turned; its turned extent (the device's text height)
  // moves the frame's left edge.
  const TaggedDevice::Label* ylabel = device.findText("Value");
  ASSERT_NE(ylabel, nullptr);
  EXPECT_DOUBLE_EQ(ylabel->text.angle, 90.0);
  EXPECT_EQ(ylabel->text.x, 0);
  EXPECT_DOUBLE_EQ(o.dl, 20.0 / 640 + 5 * chw);
  const TaggedDevice::Label* xlabel = device.findText("Detector");
  ASSERT_NE(xlabel, nullptr);
  EXPECT_DOUBLE_EQ(xlabel->text.angle, 0.0);
  EXPECT_EQ(xlabel->text.y, pixel_y(1.5 * chh));
  // The x label adds another 1.5 character heights to the 1.5 already kept for the numbers.
  EXPECT_DOUBLE_EQ(o.db, 3 * chh);
  EXPECT_EQ(device.textsIn(1), (std::vector<std::string>{"Detector", "Value"}));
}

TEST_F(EzPlotRenderTest, ViewportFromOriginAndLength) {
  addLine(0, 0, 9, 1);
  run({"yporigin .5", "ylength .5", "xporigin 0.6", "xlength 0.8", "box"});
  render();
  const EzPlotLayout& o = plot.layout();
  EXPECT_DOUBLE_EQ(o.vy0, 0.5);
  EXPECT_DOUBLE_EQ(o.vy1, 1.0);
  EXPECT_DOUBLE_EQ(o.vx0, 0.6);
  // 0.6 + 0.8 would reach 1.4, so the right edge stops at the device's edge.
  EXPECT_DOUBLE_EQ(o.vx1, 1.0);  // clamped
  for (const auto& s : device.strokes) {
    // Ticks and similar marks may reach a little outside the viewport, so 8 pixels are allowed.
    // Rows grow downwards, which makes the lower bound on y an upper bound on the row.
    EXPECT_GE(s.line.x1, pixel_x(0.6) - 8);
    EXPECT_LE(s.line.y1, pixel_y(0.5) + 8);
  }
}

TEST_F(EzPlotRenderTest, LegendInsideAndOutside) {
  addLine(0, 0, 9, 1);
  addLine(0, 1, 9, 0);
  run({"curve 2", "legend Falling", "symbol 3", "color 12"});
  render();
  // Legend width: the 100 pixel text plus one character on either side, 0.18125 in all. Only curve
  // 2 has a legend text, so the box holds one entry.
  const double W = 100.0 / 640 + 2 * chw;
  const EzPlotLayout& o = plot.layout();
  EXPECT_DOUBLE_EQ(o.fr, 1 - 0.7 * 3 * chw);  // inside: the frame keeps its width

  // The box in the legend box colour, one entry high.
  auto box = device.strokesIn(3);
  ASSERT_EQ(box.size(), 4u);
  EXPECT_EQ(box[0].line.x1, pixel_x(1 - W));
  EXPECT_EQ(box[0].line.y1, pixel_y(1 - 0.7 * chh - 3 * chh));
  EXPECT_EQ(box[1].line.x2, pixel_x(1));
  EXPECT_EQ(box[1].line.y2, pixel_y(1 - 0.7 * chh));

  // Text half a character above the sample line, one character in.
  const double base = 1 - 0.7 * chh - 2 * chh;
  const TaggedDevice::Label* text = device.findText("Falling");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text.x, pixel_x(1 - W + chw));
  EXPECT_EQ(text->text.y, pixel_y(base + 0.5 * chh));

  // Sample line and five small squares in the curve's colour, then the
  // curve itself with its squares.
  auto red = device.strokesIn(12);
  // 30 strokes: the sample line, 20 for its five squares, the curve, and 8 for the squares at its
  // two points.
  ASSERT_EQ(red.size(), 1u + 5 * 4u + 1u + 2 * 4u);
  EXPECT_EQ(red[0].line.x1, pixel_x(1 - W + chw));
  EXPECT_EQ(red[0].line.x2, pixel_x(1 - chw));
  EXPECT_EQ(red[0].line.y1, pixel_y(base));
  // Squares on the sample line reach a quarter of a character to each side, half the size of those
  // on the curve.
  EXPECT_EQ(red[1].line.x1, pixel_x(1 - W + chw - chw / 4));
  EXPECT_EQ(red[1].line.x2, pixel_x(1 - W + chw + chw / 4));

  run({"legendbox outside"});
  render();
  // Outside, the frame gives up the legend width plus half a character. Only the layout is read
  // here, so the strokes pile up until they are cleared below.
  EXPECT_DOUBLE_EQ(plot.layout().fr, 1 - (W + 0.5 * chw) - 0.7 * 3 * chw);

  run({"legendbox none"});
  device.strokes.clear();
  render();
  EXPECT_TRUE(device.strokesIn(3).empty());
}

TEST_F(EzPlotRenderTest, LegendAtAFixedPlace) {
  addLine(0, 0, 9, 1);
  run({"curve 1", "legend Rising", "xlegend 0.5", "ylegend 0.5", "legendbox outside"});
  render();
  const double W = 100.0 / 640 + 2 * chw;
  // With a fixed place, "outside" takes no width from the frame. The given point is the box's
  // upper right corner, so its left side lies at 0.5 - W.
  EXPECT_DOUBLE_EQ(plot.layout().fr, 1 - 0.7 * 3 * chw);
  auto box = device.strokesIn(3);
  ASSERT_EQ(box.size(), 4u);
  EXPECT_EQ(box[0].line.x1, pixel_x(0.5 - W));
  EXPECT_EQ(box[1].line.y2, pixel_y(0.5));
}

TEST_F(EzPlotRenderTest, TextSizeIsAppliedBeforeMeasuring) {
  addLine(0, 0, 9, 1);
  run({"textsize 0.6"});
  render();
  ASSERT_GE(device.fonts.size(), 2u);
  // A size of 0.6 has to arrive as 1; simply cutting it to an integer would give 0.
  EXPECT_EQ(device.fonts[1].pointSize, 1);
}

TEST_F(EzPlotRenderTest, ReplotDrawsAgainUntilCleared) {
  addLine(0, 0, 9, 1);
  render();
  const size_t once = device.strokes.size();
  ASSERT_GT(once, 0u);
  EXPECT_TRUE(plot.runCommand("replot"));
  // "replot" draws on the context remembered from the last render, adding the same strokes again.
  // "clear" forgets that context, so the later "replot" leaves the count unchanged.
  EXPECT_EQ(device.strokes.size(), 2 * once);
  plot.runCommand("clear");
  EXPECT_EQ(plot.rememberedContext(), nullptr);
  plot.runCommand("replot");
  EXPECT_EQ(device.strokes.size(), 2 * once);
}

// A device whose characters follow the font, with line spacing above the
// point size as real fonts have.
class FontFollowingDevice : public TaggedDevice {
 public:
  FontFollowingDevice() { ppp = 0.75; }
  // Multiplying before dividing keeps the integer result precise: 12 points give a height of 19
  // and a width of 8. As the height exceeds the point size, using a measured height as the next
  // point size would make the text grow with each render.
  int getCharHeight() override { return pointSize * 19 / 12; }
  int getCharWidth() override { return pointSize * 2 / 3; }
};

TEST_F(EzPlotRenderTest, RepeatedRendersOnOneContextDrawAlike) {
  FontFollowingDevice d;
  SGP g(d);
  const int before = g.font().pointSize;
  addLine(0, 0, 9, 1);
  run({"title Same", "xlabel X", "ylabel Y"});
  plot.render(&g);
  // render has to put the context's font back after the larger title, or the second render would
  // measure different characters and shift the layout.
  EXPECT_EQ(g.font().pointSize, before);
  const double firstChh = plot.layout().chh;
  const auto firstStrokes = d.strokes.size();
  // Taken as a copy, since the labels are cleared before the second render.
  const auto firstTitle = d.labels[0];
  d.strokes.clear();
  d.labels.clear();
  plot.render(&g);
  EXPECT_DOUBLE_EQ(plot.layout().chh, firstChh);
  EXPECT_EQ(d.strokes.size(), firstStrokes);
  ASSERT_FALSE(d.labels.empty());
  EXPECT_EQ(d.labels[0].text.text, "Same");
  EXPECT_EQ(d.labels[0].pointSize, firstTitle.pointSize);
  EXPECT_EQ(d.labels[0].text.x, firstTitle.text.x);
}

TEST_F(EzPlotRenderTest, NotANumberInsideACurveSkipsItsSegments) {
  // The NaN sits inside the curve and in y, so the extent still comes from the other values and no
  // warning is written. A NaN at the start of x stops the render in the degenerate-extent test.
  const double y[] = {0, 1, NAN, 3, 4};
  plot.appendCurve(y, 5);
  run({"symbol 1"});
  EXPECT_EQ(render(), "");
  // Segments 0-1 and 3-4 remain; symbols at points 0, 1, 3 and 4.
  EXPECT_EQ(device.strokesIn(4).size(), 2u + 4 * 2u);
}

// With no device to ask, the character size falls back to 0.04 by 0.0125. The commands cover
// title, turned label, legend and circle symbol, so each of these paths has to finish without a
// device.
TEST_F(EzPlotRenderTest, RendersWithoutADevice) {
  SGP bare(640, 480);
  addLine(0, 0, 9, 1);
  run({"title T", "ylabel Y", "curve 1", "legend L", "symbol 4"});
  plot.render(&bare);
  EXPECT_DOUBLE_EQ(plot.layout().chh, 0.04);
  EXPECT_DOUBLE_EQ(plot.layout().chw, 0.0125);
  EXPECT_EQ(plot.rememberedContext(), &bare);
}

}  // namespace
