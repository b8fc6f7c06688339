// Removing the orientation from an XMP packet that names it many times (a megabyte holding
// 49,000 tiff:Orientation attributes): the edit is one pass, so the time grows with the
// packet's size, not with the square of the orientations it holds.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/exif.h"

namespace {

void BM_XmpWithoutManyOrientations(benchmark::State& state) {
  std::string packet = "<x:xmpmeta><rdf:Description";
  for (int64_t i = 0; i < state.range(0); ++i) packet += " tiff:Orientation=\"1\"";
  packet += "/></x:xmpmeta>";
  for (auto _ : state) benchmark::DoNotOptimize(XmpWithoutOrientation(packet));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(BM_XmpWithoutManyOrientations)->Arg(1000)->Arg(49000);

}  // namespace

BENCHMARK_MAIN();
