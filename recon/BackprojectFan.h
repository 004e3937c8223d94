#ifndef RECON_BACKPROJECTFAN_H
#define RECON_BACKPROJECTFAN_H

#include <cstdint>
#include <memory>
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
// the same image bit for bit: each rule of the two passes is written once
// (BackprojectFanRules.inc) and compiled for both.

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
//
// Views a quarter turn apart see the same image turned: the pixel at (x, y)
// has, half a turn on, the position and weight of the pixel at (-x, -y), a
// quarter turn on those of (y, -x), and three quarters on those of (-y, x);
// the pixel grid is symmetric about the centre. So a view is kept until the
// views a half turn (and, for a square image, a quarter and three quarters
// of a turn) from it have come, and the group is done with one pass one:
// each column's positions serve the column and the opposite column (rows
// reversed) and, for a square image, the row and the opposite row, which are
// gathered in a transposed image added in at the end. Views whose partners
// never come are done in pairs or alone at the end. The images equal those
// of single views up to the rounding of the coordinates and of the order in
// which the views are added. Partners are found through buckets of the
// angle reduced to a turn, in which the waiting views of one angle form
// runs, so that a search takes the same time however many views share an
// angle (as in a scan whose first half is at 0 and second half at pi); a
// view whose angle is not finite or too large for a quarter turn to be told
// apart from rounding (beyond 2^20 turns) is never grouped and is done alone
// when it comes.
class BackprojectFan : public BackprojectTable {
 public:
  BackprojectFan(const Projections& proj, ImageArrayFile& im, int interpType, int interpFactor);
  ~BackprojectFan() override;

  // Whether the AVX2 loops are used: on where the processor has them. Off
  // selects the scalar loops, which give the same image.
  void setVectorPath(bool on);
  bool vectorPath() const { return m_vector; }

  // Whether views a half or a quarter turn apart share pass one (on by
  // default). Off does each view on its own as it comes.
  void setGroupViews(bool on) { m_groupViews = on; }

  // Whether this processor can run the AVX2 loops.
  static bool vectorPathAvailable();

  // The work done so far: the views done alone, in pairs and in groups of
  // four (views still waiting are not counted yet), and the columns whose
  // passes ran on the AVX2 loops or, some or all of them, on the scalar ones
  // (one for each column of each group).
  struct Work {
    uint64_t viewsAlone = 0;
    uint64_t viewsInPairs = 0;
    uint64_t viewsInFours = 0;
    uint64_t vectorColumns = 0;
    uint64_t scalarColumns = 0;
  };
  const Work& work() const { return m_work; }

 protected:
  // Adds one view, or keeps it for its partners (see above).
  void addView(const double* filteredView, double theta);

 private:
  // A view waiting for its partners. Waiting views are kept in slots that are
  // reused and linked into the list of waiting views in the order they came.
  // A bucket (angles whose reduced values fall in one narrow interval) holds
  // its waiting views in runs of one angle (the same double) that came one
  // after another into it, so that every view of a run came before every
  // view of the runs after it; the first view of each run is linked into
  // the bucket's chain of runs, in the order they came. The views of a run
  // pass or fail a partner test together, so a search tests each run once
  // and stops at the first that passes, however many views repeat an angle.
  struct PendingView {
    double angle;
    int64_t key;
    uint64_t arrival;
    // The views before and after this one in its run, and, in the first
    // view of a run, the last.
    int32_t runPrev;
    int32_t runNext;
    int32_t runLast;
    // In the first view of a run: the runs before and after it in the
    // bucket's chain; the first run's bucketPrev is the last run.
    int32_t bucketPrev;
    int32_t bucketNext;
    int32_t orderPrev;
    int32_t orderNext;
    // Done at the end, alone in its run, but still in its bucket's chain.
    bool done;
  };

  // The waiting view at theta + offset (modulo a turn) that came first, other
  // than the slots skip1 and skip2, or -1. reduced is theta reduced to a
  // turn.
  int32_t findPending(double theta, double reduced, double offset, int32_t skip1 = -1,
                      int32_t skip2 = -1);
  // The first waiting view at theta + offset in the bucket of key, as best
  // so far, or best. Takes views done at the end out of the bucket's chain.
  int32_t searchBucket(int64_t key, double theta, double offset, int32_t skip1, int32_t skip2,
                       int32_t best);
  // Keeps f at theta waiting (reduced: theta reduced to a turn).
  void addPending(const double* f, double theta, double reduced);
  // Stops slot from waiting and frees it; atEnd: while the waiting views
  // are done at the end, when no view comes any more.
  void removePending(int32_t slot, bool atEnd = false);
  double* pendingValues(int32_t slot) const {
    const size_t s = static_cast<size_t>(slot);
    return m_pendingChunks[s / m_slotsPerChunk].get() +
           (s % m_slotsPerChunk) * static_cast<size_t>(nSamples);
  }
  size_t bucketOf(int64_t key) const;
  // Puts the waiting view in slot at the end of its bucket: into the last
  // run there if that has its angle, else as a new run.
  void joinRun(int32_t slot);
  // Links the run whose first view is head in at the end of bucket's chain,
  // or out of it, or puts next in head's place there.
  void appendRun(size_t bucket, int32_t head);
  void unlinkRun(size_t bucket, int32_t head);
  void replaceRunHead(size_t bucket, int32_t head, int32_t next);
  // Doubles the number of buckets (from 64) and moves the runs into them.
  void growBuckets();
  // Does f at theta with the waiting view half a turn from it, if there is
  // one (which then stops waiting); false when there is none.
  bool pairWithPending(const double* f, double theta, double reduced);
  // Does the waiting views (pairs first, then alone) and adds the
  // transposed image in.
  void finish();
  // The interpolation table of view f into table; false when the
  // interpolation adds nothing.
  bool fillTable(const double* f, std::vector<double>& table) const;
  // The row products and the per-view tests for angle theta.
  void prepareGeometry(double theta);
  // Views f[0..count-1] at theta + k pi / 2 for count 4, theta + k pi for
  // count 2, or f[0] alone at theta for count 1.
  void backprojectGroup(const double* const* f, int count, double theta);
  template <class Geometry>
  void backprojectColumns(int count);
  // Pass two for one column: pixel += (frac * slope + value) * weight with
  // (slope, value) the table entry of each row; reversed adds row iy to pixel
  // ny - 1 - iy. True when it ran the AVX2 loops.
  bool addColumn(float* col, const std::vector<double>& table, bool reversed) const;
  // Pass two into col from table and, rows reversed, into reversedCol from
  // reversedTable. True when both ran on the AVX2 loops.
  bool addColumns(float* col, const std::vector<double>& table, float* reversedCol,
                  const std::vector<double>& reversedTable) const;

  // Interpolation tables, one for each view of a group: (slope, value) pairs,
  // entry k + 1 for sample k. The entries below and above the usable samples
  // are zero, so a clamped entry index adds nothing. Linear: slope f[k+1] -
  // f[k] up to sample nSamples - 2; nearest and preinterpolated samples:
  // slope 0.
  std::vector<double> m_tables[4];
  // y sin theta and y cos theta of every row centre, for the current view.
  std::vector<double> m_ySin;
  std::vector<double> m_yCos;
  // Pass one's results for the current column.
  std::vector<int32_t> m_entry;
  std::vector<double> m_frac;
  std::vector<double> m_weight;
  // A further value per row for the stages of the AVX2 pass one.
  std::vector<double> m_scratch;
  // The quarter-turn views' sums, transposed: column j holds row j of the
  // image (square images only; empty until used).
  std::vector<float> m_transposed;
  // Views waiting for their partners, at most m_maxPending: the slots, the
  // values of each slot's view (nSamples a slot, m_slotsPerChunk slots to a
  // chunk, so that no value is moved as more views wait), the free slots,
  // the first view of the first run of each bucket (-1 for none; a power of
  // two of buckets, at least eight for each waiting view), a bit for each
  // bucket that is not empty, and the first and last waiting view in the
  // order they came. Most searches find an empty bucket: its bit, in an
  // array small enough to stay in the cache, answers without reading the
  // runs.
  std::vector<PendingView> m_pending;
  std::vector<std::unique_ptr<double[]>> m_pendingChunks;
  size_t m_slotsPerChunk;
  std::vector<int32_t> m_freeSlots;
  std::vector<int32_t> m_bucketFirst;
  std::vector<uint64_t> m_bucketUsed;
  int m_bucketShift;
  int32_t m_orderFirst;
  int32_t m_orderLast;
  size_t m_waiting;
  uint64_t m_arrivals;
  size_t m_maxPending;
  // The largest magnitude of an angle that has waited, which bounds the
  // rounding of the partner tests.
  double m_largestWaiting;
  double m_cos;
  double m_sin;
  // Whether every pixel of the current view lies in front of the focal point
  // with finite positions and weights, so that pass one needs no mask.
  bool m_inFront;
  // Whether, besides, every pixel sees the central ray at less than 45
  // degrees (|b1| < b2).
  bool m_narrow;
  bool m_vector;
  bool m_groupViews;
  Work m_work;
  bool m_equiangular;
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
