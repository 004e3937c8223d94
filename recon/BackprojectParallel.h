#ifndef RECON_BACKPROJECTPARALLEL_H
#define RECON_BACKPROJECTPARALLEL_H

#include <vector>

#include "recon/Backprojector.h"

// The parallel-beam methods: one loop, from per-pixel trigonometry to
// incremental 16.16 fixed point. Each keeps its own rounding, bounds and
// reports; on the detector centre itself (an even count) all take the lower
// sample.

// Square root, arctangent and cosine at every pixel; each contribution carries
// the rotation scale.
class BackprojectTrig : public Backproject {
 public:
  BackprojectTrig(const Projections& proj, ImageArrayFile& im, int interpType, int interpFactor);
  ~BackprojectTrig() override;
  void BackprojectView(const double* filteredView, double viewAngle) override;
};

// Radius and angle of every pixel centre from two tables.
class BackprojectTable : public Backproject {
 public:
  BackprojectTable(const Projections& proj, ImageArrayFile& im, int interpType, int interpFactor);
  ~BackprojectTable() override;
  void BackprojectView(const double* filteredView, double viewAngle) override;

 protected:
  // For derived methods that compute each pixel's position from its
  // coordinates: fillTables false leaves both tables empty.
  BackprojectTable(const Projections& proj, ImageArrayFile& im, int interpType, int interpFactor,
                   bool fillTables);

  // nx columns of ny values each, column ix at [ix * ny]; empty when not filled.
  std::vector<double> m_rTable;
  std::vector<double> m_phiTable;
};

// The detector position by repeated addition from the first pixel.
class BackprojectDiff : public Backproject {
 public:
  BackprojectDiff(const Projections& proj, ImageArrayFile& im, int interpType, int interpFactor);
  ~BackprojectDiff() override;
  void BackprojectView(const double* filteredView, double viewAngle) override;

 protected:
  // How the diff2 loop reports pixels off the view: with the position in
  // detectors (diff2), in 16.16 units as idiff2 reports it, or not at all
  // (idiff3).
  enum Diff2Reports { REPORT_DETECTORS, REPORT_FIXED_POINT, REPORT_NONE };
  void backprojectDiff2View(const double* filteredView, double viewAngle, Diff2Reports reports);
  // Whether a view whose positions (in detectors) start at start and step by
  // dx per column and dy per row stays inside the 64-bit 16.16 range, also
  // scaled by the preinterpolation factor. Views that do not fit are
  // backprojected in floating point.
  bool fixedPointFits(double start, double dx, double dy, int scale) const;

  double startR;
  double startPhi;
};

// As diff, in detector units.
class BackprojectDiff2 : public BackprojectDiff {
 public:
  using BackprojectDiff::BackprojectDiff;
  void BackprojectView(const double* filteredView, double viewAngle) override;
};

// As diff2, in 16.16 fixed point relative to the centre.
class BackprojectIntDiff2 : public BackprojectDiff {
 public:
  using BackprojectDiff::BackprojectDiff;
  void BackprojectView(const double* filteredView, double viewAngle) override;
};

// 16.16 fixed point with the centre folded in, a slope table for linear
// interpolation and no reports. Nearest rounds a position half-way between
// two detectors to the higher one, also below the centre, except on the
// centre itself (the lower one). The slope table is allocated once and holds
// each slope beside its detector value, so one load serves a pixel.
class BackprojectIntDiff3 : public BackprojectDiff {
 public:
  BackprojectIntDiff3(const Projections& proj, ImageArrayFile& im, int interpType,
                      int interpFactor);
  void BackprojectView(const double* filteredView, double viewAngle) override;

 private:
  std::vector<double> m_slope;
};

#endif
