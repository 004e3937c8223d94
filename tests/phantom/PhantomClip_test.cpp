#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "phantom/PhantomElement.h"
#include "support/ErrorReport.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Shape {
  const char* type;
  double cx, cy, sx, sy, rotDegrees;
};

// A parameter interval [t0, t1] of the segment p1 + t·(p2 − p1) with
// 0 ≤ t ≤ 1, cut down by half-planes and discs.
struct Interval {
  double t0 = 0, t1 = 1;
  bool empty() const { return t0 > t1; }

  // Keeps the part where a·x + b·y ≤ d, for the segment q1 + t·dq.
  void halfPlane(double a, double b, double d, double q1x, double q1y, double dqx, double dqy) {
    const double num = d - (a * q1x + b * q1y);
    const double den = a * dqx + b * dqy;
    if (den == 0) {
      if (num < 0)
        t0 = 2, t1 = -1;
    } else if (den > 0) {
      t1 = std::min(t1, num / den);
    } else {
      t0 = std::max(t0, num / den);
    }
  }

  // Keeps the part inside the disc of centre (ux, uy) and radius r.
  void disc(double ux, double uy, double r, double q1x, double q1y, double dqx, double dqy) {
    const double ex = q1x - ux, ey = q1y - uy;
    const double a = dqx * dqx + dqy * dqy;
    const double b = 2 * (dqx * ex + dqy * ey);
    const double c = ex * ex + ey * ey - r * r;
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
      t0 = 2, t1 = -1;
      return;
    }
    const double s = std::sqrt(disc);
    t0 = std::max(t0, (-b - s) / (2 * a));
    t1 = std::min(t1, (-b + s) / (2 * a));
  }
};

// The part of the segment p1–p2 inside the shape, computed in the shape's own
// frame (centred and turned back, not scaled) from its defining inequalities;
// grow widens every boundary by that distance.
Interval expected_interval(const Shape& s, double p1x, double p1y, double p2x, double p2y, double grow) {
  const double t = s.rotDegrees * kPi / 180, c = std::cos(t), sn = std::sin(t);
  const double q1x = (p1x - s.cx) * c + (p1y - s.cy) * sn;
  const double q1y = -(p1x - s.cx) * sn + (p1y - s.cy) * c;
  const double q2x = (p2x - s.cx) * c + (p2y - s.cy) * sn;
  const double q2y = -(p2x - s.cx) * sn + (p2y - s.cy) * c;
  const double dx = q2x - q1x, dy = q2y - q1y;
  const std::string type = s.type;
  const double slope = s.sy / s.sx;
  // Half-planes a·x + b·y ≤ d widened by grow along their normal.
  auto plane = [&](Interval& iv, double a, double b, double d) {
    iv.halfPlane(a, b, d + grow * std::sqrt(a * a + b * b), q1x, q1y, dx, dy);
  };
  Interval iv;
  if (type == "rectangle") {
    plane(iv, 1, 0, s.sx);
    plane(iv, -1, 0, s.sx);
    plane(iv, 0, 1, s.sy);
    plane(iv, 0, -1, s.sy);
  } else if (type == "triangle") {
    plane(iv, 0, -1, 0);
    plane(iv, slope, 1, s.sy);
    plane(iv, -slope, 1, s.sy);
  } else if (type == "ellipse") {
    // The unit disc after scaling by (1/sx, 1/sy); t is kept by the scaling.
    const double g = grow / std::min(s.sx, s.sy);
    iv.disc(0, 0, 1 + g, q1x / s.sx, q1y / s.sy, dx / s.sx, dy / s.sy);
  } else {
    const double r = std::sqrt(s.sx * s.sx + s.sy * s.sy);
    iv.disc(0, s.sy, r + grow, q1x, q1y, dx, dy);
    if (type == "segment") {
      plane(iv, 0, 1, 0);
    } else {
      plane(iv, slope, 1, s.sy);
      plane(iv, -slope, 1, s.sy);
    }
  }
  return iv;
}

// A point given in the shape's own frame, in phantom coordinates.
void shape_to_phantom(const Shape& s, double qx, double qy, double& px, double& py) {
  const double t = s.rotDegrees * kPi / 180;
  px = s.cx + qx * std::cos(t) - qy * std::sin(t);
  py = s.cy + qx * std::sin(t) + qy * std::cos(t);
}

const Shape kShapes[] = {
    {"rectangle", 0, 0, 1, 1, 0},
    {"rectangle", 0.3, -0.2, 1.5, 0.5, 30},
    {"triangle", 1, 1, 2, 1, 90},
    {"triangle", -5.025, 3.75, 1.125, 0.9, -110.75},
    {"ellipse", -1, 2, 3, 1, 30},
    {"ellipse", 0.5538, -0.3858, 0.033, 0.206, -18},
    {"sector", 0, 0, 1, 1, 0},
    {"sector", 0.3, -1.2, 0.7, 1.9, 33},
    {"sector", 0, 0, 2, 0.5, 200},
    {"segment", 0, 0, 1, 1, 180},
    {"segment", 1.375, -7.5, 1.1, 4.32, 19.21},
    {"segment", -1, 3.75, 1, 0.5, 135},
};

// A point inside each shape, in its own frame.
void interior_point(const Shape& s, double& qx, double& qy) {
  const std::string type = s.type;
  const double r = std::sqrt(s.sx * s.sx + s.sy * s.sy);
  if (type == "rectangle")
    qx = 0.3 * s.sx, qy = -0.2 * s.sy;
  else if (type == "triangle")
    qx = 0.1 * s.sx, qy = 0.3 * s.sy;
  else if (type == "ellipse")
    qx = 0.2 * s.sx, qy = 0.3 * s.sy;
  else if (type == "sector")
    qx = 0, qy = s.sy - 0.5 * r;
  else
    qx = 0.05 * s.sx, qy = 0.5 * (s.sy - r);
}

class PhantomClipTest : public ::testing::Test {
 protected:
  void SetUp() override { error_report_reset(); }
  void TearDown() override { error_report_reset(); }

  // Clips p1–p2 and compares with the independent chord. Rays within a hair
  // of grazing are left to the exact cases below. Counts hits and misses.
  void checkRay(const PhantomElement& e, const Shape& s, double p1x, double p1y, double p2x, double p2y) {
    const double scale = std::max(s.sx, s.sy);
    const Interval inner = expected_interval(s, p1x, p1y, p2x, p2y, -1e-9 * scale);
    const Interval outer = expected_interval(s, p1x, p1y, p2x, p2y, 1e-9 * scale);
    if (inner.empty() != outer.empty())
      return;
    const Interval iv = expected_interval(s, p1x, p1y, p2x, p2y, 0);
    double x1 = p1x, y1 = p1y, x2 = p2x, y2 = p2y;
    const bool hit = e.clipRayWorld(x1, y1, x2, y2);
    SCOPED_TRACE(std::string(s.type) + " ray (" + std::to_string(p1x) + ", " + std::to_string(p1y) +
                 ") to (" + std::to_string(p2x) + ", " + std::to_string(p2y) + ")");
    ASSERT_EQ(!iv.empty(), hit);
    if (!hit) {
      misses++;
      return;
    }
    hits++;
    const double tol = 1e-9 * std::max(1.0, std::hypot(p2x - p1x, p2y - p1y));
    EXPECT_NEAR(p1x + iv.t0 * (p2x - p1x), x1, tol);
    EXPECT_NEAR(p1y + iv.t0 * (p2y - p1y), y1, tol);
    EXPECT_NEAR(p1x + iv.t1 * (p2x - p1x), x2, tol);
    EXPECT_NEAR(p1y + iv.t1 * (p2y - p1y), y2, tol);
  }

  int hits = 0;
  int misses = 0;
};

TEST_F(PhantomClipTest, ChordsOfEveryShapeMatchTheirDefiningInequalities) {
  for (const Shape& s : kShapes) {
    PhantomElement e(s.type, s.cx, s.cy, s.sx, s.sy, s.rotDegrees, 1);
    const double reach = s.sy + std::sqrt(s.sx * s.sx + s.sy * s.sy) + s.sx;
    hits = misses = 0;
    // Long rays at many angles and offsets: they cross, miss, or pass close.
    for (int a = 0; a < 36; a++) {
      const double phi = a * 5.3 * kPi / 180, ux = std::cos(phi), uy = std::sin(phi);
      for (int k = -30; k <= 30; k++) {
        const double off = reach * k / 25.0;
        const double mx = s.cx - off * uy, my = s.cy + off * ux;
        checkRay(e, s, mx - 10 * reach * ux, my - 10 * reach * uy, mx + 10 * reach * ux, my + 10 * reach * uy);
      }
    }
    EXPECT_GT(hits, 100) << s.type;
    EXPECT_GT(misses, 100) << s.type;

    // Rays that start inside, and a short one wholly inside.
    double qx, qy, px, py;
    interior_point(s, qx, qy);
    shape_to_phantom(s, qx, qy, px, py);
    ASSERT_TRUE(e.pelem_is_point_inside(px, py, COORD_PHANTOM)) << s.type;
    hits = 0;
    for (int a = 0; a < 24; a++) {
      const double phi = a * 15 * kPi / 180;
      checkRay(e, s, px, py, px + 10 * reach * std::cos(phi), py + 10 * reach * std::sin(phi));
    }
    EXPECT_EQ(24, hits) << s.type;
    const double d = 1e-3 * std::min(s.sx, s.sy);
    double x1 = px, y1 = py, x2 = px + d, y2 = py - d;
    ASSERT_TRUE(e.clipRayWorld(x1, y1, x2, y2)) << s.type;
    EXPECT_NEAR(px, x1, 1e-12);
    EXPECT_NEAR(py, y1, 1e-12);
    EXPECT_NEAR(px + d, x2, 1e-12);
    EXPECT_NEAR(py - d, y2, 1e-12);
  }
  EXPECT_EQ(0, error_report_count());
}

TEST_F(PhantomClipTest, ExactCases) {
  struct Case {
    Shape s;
    double x1, y1, x2, y2;
    bool hit;
    double ex1, ey1, ex2, ey2;
  };
  const Case cases[] = {
      // Horizontal ray through an ellipse, unrotated and turned by 90 degrees.
      {{"ellipse", 0, 0, 2, 1, 0}, -10, 0, 10, 0, true, -2, 0, 2, 0},
      {{"ellipse", 0, 0, 2, 1, 90}, -10, 0, 10, 0, true, -1, 0, 1, 0},
      // The first end stays first when the ray runs the other way.
      {{"ellipse", 0, 0, 2, 1, 0}, 10, 0, -10, 0, true, 2, 0, -2, 0},
      // A tangent counts as a hit of length zero.
      {{"ellipse", 0, 0, 2, 1, 0}, -10, 1, 10, 1, true, 0, 1, 0, 1},
      {{"rectangle", 0, 0, 1, 1, 0}, -10, 0.5, 10, 0.5, true, -1, 0.5, 1, 0.5},
      // On the edge is inside.
      {{"rectangle", 0, 0, 1, 1, 0}, -10, 1, 10, 1, true, -1, 1, 1, 1},
      {{"rectangle", 0, 0, 1, 1, 0}, -10, 1.001, 10, 1.001, false, 0, 0, 0, 0},
      // Inside the widened box but just below the triangle's base.
      {{"triangle", 0, 0, 2, 3, 0}, -10, -0.003, 10, -0.003, false, 0, 0, 0, 0},
      {{"triangle", 0, 0, 2, 3, 0}, -10, 0, 10, 0, true, -2, 0, 2, 0},
      // Vertical rays through the segment and the sector of unit sizes: from
      // the chord (or the apex) down to the arc's lowest point 1 - sqrt 2.
      {{"segment", 0, 0, 1, 1, 0}, 0, 5, 0, -5, true, 0, 0, 0, 1 - std::sqrt(2.)},
      {{"sector", 0, 0, 1, 1, 0}, 0, 5, 0, -5, true, 0, 1, 0, 1 - std::sqrt(2.)},
      {{"segment", 0, 0, 1, 1, 0}, -5, 0.01, 5, 0.01, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s.type) + " " + std::to_string(c.y1));
    PhantomElement e(c.s.type, c.s.cx, c.s.cy, c.s.sx, c.s.sy, c.s.rotDegrees, 1);
    double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    ASSERT_EQ(c.hit, e.clipRayWorld(x1, y1, x2, y2));
    if (!c.hit)
      continue;
    EXPECT_NEAR(c.ex1, x1, 1e-12);
    EXPECT_NEAR(c.ey1, y1, 1e-12);
    EXPECT_NEAR(c.ex2, x2, 1e-12);
    EXPECT_NEAR(c.ey2, y2, 1e-12);
  }
  EXPECT_EQ(0, error_report_count());
}

TEST_F(PhantomClipTest, RayMissingTheBoxLeavesItsEndsUntouched) {
  PhantomElement e("ellipse", 0, 0, 2, 1, 0, 1);
  double x1 = -10, y1 = 5, x2 = 10, y2 = 5;
  EXPECT_TRUE(e.rayMissesBox(x1, y1, x2, y2));
  EXPECT_FALSE(e.clipRayWorld(x1, y1, x2, y2));
  EXPECT_EQ(-10., x1);
  EXPECT_EQ(5., y1);
  EXPECT_EQ(10., x2);
  EXPECT_EQ(5., y2);
  // A diagonal that passes the box's corner region without entering it is
  // not a trivial reject, but clips to nothing.
  EXPECT_FALSE(e.rayMissesBox(-3, 0.5, -1.5, 2));
  double a = -3, b = 0.5, c = -1.5, d = 2;
  EXPECT_FALSE(e.clipRayWorld(a, b, c, d));
}

TEST_F(PhantomClipTest, UnknownTypeLetsNoRayThrough) {
  testutil::CaptureStdout cap;
  PhantomElement e("circle", 0, 0, 1, 1, 0, 1);
  error_report_reset();
  double x1 = -10, y1 = 0, x2 = 10, y2 = 0;
  EXPECT_FALSE(e.clipRayWorld(x1, y1, x2, y2));
  EXPECT_EQ(0, error_report_count());  // its empty box rejects every ray
  x1 = -10, y1 = 0, x2 = 10, y2 = 0;
  EXPECT_FALSE(e.pelem_clip_line(x1, y1, x2, y2));
  EXPECT_FALSE(pelem_clip_line(e, x1, y1, x2, y2));
  std::string out = cap.finish();
  EXPECT_NE(std::string::npos, out.find("WARNING ERROR: Illegal pelem type 0 [pelem_clip_line]\n"));
  EXPECT_EQ(2, error_report_count());
}

}  // namespace
