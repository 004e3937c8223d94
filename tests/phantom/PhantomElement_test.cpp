/*
 * Pins down the geometry of a single phantom shape: its keyword, outline, bounding box, diameter,
 * matrices and inside test. Expected values follow by hand from the centre, the half sizes and the
 * rotation in degrees. The free helpers for names and arcs come first, then the outlines and boxes
 * that the constructor builds, then the inside test in object and phantom coordinates, and last
 * the matrices that link those two frames. Warnings go to stdout and also to a shared error
 * counter, which the fixture resets around each test.
 */
#include "phantom/PhantomElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/RayChord.h"
#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {

const double kPi = 3.14159265358979323846;

// The error counter outlives a single test, so it is reset on both sides: a test can then expect a
// count of 0, and its own warnings do not leak into the next one.
class PhantomElementTest : public ::testing::Test {
 protected:
  void SetUp() override { error_report_reset(); }
  void TearDown() override { error_report_reset(); }
};

TEST_F(PhantomElementTest, TypeKeywordsIgnoreCaseAndUnknownOnesWarn) {
  struct Case {
    const char* name;
    int type;
  };
  const Case cases[] = {{"rectangle", 1}, {"triangle", 2}, {"ellipse", 3}, {"ELLIPSE", 3},
                        {"Ellipse", 3},   {"sector", 4},   {"SeGmEnT", 5}};
  for (const Case& c : cases)
    EXPECT_EQ(c.type, pelem_type_from_name(c.name)) << c.name;
  EXPECT_EQ(0, error_report_count());

  testutil::CaptureStdout cap;
  EXPECT_EQ(0, pelem_type_from_name("circle"));
  EXPECT_EQ("WARNING ERROR: Unknown PhantomElement type circle [PhantomElement::PhantomElement]\n",
            cap.finish());
  // The lookup gives the same 0 for an unknown name but reports nothing, which is why the count
  // stays at the 1 left by pelem_type_from_name.
  EXPECT_EQ(0, pelem_type_lookup("circle"));
  EXPECT_EQ(1, error_report_count());
}

TEST_F(PhantomElementTest, ArcPointCountIsOnePerDegreePlusOne) {
  struct Case {
    double angle;
    int count;
  };
  // The angle is in radians and is rounded to whole degrees: 0.49 degrees gives 0 + 1 points and
  // 0.51 gives 1 + 1. Zero, negative and NaN angles still give one point, and 7 radians, more than
  // a full turn, is held at 361.
  const Case cases[] = {{0., 1},        {-1., 1},  {std::numeric_limits<double>::quiet_NaN(), 1},
                        {kPi / 2, 91},  {kPi, 181}, {2 * kPi, 361},
                        {7., 361},      {0.49 * kPi / 180, 1}, {0.51 * kPi / 180, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(c.count, arc_point_count(c.angle)) << c.angle;
}

TEST_F(PhantomElementTest, CalcArcTurnsEachPointByOneStep) {
  double x[5], y[5];
  // Five points have four gaps, so an arc of pi advances by pi / 4 per point, and both ends of the
  // arc are included.
  calc_arc(x, y, 5, 1., 2., 3., 0., kPi);
  for (int i = 0; i < 5; i++) {
    EXPECT_NEAR(1. + 3. * std::cos(i * kPi / 4), x[i], 1e-12);
    EXPECT_NEAR(2. + 3. * std::sin(i * kPi / 4), y[i], 1e-12);
  }

  // With a count of 1 there is no gap to divide the angle by, so just the start point is written:
  // radius 2 at pi / 2 gives (0, 2). The second array slot keeps its 7, which shows that nothing
  // is written past the count.
  double one[2] = {7., 7.}, oneY[2] = {7., 7.};
  calc_arc(one, oneY, 1, 0., 0., 2., kPi / 2, kPi);
  EXPECT_NEAR(0., one[0], 1e-15);
  EXPECT_DOUBLE_EQ(2., oneY[0]);
  EXPECT_EQ(7., one[1]);

  testutil::CaptureStdout cap;
  calc_arc(x, y, 3, 0., 0., 0., 0., 1.);
  EXPECT_EQ("WARNING ERROR: negative or zero radius in calc_arc()\n", cap.finish());
}

TEST_F(PhantomElementTest, EllipseOutlineBoxAndDiameter) {
  PhantomElement e("ellipse", 0, 0, 2, 1, 0, 1);
  EXPECT_EQ(3, e.type);
  ASSERT_EQ(361, e.nPoints);
  ASSERT_EQ(361u, e.outlineX.size());
  EXPECT_DOUBLE_EQ(2., e.outlineX[0]);
  EXPECT_DOUBLE_EQ(0., e.outlineY[0]);
  EXPECT_NEAR(2., e.outlineX[360], 1e-12);
  EXPECT_NEAR(0., e.outlineY[360], 1e-12);
  // The full width is 4 and each side moves out by 0.5 % of it, 0.02, giving 2.02. The diameter
  // below is still 4, so it is not taken from the widened box.
  EXPECT_NEAR(-2.02, e.xmin, 1e-12);
  EXPECT_NEAR(2.02, e.xmax, 1e-12);
  EXPECT_NEAR(-1.01, e.ymin, 1e-12);
  EXPECT_NEAR(1.01, e.ymax, 1e-12);
  EXPECT_NEAR(4., e.diameter, 1e-12);
  EXPECT_EQ(e.xmin, e.clipBox[0]);
  EXPECT_EQ(e.ymin, e.clipBox[1]);
  EXPECT_EQ(e.xmax, e.clipBox[2]);
  EXPECT_EQ(e.ymax, e.clipBox[3]);
}

TEST_F(PhantomElementTest, RotatedRectangleOutlineAndWidenedBox) {
  PhantomElement e("rectangle", 0, 0, 1, 2, 90, 1);
  ASSERT_EQ(5, e.nPoints);
  // (-1, -2) turned by 90 degrees is (2, -1); the outline is closed.
  EXPECT_NEAR(2., e.outlineX[0], 1e-12);
  EXPECT_NEAR(-1., e.outlineY[0], 1e-12);
  // Compared exactly, unlike the corners above: the closing point must equal the first one bit for
  // bit, not merely lie near it.
  EXPECT_EQ(e.outlineX[0], e.outlineX[4]);
  EXPECT_EQ(e.outlineY[0], e.outlineY[4]);
  EXPECT_NEAR(-2.02, e.xmin, 1e-12);
  EXPECT_NEAR(2.02, e.xmax, 1e-12);
  EXPECT_NEAR(-1.01, e.ymin, 1e-12);
  EXPECT_NEAR(1.01, e.ymax, 1e-12);
  // The diameter is the rectangle's diagonal, sqrt(2² + 4²) = 2 sqrt 5 or about 4.47, which is
  // longer than either side of the box and does not change with rotation.
  EXPECT_NEAR(2. * std::sqrt(5.), e.diameter, 1e-12);
}

TEST_F(PhantomElementTest, OffCentreRotatedBoxesMatchTheShapesExtent) {
  // Ellipse with semi-axes a, b turned by t: half extents sqrt(a²cos²t + b²sin²t)
  // and sqrt(a²sin²t + b²cos²t); the box is widened by 1 % of the extent.
  {
    const double a = 3, b = 1, t = 30 * kPi / 180, cx = -1, cy = 2;
    PhantomElement e("ellipse", cx, cy, a, b, 30, 1);
    const double hx = std::sqrt(a * a * std::cos(t) * std::cos(t) + b * b * std::sin(t) * std::sin(t));
    const double hy = std::sqrt(a * a * std::sin(t) * std::sin(t) + b * b * std::cos(t) * std::cos(t));
    // The tolerance allows for an outline with one point per degree, which can miss the true
    // extreme by 1 - cos(0.5 degrees), about 3.8e-5 of the half extent. Here hx is sqrt 7, about
    // 2.65, so the miss is at most about 1e-4.
    EXPECT_NEAR(cx - 1.01 * hx, e.xmin, 2e-4);
    EXPECT_NEAR(cx + 1.01 * hx, e.xmax, 2e-4);
    EXPECT_NEAR(cy - 1.01 * hy, e.ymin, 2e-4);
    EXPECT_NEAR(cy + 1.01 * hy, e.ymax, 2e-4);
  }
  // Triangle at (1, 1), half base 2, height 1, turned by 90 degrees: corners
  // (1, -1), (1, 3) and apex (0, 1).
  {
    PhantomElement e("triangle", 1, 1, 2, 1, 90, 1);
    ASSERT_EQ(4, e.nPoints);
    EXPECT_NEAR(1., e.outlineX[0], 1e-12);
    EXPECT_NEAR(-1., e.outlineY[0], 1e-12);
    EXPECT_NEAR(1., e.outlineX[1], 1e-12);
    EXPECT_NEAR(3., e.outlineY[1], 1e-12);
    EXPECT_NEAR(0., e.outlineX[2], 1e-12);
    EXPECT_NEAR(1., e.outlineY[2], 1e-12);
    // The x extent runs from 0 to 1 and grows by 0.005 on each side; the y extent runs from -1 to
    // 3 and grows by 0.02. The margin therefore differs per axis.
    EXPECT_NEAR(-0.005, e.xmin, 1e-12);
    EXPECT_NEAR(1.005, e.xmax, 1e-12);
    EXPECT_NEAR(-1.02, e.ymin, 1e-12);
    EXPECT_NEAR(3.02, e.ymax, 1e-12);
  }
}

TEST_F(PhantomElementTest, SectorAndSegmentOutlines) {
  // The arc is centred on the apex (0, 1) and passes through (-1, 0) and (1, 0), so its radius is
  // sqrt 2 and its lowest point is y = 1 - sqrt 2, about -0.414.
  const double low = 1 - std::sqrt(2.);
  PhantomElement sector("sector", 0, 0, 1, 1, 0, 1);
  // The apex, the left corner, 91 arc points for the 90-degree opening and the apex again make 94.
  // The arc fills indices 2 to 92, so it starts by repeating the left corner.
  ASSERT_EQ(94, sector.nPoints);
  EXPECT_DOUBLE_EQ(0., sector.outlineX[0]);
  EXPECT_DOUBLE_EQ(1., sector.outlineY[0]);
  EXPECT_DOUBLE_EQ(-1., sector.outlineX[1]);
  EXPECT_DOUBLE_EQ(0., sector.outlineY[1]);
  EXPECT_NEAR(-1., sector.outlineX[2], 1e-12);
  EXPECT_NEAR(0., sector.outlineY[2], 1e-12);
  EXPECT_NEAR(0., sector.outlineX[47], 1e-12);  // the middle of the 91 arc points
  EXPECT_NEAR(low, sector.outlineY[47], 1e-12);
  EXPECT_NEAR(1., sector.outlineX[92], 1e-12);
  EXPECT_NEAR(0., sector.outlineY[92], 1e-12);
  EXPECT_DOUBLE_EQ(0., sector.outlineX[93]);
  EXPECT_DOUBLE_EQ(1., sector.outlineY[93]);

  PhantomElement segment("segment", 0, 0, 1, 1, 0, 1);
  // A segment has no apex in its outline: 91 arc points at indices 0 to 90, then one closing point
  // back at the left end of the chord.
  ASSERT_EQ(92, segment.nPoints);
  EXPECT_NEAR(-1., segment.outlineX[0], 1e-12);
  EXPECT_NEAR(0., segment.outlineX[45], 1e-12);
  EXPECT_NEAR(low, segment.outlineY[45], 1e-12);
  EXPECT_NEAR(1., segment.outlineX[90], 1e-12);
  EXPECT_DOUBLE_EQ(-1., segment.outlineX[91]);
  EXPECT_DOUBLE_EQ(0., segment.outlineY[91]);
  // Box from y = 1 - sqrt 2 to 0, widened by 0.5 % of that height.
  EXPECT_NEAR(low + 0.005 * low, segment.ymin, 1e-12);
  // low is negative, so subtracting 0.005 * low lifts the top of the box to about 0.002 above the
  // chord.
  EXPECT_NEAR(-0.005 * low, segment.ymax, 1e-12);
}

// Sectors and segments narrow across their arc, or flat, in a table of
// ratios and turns: the box holds every point of the shape's boundary and
// is no larger than their extent widened by 0.5 % on each side, and the
// outline runs through both ends of the chord (an arc under half a degree
// used to keep only its first point, so box and drawing missed half of it).
TEST_F(PhantomElementTest, NarrowArcShapesFitTheirBoxTightly) {
  for (const testutil::TestArcShape& c : testutil::narrow_arc_shape_cases()) {
    PhantomElement e(c.sector ? "sector" : "segment", c.cx, c.cy, c.sx, c.sy, c.rotDegrees, 1);
    const std::string shown = std::string(c.sector ? "sector " : "segment ") +
                              std::to_string(c.sx) + " " + std::to_string(c.sy) + " rot " +
                              std::to_string(c.rotDegrees);
    // The limits start inverted so that the first boundary point replaces them; they then collect
    // the sampled extent against which the box's tightness is judged.
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (const auto& p : testutil::arc_shape_boundary(c, 2000)) {
      ASSERT_GE(p.first, e.xmin) << shown;
      ASSERT_LE(p.first, e.xmax) << shown;
      ASSERT_GE(p.second, e.ymin) << shown;
      ASSERT_LE(p.second, e.ymax) << shown;
      x0 = std::min(x0, p.first);
      x1 = std::max(x1, p.first);
      y0 = std::min(y0, p.second);
      y1 = std::max(y1, p.second);
    }
    // The sampled arc may fall short of its extreme points by a few 1e-7 of
    // the radius.
    const double slack = 1e-6 * std::sqrt(c.sx * c.sx + c.sy * c.sy);
    // The asserts above show that the box is large enough. These margins bound it from the other
    // side, so a box that is merely generous fails too.
    const double wx = 0.005 * (x1 - x0) + slack, wy = 0.005 * (y1 - y0) + slack;
    EXPECT_GE(e.xmin, x0 - wx) << shown;
    EXPECT_LE(e.xmax, x1 + wx) << shown;
    EXPECT_GE(e.ymin, y0 - wy) << shown;
    EXPECT_LE(e.ymax, y1 + wy) << shown;
    const double th = c.rotDegrees * kPi / 180;
    for (double end : {-c.sx, c.sx}) {
      // The chord ends are (-sx, 0) and (sx, 0) in the unrotated shape, so only sx takes part in
      // turning and shifting them.
      const double ex = c.cx + end * std::cos(th), ey = c.cy + end * std::sin(th);
      // Looks for the closest outline point instead of a fixed index, because the number of arc
      // points varies with the opening angle. The limit on the distance grows with the shape's
      // size.
      double nearest = 1e30;
      for (int i = 0; i < e.nPoints; i++)
        nearest = std::min(nearest, std::hypot(e.outlineX[i] - ex, e.outlineY[i] - ey));
      EXPECT_LT(nearest, 1e-9 * (1 + c.sx + c.sy)) << shown << " chord end " << end;
    }
  }
}

TEST_F(PhantomElementTest, PointInsideInTheNormalisedFrame) {
  PhantomElement rect("rectangle", 0, 0, 1, 1, 0, 1);
  PhantomElement tri("triangle", 0, 0, 1, 1, 0, 1);
  PhantomElement ell("ellipse", 0, 0, 1, 1, 0, 1);
  PhantomElement seg("segment", 0, 0, 1, 1, 0, 1);
  PhantomElement sec("sector", 0, 0, 1, 1, 0, 1);
  struct Case {
    const PhantomElement* e;
    double x, y;
    bool inside;
  };
  // Coordinates are already divided by the half sizes, and points on an edge count as inside. The
  // ellipse sums squares: (0.6, 0.6) gives 0.72 and is in, (0.8, 0.8) gives 1.28 and is out. The
  // segment reaches down to 1 - sqrt 2 = -0.41421, so -0.4142 is in and -0.4143 is out.
  const Case cases[] = {
      {&rect, 1, -1, true},         {&rect, 1.0000001, 0, false}, {&rect, 0, -1.0000001, false},
      {&tri, 0, 1, true},           {&tri, -1, 0, true},          {&tri, 0, -1e-12, false},
      {&tri, 0.5, 0.5, true},       {&tri, 0.5, 0.5000001, false}, {&ell, 0.6, 0.6, true},
      {&ell, 0.8, 0.8, false},           {&seg, 0, -0.4142, true},
      {&seg, 0, 0.01, false},       {&seg, 0, -0.4143, false},    {&seg, 1, 0, true},
      {&sec, 0, 0.99, true},        {&sec, 0, -0.41, true},       {&sec, 0.6, 0.5, false},
      {&sec, 0, -0.4143, false},    {&sec, 0, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.inside, c.e->pelem_is_point_inside(c.x, c.y, COORD_OBJECT))
        << c.e->type << " (" << c.x << ", " << c.y << ")";
  EXPECT_EQ(0, error_report_count());
}

TEST_F(PhantomElementTest, PointInsideInPhantomCoordinates) {
  // Powers of two keep the boundary test exact: the corner (3, 6) maps to (1, 1).
  PhantomElement rect("rectangle", 1, 2, 2, 4, 0, 1);
  // Triangle with corners (1, -1), (1, 3) and apex (0, 1).
  PhantomElement tri("triangle", 1, 1, 2, 1, 90, 1);
  // Segment at the origin turned upside down: it bulges up to sqrt 2 - 1.
  PhantomElement seg("segment", 0, 0, 1, 1, 180, 1);
  struct Case {
    const PhantomElement* e;
    double x, y;
    bool inside;
  };
  // For the turned triangle, the half width shrinks from 2 at x = 1 to 0 at x = 0. At x = 0.6 it
  // is 1.2, so y may reach 2.2 and 2.5 is outside; at x = 0.9 it is 1.8, so y may reach 2.8 and
  // 2.5 is inside.
  const Case cases[] = {
      {&rect, 3, 6, true},     {&rect, -1, -2, true},     {&rect, 3.000001, 2, false},
      {&rect, 1, 6.000001, false}, {&tri, 0.5, 1, true},   {&tri, 0.6, 2.5, false},
      {&tri, 0.9, 2.5, true},  {&tri, 1.1, 1, false},     {&tri, 0.01, 1, true},
      {&tri, -0.01, 1, false}, {&seg, 0, 0.4, true},      {&seg, 0, 0.42, false},
      {&seg, 0, -0.01, false}, {&seg, 0.9, 0.05, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.inside, c.e->pelem_is_point_inside(c.x, c.y, COORD_PHANTOM))
        << c.e->type << " (" << c.x << ", " << c.y << ")";

  // Ellipse at (-1, 2), semi-axes 3 and 1, turned by 30 degrees: points along
  // its own axes, just inside and just outside.
  const double t = 30 * kPi / 180, ux = std::cos(t), uy = std::sin(t);
  // (ux, uy) points along the long axis and (-uy, ux) along the short one, so factors near 3 and
  // near 1 probe the two axes separately. Swapped axes or a rotation of the wrong sign would fail.
  PhantomElement ell("ellipse", -1, 2, 3, 1, 30, 1);
  EXPECT_TRUE(ell.pelem_is_point_inside(-1 + 2.99 * ux, 2 + 2.99 * uy, COORD_PHANTOM));
  EXPECT_FALSE(ell.pelem_is_point_inside(-1 + 3.01 * ux, 2 + 3.01 * uy, COORD_PHANTOM));
  EXPECT_TRUE(ell.pelem_is_point_inside(-1 - 0.99 * uy, 2 + 0.99 * ux, COORD_PHANTOM));
  EXPECT_FALSE(ell.pelem_is_point_inside(-1 - 1.01 * uy, 2 + 1.01 * ux, COORD_PHANTOM));
  EXPECT_TRUE(pelem_is_point_inside(ell, -1, 2, COORD_PHANTOM));
  EXPECT_EQ(0, error_report_count());
}

TEST_F(PhantomElementTest, IllegalCoordinateKindWarnsAndAnswersFalse) {
  PhantomElement e("rectangle", 0, 0, 1, 1, 0, 1);
  testutil::CaptureStdout cap;
  // The origin lies inside this rectangle, so the false answer can come only from the coordinate
  // kind.
  EXPECT_FALSE(e.pelem_is_point_inside(0, 0, 2));
  EXPECT_EQ("WARNING ERROR: Illegal coordinate type in pelem_is_point_inside\n", cap.finish());
}

TEST_F(PhantomElementTest, UnknownTypeHasNoOutlineAndContainsNothing) {
  testutil::CaptureStdout cap;
  PhantomElement e("circle", 0, 0, 1, 1, 0, 1);
  EXPECT_FALSE(e.pelem_is_point_inside(0, 0, COORD_OBJECT));
  std::string out = cap.finish();
  // The three warnings appear in call order: the name lookup, then the outline, both during
  // construction, and finally the inside test. Construction carries on after an unknown name and
  // leaves type 0.
  EXPECT_EQ(
      "WARNING ERROR: Unknown PhantomElement type circle [PhantomElement::PhantomElement]\n"
      "WARNING ERROR: illegal pelem type 0 [makeVectorOutline]\n"
      "WARNING ERROR: Illegal pelem type in pelem_is_point_inside()\n",
      out);
  EXPECT_EQ(0, e.type);
  EXPECT_EQ(0, e.nPoints);
  EXPECT_TRUE(e.outlineX.empty());
  EXPECT_EQ(0., e.diameter);
  // An empty box: it widens no phantom's limits.
  EXPECT_GT(e.xmin, e.xmax);
  EXPECT_GT(e.ymin, e.ymax);
}

TEST_F(PhantomElementTest, TransformsAreInverseToEachOther) {
  PhantomElement e("sector", 0.3, -1.2, 0.7, 1.9, 33, 1);
  double x = 0.25, y = -0.6;
  // Object to phantom by hand: scale, rotate, translate.
  const double r = 33 * kPi / 180;
  double px = 0.25 * 0.7, py = -0.6 * 1.9;
  double hx = px * std::cos(r) - py * std::sin(r) + 0.3;
  double hy = px * std::sin(r) + py * std::cos(r) - 1.2;
  double ox = x, oy = y;
  // Apply the element's matrices as (x, y, 1)·M.
  auto apply = [](const double mm[3][3], double& ax, double& ay) {
    // Points are row vectors, so the translation sits in row 2 of the matrix. Both results are
    // computed before either argument is overwritten, since each needs the old x and y.
    double nx = mm[0][0] * ax + mm[1][0] * ay + mm[2][0];
    double ny = mm[0][1] * ax + mm[1][1] * ay + mm[2][1];
    ax = nx;
    ay = ny;
  };
  // ox and oy are changed in place: the inverse below starts from the mapped point and has to
  // bring back the untouched x and y.
  apply(e.objectToPhantom, ox, oy);
  EXPECT_NEAR(hx, ox, 1e-12);
  EXPECT_NEAR(hy, oy, 1e-12);
  apply(e.phantomToObject, ox, oy);
  EXPECT_NEAR(x, ox, 1e-12);
  EXPECT_NEAR(y, oy, 1e-12);
}

}  // namespace
