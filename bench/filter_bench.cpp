/*
 * Times ProcessSignal on synthetic views: filtering a whole set of them, and separately
 * constructing the processor. The three filter benchmarks differ only in the method and filter
 * generation they pass to one shared body, which builds its views and processor before the timed
 * loop, so that an iteration is one filterSignal pass over the set. Set-up is timed on its own, as
 * that body leaves it out.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "datafiles/Projections.h"
#include "recon/ProcessSignal.h"
#include "support/NameTable.h"

namespace {

const int kDetectors = 729;
const int kViews = 720;

// Views of an off-centre disc: smooth inside, with edges, like real raysums.
std::vector<std::vector<float>> make_views() {
  std::vector<std::vector<float>> views(kViews, std::vector<float>(kDetectors));
  for (int v = 0; v < kViews; v++) {
    const double shift = 60 * std::cos(v * 3.141592653589793 / kViews);
    for (int j = 0; j < kDetectors; j++) {
      // The radius is 250 detectors and the centre drifts from 60 above the middle index to nearly
      // 60 below it. At view 0 the centre is j = 364 + 60 = 424, where x is 0 and the value 2; at
      // j = 174, x is -1 and the value 0, so the root never gets a negative number.
      const double x = (j - kDetectors / 2 - shift) / 250.0;
      views[v][j] = static_cast<float>(x * x < 1 ? 2 * std::sqrt(1 - x * x) : 0);
    }
  }
  return views;
}

void filter_all_views(benchmark::State& state, const char* method, const char* generation) {
  const std::vector<std::vector<float>> views = make_views();
  ProcessSignal processor("abs_bandlimit", method, 1.0, 1.0, kDetectors, -1, "spatial",
                          generation, 1, 1, TRACE_NONE, GEOMETRY_PARALLEL, 0, nullptr);
  if (processor.failed) {
    state.SkipWithError(processor.failText.c_str());
    return;
  }
  std::vector<double> out(kDetectors);
  for (auto _ : state) {
    for (const std::vector<float>& view : views) {
      processor.filterSignal(view.data(), out.data());
      benchmark::DoNotOptimize(out.data());
    }
    // Makes the stores into out count as observed, so that the compiler cannot drop the filtering.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kViews);
}

void BM_FilterViewsConvolution(benchmark::State& state) {
  filter_all_views(state, "convolution", "direct");
}
BENCHMARK(BM_FilterViewsConvolution)->Unit(benchmark::kMillisecond);

void BM_FilterViewsRfftw(benchmark::State& state) { filter_all_views(state, "rfftw", "direct"); }
BENCHMARK(BM_FilterViewsRfftw)->Unit(benchmark::kMillisecond);

void BM_FilterViewsRfftwInverseFourier(benchmark::State& state) {
  filter_all_views(state, "rfftw", "inverse_fourier");
}
BENCHMARK(BM_FilterViewsRfftwInverseFourier)->Unit(benchmark::kMillisecond);

// Set-up alone: the filter table and the plans, done once per reconstruction.
void BM_ProcessSignalSetup(benchmark::State& state) {
  for (auto _ : state) {
    ProcessSignal processor("abs_hamming", "rfftw", 1.0, 1.0, kDetectors, 0.54, "spatial",
                            "inverse_fourier", 1, 1, TRACE_NONE, GEOMETRY_EQUIANGULAR, 5, nullptr);
    benchmark::DoNotOptimize(processor.filterTable);
  }
}
BENCHMARK(BM_ProcessSignalSetup)->Unit(benchmark::kMillisecond);

}  // namespace
