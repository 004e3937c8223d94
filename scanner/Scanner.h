#ifndef SCANNER_SCANNER_H
#define SCANNER_SCANNER_H

#include <string>

class DetArray;
class Phantom;
class PhantomElement;
class Projections;
class SGP;

// The geometry id of a keyword (case ignored): 0 parallel, 1 equiangular,
// 2 equilinear, or -1.
int geometry_name_to_id(const char* name);
int geometry_name_to_id(const std::string& name);

// A simulated CT scanner placed around a phantom. The constructor derives the
// geometry from the phantom's box and the two ratios; a failed construction
// sets failed and failText, and such a scanner is not used further.
//
// World coordinates are the phantom's. At angle 0 the source lies above the
// centre of rotation and the detectors below it, both at focalLength from the
// centre; the detectors run from smaller to larger x.
class Scanner {
 public:
  // Beyond this focal-length ratio every ray is cast from its point nearest
  // the centre of rotation, cut to the part that can meet the phantom: its
  // ends a focal length away would carry rounding errors of that size into
  // the raysums. Up to it the rays run between their ends.
  static constexpr double kNearPointFocalLengthRatio = 100;
  // The largest focal-length and field-of-view ratios a scan accepts.
  static constexpr double kMaxFocalLengthRatio = 1e100;
  static constexpr double kMaxFieldOfViewRatio = 1e100;
  // The largest phantom side a scan accepts: the ray arithmetic squares and
  // multiplies lengths of the phantom's size, which stay in range up to it.
  static constexpr double kMaxPhantomLength = 1e150;

  Scanner(const Phantom& phm, const std::string& geometryName, int nDet, int nView, int nSample,
          double rot, double focalLengthRatio, double fieldOfViewRatio);
  ~Scanner();

  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Collects every view of proj into its own entry.
  void scanAllViews(Projections& proj, const Phantom& phm, int traceLevel, SGP* sgp = nullptr);

  // Collects views startView to startView + numViews - 1; view v goes into
  // entry v with storeAtViewNumber set, into entry v - startView otherwise.
  void scanViews(Projections& proj, const Phantom& phm, int startView, int numViews,
                 bool storeAtViewNumber, int traceLevel, SGP* sgp = nullptr);

  // One view from the current (turned) detector and source line ends; angle
  // is the direction of the detector side seen from the centre.
  void scanView(const Phantom& phm, DetArray& detArray, double detX1, double detY1, double detX2,
                double detY2, double srcX1, double srcY1, double srcX2, double srcY2, double angle);

  // The line integral of attenuation along the segment.
  double rayIntegral(const Phantom& phm, double x1, double y1, double x2, double y2);
  // The part of one element: clipped length times attenuation.
  double rayElementIntegral(const PhantomElement& elem, double x1, double y1, double x2, double y2);

  // One labelled trace value: in the plot panel at the given text row, or on
  // standard output without a graphics context.
  void showTraceValue(const char* label, const char* format, int row, int color, ...)
      __attribute__((format(printf, 3, 6)));

  // True when the rays are cast from their point nearest the centre.
  bool castsRaysFromNearestPoint() const {
    return focalLengthRatio > kNearPointFocalLengthRatio;
  }

  bool failed;
  std::string failText;
  int geometry;
  int nDet;
  int nView;
  int nSample;
  double fieldOfView;
  double focalLength;
  double fieldOfViewRatio;
  double focalLengthRatio;
  double detLen;  // a length, or the fan angle for equiangular
  double rotLen;
  double detInc;
  double rotInc;
  double phmLen;
  double xcent, ycent;  // centre of the phantom's box and of rotation
  double fanArcInc;     // equiangular: step and span on the detector circle
  double fanArcLen;
  int trace;
  double detX1, detY1, detX2, detY2;  // detector line at angle 0
  double srcX1, srcY1, srcX2, srcY2;  // source line at angle 0
  double rotMatrix[3][3];             // rotation by rotInc about the centre
  SGP* plotDevice;
  double plotXMin, plotXMax, plotYMin, plotYMax;
  double textLineHeight;

 private:
  // True when a ray of the scan's views would start or end inside an element
  // of non-zero attenuation, so that its raysum would be cut short.
  bool rayEndsInsideElement(const Phantom& phm) const;
  void drawPlotHeader(const Phantom& phm, const Projections& proj);
  void drawScanner(double dx1, double dy1, double dx2, double dy2, double sx1, double sy1,
                   double sx2, double sy2, double angle);
};

#endif
