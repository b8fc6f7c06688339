// PNG writing: stripes are filtered and deflated on several threads (ISA-L where built with
// it, else zlib) and joined into one zlib stream: every stripe but the last ends with a sync
// flush, so their deflate data simply follow each other, and the Adler-32 values of the
// stripes are combined in order.
#include <png.h>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim/image_codecs.h"
#include "sim/stripe_deflate.h"

const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

namespace {

struct PngWriteCodec {
  int ColorType = 0;
  int BitDepth = 8;
  int Channels = 3;         // samples per pixel in the file
  size_t FileRowBytes = 0;  // without the filter byte
  uint32_t Adler = 1;       // of the uncompressed stream so far (1: of no data)
  DeflateLibrary Deflater = PreferredDeflateLibrary();
};

void ClosePngWriter(ImageWriterState* state) {
  delete static_cast<PngWriteCodec*>(state->Codec);
  state->Codec = nullptr;
}

void PutBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool WriteChunk(std::FILE* file, const char* type, const uint8_t* data, size_t length) {
  uint8_t head[8];
  PutBigEndian32(head, static_cast<uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  uint32_t crc = Crc32Of(0, reinterpret_cast<const uint8_t*>(type), 4);
  if (length > 0) crc = Crc32Of(crc, data, length);
  uint8_t tail[4];
  PutBigEndian32(tail, static_cast<uint32_t>(crc));
  return std::fwrite(head, 1, 8, file) == 8 &&
         (length == 0 || std::fwrite(data, 1, length, file) == length) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

// One row of the writer's layout as the file stores it.
void ToFileRow(const ImageInfo& info, const PngWriteCodec& c, const uint8_t* src, uint8_t* dst) {
  const int w = info.Width;
  if (info.Layout == StripeLayout::Indexed) {
    std::memcpy(dst, src, c.FileRowBytes);
  } else if (info.Layout == StripeLayout::Bgra8) {
    if (c.Channels == 3) {
      for (int x = 0; x < w; ++x, src += 4, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    } else if (c.Channels == 4) {
      for (int x = 0; x < w; ++x, src += 4, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = src[3];
      }
    } else {
      // Grey: the green channel (grey stays grey, so all three agree to rounding).
      for (int x = 0; x < w; ++x, src += 4) {
        *dst++ = src[1];
        if (c.Channels == 2) *dst++ = src[3];
      }
    }
  } else {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
    for (int x = 0; x < w; ++x, s += 4) {
      const uint16_t samples[4] = {s[0], s[1], s[2], s[3]};
      const int pick[4][4] = {{1}, {1, 3}, {0, 1, 2}, {0, 1, 2, 3}};
      for (int k = 0; k < c.Channels; ++k) {
        const uint16_t v = samples[pick[c.Channels - 1][k]];
        *dst++ = static_cast<uint8_t>(v >> 8);
        *dst++ = static_cast<uint8_t>(v);
      }
    }
  }
}

int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The sum of the bytes of f[0..n) taken as signed, in absolute value.
uint32_t AbsoluteSum(const uint8_t* f, size_t n) {
  uint32_t sum = 0;
  size_t i = 0;
#ifdef __SSE2__
  // |b| of a signed byte is min(b, -b) of the unsigned ones; psadbw adds them up.
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
    total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
  }
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(total) +
                              _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
#endif
  for (; i < n; ++i) sum += f[i] < 128 ? f[i] : 256 - f[i];
  return sum;
}

// Filters one row (n bytes, bpp bytes per pixel) into out[0..n]: the filter type byte and
// the filtered bytes. prior is the row above, or nullptr for the first row of a stripe
// (which then uses only filters that need no row above, so stripes stay independent).
// Among the filters, the one with the smallest sum of absolute values, as the PNG
// recommendation suggests (the first of equal ones). A filter is given up on as soon as its
// sum so far reaches the best one's.
void FilterRow(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out,
               uint8_t* scratch) {
  constexpr size_t Block = 512;
  uint8_t* best = out + 1;
  std::memcpy(best, row, n);
  out[0] = 0;
  uint64_t bestScore = 0;
  for (size_t i = 0; i < n; i += Block) bestScore += AbsoluteSum(best + i, std::min(Block, n - i));
  uint8_t* trial = scratch;
  const size_t head = std::min(bpp, n);
  for (int type = 1; type <= 4; ++type) {
    if (prior == nullptr && type != 1) continue;
    uint64_t sum = 0;
    for (size_t start = 0; start < n && sum < bestScore; start += Block) {
      const size_t end = std::min(n, start + Block);
      const size_t from = std::max(start, head);  // bytes with a left neighbour
      if (start < head) {
        for (size_t i = start; i < head; ++i) {
          const int up = type == 1 ? 0 : type == 3 ? prior[i] / 2 : prior[i];
          trial[i] = static_cast<uint8_t>(row[i] - up);
        }
      }
      if (type == 1) {
        for (size_t i = from; i < end; ++i) trial[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
      } else if (type == 2) {
        for (size_t i = start; i < end; ++i) trial[i] = static_cast<uint8_t>(row[i] - prior[i]);
      } else if (type == 3) {
        for (size_t i = from; i < end; ++i) {
          trial[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
        }
      } else {
        for (size_t i = from; i < end; ++i) {
          trial[i] =
              static_cast<uint8_t>(row[i] - PaethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
        }
      }
      sum += AbsoluteSum(trial + start, end - start);
    }
    if (sum < bestScore) {
      bestScore = sum;
      std::swap(best, trial);
      out[0] = static_cast<uint8_t>(type);
    }
  }
  if (best != out + 1) std::memcpy(out + 1, best, n);
}

}  // namespace

bool PngBegin(ImageWriterState* state, std::string* error) {
  const ImageInfo& info = state->Info;
  PngWriteCodec* c = new PngWriteCodec;
  state->Codec = c;
  state->CloseCodec = ClosePngWriter;
  if (info.Layout == StripeLayout::Indexed) {
    // Grey: the palette is the levels in order, as the samples index them.
    c->ColorType = info.Grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
    c->BitDepth = info.IndexBits;
    c->Channels = 1;
  } else {
    c->BitDepth = info.Layout == StripeLayout::Rgba16 ? 16 : 8;
    c->Channels = (info.Grey ? 1 : 3) + (info.Alpha ? 1 : 0);
    const int types[4] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                          PNG_COLOR_TYPE_RGB_ALPHA};
    c->ColorType = types[c->Channels - 1];
  }
  c->FileRowBytes = (static_cast<size_t>(info.Width) * c->Channels * c->BitDepth + 7) / 8;
  uint8_t ihdr[13];
  PutBigEndian32(ihdr, static_cast<uint32_t>(info.Width));
  PutBigEndian32(ihdr + 4, static_cast<uint32_t>(info.Height));
  ihdr[8] = static_cast<uint8_t>(c->BitDepth);
  ihdr[9] = static_cast<uint8_t>(c->ColorType);
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  // sRGB, perceptual: the pixels are sRGB (converted from the input's profile if it had one).
  static const uint8_t SrgbIntent[1] = {0};
  bool ok = std::fwrite(PngSignature, 1, 8, state->File) == 8 &&
            WriteChunk(state->File, "IHDR", ihdr, sizeof ihdr) &&
            WriteChunk(state->File, "sRGB", SrgbIntent, 1);
  if (ok && info.DensityUnit != 0) {
    // pHYs: per metre, or (unit 0) the aspect ratio only.
    double x = info.DensityX, y = info.DensityY;
    const double perMetre[4] = {1.0 / 0.0254, 100.0, 1.0, 1.0};
    x *= perMetre[info.DensityUnit - 1];
    y *= perMetre[info.DensityUnit - 1];
    uint8_t phys[9];
    PutBigEndian32(phys, static_cast<uint32_t>(x + 0.5));
    PutBigEndian32(phys + 4, static_cast<uint32_t>(y + 0.5));
    phys[8] = info.DensityUnit == 4 ? 0 : 1;
    ok = WriteChunk(state->File, "pHYs", phys, sizeof phys);
  }
  if (ok && !info.Exif.empty())
    ok = WriteChunk(state->File, "eXIf", info.Exif.data(), info.Exif.size());
  if (ok && !info.Xmp.empty()) {
    std::vector<uint8_t> itxt = {'X', 'M', 'L', ':', 'c', 'o', 'm', '.', 'a', 'd', 'o',
                                 'b', 'e', '.', 'x', 'm', 'p', 0,   0,   0,   0,   0};
    itxt.insert(itxt.end(), info.Xmp.begin(), info.Xmp.end());
    ok = WriteChunk(state->File, "iTXt", itxt.data(), itxt.size());
  }
  for (size_t i = 0; ok && i < info.TextChunks.size(); ++i) {
    const auto& text = info.TextChunks[i];
    ok = WriteChunk(state->File, text.first.c_str(), text.second.data(), text.second.size());
  }
  if (ok && info.TransparentColor && info.Layout != StripeLayout::Indexed && !info.Alpha) {
    uint8_t trns[6];
    for (int k = 0; k < 3; ++k) {
      trns[2 * k] = static_cast<uint8_t>(info.Transparent[k] >> 8);
      trns[2 * k + 1] = static_cast<uint8_t>(info.Transparent[k]);
    }
    ok = WriteChunk(state->File, "tRNS", trns, info.Grey ? 2 : 6);
  }
  if (ok && info.Layout == StripeLayout::Indexed && info.Grey) {
    for (size_t i = 0; i < info.Palette.size() / 4; ++i) {
      if (info.Palette[i * 4 + 3] != 0) continue;
      const uint8_t trns[2] = {0, static_cast<uint8_t>(i)};  // the one transparent level
      ok = WriteChunk(state->File, "tRNS", trns, 2);
      break;
    }
  } else if (ok && info.Layout == StripeLayout::Indexed) {
    const size_t entries = info.Palette.size() / 4;
    std::vector<uint8_t> rgb, alpha;
    size_t lastTranslucent = 0;
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* e = &info.Palette[i * 4];
      rgb.insert(rgb.end(), {e[2], e[1], e[0]});
      alpha.push_back(e[3]);
      if (e[3] != 255) lastTranslucent = i + 1;
    }
    ok = WriteChunk(state->File, "PLTE", rgb.data(), rgb.size()) &&
         (lastTranslucent == 0 || WriteChunk(state->File, "tRNS", alpha.data(), lastTranslucent));
  }
  // The zlib header of the stream that the stripes' deflate data continue.
  static const uint8_t ZlibHeader[2] = {0x78, 0x01};
  ok = ok && WriteChunk(state->File, "IDAT", ZlibHeader, 2);
  if (!ok) *error = std::strerror(errno);
  return ok;
}

void PngPrepare(const ImageWriterState& state, Stripe* stripe) {
  const PngWriteCodec& c = *static_cast<const PngWriteCodec*>(state.Codec);
  const ImageInfo& info = state.Info;
  const size_t n = c.FileRowBytes;
  const size_t bpp = std::max<size_t>(1, static_cast<size_t>(c.Channels * c.BitDepth / 8));
  const size_t srcRowBytes = StripeRowBytes(info);
  thread_local std::vector<uint8_t> rows, scratch, filtered;
  rows.resize(2 * n);
  scratch.resize(n);
  const size_t filteredBytes = (n + 1) * static_cast<size_t>(stripe->Rows);
  filtered.resize(filteredBytes + DeflateReadAhead);
  for (int y = 0; y < stripe->Rows; ++y) {
    uint8_t* row = rows.data() + (y % 2) * n;
    const uint8_t* prior = y > 0 ? rows.data() + ((y + 1) % 2) * n : nullptr;
    ToFileRow(info, c, stripe->Pixels.data() + static_cast<size_t>(y) * srcRowBytes, row);
    uint8_t* out = filtered.data() + static_cast<size_t>(y) * (n + 1);
    if (state.Options.Compression == 0 || info.Layout == StripeLayout::Indexed) {
      out[0] = 0;  // stored data and palette indices do not gain from filtering
      std::memcpy(out + 1, row, n);
    } else {
      FilterRow(row, prior, n, bpp, out, scratch.data());
    }
  }
  stripe->Check = Adler32Of(1, filtered.data(), filteredBytes);
  stripe->CheckLength = filteredBytes;
  // Encoded is the whole IDAT chunk: length, type, deflate data, CRC. The zlib header and
  // trailer of the joined stream are written by PngBegin and PngCommit.
  std::vector<uint8_t>& chunk = stripe->Encoded;
  chunk.assign(8, 0);
  if (!DeflatePiece(c.Deflater, state.Options.Compression, filtered.data(), filteredBytes,
                    stripe->Last, &chunk)) {
    chunk.clear();
    return;
  }
  const size_t length = chunk.size() - 8;
  PutBigEndian32(chunk.data(), static_cast<uint32_t>(length));
  std::memcpy(chunk.data() + 4, "IDAT", 4);
  uint8_t crc[4];
  PutBigEndian32(crc, Crc32Of(0, chunk.data() + 4, length + 4));
  chunk.insert(chunk.end(), crc, crc + 4);
}

bool PngCommit(ImageWriterState* state, Stripe* stripe, std::string* error) {
  PngWriteCodec* c = static_cast<PngWriteCodec*>(state->Codec);
  if (stripe->Encoded.empty()) {
    *error = "compression failed (out of memory)";
    return false;
  }
  c->Adler = static_cast<uint32_t>(
      adler32_combine(c->Adler, stripe->Check, static_cast<z_off_t>(stripe->CheckLength)));
  const std::vector<uint8_t>& chunk = stripe->Encoded;
  bool ok = std::fwrite(chunk.data(), 1, chunk.size(), state->File) == chunk.size();
  if (ok && stripe->Last) {
    // The zlib trailer: the Adler-32 of the whole stream, known only now.
    uint8_t tail[4];
    PutBigEndian32(tail, c->Adler);
    ok = WriteChunk(state->File, "IDAT", tail, 4);
  }
  if (!ok) *error = std::strerror(errno);
  return ok;
}

bool PngEnd(ImageWriterState* state, std::string* error) {
  if (!WriteChunk(state->File, "IEND", nullptr, 0)) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}
