#include <cstring>

#include "transform/pixel_kernel_internal.h"

// This unit alone is compiled for AVX2 and FMA; it is entered only after the run-time CPU
// check in pixel_kernel.cpp.
#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace {

struct Avx2Coefficients {
  __m256 W[4][4];
  __m256 Offset[4];
};

// Truncates sums that already hold the rounding half. Only the top needs clamping first:
// the conversion gives INT_MIN for NaN and out-of-range values (min keeps a NaN, so NaN
// lands there too), and the saturating packs turn every negative into 0.
inline __m256i Truncate(__m256 v) {
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_set1_ps(255.5f), v));
}

// Eight BGRA pixels in, eight out.
template <bool AlphaPassThrough>
inline __m256i ConvertEight(const Avx2Coefficients& c, __m256i px) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i alpha = _mm256_srli_epi32(px, 24);
  const __m256 in[4] = {
      _mm256_cvtepi32_ps(_mm256_and_si256(px, byteMask)),
      _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask)),
      _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask)),
      AlphaPassThrough ? _mm256_setzero_ps() : _mm256_cvtepi32_ps(alpha),
  };
  constexpr int inputs = AlphaPassThrough ? 3 : 4;
  __m256i out[4];
  for (int j = 0; j < 4; ++j) {
    if (AlphaPassThrough && j == 3) {
      out[j] = alpha;
      break;
    }
    __m256 v = c.Offset[j];
    for (int i = 0; i < inputs; ++i) v = _mm256_fmadd_ps(in[i], c.W[j][i], v);
    out[j] = Truncate(v);
  }
  // Saturate to bytes; within each 128-bit lane this leaves b0..b3 g0..g3 r0..r3 a0..a3,
  // which the shuffle turns back into four pixels.
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(out[0], out[1]), _mm256_packs_epi32(out[2], out[3]));
  const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4,
                                         8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(bytes, order);
}

template <bool AlphaPassThrough>
void Rows(const Avx2Coefficients& c, const uint8_t* src, size_t srcStride, uint8_t* dst,
          size_t dstStride, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
    int x = 0;
    for (; x + 8 <= width; x += 8, s += 32, d += 32) {
      const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), ConvertEight<AlphaPassThrough>(c, px));
    }
    if (x < width) {
      // The last one to seven pixels go through a small buffer so that nothing is read or
      // written past the row.
      const size_t bytes = static_cast<size_t>(width - x) * 4;
      uint8_t buffer[32] = {};
      std::memcpy(buffer, s, bytes);
      const __m256i out = ConvertEight<AlphaPassThrough>(
          c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(buffer), out);
      std::memcpy(d, buffer, bytes);
    }
  }
}

}  // namespace

bool PixelKernelHasAvx2Unit() { return true; }

void ApplyColorEffectAvx2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height) {
  Avx2Coefficients c;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) c.W[j][i] = _mm256_set1_ps(k.W[j][i]);
    c.Offset[j] = _mm256_set1_ps(k.Offset[j]);
  }
  if (k.AlphaPassThrough) {
    Rows<true>(c, src, srcStride, dst, dstStride, width, height);
  } else {
    Rows<false>(c, src, srcStride, dst, dstStride, width, height);
  }
  _mm256_zeroupper();
}

#else

bool PixelKernelHasAvx2Unit() { return false; }

void ApplyColorEffectAvx2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height) {
  ApplyColorEffectScalarRows(k, src, srcStride, dst, dstStride, width, height);
}

#endif
