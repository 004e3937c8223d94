#include "phantom/PhantomElement.h"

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
      const int k = arc_point_count(end - start);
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

  const double dx = (xmax - xmin) * 0.005;
  const double dy = (ymax - ymin) * 0.005;
  xmin -= dx;
  xmax += dx;
  ymin -= dy;
  ymax += dy;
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
