#include "phantom/PhantomElement.h"

#include <algorithm>
#include <cmath>

#include "graphics/TransformationMatrix2D.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"

// A warning that may come once per sample or ray: counted, but formatted only
// when it will be written.
static void report_hot_warning(const char* text) {
  if (error_report_would_print(ERR_WARNING))
    error_report(ERR_WARNING, "%s", text);
  else
    error_report_skip(ERR_WARNING);
}

// Widens a box by 0.5 % of its width and height on each side.
static void widen_box(double& x0, double& x1, double& y0, double& y1) {
  const double dx = (x1 - x0) * 0.005;
  const double dy = (y1 - y0) * 0.005;
  x0 -= dx;
  x1 += dx;
  y0 -= dy;
  y1 += dy;
}

const char* const s_aszPhantomElementName[] = {"rectangle", "triangle", "ellipse", "sector", "segment"};
const int s_iPhantomElementCount = sizeof(s_aszPhantomElementName) / sizeof(s_aszPhantomElementName[0]);

int pelem_type_lookup(const char* name) {
  return name_table_find(s_aszPhantomElementName, s_iPhantomElementCount, name) + 1;
}

int pelem_type_from_name(const char* name) {
  int type = pelem_type_lookup(name);
  if (type == PELEM_INVALID)
    error_report(ERR_WARNING, "Unknown PhantomElement type %s [PhantomElement::PhantomElement]",
                 name != nullptr ? name : "");
  return type;
}

PhantomElement::PhantomElement(const char* typeName, double cx_, double cy_, double sx_, double sy_,
                               double rotDegrees, double atten_)
    : type(PELEM_INVALID), cx(cx_), cy(cy_), sx(sx_), sy(sy_), atten(atten_),
      rot(rotDegrees * 0.017453292519943295), nPoints(0), xmin(1e30), xmax(-1e30), ymin(1e30),
      ymax(-1e30), diameter(0), phantomToObject(), objectToPhantom(), clipBox() {
  type = pelem_type_from_name(typeName);
  buildTransforms();
  makeVectorOutline();

  double maxDistSq = 0;
  for (int i = 0; i < nPoints; i++) {
    double distSq = outlineX[i] * outlineX[i] + outlineY[i] * outlineY[i];
    if (distSq > maxDistSq)
      maxDistSq = distSq;
  }
  diameter = 2 * std::sqrt(maxDistSq);

  clipBox[0] = xmin;
  clipBox[1] = ymin;
  clipBox[2] = xmax;
  clipBox[3] = ymax;
}

void PhantomElement::buildTransforms() {
  Matrix2D temp;

  matrix2d_scale(objectToPhantom, sx, sy);
  matrix2d_rotate(temp, rot);
  matrix2d_multiply(objectToPhantom, temp, objectToPhantom);
  matrix2d_translate(temp, cx, cy);
  matrix2d_multiply(objectToPhantom, temp, objectToPhantom);

  matrix2d_translate(phantomToObject, -cx, -cy);
  matrix2d_rotate(temp, -rot);
  matrix2d_multiply(phantomToObject, temp, phantomToObject);
  matrix2d_scale(temp, 1 / sx, 1 / sy);
  matrix2d_multiply(phantomToObject, temp, phantomToObject);
}

void PhantomElement::ellipseOutline() {
  const int k = arc_point_count(6.283185307179586);
  outlineX.assign(k, 0.0);
  outlineY.assign(k, 0.0);
  calc_arc(outlineX.data(), outlineY.data(), k, 0., 0., 1., 0., 6.283185307179586);
  xform_scale_points(outlineX.data(), outlineY.data(), k, sx, sy);
  nPoints = k;
}

void PhantomElement::makeVectorOutline() {
  nPoints = 0;
  switch (type) {
    case PELEM_RECTANGLE:
      outlineX = {-sx, sx, sx, -sx, -sx};
      outlineY = {-sy, -sy, sy, sy, -sy};
      nPoints = 5;
      break;
    case PELEM_TRIANGLE:
      outlineX = {-sx, sx, 0, -sx};
      outlineY = {0, 0, sy, 0};
      nPoints = 4;
      break;
    case PELEM_ELLIPSE:
      ellipseOutline();
      break;
    case PELEM_SECTOR:
    case PELEM_SEGMENT: {
      const double r = std::sqrt(sx * sx + sy * sy);
      const double theta = std::atan(sx / sy);
      const double start = 4.71238898038469 - theta;
      const double end = theta + 4.71238898038469;
      // At least both ends of the arc: an arc under half a degree would
      // otherwise get its first point only, and the outline would miss the
      // half of the shape beyond the axis.
      const int k = std::max(2, arc_point_count(end - start));
      if (type == PELEM_SECTOR) {
        nPoints = k + 3;
        outlineX.assign(nPoints, 0.0);
        outlineY.assign(nPoints, 0.0);
        outlineX[0] = 0;
        outlineY[0] = sy;
        outlineX[1] = -sx;
        outlineY[1] = 0;
        calc_arc(&outlineX[2], &outlineY[2], k, 0., sy, r, start, end);
        outlineX[k + 2] = 0;
        outlineY[k + 2] = sy;
      } else {
        nPoints = k + 1;
        outlineX.assign(nPoints, 0.0);
        outlineY.assign(nPoints, 0.0);
        calc_arc(outlineX.data(), outlineY.data(), k, 0., sy, r, start, end);
        outlineX[k] = -sx;
        outlineY[k] = 0;
      }
      break;
    }
    default:
      // No outline: the box stays empty, so the element adds nothing to its
      // phantom's limits and every ray misses it at the box test.
      error_report(ERR_WARNING, "illegal pelem type %d [makeVectorOutline]", type);
      return;
  }

  xform_rotate_points(outlineX.data(), outlineY.data(), nPoints, rot);
  xform_translate_points(outlineX.data(), outlineY.data(), nPoints, cx, cy);

  xmin = xmax = outlineX[0];
  ymin = ymax = outlineY[0];
  for (int i = 1; i < nPoints; i++) {
    if (outlineX[i] < xmin)
      xmin = outlineX[i];
    else if (outlineX[i] > xmax)
      xmax = outlineX[i];
    if (outlineY[i] < ymin)
      ymin = outlineY[i];
    else if (outlineY[i] > ymax)
      ymax = outlineY[i];
  }

  // The outline samples an arc about once per degree and may pass by its
  // extreme points; the widening covers that unless the shape is thin across
  // the arc. Then the box is the widened extent of the shape itself.
  double ex0 = xmin, ex1 = xmax, ey0 = ymin, ey1 = ymax;
  if (type == PELEM_SECTOR || type == PELEM_SEGMENT)
    includeArcExtremes(ex0, ex1, ey0, ey1);
  widen_box(xmin, xmax, ymin, ymax);
  if (ex0 < xmin || ex1 > xmax || ey0 < ymin || ey1 > ymax) {
    xmin = ex0;
    xmax = ex1;
    ymin = ey0;
    ymax = ey1;
    widen_box(xmin, xmax, ymin, ymax);
  }
}

void PhantomElement::includeArcExtremes(double& x0, double& x1, double& y0, double& y1) const {
  // The arc is the part of the circle about (0, sy) of radius r, in the
  // element frame, whose directions lie within atan(sx/sy) of straight down.
  // A point of extreme x or y lies where the direction is one of the
  // phantom's axes; it belongs to the arc when that axis, turned back into
  // the element frame, points down by at least cos(atan(sx/sy)) = sy/r.
  const double r = std::sqrt(sx * sx + sy * sy);
  const double cosHalfArc = std::fabs(sy) / r;
  const double c = std::cos(rot);
  const double s = std::sin(rot);
  const double centreX = cx - sy * s;
  const double centreY = cy + sy * c;
  const double ux[4] = {1, -1, 0, 0};
  const double uy[4] = {0, 0, 1, -1};
  for (int k = 0; k < 4; k++) {
    const double down = s * ux[k] - c * uy[k];
    if (!(down >= cosHalfArc))
      continue;
    const double px = centreX + r * ux[k];
    const double py = centreY + r * uy[k];
    x0 = std::min(x0, px);
    x1 = std::max(x1, px);
    y0 = std::min(y0, py);
    y1 = std::max(y1, py);
  }
}

void calc_arc(double x[], double y[], int n, double cx, double cy, double r, double startAngle,
              double endAngle) {
  if (!(r > 0))
    error_report(ERR_WARNING, "negative or zero radius in calc_arc()");
  if (n < 1)
    return;

  x[0] = r * std::cos(startAngle) + cx;
  y[0] = r * std::sin(startAngle) + cy;
  if (n == 1)
    return;

  const double step = (endAngle - startAngle) / (n - 1);
  const double c = std::cos(step);
  const double s = std::sin(step);
  double dx = x[0] - cx;
  double dy = y[0] - cy;
  for (int i = 1; i < n; i++) {
    const double tx = dx * c - dy * s;
    const double ty = dx * s + dy * c;
    dx = tx;
    dy = ty;
    x[i] = cx + dx;
    y[i] = cy + dy;
  }
}

int arc_point_count(double angle) {
  if (angle >= 6.283185307179586)
    angle = 6.283185307179586;
  else if (!(angle > 0))
    angle = 0;
  return static_cast<int>(angle * 57.29577951308232 + 1.5);
}

void pelem_warn_point_inside(bool illegalCoord) {
  report_hot_warning(illegalCoord ? "Illegal coordinate type in pelem_is_point_inside"
                                  : "Illegal pelem type in pelem_is_point_inside()");
}
