#include <cstdint>
#include <cstring>

#include "transform/pixel_kernel_internal.h"

// This unit alone is compiled for AVX2 and FMA; it is entered only after the run-time CPU
// check in pixel_kernel.cpp.
#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace {

// The same two forms as the SSE2 unit, eight pixels a vector: fixed point where the matrix
// allows (see PixelKernelFixedPoint), else planar float with FMA. Within each 128-bit lane
// the steps match the SSE2 unit's, so pixels never cross lanes.
struct FixedCoefficients {
  __m256i BR[4];
  __m256i GA[4];
  __m256i Offset[4];
};

bool PrepareFixed(const PixelKernelCoefficients& k, int shift, FixedCoefficients& f) {
  PixelKernelFixedPoint p;
  if (!PreparePixelKernelFixedPoint(k, shift, p)) return false;
  for (int j = 0; j < 4; ++j) {
    f.BR[j] = _mm256_set1_epi32(p.BR[j]);
    f.GA[j] = _mm256_set1_epi32(p.GA[j]);
    f.Offset[j] = _mm256_set1_epi32(p.Offset[j]);
  }
  return true;
}

struct FloatCoefficients {
  __m256 W[4][4];
  __m256 Offset[4];
};

FloatCoefficients PrepareFloat(const PixelKernelCoefficients& k) {
  FloatCoefficients c;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) c.W[j][i] = _mm256_set1_ps(k.W[j][i]);
    c.Offset[j] = _mm256_set1_ps(k.Offset[j]);
  }
  return c;
}

// Output channels as int32 (any value; the packs saturate to 0..255) of eight pixels each.
struct Channels {
  __m256i B, G, R, A;
};

template <bool AlphaPassThrough, int Shift>
inline Channels ConvertFixed(const FixedCoefficients& f, __m256i px) {
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // Words (b, r) and (g, a) of each pixel; a passed-through alpha's word becomes 255, the
  // input of the offset.
  const __m256i br = _mm256_and_si256(px, _mm256_set1_epi32(0x00FF00FF));
  const __m256i ga = _mm256_srli_epi16(AlphaPassThrough ? _mm256_or_si256(px, alphaMask) : px, 8);
  __m256i out[4];
  for (int j = 0; j < (AlphaPassThrough ? 3 : 4); ++j) {
    __m256i v = _mm256_add_epi32(_mm256_madd_epi16(br, f.BR[j]), _mm256_madd_epi16(ga, f.GA[j]));
    if (!AlphaPassThrough) v = _mm256_add_epi32(v, f.Offset[j]);
    out[j] = _mm256_srai_epi32(v, Shift);
  }
  return {out[0], out[1], out[2], AlphaPassThrough ? _mm256_srli_epi32(px, 24) : out[3]};
}

// Matrices on the float path have column sums of at most 1024, so the sums stay far inside
// the int32 range and convert without a clamp; they hold the rounding half, so truncation
// rounds to nearest. The byte shuffles that spread the channels run beside the FMAs and
// conversions, not on their ports.
template <bool AlphaPassThrough>
inline Channels ConvertFloat(const FloatCoefficients& c, __m256i px) {
  const __m256i takeG =
      _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1, -1,
                       5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
  const __m256i takeR =
      _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1, -1,
                       6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
  const __m256i alpha = _mm256_srli_epi32(px, 24);
  const __m256 in[4] = {
      _mm256_cvtepi32_ps(_mm256_and_si256(px, _mm256_set1_epi32(0xFF))),
      _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, takeG)),
      _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, takeR)),
      AlphaPassThrough ? _mm256_setzero_ps() : _mm256_cvtepi32_ps(alpha),
  };
  __m256i out[4];
  for (int j = 0; j < (AlphaPassThrough ? 3 : 4); ++j) {
    __m256 v = c.Offset[j];
    for (int i = 0; i < (AlphaPassThrough ? 3 : 4); ++i) v = _mm256_fmadd_ps(in[i], c.W[j][i], v);
    out[j] = _mm256_cvttps_epi32(v);
  }
  return {out[0], out[1], out[2], AlphaPassThrough ? alpha : out[3]};
}

// Sixteen pixels' output channels back to BGRA, saturating to 0..255: lo holds pixels
// 0..3 and 4..7 in its two lanes, hi pixels 8..15; so do out0 and out1.
inline void Pack(const Channels& lo, const Channels& hi, __m256i& out0, __m256i& out1) {
  const __m256i bg =
      _mm256_packus_epi16(_mm256_packs_epi32(lo.B, hi.B), _mm256_packs_epi32(lo.G, hi.G));
  const __m256i ra =
      _mm256_packus_epi16(_mm256_packs_epi32(lo.R, hi.R), _mm256_packs_epi32(lo.A, hi.A));
  const __m256i brPairs = _mm256_unpacklo_epi8(bg, ra);
  const __m256i gaPairs = _mm256_unpackhi_epi8(bg, ra);
  out0 = _mm256_unpacklo_epi8(brPairs, gaPairs);
  out1 = _mm256_unpackhi_epi8(brPairs, gaPairs);
}

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// One to fifteen pixels through a small buffer, so that nothing is read or written past
// the row (unaligned accesses: the stack is not 32-byte aligned on every target).
template <typename Convert>
inline void Few(Convert convert, const uint8_t* s, uint8_t* d, int count) {
  const size_t bytes = static_cast<size_t>(count) * 4;
  uint8_t buffer[64] = {};
  std::memcpy(buffer, s, bytes);
  __m256i out0, out1;
  Pack(convert(Load(buffer)), convert(Load(buffer + 32)), out0, out1);
  Store(buffer, out0);
  Store(buffer + 32, out1);
  std::memcpy(d, buffer, bytes);
}

// Convert is a callable from eight pixels to their Channels.
template <typename Convert>
void Rows(Convert convert, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
          int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
    int x = 0;
    // Start the stores on a 32-byte boundary where whole pixels reach one, so that none
    // of them straddles two cache lines.
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(d) & 31u;
    if (misalignment != 0 && (misalignment & 3u) == 0 && width > 16) {
      const int lead = static_cast<int>(32u - misalignment) / 4;
      Few(convert, s, d, lead);
      x = lead;
      s += 4 * lead;
      d += 4 * lead;
    }
    for (; x + 16 <= width; x += 16, s += 64, d += 64) {
      __m256i out0, out1;
      Pack(convert(Load(s)), convert(Load(s + 32)), out0, out1);
      Store(d, out0);
      Store(d + 32, out1);
    }
    if (x < width) Few(convert, s, d, width - x);
  }
}

template <bool AlphaPassThrough>
void Dispatch(const PixelKernelCoefficients& k, const uint8_t* src, size_t srcStride, uint8_t* dst,
              size_t dstStride, int width, int height) {
  FixedCoefficients f;
  if (PrepareFixed(k, PixelKernelFineShift, f)) {
    Rows([&f](__m256i px) { return ConvertFixed<AlphaPassThrough, PixelKernelFineShift>(f, px); },
         src, srcStride, dst, dstStride, width, height);
  } else if (PrepareFixed(k, PixelKernelCoarseShift, f)) {
    Rows([&f](__m256i px) { return ConvertFixed<AlphaPassThrough, PixelKernelCoarseShift>(f, px); },
         src, srcStride, dst, dstStride, width, height);
  } else {
    const FloatCoefficients c = PrepareFloat(k);
    Rows([&c](__m256i px) { return ConvertFloat<AlphaPassThrough>(c, px); }, src, srcStride, dst,
         dstStride, width, height);
  }
}

}  // namespace

bool PixelKernelHasAvx2Unit() { return true; }

void ApplyColorEffectAvx2Rows(const PixelKernelCoefficients& k, const uint8_t* src,
                              size_t srcStride, uint8_t* dst, size_t dstStride, int width,
                              int height) {
  if (k.AlphaPassThrough) {
    Dispatch<true>(k, src, srcStride, dst, dstStride, width, height);
  } else {
    Dispatch<false>(k, src, srcStride, dst, dstStride, width, height);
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
