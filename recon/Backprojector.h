#ifndef RECON_BACKPROJECTOR_H
#define RECON_BACKPROJECTOR_H

#include <cmath>
#include <cstdint>
#include <string>

class Projections;
class ImageArrayFile;
class Backproject;

// Backprojection methods.
enum {
  BPROJ_INVALID = -1,
  BPROJ_TRIG = 0,
  BPROJ_TABLE = 1,
  BPROJ_DIFF = 2,
  BPROJ_DIFF2 = 3,
  BPROJ_IDIFF2 = 4,
  BPROJ_IDIFF3 = 5,
};

// Interpolation of the filtered view at a pixel's detector position.
enum {
  INTERP_INVALID = -1,
  INTERP_NEAREST = 0,
  INTERP_LINEAR = 1,
  INTERP_FREQ_PREINTERPOLATION = 2,
};

extern const char* const s_aszBackprojName[];
extern const char* const s_aszBackprojTitle[];
extern const int s_iBackprojCount;
extern const char* const s_aszInterpName[];
extern const char* const s_aszInterpTitle[];
extern const int s_iInterpCount;

int backproj_name_to_id(const char* name);
const char* backproj_id_to_name(int id);
int interp_name_to_id(const char* name);
const char* interp_id_to_name(int id);

// The front object of backprojection: chooses one method object for the
// keywords and the scan geometry, forwards every view to it, and destroys it
// at the end, which applies the rotation scale to the image.
class Backprojector {
 public:
  Backprojector(const Projections& proj, ImageArrayFile& im, const char* backprojName,
                const char* interpName, int interpFactor);
  ~Backprojector();
  Backprojector(const Backprojector&) = delete;
  Backprojector& operator=(const Backprojector&) = delete;

  bool initBackprojector(const Projections& proj, ImageArrayFile& im, const char* backprojName,
                         const char* interpName, int interpFactor);

  void BackprojectView(const double* filteredView, double viewAngle);

  bool failed;
  std::string failText;

  const std::string& methodName() const { return m_nameBackproj; }
  const std::string& interpolationName() const { return m_nameInterpolation; }
  int methodId() const { return m_idBackproj; }
  int interpolationId() const { return m_idInterpolation; }
  // The method object, for callers that need to know which one was chosen.
  const Backproject* method() const { return m_pBackprojectImplem; }

 private:
  std::string m_nameBackproj;
  std::string m_nameInterpolation;
  int m_idBackproj;
  int m_idInterpolation;
  Backproject* m_pBackprojectImplem;
};

// The base of the backprojection methods: the image grid, the detector centre
// and the rotation scale. Construction clears the image.
class Backproject {
 public:
  Backproject(const Projections& proj, ImageArrayFile& im, int interpType, int interpFactor);
  virtual ~Backproject();
  Backproject(const Backproject&) = delete;
  Backproject& operator=(const Backproject&) = delete;

  // Adds one filtered view (at least nDet values, nDet x interpFactor for
  // frequency preinterpolation) taken at viewAngle radians.
  virtual void BackprojectView(const double* filteredView, double viewAngle);

  void scaleImageByRotIncrement();

  // The out-of-detector warning, plain and with the pixel's radius and angle.
  void errorIndexOutsideDetector(int ix, int iy, double theta, double L, int64_t iDetPos);
  void errorIndexOutsideDetector(int ix, int iy, double theta, double r, double phi, double L,
                                 int64_t iDetPos);

  double getRotScale() const { return rotScale; }
  double getDetCenter() const { return iDetCenter; }

 protected:
  // The detector index nearest to position q (in detectors, relative to the
  // centre); a position half-way between two detectors goes away from the
  // centre, and one on the centre itself (q = 0 with an even count) to the
  // lower detector. idiff2 rounds by this rule too; idiff3 differs only in
  // taking the higher detector at ties below the centre.
  int64_t nearestIndex(double q) const;
  // The lower sample index for linear interpolation at position q and the
  // fraction t towards the next one. A view preinterpolated interpFactor
  // times holds a sample every 1/interpFactor detector, so the position is
  // read in samples; with a factor of 1 a sample is a detector.
  int64_t linearIndex(double q, double& t) const;
  // The sample of a view preinterpolated interpFactor times nearest to q.
  int64_t preinterpIndex(double q) const;

  const Projections& proj;
  ImageArrayFile& im;
  int interpType;
  float** v;
  int nx;
  int ny;
  double detInc;
  double rotScale;
  // The detector centre (nDet - 1) / 2: a half-integer for even counts.
  double iDetCenter;
  int nDet;
  double xMin;
  double xMax;
  double yMin;
  double yMax;
  double xInc;
  double yInc;
  int interpFactor;
  // The filtered view's length: nDet x interpFactor samples.
  int64_t nSamples;
  double focalLength;

  // iDetCenter split into its whole part and its fraction (0 or 0.5), so that
  // odd detector counts compute exactly as with an integer centre.
  int m_detCenterWhole;
  double m_detCenterFrac;

 private:
  // Positions are clamped this far from the centre before they become
  // indices, which keeps the conversion defined for positions far outside the
  // detector (and for NaN) without changing any index a view can hold.
  static int64_t toIndex(double whole) {
    const double farOutside = 1.0e12;
    if (!(whole > -farOutside))
      return static_cast<int64_t>(-farOutside);
    if (!(whole < farOutside))
      return static_cast<int64_t>(farOutside);
    return static_cast<int64_t>(whole);
  }
};

inline int64_t Backproject::nearestIndex(double q) const {
  // With an integer centre (odd counts) q + 0 is q exactly, and floor/ceil
  // here equal the truncation of q +/- 0.5 on each side of the centre.
  double a = q + m_detCenterFrac;
  double r = q > 0 ? std::floor(a + 0.5) : std::ceil(a - 0.5);
  return m_detCenterWhole + toIndex(r);
}

inline int64_t Backproject::linearIndex(double q, double& t) const {
  // A factor of 1 multiplies exactly, so plain views compute as before.
  double a = (q + m_detCenterFrac) * interpFactor;
  double fl = std::floor(a);
  t = a - fl;
  return static_cast<int64_t>(m_detCenterWhole) * interpFactor + toIndex(fl);
}

inline int64_t Backproject::preinterpIndex(double q) const {
  double a = (q + m_detCenterFrac) * interpFactor;
  double r = q > 0 ? std::floor(a + 0.5) : std::ceil(a - 0.5);
  return static_cast<int64_t>(m_detCenterWhole) * interpFactor + toIndex(r);
}

#endif
