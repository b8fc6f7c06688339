// Cost of one model computation per simulation method, as run on every key press and
// wheel notch. Method 1 builds both cone observers from their spectra each time.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "vision_model/vision_model.h"

namespace {

void BM_ComputeModelMatrix(benchmark::State& state) {
  const int32_t method = static_cast<int32_t>(state.range(0));
  int32_t type = 1;
  VisionModelRecord model = NewVisionModel();
  for (auto _ : state) {
    Matrix3 m = ComputeModelMatrix(model, type, 0.7, method, false, false);
    benchmark::DoNotOptimize(m);
    type = type == 3 ? 1 : type + 1;
  }
}
BENCHMARK(BM_ComputeModelMatrix)->DenseRange(0, 4)->ArgName("method");

void BM_ComputeModelMatrixDaltonize(benchmark::State& state) {
  const int32_t method = static_cast<int32_t>(state.range(0));
  VisionModelRecord model = NewVisionModel();
  for (auto _ : state) {
    Matrix3 m = ComputeModelMatrix(model, 2, 0.7, method, false, true);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_ComputeModelMatrixDaltonize)->DenseRange(0, 4)->ArgName("method");

}  // namespace

BENCHMARK_MAIN();
