// The pixel kernel on one 1920x1080 BGRA frame, single-threaded, against memcpy of the same
// frame and a plain scalar loop. Each benchmark reports "x_memcpy", its time per frame over
// the best memcpy time; the goal for the kernel is at most 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "transform/pixel_kernel.h"

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr size_t Stride = 4 * Width;
constexpr size_t FrameBytes = Stride * Height;

struct FrameRecord {
  std::vector<uint8_t> Src;
  std::vector<uint8_t> Dst;
  double MemcpySeconds = 0.0;
};

FrameRecord Frame;

// A deuteranope-like simulation matrix with offsets: a typical lens matrix.
const float Simulation[5][5] = {{0.367f, 0.280f, -0.012f, 0.0f, 0.0f},
                                {0.861f, 0.673f, 0.043f, 0.0f, 0.0f},
                                {-0.228f, 0.047f, 0.969f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
                                {0.01f, 0.0f, -0.01f, 0.0f, 1.0f}};

// The same with the alpha column in use, which takes the kernels' four-channel form.
const float AlphaMixing[5][5] = {{0.367f, 0.280f, -0.012f, 0.1f, 0.0f},
                                 {0.861f, 0.673f, 0.043f, 0.0f, 0.0f},
                                 {-0.228f, 0.047f, 0.969f, 0.0f, 0.0f},
                                 {0.0f, 0.0f, 0.0f, 0.9f, 0.0f},
                                 {0.01f, 0.0f, -0.01f, 0.0f, 1.0f}};

void PrepareFrame() {
  if (!Frame.Src.empty()) return;
  Frame.Src.resize(FrameBytes);
  Frame.Dst.resize(FrameBytes);
  std::mt19937 rng(7);
  for (uint8_t& b : Frame.Src) b = static_cast<uint8_t>(rng());
  // Best of several copies: the baseline every ratio is taken against.
  double best = 1e9;
  for (int i = 0; i < 30; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(Frame.Dst.data(), Frame.Src.data(), FrameBytes);
    benchmark::ClobberMemory();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Frame.MemcpySeconds = best;
}

// A plain per-pixel loop in float, as one would write it without the kernel.
void PlainScalarLoop(const float m[5][5], const uint8_t* src, uint8_t* dst) {
  for (size_t p = 0; p < FrameBytes; p += 4) {
    const float r = src[p + 2] / 255.0f, g = src[p + 1] / 255.0f, b = src[p] / 255.0f;
    const float a = src[p + 3] / 255.0f;
    for (int j = 0; j < 4; ++j) {
      float v = r * m[0][j] + g * m[1][j] + b * m[2][j] + a * m[3][j] + m[4][j];
      v = std::min(std::max(v, 0.0f), 1.0f);
      dst[p + (j == 3 ? 3 : 2 - j)] = static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
  }
}

template <typename Body>
void Run(benchmark::State& state, Body body) {
  PrepareFrame();
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(FrameBytes));
  state.counters["x_memcpy"] =
      seconds / static_cast<double>(state.iterations()) / Frame.MemcpySeconds;
}

void BM_Memcpy(benchmark::State& state) {
  Run(state, [] { std::memcpy(Frame.Dst.data(), Frame.Src.data(), FrameBytes); });
}

void BM_KernelAuto(benchmark::State& state) {
  Run(state, [] {
    ApplyColorEffect(Simulation, Frame.Src.data(), Stride, Frame.Dst.data(), Stride, Width, Height);
  });
  state.SetLabel(PixelKernelAutoPath() == PixelKernelPath::Avx2 ? "avx2" : "sse2");
}

void BM_KernelSse2(benchmark::State& state) {
  Run(state, [] {
    ApplyColorEffectPath(PixelKernelPath::Sse2, Simulation, Frame.Src.data(), Stride,
                         Frame.Dst.data(), Stride, Width, Height);
  });
}

void BM_KernelAlphaColumn(benchmark::State& state) {
  Run(state, [] {
    ApplyColorEffect(AlphaMixing, Frame.Src.data(), Stride, Frame.Dst.data(), Stride, Width,
                     Height);
  });
}

void BM_KernelSse2AlphaColumn(benchmark::State& state) {
  Run(state, [] {
    ApplyColorEffectPath(PixelKernelPath::Sse2, AlphaMixing, Frame.Src.data(), Stride,
                         Frame.Dst.data(), Stride, Width, Height);
  });
}

void BM_KernelInPlace(benchmark::State& state) {
  Run(state, [] {
    ApplyColorEffect(Simulation, Frame.Dst.data(), Stride, Frame.Dst.data(), Stride, Width, Height);
  });
}

void BM_KernelScalarPath(benchmark::State& state) {
  Run(state, [] {
    ApplyColorEffectPath(PixelKernelPath::Scalar, Simulation, Frame.Src.data(), Stride,
                         Frame.Dst.data(), Stride, Width, Height);
  });
}

void BM_PlainScalarLoop(benchmark::State& state) {
  Run(state, [] { PlainScalarLoop(Simulation, Frame.Src.data(), Frame.Dst.data()); });
}

// The machine may be shared: with --benchmark_repetitions, "min" beside the median shows
// the least disturbed run.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define KERNEL_BENCHMARK(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least)

KERNEL_BENCHMARK(BM_Memcpy);
KERNEL_BENCHMARK(BM_KernelAuto);
KERNEL_BENCHMARK(BM_KernelSse2);
KERNEL_BENCHMARK(BM_KernelAlphaColumn);
KERNEL_BENCHMARK(BM_KernelSse2AlphaColumn);
KERNEL_BENCHMARK(BM_KernelInPlace);
KERNEL_BENCHMARK(BM_KernelScalarPath);
KERNEL_BENCHMARK(BM_PlainScalarLoop);

}  // namespace

BENCHMARK_MAIN();
