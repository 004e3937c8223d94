// Clipping a ray to one element.

#include "graphics/Clip.h"
#include "graphics/TransformationMatrix2D.h"
#include "phantom/PhantomElement.h"
#include "support/ErrorReport.h"

bool PhantomElement::clipRayWorld(double& x1, double& y1, double& x2, double& y2) const {
  // Box rejection on a copy: most rays miss most elements.
  if (rayMissesBox(x1, y1, x2, y2))
    return false;
  double bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  if (!clip_line_to_rect(bx1, by1, bx2, by2, clipBox))
    return false;

  matrix2d_transform_point(phantomToObject, x1, y1);
  matrix2d_transform_point(phantomToObject, x2, y2);
  if (!pelem_clip_line(x1, y1, x2, y2))
    return false;

  matrix2d_transform_point(objectToPhantom, x1, y1);
  matrix2d_transform_point(objectToPhantom, x2, y2);
  return true;
}

bool PhantomElement::pelem_clip_line(double& x1, double& y1, double& x2, double& y2) const {
  static const double unitRect[4] = {-1., -1., 1., 1.};
  switch (type) {
    case PELEM_RECTANGLE:
      return clip_line_to_rect(x1, y1, x2, y2, unitRect);
    case PELEM_TRIANGLE:
      return clip_triangle(x1, y1, x2, y2, 1., 1., true);
    case PELEM_ELLIPSE:
      return clip_circle(x1, y1, x2, y2, 0., 0., 1., 0., 0.);
    case PELEM_SECTOR:
      return clip_sector(x1, y1, x2, y2, sx, sy);
    case PELEM_SEGMENT:
      return clip_segment(x1, y1, x2, y2, sx, sy);
    default:
      // Counted always, formatted only when it will be written: a ray loop
      // can reach this once per ray.
      if (error_report_would_print(ERR_WARNING))
        error_report(ERR_WARNING, "Illegal pelem type %d [pelem_clip_line]", type);
      else
        error_report_skip(ERR_WARNING);
      return false;
  }
}
