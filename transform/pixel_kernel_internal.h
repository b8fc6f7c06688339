#pragma once

// Shared by the kernel's instruction-set units; not for callers outside the kernel.

#include <cstddef>
#include <cstdint>

// The matrix prepared for the float paths, in the 0..255 domain: output channel j
// (0 B, 1 G, 2 R, 3 A, in memory order) = sum over input channel i (same order) of
// in_i * W[j][i] + Offset[j]. Offset includes the half for rounding, so truncating the
// clamped sum rounds it to nearest.
struct PixelKernelCoefficients {
  float W[4][4];
  float Offset[4];
  // Row 3 and column 3 are the identity's: alpha is copied and adds nothing.
  bool AlphaPassThrough;
};

void ApplyColorEffectScalarRows(const PixelKernelCoefficients& k, const uint8_t* src,
                                size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                                int height);
void ApplyColorEffectSse2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height);
void ApplyColorEffectAvx2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height);

// Whether the SSE2 and AVX2 units were compiled in (x86 targets only).
bool PixelKernelHasSse2Unit();
bool PixelKernelHasAvx2Unit();
