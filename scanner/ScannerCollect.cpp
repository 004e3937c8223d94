// Ray integration and view collection: every view turns the source and the
// detectors about the centre, casts nSample rays per detector through the
// phantom and stores the mean raysum of each detector.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <vector>

#include "datafiles/Projections.h"
#include "graphics/SGP.h"
#include "graphics/TransformationMatrix2D.h"
#include "phantom/Phantom.h"
#include "phantom/PhantomElement.h"
#include "scanner/Scanner.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"
#include "support/Utilities.h"

namespace {

const double kThreePiOverTwo = 4.71238898038469;

// The source and detector line ends of one view.
struct LineEnds {
  double srcX1, srcY1, srcX2, srcY2;
  double detX1, detY1, detX2, detY2;
};

// The scanner's line ends turned about the centre to angle. The equiangular
// detectors are placed from the view angle and keep their ends unturned.
LineEnds line_ends_at(const Scanner& s, double angle) {
  double m0[3][3];
  double t[3][3];
  matrix2d_translate(m0, -s.xcent, -s.ycent);
  matrix2d_rotate(t, angle);
  matrix2d_multiply(m0, t, m0);
  matrix2d_translate(t, s.xcent, s.ycent);
  matrix2d_multiply(m0, t, m0);

  LineEnds e = {s.srcX1, s.srcY1, s.srcX2, s.srcY2, s.detX1, s.detY1, s.detX2, s.detY2};
  matrix2d_transform_point(m0, e.srcX1, e.srcY1);
  matrix2d_transform_point(m0, e.srcX2, e.srcY2);
  if (s.geometry != GEOMETRY_EQUIANGULAR) {
    matrix2d_transform_point(m0, e.detX1, e.detY1);
    matrix2d_transform_point(m0, e.detX2, e.detY2);
  }
  return e;
}

// On to the next view: one turn by the scanner's rotation matrix.
void turn_line_ends(const Scanner& s, LineEnds& e) {
  matrix2d_transform_point(s.rotMatrix, e.srcX1, e.srcY1);
  matrix2d_transform_point(s.rotMatrix, e.srcX2, e.srcY2);
  if (s.geometry != GEOMETRY_EQUIANGULAR) {
    matrix2d_transform_point(s.rotMatrix, e.detX1, e.detY1);
    matrix2d_transform_point(s.rotMatrix, e.detX2, e.detY2);
  }
}

// Walks the rays of one view of n detectors: onRay(x, y, srcX, srcY) for each
// of the nSample rays of a detector, from its sample point to its source
// point, then onDetector(i, srcX, srcY). angle is the direction of the
// detector side seen from the centre. The positions advance by steps, as
// the scan defines them; only the equiangular sample points take a cosine
// and a sine each.
template <class OnRay, class OnDetector>
inline void walk_view_rays(const Scanner& s, int n, const LineEnds& e, double angle, OnRay onRay,
                           OnDetector onDetector) {
  const double srcStepX = (e.srcX2 - e.srcX1) / n;
  const double srcStepY = (e.srcY2 - e.srcY1) / n;
  double srcX = e.srcX1 + srcStepX / 2;
  double srcY = e.srcY1 + srcStepY / 2;

  const bool equiangular = s.geometry == GEOMETRY_EQUIANGULAR;
  const int samples = s.nSample;

  // Equiangular: sample angles on the detector circle about the centre.
  const double subAngle = s.fanArcInc / samples;
  double detAngle = angle - s.fanArcLen / 2 + subAngle / 2;
  // Flat detectors: sample points along the detector line.
  const double detStepX = (e.detX2 - e.detX1) / n;
  const double detStepY = (e.detY2 - e.detY1) / n;
  const double subStepX = detStepX / samples;
  const double subStepY = detStepY / samples;
  double detX = e.detX1 + subStepX / 2;
  double detY = e.detY1 + subStepY / 2;

  for (int i = 0; i < n; i++) {
    double sampX = detX, sampY = detY;
    double sampAngle = detAngle;
    for (int k = 0; k < samples; k++) {
      double x = sampX, y = sampY;
      if (equiangular) {
        x = s.xcent + s.focalLength * std::cos(sampAngle);
        y = s.ycent + s.focalLength * std::sin(sampAngle);
      }
      onRay(x, y, srcX, srcY);
      if (equiangular) {
        sampAngle += subAngle;
      } else {
        sampX += subStepX;
        sampY += subStepY;
      }
    }
    onDetector(i, srcX, srcY);

    srcX += srcStepX;
    srcY += srcStepY;
    if (equiangular) {
      detAngle += s.fanArcInc;
    } else {
      detX += detStepX;
      detY += detStepY;
    }
  }
}

// Walks the rays of one view as walk_view_rays does, for a scanner whose
// rays are cast from their point nearest the centre of rotation. Each ray is
// placed in the view's own frame (the source side up, the detectors below,
// the centre at the origin) by where it crosses the frame's x axis and by its
// tilt, both of the size of the phantom rather than of the focal length, and
// it is cut to the part within phmLen of that point, which holds the whole
// phantom, before it is turned into place. So the rounding of ends a focal
// length away never reaches the raysums. viewAngle is the angle of the view.
template <class OnRay, class OnDetector>
inline void walk_near_point_view_rays(const Scanner& s, int n, double viewAngle, OnRay onRay,
                                      OnDetector onDetector) {
  const double c = std::cos(viewAngle);
  const double sn = std::sin(viewAngle);
  const double fl = s.focalLength;
  const double reach = s.phmLen;
  const int samples = s.nSample;

  // The ray through Q = q (cos phi, sin phi), the point nearest the centre,
  // running from the source side down along (sin phi, -cos phi); its own
  // ends lie at srcAt and detAt along it from Q.
  auto cast = [&](double q, double sinPhi, double cosPhi, double srcAt, double detAt) {
    const double qx = q * cosPhi;
    const double qy = q * sinPhi;
    const double lo = srcAt > -reach ? srcAt : -reach;
    const double hi = detAt < reach ? detAt : reach;
    const double dx = qx + hi * sinPhi, dy = qy - hi * cosPhi;
    const double sx = qx + lo * sinPhi, sy = qy - lo * cosPhi;
    onRay(s.xcent + (dx * c - dy * sn), s.ycent + (dx * sn + dy * c), s.xcent + (sx * c - sy * sn),
          s.ycent + (sx * sn + sy * c));
  };

  if (s.geometry == GEOMETRY_EQUIANGULAR) {
    // The sample at angle delta from the central detector on the circle of
    // radius fl: seen from the source it lies delta / 2 off the central ray,
    // and the ray is a chord of that circle, halved by Q.
    const double subAngle = s.fanArcInc / samples;
    double detAngle = -s.fanArcLen / 2 + subAngle / 2;
    for (int i = 0; i < n; i++) {
      double delta = detAngle;
      for (int k = 0; k < samples; k++) {
        const double sinPhi = std::sin(delta / 2);
        const double cosPhi = std::cos(delta / 2);
        const double half = fl * cosPhi;
        cast(fl * sinPhi, sinPhi, cosPhi, -half, half);
        delta += subAngle;
      }
      onDetector(i);
      detAngle += s.fanArcInc;
    }
    return;
  }

  // Parallel and equilinear: from the source line at y = fl (for the fan one
  // point, the focal point) to the detector line at y = -fl, measured along x.
  double srcStep = 0;
  double srcPos = 0;
  double detFirst = -s.detLen / 2;
  if (s.geometry == GEOMETRY_PARALLEL) {
    srcStep = s.fieldOfView / n;
    srcPos = -s.fieldOfView / 2 + srcStep / 2;
    detFirst = -s.fieldOfView / 2;
  }
  const double detStep = -2 * detFirst / n;
  const double subStep = detStep / samples;
  double detPos = detFirst + subStep / 2;
  for (int i = 0; i < n; i++) {
    double samplePos = detPos;
    for (int k = 0; k < samples; k++) {
      // The ray crosses y = 0 halfway between its ends, tilted by
      // tan phi = (sample - source) / (2 fl).
      const double t = (samplePos - srcPos) / (2 * fl);
      const double cosPhi = 1 / std::sqrt(1 + t * t);
      const double sinPhi = t * cosPhi;
      const double q = (samplePos + srcPos) / 2 * cosPhi;
      const double qAlong = q * sinPhi;
      cast(q, sinPhi, cosPhi, qAlong - fl / cosPhi, qAlong + fl / cosPhi);
      samplePos += subStep;
    }
    onDetector(i);
    srcPos += srcStep;
    detPos += detStep;
  }
}

// An upper bound on the distance from (px, py) to any point of the element:
// the farthest corner of its box, which holds the whole shape, or closer
// where the shape allows.
double element_reach(const PhantomElement& e, double px, double py) {
  auto dist = [px, py](double x, double y) { return std::hypot(x - px, y - py); };
  double reach = std::max(std::max(dist(e.xmin, e.ymin), dist(e.xmax, e.ymin)),
                          std::max(dist(e.xmin, e.ymax), dist(e.xmax, e.ymax)));
  switch (e.type) {
    case PELEM_RECTANGLE:
    case PELEM_TRIANGLE: {
      // Convex, and its outline holds exactly its corners.
      double corner = 0;
      for (int i = 0; i < e.nPoints; i++)
        corner = std::max(corner, dist(e.outlineX[i], e.outlineY[i]));
      reach = std::min(reach, corner);
      break;
    }
    case PELEM_ELLIPSE:
      reach = std::min(reach, dist(e.cx, e.cy) + std::max(std::fabs(e.sx), std::fabs(e.sy)));
      break;
    case PELEM_SECTOR:
    case PELEM_SEGMENT: {
      // Inside the arc's circle, about (0, sy) in the element's frame.
      const double r = std::sqrt(e.sx * e.sx + e.sy * e.sy);
      reach =
          std::min(reach, dist(e.cx - e.sy * std::sin(e.rot), e.cy + e.sy * std::cos(e.rot)) + r);
      break;
    }
    default:
      break;
  }
  return reach;
}

}  // namespace

void Scanner::scanAllViews(Projections& proj, const Phantom& phm, int traceLevel, SGP* sgp) {
  scanViews(proj, phm, 0, proj.nView, true, traceLevel, sgp);
}

void Scanner::scanViews(Projections& proj, const Phantom& phm, int startView, int numViews,
                        bool storeAtViewNumber, int traceLevel, SGP* sgp) {
  trace = traceLevel;
  double angle = proj.rotInc * startView;
  LineEnds ends = line_ends_at(*this, angle);

  if (numViews <= 0)
    return;
  const int firstEntry = storeAtViewNumber ? startView : 0;
  if (proj.m_projData == nullptr || startView < 0 || firstEntry < 0 ||
      firstEntry > proj.nView - numViews) {
    error_report(ERR_SEVERE, "Views %d to %d do not fit the projections [Scanner::scanViews]",
                 startView, startView + numViews - 1);
    return;
  }

  for (int v = startView; v < startView + numViews; v++) {
    DetArray& detArray = *proj.m_projData[storeAtViewNumber ? v : v - startView];

    if (sgp != nullptr && trace >= TRACE_PHANTOM) {
      plotDevice = sgp;
      drawPlotHeader(phm, proj);
    }
    if (plotDevice != nullptr && trace >= TRACE_PHANTOM)
      drawScanner(ends.detX1, ends.detY1, ends.detX2, ends.detY2, ends.srcX1, ends.srcY1,
                  ends.srcX2, ends.srcY2, angle);

    if (trace >= TRACE_PHANTOM)
      showTraceValue("Current View:", "%d (%.0f%%)", 7, 4, v, 100.0 * v / nView);
    if (trace == TRACE_CONSOLE)
      std::cout << "Current View: " << v << "\n" << std::flush;

    scanView(phm, detArray, ends.detX1, ends.detY1, ends.detX2, ends.detY2, ends.srcX1,
             ends.srcY1, ends.srcX2, ends.srcY2, angle + kThreePiOverTwo);
    detArray.viewAngle = angle;

    turn_line_ends(*this, ends);
    angle += proj.rotInc;
  }
}

void Scanner::scanView(const Phantom& phm, DetArray& detArray, double detX1, double detY1,
                       double detX2, double detY2, double srcX1, double srcY1, double srcX2,
                       double srcY2, double angle) {
  const int n = detArray.nDet;
  float* const values = detArray.detValues;
  if (n < 1)
    return;

  // Unit pulse: no rays, a 1 at the centre detector. For an even count the
  // centre falls between two detectors; the one above it (n / 2) gets the 1.
  if (phm.contentKind == PHANTOM_CONTENT_UNITPULSE) {
    for (int i = 0; i < n; i++) values[i] = 0.0f;
    values[n / 2] = 1.0f;
    return;
  }

  const bool drawRays = plotDevice != nullptr && trace >= TRACE_PROJECTIONS;
  const int samples = nSample;
  const LineEnds ends = {srcX1, srcY1, srcX2, srcY2, detX1, detY1, detX2, detY2};
  double sum = 0.0;
  auto onRay = [&](double x, double y, double srcX, double srcY) {
    if (drawRays) {
      plotDevice->setPenColor(14);
      plotDevice->setRasterOp(1);
      plotDevice->moveTo(srcX, srcY);
      plotDevice->lineTo(x, y);
    }
    sum += rayIntegral(phm, x, y, srcX, srcY);
  };
  auto onDetector = [&](int i) {
    values[i] = static_cast<float>(sum / samples);
    sum = 0.0;
  };
  if (castsRaysFromNearestPoint()) {
    walk_near_point_view_rays(*this, n, angle - kThreePiOverTwo, onRay, onDetector);
    return;
  }
  walk_view_rays(*this, n, ends, angle, onRay, [&](int i, double, double) { onDetector(i); });
}

bool Scanner::rayEndsInsideElement(const Phantom& phm) const {
  if (phm.contentKind == PHANTOM_CONTENT_UNITPULSE)
    return false;  // its views cast no rays

  // Every ray end lies on the source or the detector line, at focalLength
  // from the centre and no farther than the line's ends, or on the circle of
  // radius focalLength: an element wholly nearer the centre, or wholly
  // farther, holds none of them. Only the others are tested, at every ray
  // end of every view.
  double farthest = focalLength;
  if (geometry != GEOMETRY_EQUIANGULAR)
    farthest = std::max(std::max(std::hypot(detX1 - xcent, detY1 - ycent),
                                 std::hypot(detX2 - xcent, detY2 - ycent)),
                        std::max(std::hypot(srcX1 - xcent, srcY1 - ycent),
                                 std::hypot(srcX2 - xcent, srcY2 - ycent)));
  const double margin = 1e-9 * (farthest + std::fabs(xcent) + std::fabs(ycent));
  std::vector<const PhantomElement*> reaching;
  for (const auto& elem : phm.elements) {
    if (elem->atten == 0 || elem->type == PELEM_INVALID)
      continue;
    const double boxX = std::max(std::max(elem->xmin - xcent, xcent - elem->xmax), 0.0);
    const double boxY = std::max(std::max(elem->ymin - ycent, ycent - elem->ymax), 0.0);
    const bool nearer = element_reach(*elem, xcent, ycent) + margin < focalLength;
    const bool farther = std::hypot(boxX, boxY) - margin > farthest;
    if (!nearer && !farther)
      reaching.push_back(elem.get());
  }
  if (reaching.empty())
    return false;

  auto insideAny = [&reaching](double x, double y) {
    for (const PhantomElement* e : reaching) {
      if (x >= e->xmin && x <= e->xmax && y >= e->ymin && y <= e->ymax &&
          e->pelem_is_point_inside(x, y, COORD_PHANTOM))
        return true;
    }
    return false;
  };

  // The views of a whole scan, placed as the collection places them.
  double angle = 0.0;
  LineEnds ends = line_ends_at(*this, angle);
  for (int v = 0; v < nView; v++) {
    bool inside = false;
    walk_view_rays(
        *this, nDet, ends, angle + kThreePiOverTwo,
        [&](double x, double y, double, double) { inside = inside || insideAny(x, y); },
        [&](int, double srcX, double srcY) { inside = inside || insideAny(srcX, srcY); });
    if (inside)
      return true;
    turn_line_ends(*this, ends);
    angle += rotInc;
  }
  return false;
}

double Scanner::rayIntegral(const Phantom& phm, double x1, double y1, double x2, double y2) {
  double sum = 0.0;
  for (const auto& elem : phm.elements) sum += rayElementIntegral(*elem, x1, y1, x2, y2);
  return sum;
}

namespace {

// How a segment lies against an element's box {xmin, ymin, xmax, ymax}.
enum BoxRelation {
  BOX_CLEAR,    // the line through it passes clear of the box
  BOX_CROSSED,  // it certainly crosses the box
  BOX_UNSURE,   // near an edge or a corner: the element's own clip decides
};

// The line is clear when all four corners lie strictly on one side of it;
// the segment crosses when it overlaps the box on both axes and has corners
// on both sides of its line, each by a clear margin. No trigonometry and no
// transform: most rays pass most elements.
inline BoxRelation ray_box_relation(const double box[4], double x1, double y1, double x2,
                                    double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double a = (box[0] - x1) * dy;
  const double b = (box[2] - x1) * dy;
  const double c = (box[1] - y1) * dx;
  const double d = (box[3] - y1) * dx;
  const double tol = 1e-9 * (std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(d));
  const double lo = (a < b ? a : b) - (c > d ? c : d);
  const double hi = (a > b ? a : b) - (c < d ? c : d);
  if (lo > tol || hi < -tol)
    return BOX_CLEAR;
  if (!(lo < -tol && hi > tol))
    return BOX_UNSURE;
  const double mx = 1e-9 * (box[2] - box[0]);
  const double my = 1e-9 * (box[3] - box[1]);
  const double sxMin = x1 < x2 ? x1 : x2, sxMax = x1 < x2 ? x2 : x1;
  const double syMin = y1 < y2 ? y1 : y2, syMax = y1 < y2 ? y2 : y1;
  if (sxMax > box[0] + mx && sxMin < box[2] - mx && syMax > box[1] + my && syMin < box[3] - my)
    return BOX_CROSSED;
  return BOX_UNSURE;
}

// (x, y, 1)·m, evaluated as the library's point transform does.
inline void transform_point(const double m[3][3], double& x, double& y) {
  const double xt = m[0][0] * x + m[1][0] * y + m[2][0];
  const double yt = m[0][1] * x + m[1][1] * y + m[2][1];
  x = xt;
  y = yt;
}

// The element's clip of a segment known to cross its box (the box test of
// the element's own clip would pass): into the element's frame, clipped to
// its unit shape, and back.
inline bool clip_in_element(const PhantomElement& elem, double& x1, double& y1, double& x2,
                            double& y2) {
  transform_point(elem.phantomToObject, x1, y1);
  transform_point(elem.phantomToObject, x2, y2);
  if (!elem.pelem_clip_line(x1, y1, x2, y2))
    return false;
  transform_point(elem.objectToPhantom, x1, y1);
  transform_point(elem.objectToPhantom, x2, y2);
  return true;
}

}  // namespace

double Scanner::rayElementIntegral(const PhantomElement& elem, double x1, double y1, double x2,
                                   double y2) {
  bool inside = false;
  switch (ray_box_relation(elem.clipBox, x1, y1, x2, y2)) {
    case BOX_CLEAR:
      break;
    case BOX_CROSSED:
      inside = clip_in_element(elem, x1, y1, x2, y2);
      break;
    case BOX_UNSURE:
      inside = elem.clipRayWorld(x1, y1, x2, y2);
      break;
  }
  if (!inside) {
    if (trace == TRACE_CLIPPING)
      console_tone(1000, 0.05);
    return 0.0;
  }
  if (plotDevice != nullptr && trace == TRACE_CLIPPING) {
    plotDevice->setRasterOp(16);
    plotDevice->moveTo(x1, y1);
    plotDevice->lineTo(x2, y2);
    console_tone(8000, 0.05);
    plotDevice->moveTo(x1, y1);
    plotDevice->lineTo(x2, y2);
    plotDevice->setRasterOp(14);
  }
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy) * elem.atten;
}

void Scanner::showTraceValue(const char* label, const char* format, int row, int color, ...) {
  char text[256];
  va_list args;
  va_start(args, color);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);

  if (plotDevice == nullptr) {
    console_write(label);
    console_write(text);
    console_write("\n");
    return;
  }
  plotDevice->setRasterOp(5);
  const double y = plotYMax - row * textLineHeight;
  plotDevice->moveTo(plotXMin, y);
  plotDevice->setTextColors(color, -1);
  plotDevice->drawString(label);
  plotDevice->moveTo(plotXMin + 0.25 * (plotXMax - plotXMin), y);
  plotDevice->drawString(text);
}

void Scanner::drawPlotHeader(const Phantom& phm, const Projections& proj) {
  SGP& sgp = *plotDevice;
  const double size = detLen > 2 * focalLength ? detLen : 2 * focalLength;
  const double half = size * 1.4142135623730951 * 0.5;
  plotXMin = xcent - half;
  plotXMax = xcent + half;
  plotYMin = ycent - half;
  plotYMax = ycent + half;
  sgp.sgp2_window(plotXMin, plotYMin, plotXMax, plotYMax);

  sgp.setRasterOp(5);
  sgp.setPenColor(4);
  sgp.moveTo(xcent, ycent);
  sgp.drawBox(xcent - phmLen / 2, ycent - phmLen / 2, xcent + phmLen / 2, ycent + phmLen / 2);
  // The source path, about the centre of rotation.
  sgp.moveTo(xcent, ycent);
  sgp.circle(focalLength);

  sgp.setPenColor(1);
  phm.draw(sgp);
  textLineHeight = sgp.charHeightWorld();

  showTraceValue("Phantom:", "%s", 0, 0, phm.name.c_str());
  showTraceValue("Geometry:", "%s", 1, 1, geometry_id_to_name(geometry));
  showTraceValue("Focal Length Ratio:", "%.2f", 2, 1, focalLengthRatio);
  showTraceValue("Field Of View Ratio:", "%.2f", 3, 1, fieldOfViewRatio);
  showTraceValue("Num Detectors:", "%d", 4, 1, static_cast<int>(proj.nDet));
  showTraceValue("Num Views:", "%d", 5, 1, static_cast<int>(proj.nView));
  showTraceValue("Samples / Ray:", "%d", 6, 1, nSample);
}

void Scanner::drawScanner(double dx1, double dy1, double dx2, double dy2, double sx1, double sy1,
                          double sx2, double sy2, double angle) {
  SGP& sgp = *plotDevice;
  sgp.setPenColor(0);
  sgp.setPenWidth(2);
  if (geometry == GEOMETRY_PARALLEL) {
    sgp.moveTo(sx1, sy1);
    sgp.lineTo(sx2, sy2);
    sgp.moveTo(dx1, dy1);
    sgp.lineTo(dx2, dy2);
  } else if (geometry == GEOMETRY_EQUILINEAR) {
    sgp.setPenWidth(4);
    sgp.moveTo(sx1, sy1);
    sgp.lineTo(sx2, sy2);
    sgp.setPenWidth(2);
    sgp.moveTo(dx1, dy1);
    sgp.lineTo(dx2, dy2);
  } else {
    sgp.setPenWidth(4);
    sgp.moveTo(sx1, sy1);
    sgp.lineTo(sx2, sy2);
    sgp.setPenWidth(2);
    // The detectors, on the circle about the centre of rotation.
    sgp.moveTo(xcent, ycent);
    sgp.arc(focalLength, angle + kThreePiOverTwo - fanArcLen / 2,
            angle + kThreePiOverTwo + fanArcLen / 2);
  }
  sgp.setPenWidth(1);
}
