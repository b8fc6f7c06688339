// WebP through libwebp. Its encoder takes one whole picture, so WebP images are held whole
// (at most 16383x16383 pixels, the format's own limit), unlike PNG and JPEG.
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>

#include "sim/color_profile.h"
#include "sim/exif.h"
#include "sim/image_codecs.h"

namespace {

// A file larger than this is not read into memory.
constexpr size_t MaxWebpFileBytes = size_t{1} << 30;

struct WebpReadCodec {
  std::vector<uint8_t> File;
  uint8_t* Pixels = nullptr;  // BGRA, from WebPDecodeBGRA
};

// Where the payload of the first chunk of that type in a RIFF WebP file lies (*size bytes),
// or null.
const uint8_t* FindWebpChunk(const std::vector<uint8_t>& file, const char type[4], size_t* size) {
  size_t at = 12;
  while (at + 8 <= file.size()) {
    *size = static_cast<size_t>(file[at + 4]) | static_cast<size_t>(file[at + 5]) << 8 |
            static_cast<size_t>(file[at + 6]) << 16 | static_cast<size_t>(file[at + 7]) << 24;
    if (*size > file.size() - at - 8) break;
    if (std::memcmp(&file[at], type, 4) == 0) return file.data() + at + 8;
    at += 8 + *size + (*size & 1);
  }
  *size = 0;
  return nullptr;
}

// The payload of the first chunk of that type, or nothing.
std::vector<uint8_t> WebpChunk(const std::vector<uint8_t>& file, const char type[4]) {
  size_t size = 0;
  const uint8_t* data = FindWebpChunk(file, type, &size);
  return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
}

void CloseWebpReader(ImageReaderState* state) {
  WebpReadCodec* codec = static_cast<WebpReadCodec*>(state->Codec);
  WebPFree(codec->Pixels);
  delete codec;
  state->Codec = nullptr;
}

struct WebpWriteCodec {
  std::vector<uint8_t> Pixels;  // BGRA, whole picture
};

void CloseWebpWriter(ImageWriterState* state) {
  delete static_cast<WebpWriteCodec*>(state->Codec);
  state->Codec = nullptr;
}

}  // namespace

bool WebpOpen(ImageReaderState* state, std::string* error) {
  WebpReadCodec* codec = new WebpReadCodec;
  state->Codec = codec;
  state->CloseCodec = CloseWebpReader;
  // The RIFF header gives the size of what follows; read that much and no more.
  uint8_t head[12];
  if (std::fread(head, 1, 12, state->File) != 12) {
    *error = UnreadableMessage(*state, "WebP", "cut short");
    return false;
  }
  const size_t riff = static_cast<size_t>(head[4]) | static_cast<size_t>(head[5]) << 8 |
                      static_cast<size_t>(head[6]) << 16 | static_cast<size_t>(head[7]) << 24;
  if (riff < 4 || riff > MaxWebpFileBytes) {
    *error = UnreadableMessage(*state, "WebP", "bad RIFF size");
    return false;
  }
  // Read in pieces, so that a size the file does not have costs no memory.
  codec->File.assign(head, head + 12);
  const size_t total = 8 + riff;
  while (codec->File.size() < total) {
    const size_t have = codec->File.size();
    const size_t piece = std::min(total - have, size_t{1} << 20);
    codec->File.resize(have + piece);
    if (std::fread(codec->File.data() + have, 1, piece, state->File) != piece) {
      *error = UnreadableMessage(*state, "WebP", "cut short");
      return false;
    }
    // The profile comes right after VP8X: one over the cap is refused before the rest is read.
    const std::vector<uint8_t>& f = codec->File;
    if (have == 12 && f.size() >= 38 && std::memcmp(&f[12], "VP8X", 4) == 0 &&
        std::memcmp(&f[30], "ICCP", 4) == 0) {
      const size_t size = static_cast<size_t>(f[34]) | static_cast<size_t>(f[35]) << 8 |
                          static_cast<size_t>(f[36]) << 16 | static_cast<size_t>(f[37]) << 24;
      if (size > MaxColorProfileBytes) return TakeColorProfile(state, nullptr, size, error);
    }
  }
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(codec->File.data(), codec->File.size(), &features) != VP8_STATUS_OK) {
    *error = UnreadableMessage(*state, "WebP", "damaged header");
    return false;
  }
  if (features.has_animation) {
    *error = UnreadableMessage(*state, "WebP", "animations are not supported");
    return false;
  }
  if (!WithinPixelLimit(*state, static_cast<uint64_t>(features.width),
                        static_cast<uint64_t>(features.height), error)) {
    return false;
  }
  state->Info.Width = features.width;
  state->Info.Height = features.height;
  state->Info.Alpha = features.has_alpha != 0;
  state->Info.Lossless = features.format == 2;
  size_t profileSize = 0;
  const uint8_t* profile = FindWebpChunk(codec->File, "ICCP", &profileSize);
  if (profile != nullptr && !TakeColorProfile(state, profile, profileSize, error)) return false;
  std::vector<uint8_t> exif = WebpChunk(codec->File, "EXIF");
  // Some writers keep JPEG's "Exif\0\0" before the TIFF header.
  const size_t skip = exif.size() > 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0 ? 6 : 0;
  if (exif.size() > skip) {
    state->Info.Orientation = ExifOrientation(exif.data() + skip, exif.size() - skip);
    if (exif.size() <= MaxKeptChunkBytes) {
      state->Info.Exif = ExifWithoutOrientation(exif.data() + skip, exif.size() - skip);
    }
  }
  const std::vector<uint8_t> xmp = WebpChunk(codec->File, "XMP ");
  if (xmp.size() <= MaxKeptChunkBytes) {
    state->Info.Xmp = XmpWithoutOrientation(std::string(xmp.begin(), xmp.end()));
  }
  state->Info.Layout = StripeLayout::Bgra8;
  return true;
}

bool WebpStart(ImageReaderState* state, std::string* error) {
  WebpReadCodec* codec = static_cast<WebpReadCodec*>(state->Codec);
  int width = 0, height = 0;
  codec->Pixels = WebPDecodeBGRA(codec->File.data(), codec->File.size(), &width, &height);
  std::vector<uint8_t>().swap(codec->File);
  if (codec->Pixels == nullptr || width != state->Info.Width || height != state->Info.Height) {
    *error = UnreadableMessage(*state, "WebP", "damaged image data");
    return false;
  }
  return true;
}

bool WebpReadRows(ImageReaderState* state, uint8_t* dst, int rows, std::string*) {
  WebpReadCodec* codec = static_cast<WebpReadCodec*>(state->Codec);
  const size_t rowBytes = StripeRowBytes(state->Info);
  std::memcpy(dst, codec->Pixels + static_cast<size_t>(state->RowsRead) * rowBytes,
              rowBytes * static_cast<size_t>(rows));
  return true;
}

bool WebpBegin(ImageWriterState* state, std::string* error) {
  WebpWriteCodec* codec = new WebpWriteCodec;
  state->Codec = codec;
  state->CloseCodec = CloseWebpWriter;
  if (state->Info.Layout != StripeLayout::Bgra8 || state->Info.Width > WEBP_MAX_DIMENSION ||
      state->Info.Height > WEBP_MAX_DIMENSION) {
    *error = "WebP images are at most 16383x16383 pixels";
    return false;
  }
  codec->Pixels.resize(StripeRowBytes(state->Info) * static_cast<size_t>(state->Info.Height));
  return true;
}

bool WebpCommit(ImageWriterState* state, Stripe* stripe, std::string*) {
  WebpWriteCodec* codec = static_cast<WebpWriteCodec*>(state->Codec);
  const size_t rowBytes = StripeRowBytes(state->Info);
  std::memcpy(codec->Pixels.data() + static_cast<size_t>(stripe->FirstRow) * rowBytes,
              stripe->Pixels.data(), rowBytes * static_cast<size_t>(stripe->Rows));
  return true;
}

bool WebpEnd(ImageWriterState* state, std::string* error) {
  WebpWriteCodec* codec = static_cast<WebpWriteCodec*>(state->Codec);
  const ImageInfo& info = state->Info;
  const int stride = static_cast<int>(StripeRowBytes(info));
  if (!info.Alpha) {
    // Opaque output: make every alpha 255 so that the encoder stores no alpha plane.
    for (size_t i = 3; i < codec->Pixels.size(); i += 4) codec->Pixels[i] = 255;
  }
  uint8_t* out = nullptr;
  const size_t size =
      state->Options.Lossless
          ? WebPEncodeLosslessBGRA(codec->Pixels.data(), info.Width, info.Height, stride, &out)
          : WebPEncodeBGRA(codec->Pixels.data(), info.Width, info.Height, stride,
                           static_cast<float>(state->Options.Quality), &out);
  std::vector<uint8_t>().swap(codec->Pixels);
  if (size == 0) {
    WebPFree(out);
    *error = "WebP encoding failed";
    return false;
  }
  WebPData file{out, size};
  WebPData marked{nullptr, 0};
  if (!info.IccProfile.empty() || !info.Exif.empty() || !info.Xmp.empty()) {
    // The profile and EXIF go into chunks of their own, which the extended format (VP8X)
    // announces.
    WebPMux* mux = WebPMuxCreate(&file, 0);
    const WebPData profile{info.IccProfile.data(), info.IccProfile.size()};
    const WebPData exif{info.Exif.data(), info.Exif.size()};
    const WebPData xmp{reinterpret_cast<const uint8_t*>(info.Xmp.data()), info.Xmp.size()};
    const bool muxed =
        mux != nullptr &&
        (info.IccProfile.empty() || WebPMuxSetChunk(mux, "ICCP", &profile, 0) == WEBP_MUX_OK) &&
        (info.Exif.empty() || WebPMuxSetChunk(mux, "EXIF", &exif, 0) == WEBP_MUX_OK) &&
        (info.Xmp.empty() || WebPMuxSetChunk(mux, "XMP ", &xmp, 0) == WEBP_MUX_OK) &&
        WebPMuxAssemble(mux, &marked) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    if (!muxed) {
      WebPFree(out);
      WebPDataClear(&marked);
      *error = "WebP encoding failed (metadata)";
      return false;
    }
    file = marked;
  }
  const bool ok = std::fwrite(file.bytes, 1, file.size, state->File) == file.size;
  WebPFree(out);
  WebPDataClear(&marked);
  if (!ok) *error = std::strerror(errno);
  return ok;
}
