#ifndef RECON_BACKPROJECTFAN_H
#define RECON_BACKPROJECTFAN_H

#include "recon/BackprojectParallel.h"

// The fan-beam methods, chosen by the scan geometry whatever the (valid)
// method keyword. Both take each pixel's radius and angle from the tables of
// BackprojectTable and divide every contribution by a squared distance
// weight. A pixel whose ray cannot come from the source in front of it (at or
// behind the focal point) gets nothing from that view.

// Detectors equally spaced in the angle seen from the focal point.
class BackprojectEquiangular : public BackprojectTable {
 public:
  using BackprojectTable::BackprojectTable;
  void BackprojectView(const double* filteredView, double viewAngle) override;
};

// Detectors equally spaced on a flat detector at twice the focal length from
// the source.
class BackprojectEquilinear : public BackprojectTable {
 public:
  using BackprojectTable::BackprojectTable;
  void BackprojectView(const double* filteredView, double viewAngle) override;
};

#endif
