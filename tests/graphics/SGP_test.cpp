/*
 * Checks how SGP turns world coordinates into device calls, using a recording device of 640 by 480
 * pixels. A point goes through the user matrix, the window and the viewport to normalised
 * coordinates (NDC); lines are clipped there, text is not, and the result is rounded to pixels
 * with rows counted from the top. Tests set up this state, issue moves and draws, then compare the
 * recorded calls. Moves, lines and arcs share one current position, so their order matters. Some
 * tests build an SGP from a size alone to cover use without a device.
 */
#include "graphics/SGP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RecordingDevice.h"
#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

const double kPi = 3.14159265358979323846;

class SGPTest : public ::testing::Test {
 protected:
  void SetUp() override { error_report_reset(); }
  // As a fixture member it outlives the SGP that each test builds on it as a local.
  RecordingDevice device;  // 640 by 480
};

void expect_line(const RecordingDevice::Line& l, int x1, int y1, int x2, int y2) {
  EXPECT_EQ(l.x1, x1);
  EXPECT_EQ(l.y1, y1);
  EXPECT_EQ(l.x2, x2);
  EXPECT_EQ(l.y2, y2);
}

TEST_F(SGPTest, NdcCornersAndCentreMapToDevicePixels) {
  SGP sgp(device);
  const struct {
    double x, y;
    int px, py;
  } cases[] = {{0, 0, 0, 480}, {1, 1, 639, 1}, {0.5, 0.5, 320, 240}, {0.25, 0.75, 160, 121}};
  for (const auto& c : cases) {
    sgp.penToNdc(c.x, c.y, false);
    EXPECT_EQ(sgp.penX(), c.px) << c.x << "," << c.y;
    EXPECT_EQ(sgp.penY(), c.py) << c.x << "," << c.y;
  }
  EXPECT_TRUE(device.lines.empty());

  sgp.penToNdc(0, 0, false);
  sgp.penToNdc(1, 1, true);
  ASSERT_EQ(device.lines.size(), 1u);
  expect_line(device.lines[0], 0, 480, 639, 1);
}

TEST_F(SGPTest, WithoutDeviceRowsAreNotTurned) {
  SGP sgp(640, 480);
  // The row is not subtracted from the height here, so y = 0 gives row 0 and y = 1 gives 479.
  sgp.penToNdc(0, 0, false);
  EXPECT_EQ(sgp.penY(), 0);
  sgp.penToNdc(1, 1, true);
  EXPECT_EQ(sgp.penX(), 639);
  EXPECT_EQ(sgp.penY(), 479);
}

TEST_F(SGPTest, NonFiniteNdcPointLeavesPenAlone) {
  SGP sgp(device);
  sgp.penToNdc(0.5, 0.5, false);
  // The call returns false and keeps the old pen position, so a bad point cannot spoil the start
  // of the next line.
  EXPECT_FALSE(sgp.penToNdc(NAN, 0.5, true));
  EXPECT_FALSE(sgp.penToNdc(0.5, INFINITY, true));
  EXPECT_EQ(sgp.penX(), 320);
  EXPECT_EQ(sgp.penY(), 240);
  EXPECT_TRUE(device.lines.empty());
  // Far but finite points are limited, not converted out of range.
  EXPECT_TRUE(sgp.penToNdc(1e300, -1e300, false));
}

TEST_F(SGPTest, DegenerateWindowWarnsAndKeepsOldWindow) {
  SGP sgp(device);
  sgp.sgp2_window(0, 0, 2, 1);
  testutil::CaptureStdout capture;
  // The arguments are both minima, then both maxima. Equal x limits are refused like the reversed
  // y limits in the next call, since a window of no width cannot be inverted.
  sgp.sgp2_window(0, 0, 0, 1);
  sgp.sgp2_window(0, 3, 1, 2);
  EXPECT_EQ(capture.finish(),
            "WARNING ERROR: Minimum > Maximum [sgp2_window]\n"
            "WARNING ERROR: Minimum > Maximum [sgp2_window]\n");
  double x0, y0, x1, y1;
  sgp.getWindow(x0, y0, x1, y1);
  EXPECT_EQ(x0, 0.0);
  EXPECT_EQ(y0, 0.0);
  EXPECT_EQ(x1, 2.0);
  EXPECT_EQ(y1, 1.0);
}

TEST_F(SGPTest, TransformsRebuildOnceAfterWindowChange) {
  SGP sgp(device);
  // A tiny viewport makes every rebuild warn, so the warnings count rebuilds.
  sgp.setViewport(0, 0, 1e-4, 1e-4);
  {
    // This first rebuild belongs to the viewport change. Its warning is swallowed here so that the
    // count below starts with the window change.
    testutil::CaptureStdout quiet;
    sgp.updateTransform();
    quiet.finish();
  }
  testutil::CaptureStdout capture;
  // Setting the window merely marks the transform stale. The first lineTo rebuilds it and the
  // second finds it current, which gives one warning in all.
  sgp.sgp2_window(0, 0, 2, 1);
  EXPECT_TRUE(sgp.transformStale());
  sgp.lineTo(1, 1);
  EXPECT_FALSE(sgp.transformStale());
  sgp.lineTo(2, 0);
  const std::string out = capture.finish();
  size_t count = 0;
  // Searching on from p + 1 steps past the match just counted; starting at p would find it again
  // for ever.
  for (size_t p = out.find("[TransformationMatrix2D::invert]"); p != std::string::npos;
       p = out.find("[TransformationMatrix2D::invert]", p + 1))
    count++;
  EXPECT_EQ(count, 1u) << out;
}

TEST_F(SGPTest, LineMapsWindowToPixels) {
  SGP sgp(device);
  sgp.sgp2_window(0, 0, 2, 1);
  sgp.moveTo(0, 0);
  sgp.lineTo(2, 1);
  // The second line starts where the first ended. Its end (1, 0.5) is the middle of the 2 by 1
  // window, so it lands on the centre pixel (320, 240).
  sgp.lineTo(1, 0.5);
  ASSERT_EQ(device.lines.size(), 2u);
  expect_line(device.lines[0], 0, 480, 639, 1);
  expect_line(device.lines[1], 639, 1, 320, 240);
  EXPECT_EQ(sgp.currentX(), 1.0);
  EXPECT_EQ(sgp.currentY(), 0.5);
}

TEST_F(SGPTest, LineIsClippedToClipRectangle) {
  SGP sgp(device);
  // Both ends are outside and the middle is visible, so the line has to be cut at each side
  // instead of being rejected for its end points.
  sgp.moveTo(-1, 0.5);
  sgp.lineTo(2, 0.5);
  ASSERT_EQ(device.lines.size(), 1u);
  expect_line(device.lines[0], 0, 240, 639, 240);

  // A smaller clip rectangle in NDC.
  sgp.setClipRect(0.25, 0.25, 0.75, 0.75);
  sgp.moveTo(0.5, 0);
  sgp.lineTo(0.5, 1);
  ASSERT_EQ(device.lines.size(), 2u);
  // The cuts at y = 0.25 and 0.75 give 120.25 and 359.75 before truncation, hence rows 480 - 120 =
  // 360 and 480 - 359 = 121.
  expect_line(device.lines[1], 320, 360, 320, 121);
}

TEST_F(SGPTest, InvisibleLineDrawsNothingButMovesCurrentPosition) {
  SGP sgp(device);
  sgp.moveTo(-1, 0.2);
  sgp.lineTo(-0.5, 0.8);
  EXPECT_TRUE(device.lines.empty());
  // The position is kept unclipped, so that the next line starts from the true point and not from
  // an edge.
  EXPECT_EQ(sgp.currentX(), -0.5);
  EXPECT_EQ(sgp.currentY(), 0.8);

  sgp.lineTo(NAN, 0.5);
  EXPECT_TRUE(device.lines.empty());
}

TEST_F(SGPTest, ViewportAndUserMatrixShapeTheMapping) {
  SGP sgp(device);
  sgp.sgp2_window(0, 0, 10, 10);
  sgp.setViewport(0.5, 0.5, 1, 1);
  sgp.moveTo(0, 0);
  sgp.lineTo(10, 10);
  ASSERT_EQ(device.lines.size(), 1u);
  // With the viewport in the upper right quarter, the window's origin maps to NDC (0.5, 0.5) and
  // so to the centre pixel.
  expect_line(device.lines[0], 320, 240, 639, 1);

  // The user matrix acts before the window: halve, then map.
  TransformationMatrix2D half;
  // The two scale entries are set and the others stay as constructed. World (10, 10) becomes (5,
  // 5), the middle of the window.
  half.m[0][0] = half.m[1][1] = 0.5;
  sgp.setViewport(0, 0, 1, 1);
  sgp.setUserTransform(half);
  sgp.moveTo(0, 0);
  sgp.lineTo(10, 10);
  ASSERT_EQ(device.lines.size(), 2u);
  expect_line(device.lines[1], 0, 480, 320, 240);
  double x = 0.5, y = 0.5;
  // The inverse has to undo the user matrix as well: NDC 0.5 is 5 in the window, which is 10
  // before the halving.
  sgp.ndcToWorld().applyToPoint(x, y);
  EXPECT_NEAR(x, 10.0, 1e-12);
  EXPECT_NEAR(y, 10.0, 1e-12);
}

TEST_F(SGPTest, BoxDrawsFourSidesAndEndsAtItsCorner) {
  SGP sgp(device);
  sgp.sgp2_window(0, 0, 2, 1);
  sgp.drawBox(0.5, 0.25, 1.5, 0.75);
  ASSERT_EQ(device.lines.size(), 4u);
  // The box spans 0.25 to 0.75 of the window both ways. Its right edge is 0.75 * 639 + 0.5 =
  // 479.75, cut to 479; its lower edge is 0.25 * 479 + 0.5 = 120.25, cut to 120 and then turned.
  const int left = 160, right = 479, bottom = 480 - 120, top = 480 - 359;
  expect_line(device.lines[0], left, bottom, right, bottom);
  expect_line(device.lines[1], right, bottom, right, top);
  expect_line(device.lines[2], right, top, left, top);
  expect_line(device.lines[3], left, top, left, bottom);
  EXPECT_EQ(sgp.currentX(), 0.5);
  EXPECT_EQ(sgp.currentY(), 0.25);
}

TEST_F(SGPTest, PolylineDrawsClippedSegmentsAndKeepsCurrentPosition) {
  SGP sgp(device);
  sgp.moveTo(0.3, 0.3);
  const double x[] = {0.0, 1.0, 1.0, 2.0, 0.5};
  const double y[] = {0.0, 1.0, 2.0, 2.0, 0.5};
  sgp.polylineAbs(x, y, 5);
  // The second segment only touches the clip rectangle's corner, the third
  // lies above it, and the last is clipped from the unclipped (2, 2) on to
  // (0.5, 0.5).
  ASSERT_EQ(device.lines.size(), 3u);
  expect_line(device.lines[0], 0, 480, 639, 1);
  expect_line(device.lines[1], 639, 1, 639, 1);
  expect_line(device.lines[2], 639, 1, 320, 240);
  EXPECT_EQ(sgp.currentX(), 0.3);
  EXPECT_EQ(sgp.currentY(), 0.3);

  // One point or none makes no segment, so nothing is added.
  sgp.polylineAbs(x, y, 1);
  sgp.polylineAbs(x, y, 0);
  EXPECT_EQ(device.lines.size(), 3u);
}

TEST_F(SGPTest, ArcEndsAreOrderFreeAndCircleReturnsToCentre) {
  SGP a(device);
  a.sgp2_window(-2, -2, 2, 2);
  a.moveTo(0.1, 0.2);
  a.arc(1.0, 0.3, 1.2);
  // This must be a copy, because the device's vector is cleared and filled again below.
  const auto forward = device.lines;
  EXPECT_NEAR(a.currentX(), 0.1, 1e-12);
  EXPECT_NEAR(a.currentY(), 0.2, 1e-12);
  device.lines.clear();
  // The arc returns to its centre only to within rounding, so the centre is set again to make both
  // runs start from identical numbers.
  a.moveTo(0.1, 0.2);
  a.arc(1.0, 1.2, 0.3);
  // Swapping the two angles must give the same chords in the same order, so the arc is not drawn
  // backwards.
  ASSERT_EQ(device.lines.size(), forward.size());
  for (size_t i = 0; i < forward.size(); i++) {
    expect_line(device.lines[i], forward[i].x1, forward[i].y1, forward[i].x2, forward[i].y2);
  }
  // 0.9 radians is 51.6 degrees: ten full steps and a remainder.
  EXPECT_EQ(forward.size(), 11u);

  device.lines.clear();
  a.moveTo(0, 0);
  a.arc(1.0, 0.0, 0.05);  // under 5 degrees: one chord
  EXPECT_EQ(device.lines.size(), 1u);

  device.lines.clear();
  a.moveTo(0.5, -0.25);
  a.circle(1.0);
  EXPECT_NEAR(a.currentX(), 0.5, 1e-12);
  EXPECT_NEAR(a.currentY(), -0.25, 1e-12);
  // A full turn in steps of 5 degrees takes 72 chords; the lower bound leaves room for a short
  // extra one from rounding.
  ASSERT_GE(device.lines.size(), 72u);
  // A closed outline: every chord starts where the previous ended, the last
  // ends where the first began, and every vertex lies on the circle.
  for (size_t i = 1; i < device.lines.size(); i++) {
    EXPECT_EQ(device.lines[i].x1, device.lines[i - 1].x2);
    EXPECT_EQ(device.lines[i].y1, device.lines[i - 1].y2);
  }
  EXPECT_EQ(device.lines.back().x2, device.lines.front().x1);
  EXPECT_EQ(device.lines.back().y2, device.lines.front().y1);
  // This is the centre in unrounded pixels. In a window from -2 to 2, 0.5 lies at 2.5 / 4 = 0.625
  // of the width and -0.25 at 1.75 / 4 = 0.4375 of the height.
  const double cx = 639 * 0.625 + 0.5, cy = 480 - (479 * 0.4375 + 0.5);
  for (const auto& l : device.lines) {
    // Dividing by 639 or 479 and multiplying by 4 turns pixels back into world units, which undoes
    // the different scales of the axes. One pixel is at most about 0.008 units, so the tolerance
    // covers little more than the rounding.
    EXPECT_NEAR(std::hypot((l.x2 - cx) / 639 * 4, (l.y2 - cy) / 479 * 4), 1.0, 0.01);
  }
}

TEST_F(SGPTest, ArcWithNonFiniteAngleDrawsNothing) {
  SGP sgp(device);
  sgp.moveTo(0.5, 0.5);
  sgp.arc(0.25, 0.0, INFINITY);
  sgp.arc(0.25, NAN, 1.0);
  // Opposite infinities are tried as well, because their difference is infinite and no number of
  // steps could cover it.
  sgp.arc(0.25, -INFINITY, INFINITY);
  EXPECT_TRUE(device.lines.empty());
  EXPECT_EQ(sgp.currentX(), 0.5);
  EXPECT_EQ(sgp.currentY(), 0.5);
}

TEST_F(SGPTest, TextDrawsAtMappedPointWithAngleAndNoClipping) {
  SGP sgp(device);
  sgp.sgp2_window(0, 0, 2, 1);
  // The angle is given in radians and reaches the device in degrees, so pi / 2 is recorded as 90.
  sgp.setTextAngle(kPi / 2);
  sgp.moveTo(1, 0.5);
  sgp.drawString("abc");
  sgp.moveTo(3, 0.5);  // outside the clip rectangle: still drawn
  // An empty string still produces a device call.
  sgp.drawString(std::string());
  ASSERT_EQ(device.texts.size(), 2u);
  EXPECT_EQ(device.texts[0].text, "abc");
  EXPECT_EQ(device.texts[0].x, 320);
  EXPECT_EQ(device.texts[0].y, 240);
  EXPECT_EQ(device.texts[0].angle, 90.0);
  EXPECT_EQ(device.texts[1].text, "");
  // World x = 3 is NDC 1.5, and 1.5 * 639 + 0.5 = 959, a column beyond the device's width.
  EXPECT_EQ(device.texts[1].x, 959);
  EXPECT_EQ(sgp.currentX(), 3.0);

  sgp.moveTo(NAN, 0.5);
  sgp.drawString("lost");
  EXPECT_EQ(device.texts.size(), 2u);
}

TEST_F(SGPTest, TextExtentScalesToWorldAndSwapsAtRightAngles) {
  SGP sgp(device);
  sgp.sgp2_window(0, 0, 2, 1);
  double w = -1, h = -1;
  sgp.textExtent("label", w, h);
  // The device reports 100 by 20 pixels. As a share of 640 by 480, scaled to the 2 by 1 window,
  // that is 0.3125 by about 0.0417.
  EXPECT_DOUBLE_EQ(w, 2.0 * 100 / 640);
  EXPECT_DOUBLE_EQ(h, 1.0 * 20 / 480);
  ASSERT_EQ(device.extentQueries.size(), 1u);
  EXPECT_EQ(device.extentQueries[0], "label");

  for (double angle : {kPi / 2, -kPi / 2}) {
    sgp.setTextAngle(angle);
    ASSERT_EQ(std::fabs(sgp.textAngle()), 90.0);
    sgp.textExtent("label", w, h);
    // Text turned upright takes its width from the 20 pixel height and its height from the 100
    // pixel width. At 45 degrees, tested last, the extents are not swapped.
    EXPECT_DOUBLE_EQ(w, 2.0 * 20 / 640);
    EXPECT_DOUBLE_EQ(h, 1.0 * 100 / 480);
  }
  sgp.setTextAngle(kPi / 4);
  sgp.textExtent("label", w, h);
  EXPECT_DOUBLE_EQ(w, 2.0 * 100 / 640);
}

TEST_F(SGPTest, WithoutDeviceTextSizesComeFromTheWindow) {
  SGP sgp(640, 480);
  sgp.sgp2_window(0, 0, 10, 5);
  // With no font to ask, sizes are fixed shares of the window: 5 / 25 for the height and 10 / 80
  // for the width.
  EXPECT_DOUBLE_EQ(sgp.charHeightWorld(), 0.2);
  EXPECT_DOUBLE_EQ(sgp.charWidthWorld(), 0.125);
  double w = 7, h = 7;
  sgp.textExtent("text", w, h);
  // The outputs are set to 0, not left at the 7 they came in with.
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
  // Drawing and settings without a device are harmless.
  sgp.setPenColor(3);
  sgp.setTextColors(1, 2);
  sgp.setTextHeight(1.0);
  sgp.drawString("x");
  sgp.lineTo(5, 5);
  sgp.setLineStyle(0xAAAA);
  EXPECT_EQ(sgp.lineStyle(), 0xAAAA);
  // The mask is remembered, but the pen style stays at 100; with a device the same mask would give
  // 101.
  EXPECT_EQ(sgp.pen().style, 100);
}

TEST_F(SGPTest, WithDeviceCharSizesComeFromTheDevice) {
  SGP sgp(device);
  sgp.sgp2_window(0, 0, 10, 5);
  sgp.setViewport(0, 0, 0.5, 0.25);
  // 16 of 480 pixels is a share of the whole device. Dividing by the viewport's 0.25 makes it a
  // share of the viewport, and the window height of 5 turns it into world units, about 0.667.
  EXPECT_DOUBLE_EQ(sgp.charHeightWorld(), 16.0 / 480 / 0.25 * 5);
  EXPECT_DOUBLE_EQ(sgp.charWidthWorld(), 8.0 / 640 / 0.5 * 10);
}

TEST_F(SGPTest, LineStylesMapToDevicePenStyles) {
  SGP sgp(device);
  const struct {
    // Masks without a style of their own, such as 0 and 0x1234, fall back to 100, while
    // lineStyle() still returns the mask as given.
    int mask, style;
  } cases[] = {{0xAAAA, 101}, {0xFF00, 102}, {0xF0F0, 103}, {0xCCCC, 104},
               {0xFF3E, 114}, {0xFFFF, 100}, {0, 100},      {0x1234, 100}};
  for (const auto& c : cases) {
    // Clearing for each row makes the size check count the pens sent by this one call.
    device.pens.clear();
    sgp.setLineStyle(c.mask);
    EXPECT_EQ(sgp.lineStyle(), c.mask);
    ASSERT_EQ(device.pens.size(), 1u);
    EXPECT_EQ(device.pens[0].style, c.style) << std::hex << c.mask;
  }
}

TEST_F(SGPTest, PenColourAndWidthIgnoreOutOfRangeValues) {
  SGP sgp(device);
  // Drops any pen sent during construction, so that an empty vector proves the three calls below
  // sent none.
  device.pens.clear();
  sgp.setPenColor(16);
  sgp.setPenColor(-1);
  sgp.setPenWidth(-2);
  EXPECT_TRUE(device.pens.empty());

  sgp.setPenColor(12);
  sgp.setPenWidth(3);
  // Each accepted change sends the whole pen, so the one sent for the width also carries the red
  // chosen before it.
  ASSERT_EQ(device.pens.size(), 2u);
  EXPECT_EQ(device.pens[1].red, 255);
  EXPECT_EQ(device.pens[1].green, 0);
  EXPECT_EQ(device.pens[1].blue, 0);
  EXPECT_EQ(device.pens[1].width, 3);
  sgp.setPenColor(7);
  EXPECT_EQ(device.pens.back().red, 80);
  EXPECT_EQ(device.pens.back().width, 3);
}

TEST_F(SGPTest, RasterOpsMapToLogicalFunctions) {
  SGP sgp(device);
  // Entry i belongs to operation i + 1, as operations are numbered from 1. The list holds each
  // value from 0 to 15 once, so no two operations share a logical function.
  const int expected[16] = {6, 7, 4, 0, 5, 10, 2, 13, 9, 8, 14, 12, 3, 15, 11, 1};
  for (int op = 1; op <= 16; op++) sgp.setRasterOp(op);
  sgp.setRasterOp(0);
  sgp.setRasterOp(17);
  // Operations 0 and 17 send nothing, so the count stays at 16.
  ASSERT_EQ(device.logicalFunctions.size(), 16u);
  for (int i = 0; i < 16; i++) EXPECT_EQ(device.logicalFunctions[i], expected[i]) << "op " << i + 1;
}

TEST_F(SGPTest, TextColoursUseTheTableAndIgnoreOtherIndices) {
  SGP sgp(device);
  // The two indices are judged separately: one outside the table skips its own colour and lets the
  // other through.
  sgp.setTextColors(3, -1);
  sgp.setTextColors(-1, 15);
  sgp.setTextColors(16, 1000);
  ASSERT_EQ(device.foregrounds.size(), 1u);
  ASSERT_EQ(device.backgrounds.size(), 1u);
  EXPECT_EQ(device.foregrounds[0].red, 0);
  EXPECT_EQ(device.foregrounds[0].green, 128);
  EXPECT_EQ(device.foregrounds[0].blue, 128);
  EXPECT_EQ(device.backgrounds[0].red, 255);
  EXPECT_EQ(device.backgrounds[0].blue, 255);
}

TEST_F(SGPTest, TextSizesBecomeFontPointSizes) {
  device.ppp = 1.0 / 32;  // with a window height of 1: 15 points per world unit
  SGP sgp(device);
  const struct {
    double height;
    // Heights are scaled by 480 / 32 = 15 and rounded to the nearest integer: 0.5 gives 7.5 and so
    // 8, and 0.1 gives 1.5 and so 2.
    int points;
  } heights[] = {{0.5, 8}, {0.25, 4}, {0.1, 2}, {1.0, 15}};
  for (const auto& c : heights) {
    sgp.setTextHeight(c.height);
    EXPECT_EQ(device.fonts.back().pointSize, c.points) << c.height;
  }
  const struct {
    double points;
    // Halves round up, and there is no lower limit of one point: 0.4 becomes 0.
    int size;
  } sizes[] = {{11.5, 12}, {11.49, 11}, {0.4, 0}, {1.0, 1}};
  for (const auto& c : sizes) {
    sgp.setTextPointSize(c.points);
    EXPECT_EQ(device.fonts.back().pointSize, c.size) << c.points;
  }
  // Counting fonts before and after shows that a value that is not finite sends no font at all.
  const size_t before = device.fonts.size();
  sgp.setTextHeight(NAN);
  sgp.setTextPointSize(INFINITY);
  EXPECT_EQ(device.fonts.size(), before);
}

TEST(SGPColorTable, HoldsTheSixteenColours) {
  // Other tests rely on this count when they use 16 as the first index that is refused.
  EXPECT_EQ(SGP_COLOR_COUNT, 16);
  EXPECT_EQ(sgp_color_table[0].red, 0);
  EXPECT_EQ(sgp_color_table[4].red, 128);
  EXPECT_EQ(sgp_color_table[7].green, 80);
  EXPECT_EQ(sgp_color_table[8].blue, 160);
  EXPECT_EQ(sgp_color_table[11].red, 0);
  EXPECT_EQ(sgp_color_table[11].blue, 255);
  EXPECT_EQ(sgp_color_table[14].blue, 0);
  EXPECT_EQ(sgp_color_table[15].green, 255);
}

}  // namespace
