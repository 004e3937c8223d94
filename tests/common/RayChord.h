#ifndef TESTS_COMMON_RAYCHORD_H
#define TESTS_COMMON_RAYCHORD_H

// Closed-form line integrals through ellipses, written independently of the
// library: a test computes the raysum a scanner should record from these.

#include <algorithm>
#include <cmath>
#include <vector>

namespace testutil {

struct TestEllipse {
  double cx, cy, sx, sy, rotDegrees, atten;
};

// Length of the part of the segment (x1, y1)-(x2, y2) inside the ellipse.
inline double ellipse_chord(const TestEllipse& e, double x1, double y1, double x2, double y2) {
  const double th = e.rotDegrees * 3.141592653589793 / 180.0;
  const double c = std::cos(th), s = std::sin(th);
  // Into the ellipse's own axes.
  const double px = (x1 - e.cx) * c + (y1 - e.cy) * s;
  const double py = -(x1 - e.cx) * s + (y1 - e.cy) * c;
  const double dx = (x2 - x1) * c + (y2 - y1) * s;
  const double dy = -(x2 - x1) * s + (y2 - y1) * c;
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

}  // namespace testutil

#endif
