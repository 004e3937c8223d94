/*
 * Checks the clipping of line segments to a rectangle, triangle, circle, circular segment and
 * sector, and the reduction of angles to one turn. The clip functions change the four coordinates
 * in place and return whether anything is left, so the tests hand them a copy and compare both the
 * result and the end points. Tables of hand-worked cases come first; then check_agreement runs
 * thousands of pseudo-random segments through each shape and through reference_clip, which shares
 * no code with the functions under test. The angle tests use a plain turn-by-turn loop as their
 * reference in the same way.
 */
#include "graphics/Clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTol = 1e-12;

struct Segment {
  double x1, y1, x2, y2;
};

// One row of a table. The end points in out are ordered, so a clip that swaps the two ends fails;
// rows that expect a miss leave out empty, since it is not read then.
struct ClipCase {
  const char* name;
  Segment in;
  bool visible;
  Segment out;  // expected end points when visible
};

void expect_clip(const ClipCase& c, bool result, const Segment& s, double tol = kTol) {
  SCOPED_TRACE(c.name);
  // A fatal assertion leaves just this helper, so the remaining rows of the caller's table still
  // run.
  ASSERT_EQ(result, c.visible);
  if (!c.visible) return;
  EXPECT_NEAR(s.x1, c.out.x1, tol);
  EXPECT_NEAR(s.y1, c.out.y1, tol);
  EXPECT_NEAR(s.x2, c.out.x2, tol);
  EXPECT_NEAR(s.y2, c.out.y2, tol);
}

// ---- Rectangle ----

const double kUnitRect[4] = {0.0, 0.0, 1.0, 1.0};

TEST(ClipRect, SegmentsAgainstUnitSquare) {
  // The row "passes outside the corner" lies on y = x + 1.5, which is already at 1.5 where x
  // reaches 0: both ends are outside, in different regions, yet nothing is visible. A quick test
  // on the end points alone cannot decide it.
  const ClipCase cases[] = {
      {"inside", {0.2, 0.3, 0.7, 0.9}, true, {0.2, 0.3, 0.7, 0.9}},
      {"both left", {-1, 0.5, -0.5, 0.2}, false, {}},
      {"both above", {0.2, 1.5, 0.8, 3.0}, false, {}},
      {"across horizontally", {-1, 0.5, 2, 0.5}, true, {0, 0.5, 1, 0.5}},
      {"across reversed keeps order", {2, 0.5, -1, 0.5}, true, {1, 0.5, 0, 0.5}},
      {"diagonal corner to corner", {-0.5, -0.5, 1.5, 1.5}, true, {0, 0, 1, 1}},
      {"second end outside", {0.5, 0.5, 0.5, 2}, true, {0.5, 0.5, 0.5, 1}},
      {"first end outside", {0.25, -3, 0.25, 0.5}, true, {0.25, 0, 0.25, 0.5}},
      {"anti-diagonal through corner", {-1, 2, 1, 0}, true, {0, 1, 1, 0}},
      {"passes outside the corner", {-1, 0.5, 0.5, 2}, false, {}},
      {"on the left edge", {0, 0, 0, 1}, true, {0, 0, 0, 1}},
      {"along the top edge beyond both sides", {-2, 1, 3, 1}, true, {0, 1, 1, 1}},
  };
  for (const ClipCase& c : cases) {
    Segment s = c.in;
    const bool r = clip_line_to_rect(s.x1, s.y1, s.x2, s.y2, kUnitRect);
    expect_clip(c, r, s);
  }
  // A line through the corner (0, 1) from outside to outside touches the
  // square in that one point.
  Segment s = {-1, 0, 1, 2};
  // The line y = x + 1 meets the left edge exactly at y = 1. Touching counts as visible, and both
  // ends collapse onto the corner.
  ASSERT_TRUE(clip_line_to_rect(s.x1, s.y1, s.x2, s.y2, kUnitRect));
  EXPECT_NEAR(s.x1, 0.0, kTol);
  EXPECT_NEAR(s.y1, 1.0, kTol);
  EXPECT_NEAR(s.x2, 0.0, kTol);
  EXPECT_NEAR(s.y2, 1.0, kTol);
}

TEST(ClipRect, RejectionMayLeaveFirstEndPointMoved) {
  // The segment lies on y = x + 2.5. Its first end is moved to the left edge, at (0, 2.5), before
  // both ends turn out to be above the square, so after a false result the coordinates no longer
  // hold the input.
  Segment s = {-2, 0.5, 0.5, 3};
  EXPECT_FALSE(clip_line_to_rect(s.x1, s.y1, s.x2, s.y2, kUnitRect));
  EXPECT_DOUBLE_EQ(s.x1, 0.0);
  EXPECT_DOUBLE_EQ(s.y1, 2.5);
}

// Near a corner the intersection computed with one edge can land a rounding
// error beyond the other edge and back again; the segment still leaves the
// box through that corner. The rectangle and segment are a real ray against
// a phantom element's box, written out to the last digit.
TEST(ClipRect, ExitThroughACornerUnderRoundingIsKept) {
  const double box[4] = {-0.35087117266592027, -0.074544773496883904, 0.68898724697181912,
                         0.87454477349688353};
  Segment s = {0.06236620675348864, -0.074544773496883904, 2.3753890263554407, 3.4287939897169686};
  ASSERT_TRUE(clip_line_to_rect(s.x1, s.y1, s.x2, s.y2, box));
  // The first end lies exactly on the lower edge, which counts as inside, so it must come back
  // untouched and is compared without a tolerance.
  EXPECT_EQ(s.x1, 0.06236620675348864);
  EXPECT_EQ(s.y1, -0.074544773496883904);
  EXPECT_NEAR(s.x2, box[2], 1e-15);
  EXPECT_NEAR(s.y2, box[3], 1e-15);
  // The returned end must itself pass the region test, which has no slack: a point one rounding
  // step beyond the corner would fail here although it passes the two checks above.
  EXPECT_EQ(clip_rect_region(s.x2, s.y2, box), 0);

  // The same from outside on both ends, in either direction.
  Segment t = {-0.99741453241180256, -1.6797044427232013, 2.3753890263554407, 3.4287939897169686};
  ASSERT_TRUE(clip_line_to_rect(t.x1, t.y1, t.x2, t.y2, box));
  EXPECT_NEAR(t.x1, 0.06236620675348864, 1e-12);
  EXPECT_NEAR(t.y1, box[1], 1e-15);
  EXPECT_NEAR(t.x2, box[2], 1e-12);
  EXPECT_NEAR(t.y2, box[3], 1e-12);
  // The same segment as t with its ends exchanged, so the corner is now the first end point.
  Segment u = {2.3753890263554407, 3.4287939897169686, -0.99741453241180256, -1.6797044427232013};
  ASSERT_TRUE(clip_line_to_rect(u.x1, u.y1, u.x2, u.y2, box));
  EXPECT_NEAR(u.x1, box[2], 1e-12);
  EXPECT_NEAR(u.y1, box[3], 1e-12);
}

TEST(ClipRect, RegionCodes) {
  EXPECT_EQ(clip_rect_region(0.5, 0.5, kUnitRect), 0);
  EXPECT_EQ(clip_rect_region(0.0, 1.0, kUnitRect), 0);  // boundary is inside
  EXPECT_EQ(clip_rect_region(-0.1, 0.5, kUnitRect), CLIP_LEFT);
  // The codes are bits, and a point beyond two edges carries both.
  EXPECT_EQ(clip_rect_region(1.1, -0.1, kUnitRect), CLIP_RIGHT | CLIP_BELOW);
  EXPECT_EQ(clip_rect_region(-1, 2, kUnitRect), CLIP_LEFT | CLIP_ABOVE);
  // The sum is a few representable steps above 1, and that is enough to be outside. The triangle's
  // sloping edges are more lenient; see RegionToleranceAndClosedBase.
  EXPECT_EQ(clip_rect_region(0.5, 1.0 + 1e-15, kUnitRect), CLIP_ABOVE);
}

TEST(ClipRect, NonFiniteEndPointsAreNeverInside) {
  // Comparisons with NaN are false, so a region test made of "less than" and "greater than" alone
  // would report such a point as inside.
  EXPECT_NE(clip_rect_region(NAN, 0.5, kUnitRect), 0);
  EXPECT_NE(clip_rect_region(0.5, NAN, kUnitRect), 0);
  EXPECT_NE(clip_rect_region(INFINITY, 0.5, kUnitRect), 0);
  const Segment cases[] = {
      {NAN, 0.5, 0.5, 0.5},   {0.5, 0.5, 0.5, NAN},           {0.2, 0.2, INFINITY, INFINITY},
      {-INFINITY, 0.5, 0.5, 0.5}, {NAN, NAN, NAN, NAN},
  };
  // Either answer is accepted for these segments. What is fixed is that a segment reported as
  // visible has finite end points within the square.
  for (Segment s : cases) {
    const bool r = clip_line_to_rect(s.x1, s.y1, s.x2, s.y2, kUnitRect);
    if (r) {
      // Whatever remains must be finite and inside.
      EXPECT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2));
      EXPECT_EQ(clip_rect_region(s.x1, s.y1, kUnitRect), 0);
      EXPECT_EQ(clip_rect_region(s.x2, s.y2, kUnitRect), 0);
    }
    EXPECT_FALSE(r && (std::isnan(s.x1) || std::isnan(s.y2)));
  }
}

// ---- Triangle: apex (0, v), base corners (-u, 0) and (u, 0) ----

TEST(ClipTriangle, SegmentsAgainstUnitTriangle) {
  // With u = v = 1 the sloping edges are y = 1 - |x|. The row "slope 1 through the right edge"
  // lies on y = x + 0.5, which meets y = 1 - x at x = 0.25, y = 0.75.
  const ClipCase cases[] = {
      {"inside", {0, 0.2, 0.1, 0.5}, true, {0, 0.2, 0.1, 0.5}},
      {"horizontal through both edges", {-2, 0.5, 2, 0.5}, true, {-0.5, 0.5, 0.5, 0.5}},
      {"vertical through base and edge", {0.25, -1, 0.25, 2}, true, {0.25, 0, 0.25, 0.75}},
      {"through the base only", {0, -1, 0, 0.5}, true, {0, 0, 0, 0.5}},
      {"slope 1 through the right edge", {0, 0.5, 1, 1.5}, true, {0, 0.5, 0.25, 0.75}},
      {"outside to the right", {2, 2, 3, 0}, false, {}},
      {"above the apex", {-1, 1.5, 1, 1.5}, false, {}},
      {"below the base", {-1, -0.1, 1, -0.2}, false, {}},
      {"tangent at the apex", {-1, 1, 1, 1}, true, {0, 1, 0, 1}},
      {"on the base", {-1, 0, 1, 0}, true, {-1, 0, 1, 0}},
      {"along the base beyond both corners", {-2, 0, 2, 0}, true, {-1, 0, 1, 0}},
      {"along the right edge", {1, 0, 0, 1}, true, {1, 0, 0, 1}},
  };
  for (const ClipCase& c : cases) {
    Segment s = c.in;
    const bool r = clip_triangle(s.x1, s.y1, s.x2, s.y2, 1.0, 1.0, true);
    expect_clip(c, r, s);
  }
}

TEST(ClipTriangle, WideTriangleAndOpenWedge) {
  // u = 2, v = 1: edges y = 1 - x/2 and y = 1 + x/2.
  Segment s = {-5, 0.25, 5, 0.25};
  ASSERT_TRUE(clip_triangle(s.x1, s.y1, s.x2, s.y2, 2.0, 1.0, true));
  EXPECT_NEAR(s.x1, -1.5, kTol);
  EXPECT_NEAR(s.x2, 1.5, kTol);

  // With the base open the region reaches down without limit.
  s = {0, -5, 0, 0.5};
  // The last argument closes the triangle at y = 0; with false that edge is dropped and the lower
  // end stays at -5.
  ASSERT_TRUE(clip_triangle(s.x1, s.y1, s.x2, s.y2, 1.0, 1.0, false));
  EXPECT_EQ(s.y1, -5.0);
  EXPECT_EQ(s.y2, 0.5);
  s = {-10, -3, 10, -3};
  // The edges y = 1 - |x| run on below the missing base, so at y = -3 they are 4 away from the
  // axis.
  ASSERT_TRUE(clip_triangle(s.x1, s.y1, s.x2, s.y2, 1.0, 1.0, false));
  EXPECT_NEAR(s.x1, -4.0, kTol);
  EXPECT_NEAR(s.x2, 4.0, kTol);
}

TEST(ClipTriangle, VerticalSegmentKeepsItsX) {
  // The two x values differ by 5e-11, which has to be treated as vertical: the second x becomes
  // exactly the first, and the upper end lands on the edge at 1 - 0.3 = 0.7.
  const double x = 0.3 + 5e-11;
  Segment s = {0.3, -0.5, x, 2.0};  // |x2 - x1| below 1e-10
  ASSERT_TRUE(clip_triangle(s.x1, s.y1, s.x2, s.y2, 1.0, 1.0, true));
  EXPECT_EQ(s.x2, s.x1);
  EXPECT_NEAR(s.y2, 0.7, 1e-9);
  EXPECT_EQ(s.y1, 0.0);
}

TEST(ClipTriangle, RegionToleranceAndClosedBase) {
  // The point (0.5, 0.5) is on the right edge. An excess of 1e-11 is still inside and one of 1e-9
  // is not, so the slack lies between the two.
  EXPECT_EQ(clip_triangle_region(0.5, 0.5 + 1e-11, 1.0, 1.0, true), 0);
  EXPECT_EQ(clip_triangle_region(0.5, 0.5 + 1e-9, 1.0, 1.0, true), CLIP_TRI_RIGHT);
  EXPECT_EQ(clip_triangle_region(-0.5, 0.5 + 1e-9, 1.0, 1.0, true), CLIP_TRI_LEFT);
  // The base has no such slack: 1e-12 below it is outside when it is closed, and inside when it is
  // open.
  EXPECT_EQ(clip_triangle_region(0.0, -1e-12, 1.0, 1.0, true), CLIP_TRI_BASE);
  EXPECT_EQ(clip_triangle_region(0.0, -1e-12, 1.0, 1.0, false), 0);
  // Above the apex a point is beyond both sloping edges, so both bits are set.
  EXPECT_EQ(clip_triangle_region(0.0, 2.0, 1.0, 1.0, true), CLIP_TRI_RIGHT | CLIP_TRI_LEFT);
  EXPECT_NE(clip_triangle_region(NAN, 0.5, 1.0, 1.0, false), 0);
  EXPECT_NE(clip_triangle_region(0.0, NAN, 1.0, 1.0, true), 0);
}

TEST(ClipTriangle, DegenerateOrNonFiniteClipsToNothing) {
  const double sizes[][2] = {{0.0, 1.0}, {1.0, 0.0}, {-1.0, 1.0}, {NAN, 1.0}, {1.0, INFINITY}};
  for (const auto& uv : sizes) {
    // This segment runs along the base line and would be clipped to the base of a proper triangle,
    // so a miss here comes from the sizes alone.
    Segment s = {-5, 0.0, 5, 0.0};
    EXPECT_FALSE(clip_triangle(s.x1, s.y1, s.x2, s.y2, uv[0], uv[1], true)) << uv[0] << " " << uv[1];
  }
  Segment s = {NAN, 0.5, 0.0, 0.5};
  EXPECT_FALSE(clip_triangle(s.x1, s.y1, s.x2, s.y2, 1.0, 1.0, true));
}

// ---- Circle ----

TEST(ClipCircle, SegmentsAgainstCircles) {
  struct CircleCase {
    ClipCase c;
    double cx, cy, r;
  };
  const double h = std::sqrt(0.5);
  // At y = 0.6 the half chord is √(1 - 0.36) = 0.8. In the last two rows the infinite line does
  // cross the circle but the segment stops short of it, so the crossings must also be limited to
  // the segment's own extent.
  const CircleCase cases[] = {
      {{"through the centre", {-5, 0, 5, 0}, true, {-1, 0, 1, 0}}, 0, 0, 1},
      {{"reversed through the centre", {5, 0, -5, 0}, true, {1, 0, -1, 0}}, 0, 0, 1},
      {{"diagonal", {-2, -2, 2, 2}, true, {-h, -h, h, h}}, 0, 0, 1},
      {{"chord at y = 0.6", {-3, 0.6, 3, 0.6}, true, {-0.8, 0.6, 0.8, 0.6}}, 0, 0, 1},
      {{"inside", {0.1, 0.1, 0.2, -0.3}, true, {0.1, 0.1, 0.2, -0.3}}, 0, 0, 1},
      {{"from the centre out", {0, 0, 0, 3}, true, {0, 0, 0, 1}}, 0, 0, 1},
      {{"tangent", {-2, 1, 2, 1}, true, {0, 1, 0, 1}}, 0, 0, 1},
      {{"miss", {-2, 1.5, 2, 1.5}, false, {}}, 0, 0, 1},
      {{"off-centre circle", {0, 1, 4, 1}, true, {1.5, 1, 2.5, 1}}, 2, 1, 0.5},
      {{"ends before the chord", {-5, 0, -3, 0}, false, {}}, 0, 0, 1},
      {{"starts after the chord", {3, 0, 5, 0}, false, {}}, 0, 0, 1},
  };
  for (const CircleCase& cc : cases) {
    Segment s = cc.c.in;
    const bool r = clip_circle(s.x1, s.y1, s.x2, s.y2, cc.cx, cc.cy, cc.r, 0.0, 0.0);
    expect_clip(cc.c, r, s, 1e-12);
  }
}

TEST(ClipCircle, DegenerateRadiusClipsToNothing) {
  // NAN and INFINITY are float constants; the casts give the braced list a single element type,
  // which the loop needs to deduce it.
  for (double r : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    Segment s = {-5, 0, 5, 0};
    EXPECT_FALSE(clip_circle(s.x1, s.y1, s.x2, s.y2, 0, 0, r, 0, 0)) << r;
  }
}

TEST(ClipCircle, NanEndPointReportsInternalErrorAndMisses) {
  error_report_reset();
  Segment s = {NAN, 0, 5, 0};
  // The report goes to standard output, so the capture has to begin before the call and end before
  // the text is examined.
  testutil::CaptureStdout capture;
  const bool r = clip_circle(s.x1, s.y1, s.x2, s.y2, 0, 0, 1, 0, 0);
  const std::string out = capture.finish();
  EXPECT_FALSE(r);
  // Searching backwards from position 0 can match at the very start only, which makes this a
  // prefix test: the numbers' six-character fields are fixed, and whatever follows them is not.
  EXPECT_EQ(out.rfind("SEVERE ERROR: Internal error in clip_circle\n x1=   nan, y1=  0.00, x2=  5.00, y2=  0.00,", 0),
            0u)
      << out;
}

// ---- Segment and sector, in a normalised frame scaled by (u, v) ----

TEST(ClipSegment, SegmentsAgainstCircularSegments) {
  // The coordinates in c are already divided by u and v, while u and v still decide the shape of
  // the arc.
  struct ShapeCase {
    ClipCase c;
    double u, v;
  };
  // The arc belongs to the circle about (0, v) through (-u, 0) and (u, 0), with radius √(u² + v²).
  // For u = v = 1 its lowest point is 1 - √2, about -0.414.
  const double low = 1 - std::sqrt(2.0);
  const double s56 = std::sqrt(0.56);        // u = v = 1, y = -0.2
  // In true lengths the half chord is √(5 - 1.2²) = √3.56; dividing by u = 2 brings it into the
  // normalised frame.
  const double w356 = std::sqrt(3.56) / 2;   // u = 2, v = 1, y = -0.2
  const double low175 = 1 - std::sqrt(1.75);  // u = v = 1, x = 0.5
  const ShapeCase cases[] = {
      {{"down through the chord", {0, 2, 0, -5}, true, {0, 0, 0, low}}, 1, 1},
      {{"up through the chord", {0.5, -3, 0.5, 3}, true, {0.5, low175, 0.5, 0}}, 1, 1},
      {{"down off the axis", {0.5, 3, 0.5, -3}, true, {0.5, 0, 0.5, low175}}, 1, 1},
      {{"horizontal below the chord", {-5, -0.2, 5, -0.2}, true, {-s56, -0.2, s56, -0.2}}, 1, 1},
      {{"wide element", {-5, -0.2, 5, -0.2}, true, {-w356, -0.2, w356, -0.2}}, 2, 1},
      {{"on the chord", {-5, 0, 5, 0}, true, {-1, 0, 1, 0}}, 1, 1},
      {{"above the chord", {-5, 0.5, 5, 0.5}, false, {}}, 1, 1},
      {{"below the circle", {-5, -1, 5, -1}, false, {}}, 1, 1},
  };
  for (const ShapeCase& sc : cases) {
    Segment s = sc.c.in;
    const bool r = clip_segment(s.x1, s.y1, s.x2, s.y2, sc.u, sc.v);
    expect_clip(sc.c, r, s, 1e-12);
  }
}

TEST(ClipSector, SegmentsAgainstSectors) {
  struct ShapeCase {
    ClipCase c;
    double u, v;
  };
  const double low = 1 - std::sqrt(2.0);
  // Here the arc is the limit and not the wedge: x² = 2 - 1.3² = 0.31 gives about 0.557, while the
  // sloping edges are 1.3 away from the axis.
  const double s31 = std::sqrt(0.31);  // u = v = 1, y = -0.3
  const ShapeCase cases[] = {
      {{"down through the apex", {0, 3, 0, -3}, true, {0, 1, 0, low}}, 1, 1},
      {{"horizontal through the wedge", {-5, 0.5, 5, 0.5}, true, {-0.5, 0.5, 0.5, 0.5}}, 1, 1},
      {{"through both base points", {-5, 0, 5, 0}, true, {-1, 0, 1, 0}}, 1, 1},
      {{"near the arc", {-5, -0.3, 5, -0.3}, true, {-s31, -0.3, s31, -0.3}}, 1, 1},
      {{"wide element", {-5, 0.5, 5, 0.5}, true, {-0.5, 0.5, 0.5, 0.5}}, 2, 1},
      {{"above the apex", {-5, 1.5, 5, 1.5}, false, {}}, 1, 1},
      {{"below the arc", {-5, -1, 5, -1}, false, {}}, 1, 1},
      {{"tangent to the arc", {-5, low, 5, low}, true, {0, low, 0, low}}, 1, 1},
  };
  for (const ShapeCase& sc : cases) {
    Segment s = sc.c.in;
    const bool r = clip_sector(s.x1, s.y1, s.x2, s.y2, sc.u, sc.v);
    // The tolerance is wider because of the tangent row. Its half chord is the root of a
    // difference that should be 0, so a rounding error near 1e-16 can grow to about 1e-8.
    expect_clip(sc.c, r, s, 1e-7);
  }
}

// In the normalised frame the clip depends only on the shape, not on its
// size: half sizes from the smallest to the largest doubles clip alike.
TEST(ClipSegmentAndSector, HalfSizesOfAnyMagnitudeClipAlike) {
  const Segment segments[] = {
      {0, 2, 0, -5}, {-5, -0.2, 5, -0.2}, {0.3, 1.5, -0.4, -1.2}, {-3, 0.5, 4, 0.45}, {-5, -2, 5, -2}};
  for (bool sector : {false, true}) {
    for (const Segment& in : segments) {
      // The result at ordinary half sizes serves as the reference for all the factors below.
      Segment unit = in;
      const bool unitResult = sector ? clip_sector(unit.x1, unit.y1, unit.x2, unit.y2, 1.5, 0.8)
                                     : clip_segment(unit.x1, unit.y1, unit.x2, unit.y2, 1.5, 0.8);
      // Squaring the half sizes directly would underflow to 0 at 1e-300 and overflow at 1e300, so
      // a radius taken from u² + v² without scaling first fails here. The largest size, 1.5e308,
      // is still below the greatest double.
      for (double k : {1e-310, 1e-300, 1e-12, 1e12, 1e300, 1e308}) {
        SCOPED_TRACE(k);
        Segment c = in;
        const bool r = sector ? clip_sector(c.x1, c.y1, c.x2, c.y2, 1.5 * k, 0.8 * k)
                              : clip_segment(c.x1, c.y1, c.x2, c.y2, 1.5 * k, 0.8 * k);
        ASSERT_EQ(r, unitResult) << (sector ? "sector " : "segment ") << in.x1 << "," << in.y1;
        if (!r) continue;
        EXPECT_NEAR(c.x1, unit.x1, 1e-12);
        EXPECT_NEAR(c.y1, unit.y1, 1e-12);
        EXPECT_NEAR(c.x2, unit.x2, 1e-12);
        EXPECT_NEAR(c.y2, unit.y2, 1e-12);
      }
    }
  }
}

// Also a half size that vanishes beside the other: brought to unit size it
// would be 0.
TEST(ClipSegmentAndSector, ZeroHalfSizeClipsToNothing) {
  const double sizes[][2] = {{0.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}, {1e-300, 1e300}, {1e300, 1e-300}};
  for (const auto& uv : sizes) {
    Segment s = {-5, -0.2, 5, -0.2};
    EXPECT_FALSE(clip_segment(s.x1, s.y1, s.x2, s.y2, uv[0], uv[1]));
    // The segment is set afresh because a rejected clip may have moved its end points.
    s = {-5, -0.2, 5, -0.2};
    EXPECT_FALSE(clip_sector(s.x1, s.y1, s.x2, s.y2, uv[0], uv[1]));
  }
}

// ---- Agreement with an independent clip ----

// Clips P + t·(Q - P), t in [0, 1], against half-planes a·x + b·y <= c and
// optionally a disc, by intersecting parameter intervals.
struct Region {
  // Each entry {a, b, c} stands for a·x + b·y <= c. A point belongs to the region when it meets
  // all the entries and, if disc is set, lies in the circle as well.
  std::vector<std::array<double, 3>> halfPlanes;
  bool disc = false;
  double cx = 0, cy = 0, r = 0;
};

// Keeps the latest entry in t0 and the earliest exit in t1; something is left if t0 <= t1. For
// (-3, 0) to (3, 0) and -1 <= x <= 1, the left side has start 2 and rate -6, so t0 = 1/3, and the
// right side has start -4 and rate 6, so t1 = 2/3. With a disc the two ends must differ, since the
// quadratic is divided by the squared length.
bool reference_clip(const Region& region, const Segment& s, double& t0, double& t1) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  t0 = 0.0;
  t1 = 1.0;
  for (const auto& h : region.halfPlanes) {
    const double start = h[0] * s.x1 + h[1] * s.y1 - h[2];
    const double rate = h[0] * dx + h[1] * dy;
    // A segment parallel to the border has no crossing to divide for: it lies wholly on one side,
    // and the sign of start tells which.
    if (rate == 0.0) {
      if (start > 0.0) return false;
    } else if (rate > 0.0) {
      t1 = std::min(t1, -start / rate);
    } else {
      t0 = std::max(t0, -start / rate);
    }
  }
  if (region.disc) {
    const double fx = s.x1 - region.cx, fy = s.y1 - region.cy;
    const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), c = fx * fx + fy * fy - region.r * region.r;
    const double disc = b * b - 4 * a * c;
    // No real root means that even the infinite line misses the disc.
    if (disc < 0.0) return false;
    const double root = std::sqrt(disc);
    t0 = std::max(t0, (-b - root) / (2 * a));
    t1 = std::min(t1, (-b + root) / (2 * a));
  }
  return t0 <= t1;
}

// A small fixed generator, so every run checks the same segments.
double next_coord(unsigned& state) {
  state = state * 1664525u + 1013904223u;
  // The upper 24 of 32 bits become a fraction in [0, 1), which is stretched to [-3, 3); half of
  // the range gives 0. The low bits are dropped because they repeat soonest in a generator of this
  // kind.
  return (state >> 8) / double(1u << 24) * 6.0 - 3.0;
}

// The segments lie within 3 scale of the origin, and the region is of the
// size scale; lengths are compared in that unit.
void check_agreement(const char* shape, const Region& region,
                     bool (*clip)(double&, double&, double&, double&, const void*), const void* arg,
                     double scale = 1.0) {
  SCOPED_TRACE(shape);
  SCOPED_TRACE(scale);
  // Every call starts from the same seed, so all shapes and scales see the same segments apart
  // from the factor.
  unsigned state = 12345u;
  int compared = 0;
  for (int i = 0; i < 4000; i++) {
    Segment s;
    // One statement per draw fixes the order in which the generator advances.
    s.x1 = next_coord(state) * scale;
    s.y1 = next_coord(state) * scale;
    s.x2 = next_coord(state) * scale;
    s.y2 = next_coord(state) * scale;
    double t0, t1;
    const bool expected = reference_clip(region, s, t0, t1);
    Segment c = s;
    const bool got = clip(c.x1, c.y1, c.x2, c.y2, arg);
    const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    // Skip segments that only graze the region: there rounding decides.
    if (expected && (t1 - t0) * len < 1e-6 * scale) continue;
    // A miss is compared only if it is a clear one: the region is grown by a millionth of the
    // scale, and a segment that hits the grown region is skipped as too close to call.
    if (!expected) {
      double u0, u1;
      Region grown = region;
      if (grown.disc) grown.r += 1e-6 * scale;
      // The offset is multiplied by the length of the normal so that the border moves by a true
      // distance. For the triangle's normal (0.533, 1) that length is 1.133.
      for (auto& h : grown.halfPlanes) h[2] += 1e-6 * scale * std::hypot(h[0], h[1]);
      if (reference_clip(grown, s, u0, u1)) continue;
    }
    compared++;
    ASSERT_EQ(got, expected) << i;
    if (!expected) continue;
    // The end points follow from t0 and t1 on the original segment, so this also checks that the
    // direction is kept.
    EXPECT_NEAR(c.x1, s.x1 + t0 * (s.x2 - s.x1), 1e-9 * scale) << i;
    EXPECT_NEAR(c.y1, s.y1 + t0 * (s.y2 - s.y1), 1e-9 * scale) << i;
    EXPECT_NEAR(c.x2, s.x1 + t1 * (s.x2 - s.x1), 1e-9 * scale) << i;
    EXPECT_NEAR(c.y2, s.y1 + t1 * (s.y2 - s.y1), 1e-9 * scale) << i;
  }
  // Guards against a test that passes because nearly everything was skipped: more than three
  // quarters of the 4000 segments must really be compared.
  EXPECT_GT(compared, 3000);
}

TEST(ClipAgreement, EveryShapeMatchesParametricClipping) {
  const double u = 1.5, v = 0.8, s = v / u, big = std::sqrt(u * u + v * v);

  Region rect;
  // The first entry reads -x <= 1, that is x >= -1; the others follow the same pattern.
  rect.halfPlanes = {{-1, 0, 1}, {1, 0, 1}, {0, -1, 1}, {0, 1, 1}};
  const double unit[4] = {-1, -1, 1, 1};
  check_agreement("rectangle", rect,
                  [](double& a, double& b, double& c, double& d, const void* r) {
                    return clip_line_to_rect(a, b, c, d, static_cast<const double*>(r));
                  },
                  unit);

  Region tri;  // y >= 0, y <= v - s·x, y <= v + s·x
  tri.halfPlanes = {{0, -1, 0}, {s, 1, v}, {-s, 1, v}};
  const double uv[2] = {u, v};
  check_agreement("triangle", tri,
                  [](double& a, double& b, double& c, double& d, const void* p) {
                    const double* q = static_cast<const double*>(p);
                    return clip_triangle(a, b, c, d, q[0], q[1], true);
                  },
                  uv);

  Region circle;
  circle.disc = true;
  // These three numbers stand again in the lambda below, which captures nothing so that it can
  // become a plain function pointer. Both places have to change together.
  circle.cx = 0.3;
  circle.cy = -0.2;
  circle.r = 1.7;
  check_agreement("circle", circle,
                  [](double& a, double& b, double& c, double& d, const void*) {
                    return clip_circle(a, b, c, d, 0.3, -0.2, 1.7, 0.0, 0.0);
                  },
                  nullptr);

  // In the normalised frame x = X/u, y = Y/v the circle of centre (0, v) and
  // radius √(u² + v²) becomes an ellipse; a disc test in the scaled frame is
  // the same as scaling the segment, so compare there by scaling the
  // reference segment's parameter, which scaling does not change.
  struct Scaled {
    static bool segment(double& a, double& b, double& c, double& d, const void* p) {
      const double* q = static_cast<const double*>(p);
      // Brings the segment into the normalised frame that the clip expects; the products after the
      // call take the result back to true lengths, in which the reference works.
      a /= q[0], c /= q[0], b /= q[1], d /= q[1];
      const bool r = clip_segment(a, b, c, d, q[0], q[1]);
      a *= q[0], c *= q[0], b *= q[1], d *= q[1];
      return r;
    }
    static bool sector(double& a, double& b, double& c, double& d, const void* p) {
      const double* q = static_cast<const double*>(p);
      a /= q[0], c /= q[0], b /= q[1], d /= q[1];
      const bool r = clip_sector(a, b, c, d, q[0], q[1]);
      a *= q[0], c *= q[0], b *= q[1], d *= q[1];
      return r;
    }
  };
  // The segment and the sector in any unit of length, as an element of
  // that size passes them: the same shape and segments, all lengths times k.
  for (double k : {1.0, 1e-12, 1e-10, 1e-9, 1e-7, 1e-3, 1e4, 1e9, 1e10, 1e12}) {
    const double kuv[2] = {k * u, k * v};
    Region seg;
    seg.disc = true;
    seg.cy = k * v;
    seg.r = k * big;
    // The chord: y <= 0 within the disc.
    seg.halfPlanes = {{0, 1, 0}};
    check_agreement("segment", seg, Scaled::segment, kuv, k);

    Region sector;
    sector.disc = true;
    sector.cy = k * v;
    sector.r = k * big;
    // Two sloping edges that meet at (0, k·v), and no base. The slope s is a ratio of lengths and
    // does not change with k; the offset does.
    sector.halfPlanes = {{s, 1, k * v}, {-s, 1, k * v}};
    check_agreement("sector", sector, Scaled::sector, kuv, k);
  }
}

// ---- Angles ----

TEST(NormalizeAngle, BringsAnglesIntoOneTurn) {
  // The range includes 0 but not a full turn, so 2π has to give 0. For -7π, adding four turns
  // leaves π.
  const struct {
    double in, out;
  } cases[] = {
      {-kPi / 2, 3 * kPi / 2}, {2 * kPi, 0.0}, {4 * kPi + 1, 1.0}, {0.0, 0.0}, {1.0, 1.0}, {-7 * kPi, kPi},
  };
  for (const auto& c : cases) EXPECT_NEAR(normalize_angle(c.in), c.out, 1e-12) << c.in;
  EXPECT_TRUE(std::isinf(normalize_angle(INFINITY)));
  EXPECT_TRUE(std::isnan(normalize_angle(NAN)));
}

// The angle normalisation as it was before large angles were reduced first:
// add or subtract one turn at a time.
double normalize_angle_by_turns(double angle) {
  // Fit for moderate angles only; the tests here stay near 100 radians. At 1e17 neighbouring
  // doubles are 16 apart, so taking off 6.28 changes nothing and the loop would not end.
  const double twoPi = 6.283185307179586;
  while (angle < 0.0) angle += twoPi;
  while (angle >= twoPi) angle -= twoPi;
  return angle;
}

// Comparing bits tells -0.0 from 0.0, which a comparison of doubles does not.
uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(NormalizeAngle, KeepsEveryResultWithinAFewTurns) {
  const double twoPi = 6.283185307179586;
  // Values at the borders of a turn and around zero. For -1e-20, adding a turn rounds to exactly
  // one turn, which the second loop then takes off again, so the result is 0 and not 2π.
  std::vector<double> angles = {0.0,   -0.0,      twoPi,      -twoPi,      kPi,           -kPi,
                                1e-300, -1e-300,  4.9e-324,   -4.9e-324,   -1e-20,        twoPi - 1e-15,
                                -twoPi + 1e-15,   std::nextafter(twoPi, 0), std::nextafter(-twoPi, 0),
                                16 * twoPi - 1e-12, -16 * twoPi + 1e-12};
  // Covers about -100 to 100 radians, just short of 16 turns either way. Within that span the
  // results must match the loop bit for bit.
  for (int i = -1600; i <= 1600; i++) angles.push_back(i * 0.0625 + 1e-3 * (i % 7));
  for (double a : angles)
    EXPECT_EQ(bits_of(normalize_angle(a)), bits_of(normalize_angle_by_turns(a))) << std::hexfloat << a;
}

TEST(NormalizeAngle, FinishesForHugeAnglesWithTheExactRemainder) {
  const double twoPi = 6.283185307179586;
  for (double a : {5.7e16, -5.7e16, 1e17, 1e300, -1e300, DBL_MAX, -DBL_MAX}) {
    // The loop cannot serve as a reference at these sizes, so the check is that the result lies
    // within one turn.
    const double r = normalize_angle(a);
    EXPECT_GE(r, 0.0) << a;
    EXPECT_LT(r, twoPi) << a;
  }
  // Whole turns scaled by a power of two are exact and leave nothing.
  for (int k = 5; k <= 1000; k += 5) {
    EXPECT_EQ(normalize_angle(std::ldexp(twoPi, k)), 0.0) << k;
    // A negative whole number of turns must also give 0 and not a full turn.
    EXPECT_EQ(normalize_angle(-std::ldexp(twoPi, k)), 0.0) << k;
  }
  // 2^30 turns plus about one radian: the rest after those turns is exact.
  const double turns = std::ldexp(twoPi, 30);
  const double a = turns + 1.0;
  // Near 2^30 turns doubles are about 1e-6 apart, so the 1.0 added above is rounded. The
  // subtraction recovers what was really added, without a further error.
  const double rest = a - turns;
  EXPECT_EQ(normalize_angle(a), rest);
  EXPECT_EQ(normalize_angle(-a), twoPi - rest);
  // Across the start of the reduction the results run on without a jump.
  for (double t = 15.5; t <= 16.5; t += 0.0625) {
    // From about 16 turns on the two methods round differently, so they are held to 1e-13 here
    // instead of to equal bits.
    EXPECT_NEAR(normalize_angle(t * twoPi + 0.3), normalize_angle_by_turns(t * twoPi + 0.3), 1e-13) << t;
    EXPECT_NEAR(normalize_angle(-t * twoPi - 0.3), normalize_angle_by_turns(-t * twoPi - 0.3), 1e-13) << t;
  }
}

}  // namespace
