#ifndef PHANTOM_PHANTOMELEMENT_H
#define PHANTOM_PHANTOMELEMENT_H

#include <vector>

// Element type ids; 0 is an element whose keyword was not recognised.
enum {
  PELEM_INVALID = 0,
  PELEM_RECTANGLE = 1,
  PELEM_TRIANGLE = 2,
  PELEM_ELLIPSE = 3,
  PELEM_SECTOR = 4,
  PELEM_SEGMENT = 5,
};

// Coordinate kinds of the point test.
enum {
  COORD_OBJECT = 0,   // the point is in the element's normalised frame
  COORD_PHANTOM = 1,  // the point is in phantom coordinates
};

extern const char* const s_aszPhantomElementName[];
extern const int s_iPhantomElementCount;

// The element type id of a keyword (1 to 5, case ignored), or 0 after a
// warning.
int pelem_type_from_name(const char* name);
// The same lookup without the warning.
int pelem_type_lookup(const char* name);

// One shape of uniform attenuation: a unit object in its normalised frame,
// scaled by (sx, sy), rotated by rot about the origin and moved to (cx, cy).
// Complete after construction and never changed afterwards.
class PhantomElement {
 public:
  PhantomElement(const char* typeName, double cx, double cy, double sx, double sy, double rotDegrees,
                 double atten);
  ~PhantomElement() = default;

  PhantomElement(const PhantomElement&) = delete;
  PhantomElement& operator=(const PhantomElement&) = delete;

  void buildTransforms();
  void makeVectorOutline();
  void ellipseOutline();

  // True when (x, y), in the frame that coordType names, lies inside the
  // element; boundary points are inside.
  bool pelem_is_point_inside(double x, double y, int coordType) const;

  // Clips a segment given in the normalised frame to the unit object.
  bool pelem_clip_line(double& x1, double& y1, double& x2, double& y2) const;

  // Cuts a segment in phantom coordinates down to its part inside the element;
  // on true the four values hold that part's ends in the same order. On false
  // the values may have been changed and are to be ignored.
  bool clipRayWorld(double& x1, double& y1, double& x2, double& y2) const;

  // Cheap rejection: true when both ends lie on the far side of one edge of
  // the element's widened box, so the segment cannot reach the element.
  bool rayMissesBox(double x1, double y1, double x2, double y2) const {
    return (x1 < xmin && x2 < xmin) || (x1 > xmax && x2 > xmax) || (y1 < ymin && y2 < ymin) ||
           (y1 > ymax && y2 > ymax);
  }

  int type;
  double cx, cy;
  double sx, sy;
  double atten;
  double rot;  // radians, counter-clockwise
  int nPoints;
  double xmin, xmax, ymin, ymax;  // widened box of the outline
  double diameter;
  double phantomToObject[3][3];
  double objectToPhantom[3][3];
  std::vector<double> outlineX;
  std::vector<double> outlineY;
  double clipBox[4];  // xmin, ymin, xmax, ymax

 private:
  // Extends the box x0..x1 by y0..y1 to the arc's extreme points along the
  // phantom's axes (sector and segment).
  void includeArcExtremes(double& x0, double& x1, double& y0, double& y1) const;
};

// Reports the point test's warnings (out of line: the test itself is inlined
// into the rasteriser's per-sample loop).
void pelem_warn_point_inside(bool illegalCoord);

inline bool PhantomElement::pelem_is_point_inside(double x, double y, int coordType) const {
  if (coordType == COORD_PHANTOM) {
    // (x, y, 1)·phantomToObject, the arithmetic of matrix2d_transform_point.
    const double xt = phantomToObject[0][0] * x + phantomToObject[1][0] * y + phantomToObject[2][0];
    const double yt = phantomToObject[0][1] * x + phantomToObject[1][1] * y + phantomToObject[2][1];
    x = xt;
    y = yt;
  } else if (coordType != COORD_OBJECT) {
    pelem_warn_point_inside(true);
    return false;
  }

  switch (type) {
    case PELEM_RECTANGLE:
      return x <= 1 && x >= -1 && y <= 1 && y >= -1;
    case PELEM_TRIANGLE:
      return y >= 0 && y <= 1 - x && y <= x + 1;
    case PELEM_ELLIPSE:
      return x <= 1 && x >= -1 && y <= 1 && y >= -1 && x * x + y * y <= 1;
    case PELEM_SECTOR:
      if (!(x <= 1 && x >= -1 && y <= 1 && y <= 1 - x && y <= x + 1))
        return false;
      break;
    case PELEM_SEGMENT:
      if (!(x <= 1 && x >= -1 && y <= 0))
        return false;
      break;
    default:
      pelem_warn_point_inside(false);
      return false;
  }

  // Arc test of the sector and the segment, in the element frame.
  const double ex = x * sx;
  const double ey = y * sy - sy;
  return ex * ex + ey * ey <= sx * sx + sy * sy;
}

// Free forms of the two element operations.
inline bool pelem_is_point_inside(const PhantomElement& elem, double x, double y, int coordType) {
  return elem.pelem_is_point_inside(x, y, coordType);
}
inline bool pelem_clip_line(const PhantomElement& elem, double& x1, double& y1, double& x2, double& y2) {
  return elem.pelem_clip_line(x1, y1, x2, y2);
}

// Writes n points of the arc about (cx, cy) with radius r from startAngle to
// endAngle (radians) into x[] and y[].
void calc_arc(double x[], double y[], int n, double cx, double cy, double r, double startAngle,
              double endAngle);

// Outline points for an arc of the given angle: one per degree plus one.
int arc_point_count(double angle);

#endif
