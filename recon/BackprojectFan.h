#ifndef RECON_BACKPROJECTFAN_H
#define RECON_BACKPROJECTFAN_H

#include "recon/BackprojectParallel.h"

// The fan-beam methods, chosen by the scan geometry whatever the (valid)
// method keyword. Both take each pixel's radius and angle from the tables of
// BackprojectTable and divide every contribution by a squared distance
// weight. A pixel whose ray cannot come from the source in front of it (at or
// behind the focal point) gets nothing from that view.

// What the two fan-beam methods share.
class BackprojectFan : public BackprojectTable {
 public:
  using BackprojectTable::BackprojectTable;

 protected:
  // The filtered view's value at detector position q (in detectors from the
  // centre) by the chosen interpolation; false when q falls off the view.
  __attribute__((always_inline)) bool fanSample(const double* f, double q, double& sample) const {
    if (interpType == INTERP_NEAREST) {
      int64_t iDetPos = nearestIndex(q);
      if (iDetPos < 0 || iDetPos >= nDet)
        return false;
      sample = f[iDetPos];
    } else if (interpType == INTERP_LINEAR) {
      double t;
      int64_t iDetPos = linearIndex(q, t);
      if (iDetPos < 0 || iDetPos >= nSamples - 1)
        return false;
      sample = (f[iDetPos + 1] - f[iDetPos]) * t + f[iDetPos];
    } else if (interpType == INTERP_FREQ_PREINTERPOLATION) {
      int64_t iSample = preinterpIndex(q);
      if (iSample < 0 || iSample >= nSamples)
        return false;
      sample = f[iSample];
    } else {
      return false;
    }
    return true;
  }
};

// Detectors equally spaced in the angle seen from the focal point.
class BackprojectEquiangular : public BackprojectFan {
 public:
  using BackprojectFan::BackprojectFan;
  void BackprojectView(const double* filteredView, double viewAngle) override;
};

// Detectors equally spaced on a flat detector at twice the focal length from
// the source.
class BackprojectEquilinear : public BackprojectFan {
 public:
  using BackprojectFan::BackprojectFan;
  void BackprojectView(const double* filteredView, double viewAngle) override;
};

#endif
