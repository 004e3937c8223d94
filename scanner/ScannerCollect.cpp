// Ray integration and view collection: every view turns the source and the
// detectors about the centre, casts nSample rays per detector through the
// phantom and stores the mean raysum of each detector.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>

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

}  // namespace

void Scanner::scanAllViews(Projections& proj, const Phantom& phm, int traceLevel, SGP* sgp) {
  scanViews(proj, phm, 0, proj.nView, true, traceLevel, sgp);
}

void Scanner::scanViews(Projections& proj, const Phantom& phm, int startView, int numViews,
                        bool storeAtViewNumber, int traceLevel, SGP* sgp) {
  trace = traceLevel;
  double angle = proj.rotInc * startView;

  // Working copies of the line ends, turned to the start angle.
  double m0[3][3];
  double t[3][3];
  matrix2d_translate(m0, -xcent, -ycent);
  matrix2d_rotate(t, angle);
  matrix2d_multiply(m0, t, m0);
  matrix2d_translate(t, xcent, ycent);
  matrix2d_multiply(m0, t, m0);

  const bool turnDetectors = geometry != GEOMETRY_EQUIANGULAR;
  double sx1 = srcX1, sy1 = srcY1, sx2 = srcX2, sy2 = srcY2;
  double dx1 = detX1, dy1 = detY1, dx2 = detX2, dy2 = detY2;
  matrix2d_transform_point(m0, sx1, sy1);
  matrix2d_transform_point(m0, sx2, sy2);
  if (turnDetectors) {
    matrix2d_transform_point(m0, dx1, dy1);
    matrix2d_transform_point(m0, dx2, dy2);
  }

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
      drawScanner(dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, angle);

    if (trace >= TRACE_PHANTOM)
      showTraceValue("Current View:", "%d (%.0f%%)", 7, 4, v, 100.0 * v / nView);
    if (trace == TRACE_CONSOLE)
      std::cout << "Current View: " << v << "\n" << std::flush;

    scanView(phm, detArray, dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2, angle + kThreePiOverTwo);
    detArray.viewAngle = angle;

    matrix2d_transform_point(rotMatrix, sx1, sy1);
    matrix2d_transform_point(rotMatrix, sx2, sy2);
    if (turnDetectors) {
      matrix2d_transform_point(rotMatrix, dx1, dy1);
      matrix2d_transform_point(rotMatrix, dx2, dy2);
    }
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

  const double srcStepX = (srcX2 - srcX1) / n;
  const double srcStepY = (srcY2 - srcY1) / n;
  double srcX = srcX1 + srcStepX / 2;
  double srcY = srcY1 + srcStepY / 2;

  const bool equiangular = geometry == GEOMETRY_EQUIANGULAR;
  const bool drawRays = plotDevice != nullptr && trace >= TRACE_PROJECTIONS;
  const int samples = nSample;

  // Equiangular: sample angles on the detector circle about the centre.
  const double subAngle = fanArcInc / samples;
  double detAngle = angle - fanArcLen / 2 + subAngle / 2;
  // Flat detectors: sample points along the detector line.
  const double detStepX = (detX2 - detX1) / n;
  const double detStepY = (detY2 - detY1) / n;
  const double subStepX = detStepX / samples;
  const double subStepY = detStepY / samples;
  double detX = detX1 + subStepX / 2;
  double detY = detY1 + subStepY / 2;

  for (int i = 0; i < n; i++) {
    double sum = 0.0;
    double sampX = detX, sampY = detY;
    double sampAngle = detAngle;
    for (int k = 0; k < samples; k++) {
      double x = sampX, y = sampY;
      if (equiangular) {
        x = xcent + focalLength * std::cos(sampAngle);
        y = ycent + focalLength * std::sin(sampAngle);
      }
      if (drawRays) {
        plotDevice->setPenColor(14);
        plotDevice->setRasterOp(1);
        plotDevice->moveTo(srcX, srcY);
        plotDevice->lineTo(x, y);
      }
      sum += rayIntegral(phm, x, y, srcX, srcY);
      if (equiangular) {
        sampAngle += subAngle;
      } else {
        sampX += subStepX;
        sampY += subStepY;
      }
    }
    values[i] = static_cast<float>(sum / samples);

    srcX += srcStepX;
    srcY += srcStepY;
    if (equiangular) {
      detAngle += fanArcInc;
    } else {
      detX += detStepX;
      detY += detStepY;
    }
  }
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
