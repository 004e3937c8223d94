// Scanning Shepp-Logan: every ray of 729 detectors by 720 views integrated
// through the phantom's elements, per geometry, and one view on its own; and
// Herman, whose segments take the clip of their own shape.

#include <benchmark/benchmark.h>

#include "datafiles/Projections.h"
#include "phantom/Phantom.h"
#include "scanner/Scanner.h"
#include "support/NameTable.h"

namespace {

const double kPi = 3.141592653589793;

// Shared body of all the scan benchmarks. Phantom, scanner and projections are built outside the
// timed loop, so an iteration is one scanAllViews into the same proj. The rotation is kPi for the
// fan geometries too, which leaves geometry and focal ratio as the only differences between cases
// with equal phantom and counts.
void scan_phantom(benchmark::State& state, const char* phantom, const char* geometry, int nDet,
                  int nView, int nRay, double focalRatio) {
  Phantom phm;
  phm.createFromStandard(phantom);
  Scanner scanner(phm, geometry, nDet, nView, nRay, kPi, focalRatio, 1);
  // Must come before proj is built, since proj takes its set-up from the scanner.
  if (scanner.failed) {
    state.SkipWithError(scanner.failText.c_str());
    return;
  }
  Projections proj(scanner);
  for (auto _ : state) {
    scanner.scanAllViews(proj, phm, TRACE_NONE);
    benchmark::DoNotOptimize(proj.m_projData[nView / 2]->detValues);
    benchmark::ClobberMemory();
  }
  // The value is the ray count of one iteration; the flag multiplies it by the iterations and
  // divides by the time. With nSample 1, 729 detectors by 720 views give 524880 rays. The
  // scanner's own nSample is used rather than nRay, so the count follows what the scanner holds.
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(nDet) * nView * scanner.nSample,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void scan_shepp_logan(benchmark::State& state, const char* geometry, int nDet, int nView, int nRay,
                      double focalRatio) {
  scan_phantom(state, "shepp-logan", geometry, nDet, nView, nRay, focalRatio);
}

void BM_ScanParallel729x720(benchmark::State& state) {
  scan_shepp_logan(state, "parallel", 729, 720, 1, 1);
}
void BM_ScanEquilinear729x720(benchmark::State& state) {
  scan_shepp_logan(state, "equilinear", 729, 720, 1, 2);
}
void BM_ScanEquiangular729x720(benchmark::State& state) {
  scan_shepp_logan(state, "equiangular", 729, 720, 1, 2);
}
// A tenth of the views with three rays requested per detector; rays/s stays comparable with the
// single-ray cases because the counter includes nSample.
void BM_ScanParallel729x72Nray3(benchmark::State& state) {
  scan_shepp_logan(state, "parallel", 729, 72, 3, 1);
}

void BM_ScanHermanParallel729x720(benchmark::State& state) {
  scan_phantom(state, "herman", "parallel", 729, 720, 1, 1);
}
void BM_ScanHermanEquiangular729x720(benchmark::State& state) {
  scan_phantom(state, "herman", "equiangular", 729, 720, 1, 2);
}

BENCHMARK(BM_ScanParallel729x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanEquilinear729x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanEquiangular729x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanParallel729x72Nray3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHermanParallel729x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHermanEquiangular729x720)->Unit(benchmark::kMillisecond);

}  // namespace
