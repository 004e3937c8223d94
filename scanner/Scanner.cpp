// Scanner geometry: the set-up derived from the phantom's box and the ratios.

#include "scanner/Scanner.h"

#include <cmath>
#include <cstdio>

#include "datafiles/Projections.h"
#include "graphics/TransformationMatrix2D.h"
#include "phantom/Phantom.h"
#include "support/NameTable.h"

int geometry_name_to_id(const char* name) {
  if (name == nullptr)
    return GEOMETRY_INVALID;
  return name_table_find(s_aszGeometryName, s_iGeometryCount, name);
}

int geometry_name_to_id(const std::string& name) { return geometry_name_to_id(name.c_str()); }

namespace {

// Builds into m the turn by angle about (xc, yc): move the centre to the
// origin, rotate, move back.
void rotation_about(double m[3][3], double angle, double xc, double yc) {
  double t[3][3];
  matrix2d_translate(m, -xc, -yc);
  matrix2d_rotate(t, angle);
  matrix2d_multiply(m, t, m);
  matrix2d_translate(t, xc, yc);
  matrix2d_multiply(m, t, m);
}

// True when ratio is at most largest. Otherwise sets failText.
bool ratio_fits(const char* what, double ratio, double largest, std::string& failText) {
  if (ratio <= largest)
    return true;
  char text[160];
  if (std::isnan(ratio))
    snprintf(text, sizeof(text), "%s ratio is not a number", what);
  else
    snprintf(text, sizeof(text), "%s ratio %g is above the largest a scan can represent, %g", what,
             ratio, largest);
  failText = text;
  return false;
}

}  // namespace

Scanner::Scanner(const Phantom& phm, const std::string& geometryName, int nDet, int nView,
                 int nSample, double rot, double focalLengthRatio, double fieldOfViewRatio)
    : failed(false), geometry(GEOMETRY_INVALID), nDet(0), nView(0), nSample(1), fieldOfView(0),
      focalLength(0), fieldOfViewRatio(0), focalLengthRatio(0), detLen(0), rotLen(0), detInc(0),
      rotInc(0), phmLen(0), xcent(0), ycent(0), fanArcInc(0), fanArcLen(0), trace(TRACE_NONE),
      detX1(0), detY1(0), detX2(0), detY2(0), srcX1(0), srcY1(0), srcX2(0), srcY2(0),
      rotMatrix(), plotDevice(nullptr), plotXMin(0), plotXMax(0), plotYMin(0), plotYMax(0),
      textLineHeight(0) {
  matrix2d_identity(rotMatrix);
  const double boxWidth = phm.xmax - phm.xmin;
  const double boxHeight = phm.ymax - phm.ymin;
  phmLen = boxWidth > boxHeight ? boxWidth : boxHeight;

  geometry = geometry_name_to_id(geometryName);
  if (geometry == GEOMETRY_INVALID) {
    failed = true;
    failText = "Invalid geometry name " + geometryName;
    return;
  }
  if (nView < 1 || nDet < 1) {
    failed = true;
    failText = "nView & nDet must be greater than 0";
    return;
  }
  // Without elements the box is empty and every length derived from it would
  // be meaningless.
  if (phm.elementCount < 1 || !(phm.xmin <= phm.xmax) || !(phm.ymin <= phm.ymax)) {
    failed = true;
    failText = "Phantom has no elements";
    return;
  }

  // Beyond about 1e154 the squares and products of the phantom's lengths
  // overflow, and rays through the phantom would miss it or have no length.
  if (!(phmLen <= kMaxPhantomLength)) {
    char text[160];
    snprintf(text, sizeof(text), "Phantom size %g is above the largest a scan can represent, %g",
             phmLen, kMaxPhantomLength);
    failed = true;
    failText = text;
    return;
  }

  // A focal length or a field of view that the geometry, and the programs
  // that read the scan, cannot represent: with the phantom's size bounded,
  // the limit keeps both lengths finite even for the largest phantoms, and
  // the focal length's ratio to the fan's detector spacing within range.
  if (!ratio_fits("Focal length", focalLengthRatio, kMaxFocalLengthRatio, failText) ||
      !ratio_fits("Field of view", fieldOfViewRatio, kMaxFieldOfViewRatio, failText)) {
    failed = true;
    return;
  }

  this->nSample = nSample < 1 ? 1 : nSample;
  this->nDet = nDet;
  this->nView = nView;
  this->focalLengthRatio = focalLengthRatio;
  this->fieldOfViewRatio = fieldOfViewRatio;

  // The focal-length ratio applies to the radius of the circle around the
  // phantom's square, the field-of-view ratio to its diagonal.
  focalLength = phmLen * 0.7071067811865476 * focalLengthRatio;
  fieldOfView = fieldOfViewRatio * phmLen * 1.4142135623730951;
  xcent = phm.xmin + boxWidth * 0.5;
  ycent = phm.ymin + boxHeight * 0.5;
  rotLen = rot;
  rotInc = rot / nView;

  if (geometry == GEOMETRY_PARALLEL) {
    detLen = fieldOfView;
    detInc = detLen / nDet;
    const double half = fieldOfView / 2;
    detX1 = xcent - half;
    detY1 = ycent - focalLength;
    detX2 = xcent + half;
    detY2 = ycent - focalLength;
    srcX1 = xcent - half;
    srcY1 = ycent + focalLength;
    srcX2 = xcent + half;
    srcY2 = ycent + focalLength;
  } else {
    const double r = fieldOfView * 0.35355339059327373;
    if (focalLength - r <= 0) {
      failed = true;
      failText = "Focal Point inside of phantom";
      return;
    }
    const double alpha = std::atan(r / (focalLength - r));
    srcX1 = srcX2 = xcent;
    srcY1 = srcY2 = ycent + focalLength;
    if (geometry == GEOMETRY_EQUILINEAR) {
      // Flat detector at twice the focal length from the source.
      const double half = 2 * focalLength * std::tan(alpha);
      detLen = 2 * half;
      detInc = detLen / nDet;
      detX1 = xcent - half;
      detY1 = ycent - focalLength;
      detX2 = xcent + half;
      detY2 = ycent - focalLength;
    } else {
      detLen = 2 * alpha;
      detInc = detLen / nDet;
      // An angle seen from the focal point is half the angle at the centre.
      fanArcInc = 2 * detInc;
      fanArcLen = 2 * detLen;
    }
  }

  rotation_about(rotMatrix, rotInc, xcent, ycent);

  // A ray that starts or ends inside an element would lose the part of the
  // element behind its end, in any geometry.
  if (rayEndsInsideElement(phm)) {
    failed = true;
    failText = "Focal Point inside of phantom";
  }
}

Scanner::~Scanner() = default;
