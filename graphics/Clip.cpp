#include "graphics/Clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "graphics/TransformationMatrix2D.h"
#include "support/ErrorReport.h"

namespace {

const double kTwoPi = 6.283185307179586;
// From this many radians on, an angle is reduced with fmod before the
// add-and-subtract loops bring it into one turn.
const double kReduceFirstAngle = 16 * kTwoPi;

// Each clipping step moves one end point onto a boundary line towards the
// other end point, so a handful of steps always suffices; the bound only
// stops rounding near a corner from alternating between two lines forever.
const int kMaxClipSteps = 32;

bool any_nan(double a, double b, double c, double d) {
  return std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d);
}

bool usable_size(double s) { return s > 0.0 && std::isfinite(s); }

}  // namespace

int clip_rect_region(double x, double y, const double rect[4]) {
  int code = 0;
  if (x < rect[0])
    code = CLIP_LEFT;
  else if (x > rect[2])
    code = CLIP_RIGHT;
  else if (std::isnan(x))
    code = CLIP_LEFT | CLIP_RIGHT;

  if (y < rect[1])
    code |= CLIP_BELOW;
  else if (y > rect[3])
    code |= CLIP_ABOVE;
  else if (std::isnan(y))
    code |= CLIP_BELOW | CLIP_ABOVE;
  return code;
}

bool clip_line_to_rect(double& x1, double& y1, double& x2, double& y2, const double rect[4]) {
  if (any_nan(x1, y1, x2, y2)) return false;
  const double xmin = rect[0], ymin = rect[1], xmax = rect[2], ymax = rect[3];

  int c1 = clip_rect_region(x1, y1, rect);
  int c2 = clip_rect_region(x2, y2, rect);
  int moves1 = 0, moves2 = 0;
  for (int step = 0; c1 != 0 || c2 != 0; step++) {
    if ((c1 & c2) != 0 || step >= kMaxClipSteps) return false;

    const bool moveFirst = c1 != 0;
    const int c = moveFirst ? c1 : c2;
    // An end point needs at most one move per axis. One that is due for a
    // third lies on a corner, where rounding leaves the coordinate computed
    // for each edge a hair beyond the other edge, so that the two moves would
    // alternate for ever: it is taken onto the corner.
    if ((moveFirst ? moves1 : moves2) >= 2) {
      double& x = moveFirst ? x1 : x2;
      double& y = moveFirst ? y1 : y2;
      x = std::min(std::max(x, xmin), xmax);
      y = std::min(std::max(y, ymin), ymax);
      (moveFirst ? c1 : c2) = clip_rect_region(x, y, rect);
      continue;
    }
    (moveFirst ? moves1 : moves2)++;
    double x, y;
    if (c & CLIP_LEFT) {
      x = xmin;
      y = y1 + (y2 - y1) * (xmin - x1) / (x2 - x1);
    } else if (c & CLIP_RIGHT) {
      x = xmax;
      y = y1 + (y2 - y1) * (xmax - x1) / (x2 - x1);
    } else if (c & CLIP_BELOW) {
      x = x1 + (x2 - x1) * (ymin - y1) / (y2 - y1);
      y = ymin;
    } else {
      x = x1 + (x2 - x1) * (ymax - y1) / (y2 - y1);
      y = ymax;
    }
    // An infinite end point yields no intersection that can be trusted.
    if (std::isnan(x) || std::isnan(y)) return false;

    if (moveFirst) {
      x1 = x;
      y1 = y;
      c1 = clip_rect_region(x1, y1, rect);
    } else {
      x2 = x;
      y2 = y;
      c2 = clip_rect_region(x2, y2, rect);
    }
  }
  return true;
}

int clip_triangle_region(double x, double y, double s, double v, bool baseClosed) {
  if (std::isnan(x) || std::isnan(y))
    return (baseClosed ? CLIP_TRI_BASE : 0) | CLIP_TRI_RIGHT | CLIP_TRI_LEFT;

  int code = 0;
  if (baseClosed && y < 0.0) code = CLIP_TRI_BASE;
  if (y > v - s * x + 1e-10) code |= CLIP_TRI_RIGHT;
  if (y > v + s * x + 1e-10) code |= CLIP_TRI_LEFT;
  return code;
}

bool clip_triangle(double& x1, double& y1, double& x2, double& y2, double u, double v, bool baseClosed) {
  if (!usable_size(u) || !usable_size(v) || any_nan(x1, y1, x2, y2)) return false;
  const double s = v / u;

  int c1 = clip_triangle_region(x1, y1, s, v, baseClosed);
  int c2 = clip_triangle_region(x2, y2, s, v, baseClosed);
  for (int step = 0; c1 != 0 || c2 != 0; step++) {
    if ((c1 & c2) != 0 || step >= kMaxClipSteps) return false;

    const bool moveFirst = c1 != 0;
    const int c = moveFirst ? c1 : c2;
    const bool vertical = std::fabs(x2 - x1) <= 1e-10;
    const double m = vertical ? 0.0 : (y2 - y1) / (x2 - x1);
    double x, y;
    if (c & CLIP_TRI_BASE) {
      x = x1 + (-y1) * (x2 - x1) / (y2 - y1);
      y = 0.0;
    } else if (c & CLIP_TRI_RIGHT) {
      x = vertical ? x1 : (m * x1 - y1 + v) / (m + s);
      y = v - s * x;
    } else {
      x = vertical ? x1 : ((y1 - v) - m * x1) / (s - m);
      y = s * x + v;
    }
    // A segment parallel to an edge within the tolerance has no usable
    // intersection with it.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;

    if (moveFirst) {
      x1 = x;
      y1 = y;
      c1 = clip_triangle_region(x1, y1, s, v, baseClosed);
    } else {
      x2 = x;
      y2 = y;
      c2 = clip_triangle_region(x2, y2, s, v, baseClosed);
    }
  }
  return true;
}

bool clip_circle(double& x1, double& y1, double& x2, double& y2, double cx, double cy, double r,
                 double /*startAngle*/, double /*endAngle*/) {
  if (!usable_size(r)) return false;

  // Move the first end point to the origin and turn the segment onto the
  // positive x axis.
  const double theta = -std::atan2(y2 - y1, x2 - x1);
  Matrix2D rot;
  matrix2d_rotate(rot, theta);
  double a = x2 - x1, b = y2 - y1;
  matrix2d_transform_point(rot, a, b);
  double p = cx - x1, q = cy - y1;
  matrix2d_transform_point(rot, p, q);

  if (!(a >= -1e-10 && std::fabs(b) <= 1e-6)) {
    error_report(ERR_SEVERE,
                 "Internal error in clip_circle\n x1=%6.2f, y1=%6.2f, x2=%6.2f, y2=%6.2f, xc2=%6.2f, yc2=%6.2f, "
                 "theta=%6.2f",
                 x1, y1, x2, y2, a, b, theta);
    return false;
  }
  if (!(std::fabs(q) <= r) || !std::isfinite(p)) return false;

  const double h = std::sqrt(r * r - q * q);
  double xa = std::max(0.0, p - h), ya = 0.0;
  double xb = std::min(a, p + h), yb = b;
  // The segment ends before the chord begins or starts after it ends.
  if (xa > xb) return false;

  // The rotation back by -θ, from the same cosine and sine (cos is even and
  // sin odd, so these are the values a rotation by -θ would compute).
  Matrix2D back;
  matrix2d_identity(back);
  back[0][0] = rot[0][0];
  back[0][1] = -rot[0][1];
  back[1][0] = -rot[1][0];
  back[1][1] = rot[1][1];
  matrix2d_transform_point(back, xa, ya);
  matrix2d_transform_point(back, xb, yb);
  const double ox = x1, oy = y1;
  x1 = xa + ox;
  y1 = ya + oy;
  x2 = xb + ox;
  y2 = yb + oy;
  return true;
}

namespace {

// The segment and the sector are clipped in their frame scaled by (u, v)
// brought to the size of a unit object: both half sizes are divided by the
// power of two that puts the larger in [1, 2). A common scale does not change
// the clip, and a power of two changes no digit of any product or quotient,
// so the clip comes out as in the frame itself; only the fixed tolerances of
// the circle and triangle clips now measure against the element's own size
// rather than the phantom's unit of length. False when the smaller half size
// vanishes beside the larger.
bool unit_frame_sizes(double& u, double& v) {
  // Once per ray and element: the power of two is built from the exponent
  // bits where it is a normal number, which is for all but the most extreme
  // sizes.
  const double larger = std::max(u, v);
  uint64_t bits;
  std::memcpy(&bits, &larger, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased >= 1 && biased <= 2045) {
    const uint64_t scaleBits = static_cast<uint64_t>(2046 - biased) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    u *= scale;
    v *= scale;
  } else {
    const int e = std::ilogb(larger);
    u = std::ldexp(u, -e);
    v = std::ldexp(v, -e);
  }
  return u > 0.0 && v > 0.0;
}

}  // namespace

bool clip_segment(double& x1, double& y1, double& x2, double& y2, double u, double v) {
  if (!usable_size(u) || !usable_size(v) || !unit_frame_sizes(u, v)) return false;
  double X1 = u * x1, Y1 = v * y1, X2 = u * x2, Y2 = v * y2;
  if (Y1 > 0.0 && Y2 > 0.0) return false;
  if (!clip_circle(X1, Y1, X2, Y2, 0.0, v, std::sqrt(u * u + v * v), 0.0, 0.0)) return false;

  if (Y1 <= 0.0 && Y2 > 0.0) {
    X2 = X1 + (-Y1) * (X2 - X1) / (Y2 - Y1);
    Y2 = 0.0;
  } else if (Y1 > 0.0) {
    if (Y2 > 0.0) return false;
    X1 = X1 + (-Y1) * (X2 - X1) / (Y2 - Y1);
    Y1 = 0.0;
  }

  x1 = X1 / u;
  y1 = Y1 / v;
  x2 = X2 / u;
  y2 = Y2 / v;
  return true;
}

bool clip_sector(double& x1, double& y1, double& x2, double& y2, double u, double v) {
  if (!usable_size(u) || !usable_size(v) || !unit_frame_sizes(u, v)) return false;
  double X1 = u * x1, Y1 = v * y1, X2 = u * x2, Y2 = v * y2;
  if (!clip_circle(X1, Y1, X2, Y2, 0.0, v, std::sqrt(u * u + v * v), 0.0, 0.0)) return false;
  if (!clip_triangle(X1, Y1, X2, Y2, u, v, false)) return false;

  x1 = X1 / u;
  y1 = Y1 / v;
  x2 = X2 / u;
  y2 = Y2 / v;
  return true;
}

double normalize_angle(double angle) {
  // An infinite angle would never leave the loops.
  if (!std::isfinite(angle)) return angle;
  // Far out, the loops would take one step per turn, each step rounds, and
  // beyond about 5.7e16 a step no longer moves the angle at all; fmod takes
  // off the whole turns exactly. Angles within a few turns keep to the loops
  // alone, so their results stay as they were.
  if (std::fabs(angle) >= kReduceFirstAngle) angle = std::fmod(angle, kTwoPi);
  while (angle < 0.0) angle += kTwoPi;
  while (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}
