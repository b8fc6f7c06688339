// PNG reading with libpng, row by row; the common kinds arrive as stored and are turned into
// the stripe layout on the worker threads (PngUnpack). Where ISA-L is present, their image
// data is read by PngFastRows instead, libpng having read the chunks before it.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "sim/color_profile.h"
#include "sim/exif.h"
#include "sim/image_codecs.h"
#ifdef CHROMAVUE_HAVE_ISAL
#include "sim/png_fast_read.h"
#endif

namespace {

// libpng reports errors by longjmp; the message is kept for the caller.
struct PngReadCodec {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  char Message[256] = {};
  // An interlaced image, decoded at once. Left uninitialised: pages are touched only as
  // rows arrive, so a header larger than its file costs address space, not memory.
  std::unique_ptr<uint8_t[]> Whole;
  // The iCCP chunk as stored (its name, method and zlib stream), read here and not by libpng,
  // which drops a profile it finds wrong without a word. IccpLost: one libpng dropped itself
  // (IccpTooLarge: as larger than it holds).
  std::vector<uint8_t> Iccp;
  bool HasIccp = false, IccpLost = false, IccpTooLarge = false;
  std::string Xmp;  // the last XMP packet, as stored
  bool HasXmp = false;
  std::FILE* File = nullptr;
  // The last 8 bytes libpng read at once: after png_read_info, the length and type of the
  // first IDAT chunk, whose data is next in the file.
  uint8_t LastHeader[8] = {};
#ifdef CHROMAVUE_HAVE_ISAL
  std::unique_ptr<PngFastRows> Fast;
#endif
};

// libpng's own reading from a FILE, keeping the chunk headers it reads.
void ReadFromFile(png_structp png, png_bytep data, size_t length) {
  PngReadCodec* codec = static_cast<PngReadCodec*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, codec->File) != length) png_error(png, "Read Error");
  if (length == sizeof codec->LastHeader) std::memcpy(codec->LastHeader, data, length);
}

void OnPngError(png_structp png, png_const_charp message) {
  PngReadCodec* codec = static_cast<PngReadCodec*>(png_get_error_ptr(png));
  std::snprintf(codec->Message, sizeof codec->Message, "%s", message);
  png_longjmp(png, 1);
}

// Silent, but a chunk libpng drops is named first ("iCCP: ..."): a profile is never lost
// unnoticed.
void OnPngWarning(png_structp png, png_const_charp message) {
  PngReadCodec* codec = static_cast<PngReadCodec*>(png_get_error_ptr(png));
  if (std::strncmp(message, "iCCP", 4) != 0) return;
  codec->IccpLost = true;
  if (std::strstr(message, "limit") != nullptr) codec->IccpTooLarge = true;
}

// The largest iCCP chunk held: a profile of MaxColorProfileBytes, stored, and its name.
const size_t MaxIccpChunkBytes = compressBound(MaxColorProfileBytes) + 82;

// The profile in an iCCP chunk: "NAME\0", method 0, then zlib's stream. Inflated only up to
// one byte over the cap, so that a small chunk of a huge profile costs no memory.
bool InflateIccp(const std::vector<uint8_t>& chunk, std::vector<uint8_t>* profile) {
  const uint8_t* name = chunk.data();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(name, 0, chunk.size()));
  if (zero == nullptr || zero + 2 > name + chunk.size() || zero[1] != 0) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(zero + 2);
  z.avail_in = static_cast<uInt>(name + chunk.size() - (zero + 2));
  int status = Z_OK;
  while (status == Z_OK && profile->size() <= MaxColorProfileBytes) {
    const size_t have = profile->size();
    profile->resize(std::min(have + (size_t{64} << 10), MaxColorProfileBytes + 1));
    z.next_out = profile->data() + have;
    z.avail_out = static_cast<uInt>(profile->size() - have);
    status = inflate(&z, Z_NO_FLUSH);
    profile->resize(profile->size() - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in != 0) status = Z_OK;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END || profile->size() > MaxColorProfileBytes;
}

// Chunks that libpng hands over as they are (so a compressed text is never inflated): the
// profile, the EXIF block for its orientation, and text chunks to copy into a PNG output.
int OnKeptChunk(png_structp png, png_unknown_chunkp chunk) {
  ImageReaderState* state = static_cast<ImageReaderState*>(png_get_user_chunk_ptr(png));
  PngReadCodec* codec = static_cast<PngReadCodec*>(state->Codec);
  const std::string type(reinterpret_cast<const char*>(chunk->name), 4);
  if (type == "iCCP") {
    codec->HasIccp = true;
    codec->Iccp.assign(chunk->data, chunk->data + chunk->size);
    return 1;
  }
  if (chunk->size > MaxKeptChunkBytes) return 1;  // held only for the profile's sake
  if (type == "eXIf") {
    state->Info.Orientation = ExifOrientation(chunk->data, chunk->size);
    state->Info.Exif = ExifWithoutOrientation(chunk->data, chunk->size);
    return 1;
  }
  static const char XmpKey[] = "XML:com.adobe.xmp";  // then: not compressed, no language
  if (type == "iTXt" && chunk->size > sizeof XmpKey + 3 &&
      std::memcmp(chunk->data, XmpKey, sizeof XmpKey) == 0 && chunk->data[sizeof XmpKey] == 0) {
    const char* text = reinterpret_cast<const char*>(chunk->data) + sizeof XmpKey + 2;
    const char* end = reinterpret_cast<const char*>(chunk->data) + chunk->size;
    const char* language = static_cast<const char*>(std::memchr(text, 0, end - text));
    const char* translated =
        language == nullptr
            ? nullptr
            : static_cast<const char*>(std::memchr(language + 1, 0, end - language - 1));
    if (translated != nullptr) {
      // Only the last packet is kept, so its orientation is removed once all are read.
      codec->Xmp.assign(translated + 1, end);
      codec->HasXmp = true;
      return 1;
    }
  }
  size_t held = 0;
  for (const auto& kept : state->Info.TextChunks) held += kept.second.size();
  if (chunk->size <= MaxKeptChunkBytes && held + chunk->size <= MaxKeptTextBytes) {
    state->Info.TextChunks.emplace_back(
        type, std::vector<uint8_t>(chunk->data, chunk->data + chunk->size));
  }
  return 1;  // handled: libpng keeps no copy
}

void ClosePngReader(ImageReaderState* state) {
  PngReadCodec* codec = static_cast<PngReadCodec*>(state->Codec);
  png_destroy_read_struct(&codec->Png, &codec->Info, nullptr);
  delete codec;
  state->Codec = nullptr;
}

std::string PngFailure(const ImageReaderState& state, const PngReadCodec& codec) {
  return UnreadableMessage(state, "PNG", codec.Message[0] ? codec.Message : "out of memory");
}

// The calls between setjmp and return touch only plain data, so a longjmp skips no
// destructor.
bool ReadHeader(ImageReaderState* state, PngReadCodec* codec) {
  if (setjmp(png_jmpbuf(codec->Png))) return false;
  codec->File = state->File;
  png_set_read_fn(codec->Png, codec, ReadFromFile);
  // No ancillary chunk larger than a profile can be is held; larger ones are skipped, and of
  // the rest only the profile may be over a megabyte (OnKeptChunk).
  png_set_chunk_malloc_max(codec->Png, std::max(MaxKeptChunkBytes, MaxIccpChunkBytes));
  static const png_byte Kept[] = "eXIf\0tEXt\0zTXt\0iTXt\0iCCP";
  png_set_keep_unknown_chunks(codec->Png, PNG_HANDLE_CHUNK_ALWAYS, Kept, 5);
  png_set_read_user_chunk_fn(codec->Png, state, OnKeptChunk);
  png_read_info(codec->Png, codec->Info);
  return true;
}

bool SetTransforms(ImageReaderState* state, PngReadCodec* codec) {
  png_structp png = codec->Png;
  png_infop info = codec->Info;
  if (setjmp(png_jmpbuf(png))) return false;
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // The common kinds arrive as stored and are converted on the worker threads, which keeps
  // the decoding thread, the one that cannot be shared, to inflating and unfiltering.
  const bool packed = state->Layout != StripeLayout::Indexed && !state->Info.Interlaced &&
                      bitDepth >= 8 && !trns && colorType != PNG_COLOR_TYPE_PALETTE;
  if (packed) {
    state->PackedChannels = png_get_channels(png, info);
    state->PackedDepth = bitDepth;
#ifdef CHROMAVUE_HAVE_ISAL
    // libpng then allocates no rows of its own and reads nothing more.
    if (PngFastReadEnabled() && std::memcmp(codec->LastHeader + 4, "IDAT", 4) == 0) return true;
#endif
    png_read_update_info(png, info);
    state->PackedRowBytes = png_get_rowbytes(png, info);
    return true;
  }
  if (state->Layout != StripeLayout::Indexed) {
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8) {
      png_set_expand_gray_1_2_4_to_8(png);
    }
    if (trns) png_set_tRNS_to_alpha(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    const bool wide = state->Layout == StripeLayout::Rgba16;
    if (bitDepth == 16 && !wide) png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !trns) {
      png_set_filler(png, wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    }
    if (wide) {
      png_set_swap(png);  // network order to this machine's
    } else {
      png_set_bgr(png);
    }
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != StripeRowBytes(state->Info)) {
    png_error(png, "unexpected pixel layout");
  }
  return true;
}

bool ReadWhole(PngReadCodec* codec, size_t rowBytes, int height) {
  png_bytep* volatile rows = nullptr;  // volatile: set after setjmp, read after longjmp
  if (setjmp(png_jmpbuf(codec->Png))) {
    png_free(codec->Png, rows);
    return false;
  }
  rows = static_cast<png_bytep*>(png_malloc(codec->Png, sizeof(png_bytep) * height));
  for (int y = 0; y < height; ++y) rows[y] = codec->Whole.get() + static_cast<size_t>(y) * rowBytes;
  png_read_image(codec->Png, rows);
  png_free(codec->Png, rows);
  return true;
}

bool ReadSomeRows(PngReadCodec* codec, uint8_t* dst, size_t rowBytes, int rows) {
  if (setjmp(png_jmpbuf(codec->Png))) return false;
  for (int y = 0; y < rows; ++y)
    png_read_row(codec->Png, dst + static_cast<size_t>(y) * rowBytes, nullptr);
  return true;
}

}  // namespace

bool PngOpen(ImageReaderState* state, std::string* error) {
  PngReadCodec* codec = new PngReadCodec;
  state->Codec = codec;
  state->CloseCodec = ClosePngReader;
  codec->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, codec, OnPngError, OnPngWarning);
  if (codec->Png != nullptr) codec->Info = png_create_info_struct(codec->Png);
  if (codec->Info == nullptr || !ReadHeader(state, codec)) {
    *error = PngFailure(*state, *codec);
    return false;
  }
  png_structp png = codec->Png;
  png_infop info = codec->Info;
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!WithinPixelLimit(*state, width, height, error)) return false;
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  ImageInfo& out = state->Info;
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.Grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  out.Alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  out.Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) != 0 && resX > 0 && resY > 0) {
    out.DensityUnit = unit == PNG_RESOLUTION_METER ? 3 : 4;
    out.DensityX = resX;
    out.DensityY = resY;
  }
  if (codec->HasXmp) out.Xmp = XmpWithoutOrientation(std::move(codec->Xmp));
  if (codec->IccpLost) {
    // Asked with the size alone: over the cap, or (no bytes) damaged.
    return TakeColorProfile(state, nullptr, codec->IccpTooLarge ? MaxColorProfileBytes + 1 : 0,
                            error);
  }
  if (codec->HasIccp) {
    std::vector<uint8_t> profile;
    if (!InflateIccp(codec->Iccp, &profile)) profile.clear();  // damaged
    std::vector<uint8_t>().swap(codec->Iccp);
    if (!TakeColorProfile(state, profile.data(), profile.size(), error)) return false;
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int entries = 0;
    png_bytep alpha = nullptr;
    int alphaEntries = 0;
    png_color_16p unusedColor = nullptr;
    if (png_get_PLTE(png, info, &palette, &entries) == 0 || entries == 0) {
      *error = UnreadableMessage(*state, "PNG", "palette missing");
      return false;
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_get_tRNS(png, info, &alpha, &alphaEntries, &unusedColor);
    }
    out.Layout = StripeLayout::Indexed;
    out.IndexBits = bitDepth;
    for (int i = 0; i < entries; ++i) {
      out.Palette.insert(out.Palette.end(),
                         {palette[i].blue, palette[i].green, palette[i].red,
                          static_cast<uint8_t>(i < alphaEntries ? alpha[i] : 255)});
    }
  } else if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
    // 1-, 2- and 4-bit grey: its samples index the grey levels, like a palette, so that the
    // output can keep the depth.
    int transparent = -1;
    png_bytep unusedAlpha = nullptr;
    int unusedCount = 0;
    png_color_16p trans = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS) &&
        png_get_tRNS(png, info, &unusedAlpha, &unusedCount, &trans) != 0 && trans != nullptr) {
      transparent = trans->gray;
    }
    out.Layout = StripeLayout::Indexed;
    out.IndexBits = bitDepth;
    const int levels = 1 << bitDepth;
    for (int i = 0; i < levels; ++i) {
      const uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
      out.Palette.insert(out.Palette.end(),
                         {v, v, v, static_cast<uint8_t>(i == transparent ? 0 : 255)});
    }
  } else {
    out.Layout = bitDepth == 16 ? StripeLayout::Rgba16 : StripeLayout::Bgra8;
    png_bytep unusedAlpha = nullptr;
    int unusedCount = 0;
    png_color_16p trans = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS) &&
        png_get_tRNS(png, info, &unusedAlpha, &unusedCount, &trans) != 0 && trans != nullptr) {
      out.TransparentColor = true;
      const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
      out.Transparent[0] = grey ? trans->gray : trans->red;
      out.Transparent[1] = grey ? trans->gray : trans->green;
      out.Transparent[2] = grey ? trans->gray : trans->blue;
    }
  }
  return true;
}

bool PngStart(ImageReaderState* state, std::string* error) {
  PngReadCodec* codec = static_cast<PngReadCodec*>(state->Codec);
  ImageInfo& info = state->Info;
  info.Layout = state->Layout;
  if (!SetTransforms(state, codec)) {
    *error = PngFailure(*state, *codec);
    return false;
  }
#ifdef CHROMAVUE_HAVE_ISAL
  if (state->PackedChannels != 0 && state->PackedRowBytes == 0) {
    const uint8_t* h = codec->LastHeader;
    const uint32_t length = static_cast<uint32_t>(h[0]) << 24 | static_cast<uint32_t>(h[1]) << 16 |
                            static_cast<uint32_t>(h[2]) << 8 | h[3];
    std::string refused;
    codec->Fast = PngFastRows::Create(state->File, length, static_cast<uint32_t>(info.Width),
                                      static_cast<uint32_t>(info.Height), state->PackedChannels,
                                      state->PackedDepth, &refused);
    if (!codec->Fast) {
      *error = UnreadableMessage(*state, "PNG", refused);
      return false;
    }
    state->PackedRowBytes = codec->Fast->RowBytes();
    return true;
  }
#endif
  if (info.Interlaced) {
    // Adam7 passes reach every row more than once, so these images are decoded whole.
    const size_t rowBytes = StripeRowBytes(info);
    codec->Whole.reset(new (std::nothrow) uint8_t[rowBytes * static_cast<size_t>(info.Height)]);
    if (!codec->Whole) {
      *error = UnreadableMessage(*state, "PNG", "out of memory");
      return false;
    }
    if (!ReadWhole(codec, rowBytes, info.Height)) {
      *error = PngFailure(*state, *codec);
      return false;
    }
    // libpng writes only each pass's pixels, so the bits after the last pixel of a row of 1, 2
    // or 4 bits a sample would keep what the heap held and reach the output file.
    const int bits = info.Layout == StripeLayout::Indexed ? info.IndexBits : 8;
    const int used = static_cast<int>(static_cast<uint64_t>(info.Width) * bits % 8);
    if (used != 0) {
      const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - used));
      for (int y = 0; y < info.Height; ++y) {
        codec->Whole[static_cast<size_t>(y) * rowBytes + rowBytes - 1] &= keep;
      }
    }
  }
  return true;
}

void PngUnpack(const ImageReaderState& state, const uint8_t* src, uint8_t* dst, int rows) {
  const int channels = state.PackedChannels;
  const bool color = channels >= 3, alpha = channels == 2 || channels == 4;
  const size_t count = static_cast<size_t>(state.Info.Width) * static_cast<size_t>(rows);
  if (state.PackedDepth == 8) {
    for (size_t i = 0; i < count; ++i, src += channels, dst += 4) {
      dst[0] = src[color ? 2 : 0];
      dst[1] = src[color ? 1 : 0];
      dst[2] = src[0];
      dst[3] = alpha ? src[channels - 1] : 255;
    }
    return;
  }
  auto sample = [&src](int k) { return static_cast<uint16_t>(src[2 * k] << 8 | src[2 * k + 1]); };
  const int from[4] = {0, color ? 1 : 0, color ? 2 : 0, channels - 1};
  for (size_t i = 0; i < count; ++i, src += 2 * channels) {
    uint16_t v[4];
    for (int c = 0; c < 3; ++c) v[c] = sample(from[c]);
    v[3] = alpha ? sample(from[3]) : 65535;
    if (state.Layout == StripeLayout::Rgba16) {
      std::memcpy(dst, v, sizeof v);
      dst += sizeof v;
    } else {
      // To 8 bits, rounded to nearest.
      for (int c = 0; c < 4; ++c) v[c] = static_cast<uint16_t>((v[c] * 255u + 32767u) / 65535u);
      *dst++ = static_cast<uint8_t>(v[2]);
      *dst++ = static_cast<uint8_t>(v[1]);
      *dst++ = static_cast<uint8_t>(v[0]);
      *dst++ = static_cast<uint8_t>(v[3]);
    }
  }
}

bool PngReadRows(ImageReaderState* state, uint8_t* dst, int rows, std::string* error) {
  PngReadCodec* codec = static_cast<PngReadCodec*>(state->Codec);
  const size_t rowBytes =
      state->PackedRowBytes != 0 ? state->PackedRowBytes : StripeRowBytes(state->Info);
  if (state->Info.Interlaced) {
    std::memcpy(dst, codec->Whole.get() + static_cast<size_t>(state->RowsRead) * rowBytes,
                rowBytes * static_cast<size_t>(rows));
    return true;
  }
#ifdef CHROMAVUE_HAVE_ISAL
  if (codec->Fast) {
    std::string detail;
    if (!codec->Fast->ReadRows(dst, rows, &detail)) {
      *error = UnreadableMessage(*state, "PNG", detail);
      return false;
    }
    return true;
  }
#endif
  if (!ReadSomeRows(codec, dst, rowBytes, rows)) {
    *error = PngFailure(*state, *codec);
    return false;
  }
  return true;
}
