#ifndef GRAPHICS_CLIP_H
#define GRAPHICS_CLIP_H

// Line clipping: each routine takes the two end points of a segment by
// reference, moves them in place onto the region's boundary and returns true
// when some part of the segment lies inside the region (the first end point
// stays first). On false the values may have been moved part of the way and
// mean nothing. A segment with an end point that is not a number is never
// inside, and a degenerate region (a zero or negative size) clips every
// segment to nothing.

// Rectangle codes.
enum {
  CLIP_LEFT = 1,
  CLIP_RIGHT = 2,
  CLIP_BELOW = 4,
  CLIP_ABOVE = 8,
};

// Triangle codes.
enum {
  CLIP_TRI_BASE = 1,
  CLIP_TRI_RIGHT = 2,
  CLIP_TRI_LEFT = 4,
};

// Region code of (x, y) against the rectangle rect = {xmin, ymin, xmax, ymax}.
// Points on the boundary are inside. A coordinate that is not a number gets
// both of its axis's bits, so such a point is never taken as inside.
int clip_rect_region(double x, double y, const double rect[4]);

// Cohen-Sutherland clipping to the rectangle {xmin, ymin, xmax, ymax}.
bool clip_line_to_rect(double& x1, double& y1, double& x2, double& y2, const double rect[4]);

// Region code of (x, y) against the triangle with apex height v and edge
// slope s (edges y = v - s·x and y = v + s·x); the base y = 0 counts only
// when baseClosed is set. A point up to 1e-10 above an edge line is inside.
int clip_triangle_region(double x, double y, double s, double v, bool baseClosed);

// Clipping to the triangle with apex (0, v) and base corners (-u, 0), (u, 0);
// with the base open, to the wedge below both edge lines.
bool clip_triangle(double& x1, double& y1, double& x2, double& y2, double u, double v, bool baseClosed);

// Clipping to the circle with centre (cx, cy) and radius r. Equal start and
// end angles (radians) select the full circle, which is what every caller
// passes; other angles clip to the full circle as well.
bool clip_circle(double& x1, double& y1, double& x2, double& y2, double cx, double cy, double r,
                 double startAngle, double endAngle);

// Clipping, in an element's normalised frame scaled by (u, v), to the circle
// of centre (0, v) through (-u, 0) and (u, 0): the segment keeps its part
// with y <= 0, the sector the part below both lines from the centre through
// the two base points. The clip in the normalised frame is the same for
// (u, v) and (k·u, k·v): its tolerances follow the element's size.
bool clip_segment(double& x1, double& y1, double& x2, double& y2, double u, double v);
bool clip_sector(double& x1, double& y1, double& x2, double& y2, double u, double v);

// The angle brought into [0, 2π).
double normalize_angle(double angle);

#endif
