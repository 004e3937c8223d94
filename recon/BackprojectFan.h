#ifndef RECON_BACKPROJECTFAN_H
#define RECON_BACKPROJECTFAN_H

#include <cstdint>
#include <vector>

#include "recon/BackprojectParallel.h"

// The fan-beam methods, chosen by the scan geometry whatever the (valid)
// method keyword. For a view at angle theta with c = cos theta, s = sin theta
// and focal length D, a pixel centre (x, y) lies b1 = x c + y s across the
// central ray and b2 = x s - y c + D from the focal point along it; every
// contribution is divided by a squared distance weight. A pixel whose ray
// cannot come from the source in front of it (b2 <= 0) gets nothing from
// that view, nor does a pixel whose position falls off the view.
//
// Each column is done in two passes: the first computes every row's table
// entry, fraction and weight without branches (four rows at a time with AVX2
// where the processor has it), the second interpolates and adds. The scalar
// and AVX2 loops perform the same operations in the same order, so they give
// the same image bit for bit.

// The fan angle atan(b1 / b2) and the weight 1 / (b1^2 + b2^2) of the points
// (b1[i], b2[i]), i < n, each with b2[i] > 0, as the equiangular loops compute
// them: one division per point and an arctangent polynomial of our own, within
// 2.5e-16 of atan(b1 / b2). vector selects the AVX2 loop where the processor
// has it.
void fan_angles_and_weights(const double* b1, const double* b2, int n, double* gamma,
                            double* weight, bool vector);

// What the two fan-beam methods share: the per-view tables and the two passes.
// The radius and angle tables of BackprojectTable are not filled; the image is
// scaled by the rotation scale at the end as for every table method.
class BackprojectFan : public BackprojectTable {
 public:
  BackprojectFan(const Projections& proj, ImageArrayFile& im, int interpType, int interpFactor);

  // Whether the AVX2 loops are used: on where the processor has them. Off
  // selects the scalar loops, which give the same image.
  void setVectorPath(bool on);
  bool vectorPath() const { return m_vector; }

  // Whether this processor can run the AVX2 loops.
  static bool vectorPathAvailable();

 protected:
  // The view's interpolation table and row products for angle theta; false
  // when the interpolation adds nothing.
  bool prepareView(const double* filteredView, double theta);

  // Pass two for one column: pixel += (frac * slope + value) * weight with
  // (slope, value) the table entry of each row.
  void addColumn(float* col) const;

  // Both passes over every column of the view prepared last.
  template <class Geometry>
  void backprojectColumns();

  // Interpolation table: (slope, value) pairs, entry k + 1 for sample k. The
  // entries below and above the usable samples are zero, so a clamped entry
  // index adds nothing. Linear: slope f[k+1] - f[k] up to sample nSamples - 2;
  // nearest and preinterpolated samples: slope 0.
  std::vector<double> m_table;
  // y sin theta and y cos theta of every row centre, for the current view.
  std::vector<double> m_ySin;
  std::vector<double> m_yCos;
  // Pass one's results for the current column.
  std::vector<int32_t> m_entry;
  std::vector<double> m_frac;
  std::vector<double> m_weight;
  // A further value per row for the stages of the AVX2 pass one.
  std::vector<double> m_scratch;
  double m_cos;
  double m_sin;
  // Whether every pixel of the current view lies in front of the focal point
  // with finite positions and weights, so that pass one needs no mask.
  bool m_inFront;
  // Whether, besides, every pixel sees the central ray at less than 45
  // degrees (|b1| < b2).
  bool m_narrow;
  bool m_vector;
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
