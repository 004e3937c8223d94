#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/ImageArrayFile.h"
#include "datafiles/Projections.h"
#include "phantom/Phantom.h"
#include "recon/Backprojector.h"
#include "recon/ReconstructionDriver.h"
#include "scanner/Scanner.h"
#include "support/NameTable.h"

namespace {

const double kPi = 3.14159265358979323846;
const int kReconDetectors = 729;
const int kReconViews = 720;
const int kImageSize = 512;

// A parallel scan over pi of an off-centre disc of radius 0.5 in a phantom
// of side 2: the raysums are its chord lengths.
std::unique_ptr<Projections> disc_scan(int nDet, int nView) {
  std::unique_ptr<Projections> p(new Projections);
  p->setup(nView, nDet);
  p->geometry = GEOMETRY_PARALLEL;
  p->phmLen = 2.0;
  p->fieldOfView = 2.0 * std::sqrt(2.0);
  p->detInc = p->fieldOfView / nDet;
  p->detStart = -(nDet - 1) / 2.0 * p->detInc;
  p->rotStart = 0;
  p->rotInc = kPi / nView;
  p->focalLength = 2.0;
  for (int v = 0; v < nView; v++) {
    double theta = v * p->rotInc;
    double centre = 0.3 * std::cos(theta) + 0.1 * std::sin(theta);
    DetArray* view = p->m_projData[v];
    view->viewAngle = theta;
    for (int j = 0; j < nDet; j++) {
      double s = p->detStart + j * p->detInc - centre;
      view->detValues[j] = static_cast<float>(s * s < 0.25 ? 2 * std::sqrt(0.25 - s * s) : 0);
    }
  }
  return p;
}

// A whole reconstruction of 512 by 512 pixels with idiff3 and linear
// interpolation, filtered by the given method.
void reconstruct_512(benchmark::State& state, const char* filterMethod) {
  auto proj = disc_scan(kReconDetectors, kReconViews);
  ImageArrayFile image(kImageSize, kImageSize);
  for (auto _ : state) {
    ReconstructionDriver driver(*proj, image, "abs_bandlimit", -1.0, filterMethod, 1, "direct",
                                "linear", 1, "idiff3", TRACE_NONE, nullptr);
    if (driver.failed) {
      state.SkipWithError(driver.failText.c_str());
      return;
    }
    driver.reconstructAllViews();
    benchmark::DoNotOptimize(image.arrayData[kImageSize / 2]);
  }
}

// tomobuild's default reconstruction: convolution, idiff3, linear.
void BM_ReconstructDefault512(benchmark::State& state) { reconstruct_512(state, "convolution"); }
BENCHMARK(BM_ReconstructDefault512)->Unit(benchmark::kMillisecond);

// The same with the FFT filter, which leaves the backprojection as the main cost.
void BM_ReconstructRfftw512(benchmark::State& state) { reconstruct_512(state, "rfftw"); }
BENCHMARK(BM_ReconstructRfftw512)->Unit(benchmark::kMillisecond);

// Backprojection alone, 720 filtered views into 512 by 512 pixels, for each
// method (arg 0: method id, arg 1: interpolation id).
void BM_Backproject512(benchmark::State& state) {
  const char* method = backproj_id_to_name(static_cast<int>(state.range(0)));
  const char* interp = interp_id_to_name(static_cast<int>(state.range(1)));
  auto proj = disc_scan(kReconDetectors, kReconViews);
  std::vector<std::vector<double>> views(kReconViews, std::vector<double>(kReconDetectors));
  for (int v = 0; v < kReconViews; v++)
    for (int j = 0; j < kReconDetectors; j++)
      views[v][j] = proj->m_projData[v]->detValues[j];
  ImageArrayFile image(kImageSize, kImageSize);
  // The corners fall outside the detector for no view here, so the
  // reporting methods report nothing.
  for (auto _ : state) {
    Backprojector bp(*proj, image, method, interp, 1);
    for (int v = 0; v < kReconViews; v++)
      bp.BackprojectView(views[v].data(), proj->m_projData[v]->viewAngle);
    benchmark::DoNotOptimize(image.arrayData[kImageSize / 2]);
  }
  state.SetLabel(std::string(method) + " " + interp);
  state.SetItemsProcessed(state.iterations() * kReconViews * kImageSize * kImageSize);
}
BENCHMARK(BM_Backproject512)
    ->Unit(benchmark::kMillisecond)
    ->Args({BPROJ_IDIFF3, INTERP_LINEAR})
    ->Args({BPROJ_IDIFF3, INTERP_NEAREST})
    ->Args({BPROJ_IDIFF2, INTERP_LINEAR})
    ->Args({BPROJ_DIFF2, INTERP_LINEAR})
    ->Args({BPROJ_DIFF, INTERP_LINEAR})
    ->Args({BPROJ_TABLE, INTERP_LINEAR})
    ->Args({BPROJ_TRIG, INTERP_LINEAR});

// tomobuild's default job on the three geometries side by side: Shepp-Logan
// scanned with 729 detectors and 720 views (parallel over half a turn, the
// fan geometries over a full turn with focal length 2), reconstructed into
// 512 by 512 pixels by convolution and the default method (arg 0: geometry
// id, arg 1: interpolation id).
void BM_ReconstructGeometry512(benchmark::State& state) {
  const int geometry = static_cast<int>(state.range(0));
  const char* interp = interp_id_to_name(static_cast<int>(state.range(1)));
  const char* geometryName = geometry == GEOMETRY_PARALLEL      ? "parallel"
                             : geometry == GEOMETRY_EQUIANGULAR ? "equiangular"
                                                                : "equilinear";
  Phantom phm;
  phm.createFromStandard("shepp-logan");
  const double rotation = geometry == GEOMETRY_PARALLEL ? kPi : 2 * kPi;
  Scanner scanner(phm, geometryName, kReconDetectors, kReconViews, 1, rotation, 2.0, 1.0);
  if (scanner.failed) {
    state.SkipWithError(scanner.failText.c_str());
    return;
  }
  Projections proj(scanner);
  scanner.scanAllViews(proj, phm, TRACE_NONE);
  ImageArrayFile image(kImageSize, kImageSize);
  for (auto _ : state) {
    ReconstructionDriver driver(proj, image, "abs_bandlimit", -1.0, "convolution", 1, "direct",
                                interp, 1, "idiff3", TRACE_NONE, nullptr);
    if (driver.failed) {
      state.SkipWithError(driver.failText.c_str());
      return;
    }
    driver.reconstructAllViews();
    benchmark::DoNotOptimize(image.arrayData[kImageSize / 2]);
  }
  state.SetLabel(std::string(geometryName) + " " + interp);
}
BENCHMARK(BM_ReconstructGeometry512)
    ->Unit(benchmark::kMillisecond)
    ->Args({GEOMETRY_PARALLEL, INTERP_LINEAR})
    ->Args({GEOMETRY_EQUIANGULAR, INTERP_LINEAR})
    ->Args({GEOMETRY_EQUILINEAR, INTERP_LINEAR})
    ->Args({GEOMETRY_PARALLEL, INTERP_NEAREST})
    ->Args({GEOMETRY_EQUIANGULAR, INTERP_NEAREST})
    ->Args({GEOMETRY_EQUILINEAR, INTERP_NEAREST});

}  // namespace
