/*
 * Turns the keywords for a backprojection method and an interpolation into ids, checks the scan
 * data and builds the one method object that fits the geometry. Views then pass through
 * Backprojector::BackprojectView to that object, which adds them to the image it refers to. The
 * Backproject constructor prepares what the methods share: the pixel grid, the detector centre and
 * the rotation scale. Failures are reported through failed and failText and leave no method
 * object, so later views are dropped.
 */
#include "recon/Backprojector.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "recon/BackprojectFan.h"
#include "recon/BackprojectParallel.h"
#include "support/ErrorReport.h"
#include "support/NameTable.h"

// Lookups in this table yield the ids that the selection switch compares with the BPROJ_
// constants, so the entries must keep the order of that enum; the titles below follow the same
// order.
const char* const s_aszBackprojName[] = {"trig", "table", "diff", "diff2", "idiff2", "idiff3"};
const char* const s_aszBackprojTitle[] = {
    "Direct Trigometric",
    "Trigometric Table",
    "Difference Iteration",
    "Difference Iteration Optimized",
    "Integer Difference Iteration Optimized",
    "Integer Difference Iteration Highly-Optimized",
};
const int s_iBackprojCount = sizeof(s_aszBackprojName) / sizeof(s_aszBackprojName[0]);

const char* const s_aszInterpName[] = {"nearest", "linear", "freq_preinterpolationj"};
const char* const s_aszInterpTitle[] = {"Nearest", "Linear", "Frequency Preinterpolation"};
const int s_iInterpCount = sizeof(s_aszInterpName) / sizeof(s_aszInterpName[0]);

int backproj_name_to_id(const char* name) {
  return name_table_find(s_aszBackprojName, s_iBackprojCount, name);
}

const char* backproj_id_to_name(int id) {
  return name_table_entry(s_aszBackprojName, s_iBackprojCount, id);
}

int interp_name_to_id(const char* name) {
  return name_table_find(s_aszInterpName, s_iInterpCount, name);
}

const char* interp_id_to_name(int id) { return name_table_entry(s_aszInterpName, s_iInterpCount, id); }

Backprojector::Backprojector(const Projections& proj, ImageArrayFile& im, const char* backprojName,
                             const char* interpName, int interpFactor)
    : failed(false),
      m_idBackproj(BPROJ_INVALID),
      m_idInterpolation(INTERP_INVALID),
      m_pBackprojectImplem(nullptr) {
  initBackprojector(proj, im, backprojName, interpName, interpFactor);
}

Backprojector::~Backprojector() { delete m_pBackprojectImplem; }

bool Backprojector::initBackprojector(const Projections& proj, ImageArrayFile& im,
                                      const char* backprojName, const char* interpName,
                                      int interpFactor) {
  m_nameBackproj = backprojName ? backprojName : "";
  m_nameInterpolation = interpName ? interpName : "";
  // The old object goes and the pointer is cleared before any check can return, so a refused call
  // leaves nothing dangling for the destructor or BackprojectView.
  delete m_pBackprojectImplem;
  m_pBackprojectImplem = nullptr;

  m_idBackproj = backproj_name_to_id(m_nameBackproj.c_str());
  if (m_idBackproj == BPROJ_INVALID) {
    failed = true;
    failText = "Invalid backprojection name " + m_nameBackproj;
  }
  // Both names are checked before returning; when both are wrong, the text about the interpolation
  // replaces the first.
  m_idInterpolation = interp_name_to_id(m_nameInterpolation.c_str());
  if (m_idInterpolation == INTERP_INVALID) {
    failed = true;
    failText = "Invalid interpolation name " + m_nameInterpolation;
  }
  if (failed)
    return false;

  // Data that would divide by zero in the rotation scale, or index an empty
  // or misshapen view table, is refused rather than turned into NaN pixels.
  if (proj.nView < 1 || proj.m_projData == nullptr) {
    failed = true;
    failText = "No views to backproject [Backprojector::initBackprojector]";
    return false;
  }
  if (proj.nDet < 1) {
    failed = true;
    failText = "No detectors to backproject [Backprojector::initBackprojector]";
    return false;
  }
  // The comparison catches zero, and isfinite catches NaN and infinity; a negative increment
  // passes.
  if (!(proj.rotInc != 0.0) || !std::isfinite(proj.rotInc)) {
    failed = true;
    failText = "Rotation increment must be non-zero [Backprojector::initBackprojector]";
    return false;
  }
  if (!(proj.detInc != 0.0) || !std::isfinite(proj.detInc)) {
    failed = true;
    failText = "Detector increment must be non-zero [Backprojector::initBackprojector]";
    return false;
  }
  // The product is formed in 64 bits so that it cannot wrap before the comparison: 1000000
  // detectors with a factor of 3000 give 3000000000, above 2147483647, and are refused.
  if (interpFactor < 1 || static_cast<int64_t>(proj.nDet) * interpFactor > INT32_MAX) {
    failed = true;
    failText = "Invalid preinterpolation factor [Backprojector::initBackprojector]";
    return false;
  }

  bool fan = proj.geometry == GEOMETRY_EQUILINEAR || proj.geometry == GEOMETRY_EQUIANGULAR;
  // The negated comparison refuses NaN along with zero and negative lengths. Parallel scans skip
  // this test.
  if (fan && (!(proj.focalLength > 0) || !std::isfinite(proj.focalLength))) {
    failed = true;
    failText = "Focal length must be positive [Backprojector::initBackprojector]";
    return false;
  }

  // Each fan geometry has a single method and ignores the method keyword, although that must still
  // be a valid name; only parallel scans choose by m_idBackproj.
  switch (proj.geometry) {
    case GEOMETRY_EQUILINEAR:
      m_pBackprojectImplem = new BackprojectEquilinear(proj, im, m_idInterpolation, interpFactor);
      return true;
    case GEOMETRY_EQUIANGULAR:
      m_pBackprojectImplem = new BackprojectEquiangular(proj, im, m_idInterpolation, interpFactor);
      return true;
    case GEOMETRY_PARALLEL:
      switch (m_idBackproj) {
        case BPROJ_TRIG:
          m_pBackprojectImplem = new BackprojectTrig(proj, im, m_idInterpolation, interpFactor);
          break;
        case BPROJ_TABLE:
          m_pBackprojectImplem = new BackprojectTable(proj, im, m_idInterpolation, interpFactor);
          break;
        case BPROJ_DIFF:
          m_pBackprojectImplem = new BackprojectDiff(proj, im, m_idInterpolation, interpFactor);
          break;
        case BPROJ_DIFF2:
          m_pBackprojectImplem = new BackprojectDiff2(proj, im, m_idInterpolation, interpFactor);
          break;
        case BPROJ_IDIFF2:
          m_pBackprojectImplem = new BackprojectIntDiff2(proj, im, m_idInterpolation, interpFactor);
          break;
        // Only BPROJ_IDIFF3 is left here, as invalid ids were refused above; an id added to the
        // table without its own case would also land here.
        default:
          m_pBackprojectImplem = new BackprojectIntDiff3(proj, im, m_idInterpolation, interpFactor);
          break;
      }
      return true;
    default:
      failed = true;
      failText = "Unable to select a backprojection method [Backprojector::initBackprojector]";
      return false;
  }
}

void Backprojector::BackprojectView(const double* filteredView, double viewAngle) {
  if (m_pBackprojectImplem)
    m_pBackprojectImplem->BackprojectView(filteredView, viewAngle);
}

Backproject::Backproject(const Projections& proj, ImageArrayFile& im, int interpType,
                         int interpFactor)
    : proj(proj), im(im), interpType(interpType), interpFactor(interpFactor) {
  detInc = proj.detInc;
  nDet = proj.nDet;
  nSamples = static_cast<int64_t>(nDet) * interpFactor;
  // The nearest sample of a preinterpolated view is what frequency
  // preinterpolation takes; reading such a view as nDet detectors would
  // misplace every sample.
  if (this->interpType == INTERP_NEAREST && interpFactor > 1)
    this->interpType = INTERP_FREQ_PREINTERPOLATION;
  // Four detectors give a centre of 1.5, split below into 1 and 0.5; five give 2, split into 2 and
  // 0.
  iDetCenter = (nDet - 1) / 2.0;
  m_detCenterWhole = static_cast<int>(std::floor(iDetCenter));
  m_detCenterFrac = iDetCenter - m_detCenterWhole;

  double rotInc = proj.rotInc;
  int nView = proj.nView;
  if (proj.geometry == GEOMETRY_PARALLEL) {
    // rotInc cancels and leaves pi / nView, about 0.01745 for 180 views; the fan case below leaves
    // 2 pi / nView. A rotInc of zero would make this 0 / 0.
    rotScale = rotInc / (nView * rotInc * 0.3183098861837907);
  } else if (proj.geometry == GEOMETRY_EQUIANGULAR || proj.geometry == GEOMETRY_EQUILINEAR) {
    rotScale = rotInc / (nView * rotInc * 0.15915494309189535);
  } else {
    error_report(ERR_SEVERE, "Invalid geometry type %d [Backproject::Backproject]", proj.geometry);
    rotScale = rotInc;
  }

  v = im.arrayData;
  nx = im.nx;
  ny = im.ny;
  im.arrayDataClear();

  // The grid is a square of side phmLen about the origin: a length of 2 on 256 columns runs from
  // -1 to 1 in steps of 0.0078125.
  xMin = proj.phmLen * -0.5;
  xMax = xMin + proj.phmLen;
  yMin = proj.phmLen * -0.5;
  yMax = yMin + proj.phmLen;
  xInc = (xMax - xMin) / nx;
  yInc = (yMax - yMin) / ny;

  focalLength = proj.focalLength;
}

Backproject::~Backproject() {}

void Backproject::BackprojectView(const double*, double) {}

// Each call multiplies the pixels again, so this must run just once, after the last view. The
// product is formed in double and then rounded to float.
void Backproject::scaleImageByRotIncrement() {
  for (int ix = 0; ix < nx; ix++) {
    float* col = v[ix];
    for (int iy = 0; iy < ny; iy++)
      col[iy] = static_cast<float>(col[iy] * rotScale);
  }
}

void Backproject::errorIndexOutsideDetector(int ix, int iy, double theta, double L, int64_t iDetPos) {
  // The text is built only when it will be printed, since one view can raise this for many pixels.
  if (!error_report_would_print(ERR_WARNING)) {
    error_report_skip(ERR_WARNING);
    return;
  }
  std::ostringstream os;
  os << "ix=" << ix << ", iy=" << iy << ", theta=" << theta << ", L=" << L << ", detinc=" << detInc
     << "\n";
  os << "ndet=" << nDet << ", detInc=" << detInc << ", iDetCenter=" << iDetCenter << "\n";
  os << "xMin=" << xMin << ", xMax=" << xMax << ", xInc=" << xInc << "\n";
  os << "yMin=" << yMin << ", yMax=" << yMax << ", yInc=" << yInc << "\n";
  os << "iDetPos index outside bounds: " << iDetPos << " [backprojector]";
  error_report(ERR_WARNING, "%s", os.str().c_str());
}

void Backproject::errorIndexOutsideDetector(int ix, int iy, double theta, double r, double phi,
                                            double L, int64_t iDetPos) {
  // Radius and angle go out as a warning of their own, so one such pixel accounts for two
  // warnings, each printed or skipped by its own check.
  if (error_report_would_print(ERR_WARNING))
    error_report(ERR_WARNING, "r=%f, phi=%f", r, phi);
  else
    error_report_skip(ERR_WARNING);
  errorIndexOutsideDetector(ix, iy, theta, L, iDetPos);
}
