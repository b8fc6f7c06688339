// Sub, Average and Paeth depend on the pixel to the left, so the vector versions work a pixel
// at a time with its bytes side by side; Up and None have no such chain and go by whole
// registers.
#include "sim/png_unfilter.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define CHROMAVUE_UNFILTER_X86 1
#endif

namespace {

int Paeth(int a, int b, int c) {
  const int pa = b > c ? b - c : c - b;
  const int pb = a > c ? a - c : c - a;
  const int sum = a + b - 2 * c;
  const int pc = sum < 0 ? -sum : sum;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

void UnfilterScalar(int filter, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n,
                    size_t bpp) {
  switch (filter) {
    case 0:
      std::memcpy(out, raw, n);
      return;
    case 1:
      for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(raw[i] + (i >= bpp ? out[i - bpp] : 0));
      }
      return;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prev[i]);
      return;
    case 3:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? out[i - bpp] : 0;
        out[i] = static_cast<uint8_t>(raw[i] + ((left + prev[i]) >> 1));
      }
      return;
    default:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? out[i - bpp] : 0;
        const int upLeft = i >= bpp ? prev[i - bpp] : 0;
        out[i] = static_cast<uint8_t>(raw[i] + Paeth(left, prev[i], upLeft));
      }
      return;
  }
}

#ifdef CHROMAVUE_UNFILTER_X86

// One pixel of Bpp bytes in the low bytes of a register, the rest zero, built in general
// registers (a copy through memory would stall on every pixel); the row's end is never read
// or written past.
template <size_t Bpp>
inline __attribute__((always_inline)) __m128i LoadPixel(const uint8_t* p) {
  uint64_t v = 0;
  if constexpr (Bpp == 1) {
    v = p[0];
  } else if constexpr (Bpp == 3) {
    uint16_t low;
    std::memcpy(&low, p, 2);
    v = low | static_cast<uint64_t>(p[2]) << 16;
  } else if constexpr (Bpp == 6) {
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 2);
    v = low | static_cast<uint64_t>(high) << 32;
  } else {
    std::memcpy(&v, p, Bpp);  // 2, 4 and 8: one load
  }
  return _mm_cvtsi64_si128(static_cast<long long>(v));
}

template <size_t Bpp>
inline __attribute__((always_inline)) void StorePixel(uint8_t* p, __m128i pixel) {
  const uint64_t v = static_cast<uint64_t>(_mm_cvtsi128_si64(pixel));
  if constexpr (Bpp == 1) {
    p[0] = static_cast<uint8_t>(v);
  } else if constexpr (Bpp == 3) {
    const uint16_t low = static_cast<uint16_t>(v);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else if constexpr (Bpp == 6) {
    const uint32_t low = static_cast<uint32_t>(v);
    const uint16_t high = static_cast<uint16_t>(v >> 32);
    std::memcpy(p, &low, 4);
    std::memcpy(p + 4, &high, 2);
  } else if constexpr (Bpp == 2) {
    const uint16_t bits = static_cast<uint16_t>(v);
    std::memcpy(p, &bits, 2);
  } else if constexpr (Bpp == 4) {
    const uint32_t bits = static_cast<uint32_t>(v);
    std::memcpy(p, &bits, 4);
  } else {
    std::memcpy(p, &v, 8);
  }
}

// step(raw pixel, pixel above) gives the pixel, its bytes in the low Bpp lanes; each lane
// depends only on the same lane of earlier pixels. While 16 bytes remain, whole registers
// are loaded and stored: the lanes past the pixel carry bytes of later pixels, which only
// give later lanes garbage, and the garbage stored past the pixel is overwritten by the
// pixels after it.
template <size_t Bpp, typename Step>
inline __attribute__((always_inline)) void ForEachPixel(const uint8_t* raw, const uint8_t* prev,
                                                        uint8_t* out, size_t n, Step step) {
  size_t i = 0;
  for (; i + 16 <= n; i += Bpp) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), step(r, b));
  }
  for (; i < n; i += Bpp) {
    StorePixel<Bpp>(out + i, step(LoadPixel<Bpp>(raw + i), LoadPixel<Bpp>(prev + i)));
  }
}

template <size_t Bpp>
inline __attribute__((always_inline)) void SubPixels(const uint8_t* raw, uint8_t* out, size_t n) {
  __m128i a = _mm_setzero_si128();
  ForEachPixel<Bpp>(raw, raw, out, n, [&a](__m128i r, __m128i) { return a = _mm_add_epi8(r, a); });
}

template <size_t Bpp>
inline __attribute__((always_inline)) void AveragePixels(const uint8_t* raw, const uint8_t* prev,
                                                         uint8_t* out, size_t n) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  ForEachPixel<Bpp>(raw, prev, out, n, [&a, one](__m128i r, __m128i b) {
    // avg_epu8 rounds up; the filter rounds down.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    return a = _mm_add_epi8(r, mean);
  });
}

inline __attribute__((always_inline)) __m128i Abs16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

template <size_t Bpp>
inline __attribute__((always_inline)) void PaethPixels(const uint8_t* raw, const uint8_t* prev,
                                                       uint8_t* out, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;  // 16-bit lanes
  ForEachPixel<Bpp>(raw, prev, out, n, [&a, &c, zero](__m128i r, __m128i above) {
    const __m128i b = _mm_unpacklo_epi8(above, zero);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc);
    const __m128i pb = Abs16(ac);
    const __m128i pc = Abs16(_mm_add_epi16(ac, bc));
    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
    const __m128i predicted = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    const __m128i x = _mm_add_epi8(r, _mm_packus_epi16(predicted, zero));
    a = _mm_unpacklo_epi8(x, zero);
    c = b;
    return x;
  });
}

struct SubCall {
  template <size_t Bpp>
  static inline __attribute__((always_inline)) void Run(const uint8_t* raw, const uint8_t*,
                                                        uint8_t* out, size_t n) {
    SubPixels<Bpp>(raw, out, n);
  }
};
struct AverageCall {
  template <size_t Bpp>
  static inline __attribute__((always_inline)) void Run(const uint8_t* raw, const uint8_t* prev,
                                                        uint8_t* out, size_t n) {
    AveragePixels<Bpp>(raw, prev, out, n);
  }
};
struct PaethCall {
  template <size_t Bpp>
  static inline __attribute__((always_inline)) void Run(const uint8_t* raw, const uint8_t* prev,
                                                        uint8_t* out, size_t n) {
    PaethPixels<Bpp>(raw, prev, out, n);
  }
};

// The pixel sizes of the PNGs read here; the caller has checked bpp is one of them.
template <typename Call>
inline __attribute__((always_inline)) void ForPixelSize(size_t bpp, const uint8_t* raw,
                                                        const uint8_t* prev, uint8_t* out,
                                                        size_t n) {
  switch (bpp) {
    case 1:
      return Call::template Run<1>(raw, prev, out, n);
    case 2:
      return Call::template Run<2>(raw, prev, out, n);
    case 3:
      return Call::template Run<3>(raw, prev, out, n);
    case 4:
      return Call::template Run<4>(raw, prev, out, n);
    case 6:
      return Call::template Run<6>(raw, prev, out, n);
    default:
      return Call::template Run<8>(raw, prev, out, n);
  }
}

void UnfilterSse2(int filter, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n,
                  size_t bpp) {
  switch (filter) {
    case 0:
      std::memcpy(out, raw, n);
      return;
    case 1:
      return ForPixelSize<SubCall>(bpp, raw, prev, out, n);
    case 2: {
      size_t i = 0;
      for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(r, p));
      }
      for (; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prev[i]);
      return;
    }
    case 3:
      return ForPixelSize<AverageCall>(bpp, raw, prev, out, n);
    default:
      return ForPixelSize<PaethCall>(bpp, raw, prev, out, n);
  }
}

__attribute__((target("avx2"))) void UnfilterAvx2(int filter, const uint8_t* raw,
                                                  const uint8_t* prev, uint8_t* out, size_t n,
                                                  size_t bpp) {
  switch (filter) {
    case 0:
      std::memcpy(out, raw, n);
      return;
    case 1:
      return ForPixelSize<SubCall>(bpp, raw, prev, out, n);
    case 2: {
      size_t i = 0;
      for (; i + 32 <= n; i += 32) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(r, p));
      }
      for (; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prev[i]);
      return;
    }
    case 3:
      return ForPixelSize<AverageCall>(bpp, raw, prev, out, n);
    default:
      return ForPixelSize<PaethCall>(bpp, raw, prev, out, n);
  }
}

#endif

}  // namespace

bool UnfilterKindRuns(UnfilterKind kind) {
#ifdef CHROMAVUE_UNFILTER_X86
  if (kind == UnfilterKind::Avx2) return __builtin_cpu_supports("avx2");
  return true;
#else
  return kind == UnfilterKind::Scalar;
#endif
}

UnfilterKind BestUnfilterKind() {
  static const UnfilterKind best = UnfilterKindRuns(UnfilterKind::Avx2)   ? UnfilterKind::Avx2
                                   : UnfilterKindRuns(UnfilterKind::Sse2) ? UnfilterKind::Sse2
                                                                          : UnfilterKind::Scalar;
  return best;
}

void UnfilterRow(UnfilterKind kind, int filter, const uint8_t* raw, const uint8_t* prev,
                 uint8_t* out, size_t rowBytes, int bpp) {
  const size_t step = static_cast<size_t>(bpp);
#ifdef CHROMAVUE_UNFILTER_X86
  // The pixel loops step a whole pixel at a time, so the row must hold whole pixels of a
  // size they know; rows of 8- and 16-bit samples always do.
  if (rowBytes % step == 0 && step >= 1 && step <= 8 && step != 5 && step != 7) {
    if (kind == UnfilterKind::Avx2) return UnfilterAvx2(filter, raw, prev, out, rowBytes, step);
    if (kind == UnfilterKind::Sse2) return UnfilterSse2(filter, raw, prev, out, rowBytes, step);
  }
#else
  (void)kind;
#endif
  UnfilterScalar(filter, raw, prev, out, rowBytes, step);
}
