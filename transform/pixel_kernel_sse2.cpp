#include <cstdint>
#include <cstring>

#include "transform/pixel_kernel_internal.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace {

// Without FMA, float multiplies, adds and conversions all queue on the same two ports, and
// they are what limits this path. So where the matrix allows, it works in fixed point (see
// PixelKernelFixedPoint): one pmaddwd does two channels' products and their sum for four
// pixels, and neither the input nor the output needs converting.
struct FixedCoefficients {
  __m128i BR[4];
  __m128i GA[4];
  __m128i Offset[4];
};

bool PrepareFixed(const PixelKernelCoefficients& k, int shift, FixedCoefficients& f) {
  PixelKernelFixedPoint p;
  if (!PreparePixelKernelFixedPoint(k, shift, p)) return false;
  for (int j = 0; j < 4; ++j) {
    f.BR[j] = _mm_set1_epi32(p.BR[j]);
    f.GA[j] = _mm_set1_epi32(p.GA[j]);
    f.Offset[j] = _mm_set1_epi32(p.Offset[j]);
  }
  return true;
}

struct FloatCoefficients {
  __m128 W[4][4];
  __m128 Offset[4];
};

FloatCoefficients PrepareFloat(const PixelKernelCoefficients& k) {
  FloatCoefficients c;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) c.W[j][i] = _mm_set1_ps(k.W[j][i]);
    c.Offset[j] = _mm_set1_ps(k.Offset[j]);
  }
  return c;
}

// Output channels as int32 (any value; the packs saturate to 0..255) of four pixels each.
struct Channels {
  __m128i B, G, R, A;
};

template <bool AlphaPassThrough, int Shift>
inline Channels ConvertFixed(const FixedCoefficients& f, __m128i px) {
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Words (b, r) and (g, a) of each pixel; a passed-through alpha's word becomes 255, the
  // input of the offset.
  const __m128i br = _mm_and_si128(px, _mm_set1_epi32(0x00FF00FF));
  const __m128i ga = _mm_srli_epi16(AlphaPassThrough ? _mm_or_si128(px, alphaMask) : px, 8);
  __m128i out[4];
  for (int j = 0; j < (AlphaPassThrough ? 3 : 4); ++j) {
    __m128i v = _mm_add_epi32(_mm_madd_epi16(br, f.BR[j]), _mm_madd_epi16(ga, f.GA[j]));
    if (!AlphaPassThrough) v = _mm_add_epi32(v, f.Offset[j]);
    out[j] = _mm_srai_epi32(v, Shift);
  }
  return {out[0], out[1], out[2], AlphaPassThrough ? _mm_srli_epi32(px, 24) : out[3]};
}

// Matrices on the float path have column sums of at most 1024, so the sums stay far inside
// the int32 range and convert without a clamp; they hold the rounding half, so truncation
// rounds to nearest.
template <bool AlphaPassThrough>
inline Channels ConvertFloat(const FloatCoefficients& c, __m128i px) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  // Whole-register byte shifts bring G and R down to the low byte of each pixel (the byte
  // that moves in from the next pixel is masked off); they do not compete with the float
  // arithmetic for execution ports.
  const __m128 in[4] = {
      _mm_cvtepi32_ps(_mm_and_si128(px, byteMask)),
      _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_si128(px, 1), byteMask)),
      _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_si128(px, 2), byteMask)),
      AlphaPassThrough ? _mm_setzero_ps() : _mm_cvtepi32_ps(_mm_srli_epi32(px, 24)),
  };
  __m128i out[4];
  for (int j = 0; j < (AlphaPassThrough ? 3 : 4); ++j) {
    // Two short sums rather than one chain of adds.
    __m128 v = _mm_add_ps(c.Offset[j], _mm_mul_ps(in[0], c.W[j][0]));
    __m128 w = _mm_add_ps(_mm_mul_ps(in[1], c.W[j][1]), _mm_mul_ps(in[2], c.W[j][2]));
    if (!AlphaPassThrough) v = _mm_add_ps(v, _mm_mul_ps(in[3], c.W[j][3]));
    out[j] = _mm_cvttps_epi32(_mm_add_ps(v, w));
  }
  return {out[0], out[1], out[2], AlphaPassThrough ? _mm_srli_epi32(px, 24) : out[3]};
}

// Eight pixels' output channels back to BGRA, saturating to 0..255.
inline void Pack(const Channels& lo, const Channels& hi, __m128i& out0, __m128i& out1) {
  const __m128i bg = _mm_packus_epi16(_mm_packs_epi32(lo.B, hi.B), _mm_packs_epi32(lo.G, hi.G));
  const __m128i ra = _mm_packus_epi16(_mm_packs_epi32(lo.R, hi.R), _mm_packs_epi32(lo.A, hi.A));
  const __m128i brPairs = _mm_unpacklo_epi8(bg, ra);  // b0 r0 b1 r1 ... b7 r7
  const __m128i gaPairs = _mm_unpackhi_epi8(bg, ra);  // g0 a0 g1 a1 ... g7 a7
  out0 = _mm_unpacklo_epi8(brPairs, gaPairs);
  out1 = _mm_unpackhi_epi8(brPairs, gaPairs);
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// One to seven pixels through a small buffer, so that nothing is read or written past the
// row.
template <typename Convert>
inline void Few(Convert convert, const uint8_t* s, uint8_t* d, int count) {
  const size_t bytes = static_cast<size_t>(count) * 4;
  uint8_t buffer[32] = {};
  std::memcpy(buffer, s, bytes);
  __m128i out0, out1;
  Pack(convert(Load(buffer)), convert(Load(buffer + 16)), out0, out1);
  Store(buffer, out0);
  Store(buffer + 16, out1);
  std::memcpy(d, buffer, bytes);
}

// Convert is a callable from four pixels to their Channels.
template <typename Convert>
void Rows(Convert convert, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
          int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
    int x = 0;
    for (; x + 8 <= width; x += 8, s += 32, d += 32) {
      __m128i out0, out1;
      Pack(convert(Load(s)), convert(Load(s + 16)), out0, out1);
      Store(d, out0);
      Store(d + 16, out1);
    }
    if (x < width) Few(convert, s, d, width - x);
  }
}

template <bool AlphaPassThrough>
void Dispatch(const PixelKernelCoefficients& k, const uint8_t* src, size_t srcStride, uint8_t* dst,
              size_t dstStride, int width, int height) {
  FixedCoefficients f;
  if (PrepareFixed(k, PixelKernelFineShift, f)) {
    Rows([&f](__m128i px) { return ConvertFixed<AlphaPassThrough, PixelKernelFineShift>(f, px); },
         src, srcStride, dst, dstStride, width, height);
  } else if (PrepareFixed(k, PixelKernelCoarseShift, f)) {
    Rows([&f](__m128i px) { return ConvertFixed<AlphaPassThrough, PixelKernelCoarseShift>(f, px); },
         src, srcStride, dst, dstStride, width, height);
  } else {
    const FloatCoefficients c = PrepareFloat(k);
    Rows([&c](__m128i px) { return ConvertFloat<AlphaPassThrough>(c, px); }, src, srcStride, dst,
         dstStride, width, height);
  }
}

}  // namespace

bool PixelKernelHasSse2Unit() { return true; }

void ApplyColorEffectSse2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height) {
  if (k.AlphaPassThrough) {
    Dispatch<true>(k, src, srcStride, dst, dstStride, width, height);
  } else {
    Dispatch<false>(k, src, srcStride, dst, dstStride, width, height);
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
