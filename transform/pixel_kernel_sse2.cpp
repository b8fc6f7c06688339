#include <cstring>

#include "transform/pixel_kernel_internal.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

// The coefficients broadcast once per call.
struct Sse2Coefficients {
  __m128 W[4][4];
  __m128 Offset[4];
};

// Truncates sums that already hold the rounding half. Only the top needs clamping first:
// the conversion gives INT_MIN for NaN and out-of-range values (min keeps a NaN, so NaN
// lands there too), and the saturating packs turn every negative into 0.
inline __m128i Truncate(__m128 v) { return _mm_cvttps_epi32(_mm_min_ps(_mm_set1_ps(255.5f), v)); }

// Four BGRA pixels in, four out.
template <bool AlphaPassThrough>
inline __m128i ConvertFour(const Sse2Coefficients& c, __m128i px) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128i alpha = _mm_srli_epi32(px, 24);
  const __m128 in[4] = {
      _mm_cvtepi32_ps(_mm_and_si128(px, byteMask)),
      _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), byteMask)),
      _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), byteMask)),
      AlphaPassThrough ? _mm_setzero_ps() : _mm_cvtepi32_ps(alpha),
  };
  constexpr int inputs = AlphaPassThrough ? 3 : 4;
  __m128i out[4];
  for (int j = 0; j < 4; ++j) {
    if (AlphaPassThrough && j == 3) {
      out[j] = alpha;
      break;
    }
    // Two short sums rather than one chain of adds.
    __m128 v = _mm_add_ps(c.Offset[j], _mm_mul_ps(in[0], c.W[j][0]));
    __m128 w = _mm_mul_ps(in[1], c.W[j][1]);
    w = _mm_add_ps(w, _mm_mul_ps(in[2], c.W[j][2]));
    if (inputs == 4) v = _mm_add_ps(v, _mm_mul_ps(in[3], c.W[j][3]));
    out[j] = Truncate(_mm_add_ps(v, w));
  }
  // Interleave the channel vectors back into pixels, saturating to 0..255 on the way.
  const __m128i br = _mm_packs_epi32(out[0], out[2]);  // b0..b3 r0..r3
  const __m128i ga = _mm_packs_epi32(out[1], out[3]);  // g0..g3 a0..a3
  const __m128i lo = _mm_unpacklo_epi16(br, ga);       // b0 g0 b1 g1 ...
  const __m128i hi = _mm_unpackhi_epi16(br, ga);       // r0 a0 r1 a1 ...
  return _mm_packus_epi16(_mm_unpacklo_epi32(lo, hi), _mm_unpackhi_epi32(lo, hi));
}

template <bool AlphaPassThrough>
void Rows(const Sse2Coefficients& c, const uint8_t* src, size_t srcStride, uint8_t* dst,
          size_t dstStride, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
    int x = 0;
    for (; x + 8 <= width; x += 8, s += 32, d += 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), ConvertFour<AlphaPassThrough>(c, a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), ConvertFour<AlphaPassThrough>(c, b));
    }
    for (; x < width; x += 4, s += 16, d += 16) {
      // The last one to four pixels go through a small buffer so that nothing is read or
      // written past the row.
      const int n = width - x < 4 ? width - x : 4;
      uint8_t buffer[16] = {};
      std::memcpy(buffer, s, static_cast<size_t>(n) * 4);
      const __m128i out =
          ConvertFour<AlphaPassThrough>(c, _mm_loadu_si128(reinterpret_cast<__m128i*>(buffer)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer), out);
      std::memcpy(d, buffer, static_cast<size_t>(n) * 4);
    }
  }
}

}  // namespace

bool PixelKernelHasSse2Unit() { return true; }

void ApplyColorEffectSse2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height) {
  Sse2Coefficients c;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) c.W[j][i] = _mm_set1_ps(k.W[j][i]);
    c.Offset[j] = _mm_set1_ps(k.Offset[j]);
  }
  if (k.AlphaPassThrough) {
    Rows<true>(c, src, srcStride, dst, dstStride, width, height);
  } else {
    Rows<false>(c, src, srcStride, dst, dstStride, width, height);
  }
}

#else

// Not an x86 target: the scalar path serves.
bool PixelKernelHasSse2Unit() { return false; }

void ApplyColorEffectSse2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height) {
  ApplyColorEffectScalarRows(k, src, srcStride, dst, dstStride, width, height);
}

#endif
