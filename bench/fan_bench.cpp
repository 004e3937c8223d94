#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "recon/BackprojectFan.h"

namespace {

const double kPi = 3.14159265358979323846;
const int kFanDetectors = 65;

// An equiangular scan of nView views of nDet detectors detInc apart, focal
// length 2, with the smooth filtered values both benchmarks backproject.
std::vector<double> equiangular_scan(Projections& proj, int nView, int nDet, double detInc) {
  proj.setup(nView, nDet);
  proj.geometry = GEOMETRY_EQUIANGULAR;
  proj.detInc = detInc;
  proj.detStart = -(nDet - 1) / 2.0 * proj.detInc;
  proj.phmLen = 1.0;
  proj.fieldOfView = 1.0;
  proj.rotStart = 0;
  proj.rotInc = 2 * kPi / nView;
  proj.focalLength = 2.0;
  std::vector<double> values(static_cast<size_t>(nView) * nDet);
  for (int v = 0; v < nView; v++)
    for (int j = 0; j < nDet; j++)
      values[static_cast<size_t>(v) * nDet + j] = std::sin(0.3 * j + 0.001 * v) + 1.5;
  return values;
}

// Fan-beam backprojection alone: nView filtered views of 65 equiangular
// detectors over a full turn, the angles accumulated view by view as the
// scanner does, into a square image (arg 0: views, arg 1: image side, arg 2:
// views grouped a half or a quarter turn apart, arg 3: AVX2 loops). An odd
// view count has no view a half or a quarter turn from another, so the
// grouped path only waits and must cost what the single views cost; 720
// views form groups of four. The time per view must not grow with the view
// count.
void BM_FanViews(benchmark::State& state) {
  const int nView = static_cast<int>(state.range(0));
  const int side = static_cast<int>(state.range(1));
  const bool group = state.range(2) != 0;
  const bool vector = state.range(3) != 0;
  if (vector && !BackprojectFan::vectorPathAvailable()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  Projections proj;
  const std::vector<double> values = equiangular_scan(proj, nView, kFanDetectors, 0.02);
  std::vector<double> angles(nView);
  double angle = 0;
  for (int v = 0; v < nView; v++, angle += proj.rotInc)
    angles[v] = angle;
  ImageArrayFile image(side, side);
  for (auto _ : state) {
    {
      BackprojectEquiangular bp(proj, image, INTERP_LINEAR, 1);
      bp.setVectorPath(vector);
      bp.setGroupViews(group);
      for (int v = 0; v < nView; v++)
        bp.BackprojectView(&values[static_cast<size_t>(v) * kFanDetectors], angles[v]);
    }
    benchmark::DoNotOptimize(image.arrayData[side / 2]);
  }
  state.SetLabel(std::string(group ? "grouped" : "single") + (vector ? " avx2" : " scalar"));
  state.SetItemsProcessed(state.iterations() * nView);
}
BENCHMARK(BM_FanViews)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{720, 2001, 8001, 16001, 32001, 64001}, {16, 64}, {0, 1}, {1}})
    ->ArgsProduct({{720, 16001}, {16, 64}, {0, 1}, {0}});

// Fan-beam backprojection of scans whose angles repeat, on the backprojector's
// own choice of loops and grouping: nView views of 16 equiangular detectors
// (arg 0) at the angles of arg 1 (0: regular over a full turn; 1: the first
// half at 0 and the second half at pi; 2: a quarter turn in batches of
// nView / 4, at 0, pi/2, pi and 3 pi/2), into a 16x12 image (arg 2 = 0, views
// in pairs) or a 16x16 one (arg 2 = 1, views in groups of four). The
// repeated angles make many views wait at one angle; the time per view must
// not grow with the view count.
void BM_FanRepeatedAngles(benchmark::State& state) {
  const int nView = static_cast<int>(state.range(0));
  const int angleSet = static_cast<int>(state.range(1));
  const bool square = state.range(2) != 0;
  const int nDet = 16;
  Projections proj;
  const std::vector<double> values = equiangular_scan(proj, nView, nDet, 0.06);
  std::vector<double> angles(nView);
  for (int v = 0; v < nView; v++) {
    if (angleSet == 0)
      angles[v] = v * proj.rotInc;
    else if (angleSet == 1)
      angles[v] = 2 * v < nView ? 0 : kPi;
    else
      angles[v] = (v / (nView / 4)) * (kPi / 2);
  }
  const char* const names[] = {"regular", "half at 0, half at pi", "quarter turns in batches"};
  ImageArrayFile image(16, square ? 16 : 12);
  for (auto _ : state) {
    {
      BackprojectEquiangular bp(proj, image, INTERP_LINEAR, 1);
      for (int v = 0; v < nView; v++)
        bp.BackprojectView(&values[static_cast<size_t>(v) * nDet], angles[v]);
    }
    benchmark::DoNotOptimize(image.arrayData[8]);
  }
  state.SetLabel(std::string(names[angleSet]) + (square ? ", 16x16" : ", 16x12"));
  state.SetItemsProcessed(state.iterations() * nView);
}
BENCHMARK(BM_FanRepeatedAngles)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{2000, 8000, 32000, 128000}, {0, 1, 2}, {0, 1}});

}  // namespace
