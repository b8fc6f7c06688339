#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "transform/pixel_kernel.h"

std::string InputAsFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz-input", 0);
  if (fd < 0) FuzzFailure("memfd_create", __FILE__, __LINE__);
  if (ftruncate(fd, 0) != 0) FuzzFailure("ftruncate", __FILE__, __LINE__);
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) FuzzFailure("pwrite", __FILE__, __LINE__);
    done += static_cast<size_t>(n);
  }
  // Opening this name gives a description of its own, at offset 0.
  return "/proc/self/fd/" + std::to_string(fd);
}

void FuzzFailure(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

void CheckKernelPaths(const float m[5][5]) {
  // 19 pixels a row: the vector paths' blocks and their tails. The extremes, their
  // neighbours, the middle and a mixed run.
  constexpr int Width = 19, Height = 2;
  static const std::vector<uint8_t> source = [] {
    std::vector<uint8_t> pixels(Width * Height * 4);
    const uint8_t levels[] = {0, 255, 1, 254, 128, 127, 64, 191};
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = i < 64 ? levels[(i + i / 4) % 8] : static_cast<uint8_t>(i * 37 + 11);
    return pixels;
  }();
  const size_t stride = Width * 4;
  std::vector<uint8_t> expected(source.size()), actual(source.size());
  ApplyColorEffectReference(m, source.data(), stride, expected.data(), stride, Width, Height);
  for (PixelKernelPath path : {PixelKernelPath::Auto, PixelKernelPath::Scalar,
                               PixelKernelPath::Sse2, PixelKernelPath::Avx2}) {
    if (!PixelKernelPathAvailable(path)) continue;
    ApplyColorEffectPath(path, m, source.data(), stride, actual.data(), stride, Width, Height);
    for (size_t i = 0; i < source.size(); ++i) {
      const int difference = static_cast<int>(actual[i]) - static_cast<int>(expected[i]);
      if (difference > 1 || difference < -1) {
        std::fprintf(stderr, "kernel path %d, byte %zu: %d, reference %d\n", static_cast<int>(path),
                     i, actual[i], expected[i]);
        FuzzFailure("kernel path within 1 of the reference", __FILE__, __LINE__);
      }
    }
  }
}
