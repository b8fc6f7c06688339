// Cost of one mouse-wheel notch: StepAmount and the UpdateTransform that follows it, per
// mode. The CVD and Normal modes recompute the vision model on every notch.
#include <benchmark/benchmark.h>

#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "transform/update_transform.h"

namespace {

void WheelNotch(benchmark::State& state) {
  TransformSettingsRecord settings;
  CustomTransformList customs(1);
  customs[0].Adjustable = true;
  settings.Mode = static_cast<int32_t>(state.range(0));
  settings.SimulationOption = static_cast<int32_t>(state.range(1));
  settings.TritanEnabled = true;
  // Ten notches down, ten up: every amount starts at an end or in the middle, so each notch
  // changes it.
  int notch = 0;
  LensTransform shown;
  for (auto _ : state) {
    StepAmount(settings, notch++ % 20 >= 10);
    shown = UpdateTransform(settings, customs);
    settings = shown.Settings;
    benchmark::DoNotOptimize(shown.Effect);
  }
  state.SetLabel(shown.Title);
}

void Modes(benchmark::internal::Benchmark* b) {
  for (int64_t mode = Custom; mode <= RedFilter; ++mode) b->Args({mode, 0});
  // The model's methods differ widely in cost: method 1 builds cone spectra.
  for (int64_t option = 1; option <= 4; ++option) b->Args({Protan, option});
}

}  // namespace

BENCHMARK(WheelNotch)->Apply(Modes)->ArgNames({"mode", "method"});

BENCHMARK_MAIN();
