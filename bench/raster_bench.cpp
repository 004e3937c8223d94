/*
 * Times code that fills whole images: rasterizing two standard phantoms and computing a
 * filter-response image. Phantom and image are made once before the timed loop, so an iteration
 * covers only the refilling of the same pixel arrays. Items are pixels, which makes the rates of
 * different image sizes comparable.
 */
#include <benchmark/benchmark.h>

#include "datafiles/ImageArrayFile.h"
#include "phantom/Phantom.h"

namespace {

// The Shepp-Logan head at size by size pixels and nsample sub-samples.
void BM_RasterizeSheppLogan(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int nsample = static_cast<int>(state.range(1));
  Phantom phantom;
  phantom.createFromStandard("shepp-logan");
  ImageArrayFile image(size, size);
  for (auto _ : state) {
    phantom.rasterize(image, nsample, 0);
    benchmark::DoNotOptimize(image.arrayData[size / 2]);
  }
  // Sub-samples are not counted as items, so the drop in rate from {512, 1} to {512, 4} shows what
  // the extra sub-sampling costs per pixel.
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_RasterizeSheppLogan)->Args({256, 1})->Args({512, 1})->Args({512, 4});

void BM_RasterizeHerman(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Phantom phantom;
  phantom.createFromStandard("herman");
  ImageArrayFile image(size, size);
  for (auto _ : state) {
    phantom.rasterize(image, 2, 0);
    benchmark::DoNotOptimize(image.arrayData[size / 2]);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_RasterizeHerman)->Arg(256);

void BM_FilterResponseImage(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  ImageArrayFile image(size, size);
  for (auto _ : state) {
    image.fillFilterResponse("spatial", 1, "abs_sinc", 1, 1, 1);
    benchmark::DoNotOptimize(image.arrayData[size / 2]);
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_FilterResponseImage)->Arg(128);

}  // namespace
