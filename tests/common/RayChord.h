#ifndef TESTS_COMMON_RAYCHORD_H
#define TESTS_COMMON_RAYCHORD_H

// Closed-form line integrals through ellipses, sectors and segments, written independently of the
// library: a test computes the raysum a scanner should record from these.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace testutil {

struct TestEllipse {
  double cx, cy, sx, sy, rotDegrees, atten;
};

// The segment (x1, y1)-(x2, y2) as p + t d, t from 0 to 1, in the frame of a
// shape centred at (cx, cy) and turned by rotDegrees.
struct FrameRay {
  double px, py, dx, dy;
};
inline FrameRay ray_in_frame(double cx, double cy, double rotDegrees, double x1, double y1,
                             double x2, double y2) {
  const double th = rotDegrees * 3.141592653589793 / 180.0;
  const double c = std::cos(th), s = std::sin(th);
  return {(x1 - cx) * c + (y1 - cy) * s, -(x1 - cx) * s + (y1 - cy) * c,
          (x2 - x1) * c + (y2 - y1) * s, -(x2 - x1) * s + (y2 - y1) * c};
}

// Length of the part of the segment (x1, y1)-(x2, y2) inside the ellipse.
inline double ellipse_chord(const TestEllipse& e, double x1, double y1, double x2, double y2) {
  const FrameRay f = ray_in_frame(e.cx, e.cy, e.rotDegrees, x1, y1, x2, y2);
  const double px = f.px, py = f.py, dx = f.dx, dy = f.dy;
  // (px + t dx)^2 / sx^2 + (py + t dy)^2 / sy^2 = 1 for t in [0, 1].
  const double a = dx * dx / (e.sx * e.sx) + dy * dy / (e.sy * e.sy);
  const double b = 2 * (px * dx / (e.sx * e.sx) + py * dy / (e.sy * e.sy));
  const double k = px * px / (e.sx * e.sx) + py * py / (e.sy * e.sy) - 1;
  const double disc = b * b - 4 * a * k;
  if (a <= 0 || disc <= 0)
    return 0.0;
  double t1 = (-b - std::sqrt(disc)) / (2 * a);
  double t2 = (-b + std::sqrt(disc)) / (2 * a);
  t1 = std::max(t1, 0.0);
  t2 = std::min(t2, 1.0);
  if (t2 <= t1)
    return 0.0;
  return (t2 - t1) * std::hypot(x2 - x1, y2 - y1);
}

inline double ellipses_raysum(const std::vector<TestEllipse>& es, double x1, double y1, double x2,
                              double y2) {
  double sum = 0;
  for (const TestEllipse& e : es) sum += e.atten * ellipse_chord(e, x1, y1, x2, y2);
  return sum;
}

// The Shepp-Logan head as a table of ellipses.
inline std::vector<TestEllipse> shepp_logan_ellipses() {
  return {
      {0, 0, 0.69, 0.92, 0, 1},           {0, -0.0184, 0.6624, 0.874, 0, -0.98},
      {0.22, 0, 0.11, 0.31, -18, -0.02},  {-0.22, 0, 0.16, 0.41, 18, -0.02},
      {0, 0.35, 0.21, 0.25, 0, 0.01},     {0, 0.1, 0.046, 0.046, 0, 0.01},
      {0, -0.1, 0.046, 0.046, 0, 0.01},   {-0.08, -0.605, 0.046, 0.023, 0, 0.01},
      {0, -0.605, 0.023, 0.023, 0, 0.01}, {0.06, -0.605, 0.023, 0.023, 0, 0.01},
      {0.5538, -0.3858, 0.033, 0.206, -18, 0.03},
  };
}

// The attenuation at a point: the sum over the ellipses that hold it.
inline double ellipses_density(const std::vector<TestEllipse>& es, double x, double y) {
  double sum = 0;
  for (const TestEllipse& e : es) {
    const double th = e.rotDegrees * 3.141592653589793 / 180.0;
    const double u = (x - e.cx) * std::cos(th) + (y - e.cy) * std::sin(th);
    const double v = -(x - e.cx) * std::sin(th) + (y - e.cy) * std::cos(th);
    if (u * u / (e.sx * e.sx) + v * v / (e.sy * e.sy) <= 1)
      sum += e.atten;
  }
  return sum;
}

// A sector or a segment: in its own frame (before rotation and translation)
// the arc is the circle about (0, sy) of radius sqrt(sx² + sy²) through the
// chord's ends (-sx, 0) and (sx, 0); the sector is the wedge below the apex
// (0, sy) inside that circle, the segment the part below the chord.
struct TestArcShape {
  bool sector;
  double cx, cy, sx, sy, rotDegrees;
};

// Sectors and segments narrow across their arc (under half a degree, or a
// few degrees), flat, wide or ordinary, at several turns.
inline std::vector<TestArcShape> narrow_arc_shape_cases() {
  return {
      {true, 0, 0, 0.004, 1, 0},      {true, 0.3, -0.2, 0.004, 1, 30}, {true, 0, 0, 0.001, 1, 90},
      {true, 1, 2, 0.008, 1, 0.2},    {true, 0, 0, 0.0125, 1, -45},   {true, 0, 0, 5, 0.05, 0},
      {true, 0, 0, 1, 1, 17},         {false, 0, 0, 1, 100, 0},       {false, 0, 0, 1, 250, 0.2},
      {false, 0.5, 0.5, 0.3, 40, 73}, {false, 0, 0, 0.004, 1, 0},     {false, 0, 0, 1, 100, 180},
      {false, 0, 0, 2, 0.1, 10},      {false, 0, 0, 1, 1, 45},
  };
}

// Length of the part of the segment (x1, y1)-(x2, y2) inside the shape: the
// parameter interval of the circle cut by the half-planes that bound it.
inline double arc_shape_chord(const TestArcShape& e, double x1, double y1, double x2, double y2) {
  const FrameRay f = ray_in_frame(e.cx, e.cy, e.rotDegrees, x1, y1, x2, y2);
  const double px = f.px, py = f.py, dx = f.dx, dy = f.dy;
  // |p + t d - (0, sy)|² <= sx² + sy².
  const double qy = py - e.sy;
  const double a = dx * dx + dy * dy;
  const double b = 2 * (px * dx + qy * dy);
  const double k = px * px + qy * qy - (e.sx * e.sx + e.sy * e.sy);
  const double disc = b * b - 4 * a * k;
  if (a <= 0 || disc <= 0)
    return 0.0;
  double t1 = std::max(0.0, (-b - std::sqrt(disc)) / (2 * a));
  double t2 = std::min(1.0, (-b + std::sqrt(disc)) / (2 * a));
  // n·(p + t d) <= m for each bounding half-plane.
  auto cut = [&](double nx, double ny, double m) {
    const double at0 = nx * px + ny * py - m;
    const double slope = nx * dx + ny * dy;
    if (slope == 0) {
      if (at0 > 0)
        t2 = t1;
    } else if (slope > 0) {
      t2 = std::min(t2, -at0 / slope);
    } else {
      t1 = std::max(t1, -at0 / slope);
    }
  };
  if (e.sector) {
    // Below both sides of the wedge: y <= sy (1 - |x| / sx).
    cut(e.sy, e.sx, e.sx * e.sy);
    cut(-e.sy, e.sx, e.sx * e.sy);
  } else {
    cut(0, 1, 0);
  }
  if (t2 <= t1)
    return 0.0;
  return (t2 - t1) * std::hypot(x2 - x1, y2 - y1);
}

// The shape's area: the circular sector of half angle atan(sx/sy), less the
// triangle under the apex for the segment.
inline double arc_shape_area(const TestArcShape& e) {
  const double halfAngle = std::atan(e.sx / e.sy);
  const double rr = e.sx * e.sx + e.sy * e.sy;
  return e.sector ? halfAngle * rr : halfAngle * rr - e.sx * e.sy;
}

// Points along the shape's boundary in phantom coordinates: n points of the
// arc by direct trigonometry, its corners, and points along its straight
// sides.
inline std::vector<std::pair<double, double>> arc_shape_boundary(const TestArcShape& e, int n) {
  const double th = e.rotDegrees * 3.141592653589793 / 180.0;
  const double c = std::cos(th), s = std::sin(th);
  const double r = std::sqrt(e.sx * e.sx + e.sy * e.sy);
  const double halfAngle = std::atan(e.sx / e.sy);
  std::vector<std::pair<double, double>> frame;
  for (int i = 0; i <= n; i++) {
    const double a = 1.5 * 3.141592653589793 - halfAngle + 2 * halfAngle * i / n;
    frame.push_back({r * std::cos(a), e.sy + r * std::sin(a)});
  }
  for (int i = 0; i <= n; i++) {
    const double f = -1 + 2.0 * i / n;
    if (e.sector)
      frame.push_back({f * e.sx, e.sy * (1 - std::fabs(f))});
    else
      frame.push_back({f * e.sx, 0.0});
  }
  std::vector<std::pair<double, double>> out;
  for (const auto& p : frame)
    out.push_back({e.cx + p.first * c - p.second * s, e.cy + p.first * s + p.second * c});
  return out;
}

}  // namespace testutil

#endif
