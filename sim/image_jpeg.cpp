// JPEG through libjpeg-turbo's libjpeg interface, row by row in both directions; its BGRA
// extensions give and take the pixel kernel's layout directly.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "sim/colour_profile.h"
#include "sim/exif.h"
#include "sim/image_codecs.h"

namespace {

// What an APP1 segment of XMP starts with, its terminating zero included.
const char XmpSignature[] = "http://ns.adobe.com/xap/1.0/";

// libjpeg's errors end in error_exit; it jumps back here with the message kept.
struct JpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->Message);
  std::longjmp(e->Jump, 1);
}

// Silent, but a warning (level -1: data cut short or damaged, rows padded with grey) is
// still counted, as libjpeg's own hook does, so that the reader can refuse the file.
void OnJpegMessage(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

void InitError(JpegError* e) {
  jpeg_std_error(&e->Manager);
  e->Manager.error_exit = OnJpegError;
  e->Manager.emit_message = OnJpegMessage;
  e->Message[0] = '\0';
}

struct JpegReadCodec {
  JpegError Error;
  jpeg_decompress_struct Info;
  bool Created = false;
  size_t IccBytes = 0;  // in the APP2 parts of an ICC profile
};

void CloseJpegReader(ImageReaderState* state) {
  JpegReadCodec* codec = static_cast<JpegReadCodec*>(state->Codec);
  if (codec->Created) jpeg_destroy_decompress(&codec->Info);
  delete codec;
  state->Codec = nullptr;
}

std::string JpegFailure(const ImageReaderState& state, const JpegReadCodec& codec) {
  return UnreadableMessage(state, "JPEG", codec.Error.Message[0] ? codec.Error.Message : "damaged");
}

bool ReadJpegHeader(ImageReaderState* state, JpegReadCodec* codec) {
  if (setjmp(codec->Error.Jump)) return false;
  jpeg_create_decompress(&codec->Info);
  codec->Created = true;
  jpeg_stdio_src(&codec->Info, state->File);
  jpeg_save_markers(&codec->Info, JPEG_APP0 + 1, 0xFFFF);  // EXIF
  jpeg_save_markers(&codec->Info, JPEG_APP0 + 2, 0xFFFF);  // ICC profile, in parts
  jpeg_read_header(&codec->Info, TRUE);
  static const char IccSignature[] = "ICC_PROFILE";  // its zero included, then the part
  jpeg_saved_marker_ptr xmp = nullptr;
  for (jpeg_saved_marker_ptr m = codec->Info.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 2 && m->data_length > sizeof IccSignature + 1 &&
        std::memcmp(m->data, IccSignature, sizeof IccSignature) == 0) {
      codec->IccBytes += m->data_length - sizeof IccSignature - 2;
    }
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      state->Info.Orientation = ExifOrientation(m->data + 6, m->data_length - 6);
      state->Info.Exif = ExifWithoutOrientation(m->data + 6, m->data_length - 6);
    }
    if (m->marker == JPEG_APP0 + 1 && m->data_length > sizeof XmpSignature &&
        std::memcmp(m->data, XmpSignature, sizeof XmpSignature) == 0) {
      xmp = m;  // the last is kept
    }
  }
  if (xmp != nullptr) {
    state->Info.Xmp = XmpWithoutOrientation(
        std::string(reinterpret_cast<const char*>(xmp->data) + sizeof XmpSignature,
                    xmp->data_length - sizeof XmpSignature));
  }
  if (codec->Info.saw_JFIF_marker && codec->Info.X_density > 0 && codec->Info.Y_density > 0) {
    const int units[3] = {4, 1, 2};  // JFIF: aspect only, per inch, per centimetre
    state->Info.DensityUnit = codec->Info.density_unit <= 2 ? units[codec->Info.density_unit] : 0;
    state->Info.DensityX = codec->Info.X_density;
    state->Info.DensityY = codec->Info.Y_density;
  }
  return true;
}

// The profile in its APP2 parts, checked once the image's colour model is known. Parts out of
// sequence are a damaged profile (libjpeg only warns), not damaged image data.
bool ReadJpegProfile(ImageReaderState* state, JpegReadCodec* codec, std::string* error) {
  if (codec->IccBytes == 0) return true;
  if (codec->IccBytes > MaxColorProfileBytes) {
    return TakeColorProfile(state, nullptr, codec->IccBytes, error);
  }
  if (setjmp(codec->Error.Jump)) {
    *error = JpegFailure(*state, *codec);
    return false;
  }
  const long warnings = codec->Error.Manager.num_warnings;
  JOCTET* profile = nullptr;
  unsigned int length = 0;
  const bool read = jpeg_read_icc_profile(&codec->Info, &profile, &length) && profile != nullptr;
  codec->Error.Manager.num_warnings = warnings;
  static const uint8_t Nothing = 0;
  const bool ok = read ? TakeColorProfile(state, profile, length, error)
                       : TakeColorProfile(state, &Nothing, 0, error);
  std::free(profile);
  return ok;
}

bool StartJpeg(JpegReadCodec* codec) {
  if (setjmp(codec->Error.Jump)) return false;
  codec->Info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&codec->Info);
  return true;
}

bool ReadJpegRows(JpegReadCodec* codec, uint8_t* dst, size_t rowBytes, int rows) {
  if (setjmp(codec->Error.Jump)) return false;
  for (int y = 0; y < rows;) {
    JSAMPROW row = dst + static_cast<size_t>(y) * rowBytes;
    const JDIMENSION got = jpeg_read_scanlines(&codec->Info, &row, 1);
    if (got == 0) return false;
    y += static_cast<int>(got);
  }
  return true;
}

struct JpegWriteCodec {
  JpegError Error;
  jpeg_compress_struct Info;
  bool Created = false;
  std::vector<uint8_t> GreyRow;
};

void CloseJpegWriter(ImageWriterState* state) {
  JpegWriteCodec* codec = static_cast<JpegWriteCodec*>(state->Codec);
  if (codec->Created) jpeg_destroy_compress(&codec->Info);
  delete codec;
  state->Codec = nullptr;
}

// JFIF holds a density per inch or per centimetre (16 bits each), or an aspect ratio.
void SetJpegDensity(const ImageInfo& info, jpeg_compress_struct* c) {
  uint32_t x = info.DensityX, y = info.DensityY;
  int unit = info.DensityUnit == 1 ? 1 : info.DensityUnit == 2 ? 2 : info.DensityUnit == 4 ? 0 : -1;
  if (info.DensityUnit == 3) {
    x = static_cast<uint32_t>(x * 0.0254 + 0.5);  // per metre to per inch
    y = static_cast<uint32_t>(y * 0.0254 + 0.5);
    unit = 1;
  }
  if (unit < 0 || x == 0 || y == 0 || x > 65535 || y > 65535) return;
  c->density_unit = static_cast<UINT8>(unit);
  c->X_density = static_cast<UINT16>(x);
  c->Y_density = static_cast<UINT16>(y);
}

bool StartJpegCompress(ImageWriterState* state, JpegWriteCodec* codec) {
  if (setjmp(codec->Error.Jump)) return false;
  jpeg_create_compress(&codec->Info);
  codec->Created = true;
  jpeg_stdio_dest(&codec->Info, state->File);
  codec->Info.image_width = static_cast<JDIMENSION>(state->Info.Width);
  codec->Info.image_height = static_cast<JDIMENSION>(state->Info.Height);
  if (state->Info.Grey) {
    codec->Info.input_components = 1;
    codec->Info.in_color_space = JCS_GRAYSCALE;
  } else {
    codec->Info.input_components = 4;
    codec->Info.in_color_space = JCS_EXT_BGRX;
  }
  jpeg_set_defaults(&codec->Info);
  jpeg_set_quality(&codec->Info, state->Options.Quality, TRUE);
  SetJpegDensity(state->Info, &codec->Info);
  if (!state->Info.Grey && !state->Options.ChromaSubsampled) {
    // A colour tool's output is judged by its colours: keep chroma at full resolution.
    codec->Info.comp_info[0].h_samp_factor = 1;
    codec->Info.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&codec->Info, TRUE);
  const std::vector<uint8_t>& exif = state->Info.Exif;
  if (!exif.empty() && exif.size() <= 65533 - 6) {
    std::vector<uint8_t> segment = {'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), exif.begin(), exif.end());
    jpeg_write_marker(&codec->Info, JPEG_APP0 + 1, segment.data(),
                      static_cast<unsigned int>(segment.size()));
  }
  const std::string& xmp = state->Info.Xmp;
  if (!xmp.empty() && xmp.size() <= 65533 - sizeof XmpSignature) {
    std::vector<uint8_t> segment(XmpSignature, XmpSignature + sizeof XmpSignature);
    segment.insert(segment.end(), xmp.begin(), xmp.end());
    jpeg_write_marker(&codec->Info, JPEG_APP0 + 1, segment.data(),
                      static_cast<unsigned int>(segment.size()));
  }
  const std::vector<uint8_t>& profile = state->Info.IccProfile;
  if (!profile.empty()) {
    jpeg_write_icc_profile(&codec->Info, profile.data(), static_cast<unsigned int>(profile.size()));
  }
  return true;
}

bool WriteJpegRows(ImageWriterState* state, JpegWriteCodec* codec, const Stripe& stripe) {
  if (setjmp(codec->Error.Jump)) return false;
  const size_t rowBytes = StripeRowBytes(state->Info);
  for (int y = 0; y < stripe.Rows; ++y) {
    const uint8_t* src = stripe.Pixels.data() + static_cast<size_t>(y) * rowBytes;
    JSAMPROW row = const_cast<JSAMPROW>(src);
    if (state->Info.Grey) {
      for (int x = 0; x < state->Info.Width; ++x) codec->GreyRow[x] = src[x * 4 + 1];
      row = codec->GreyRow.data();
    }
    jpeg_write_scanlines(&codec->Info, &row, 1);
  }
  return true;
}

bool FinishJpeg(JpegWriteCodec* codec) {
  if (setjmp(codec->Error.Jump)) return false;
  jpeg_finish_compress(&codec->Info);
  return true;
}

}  // namespace

bool JpegOpen(ImageReaderState* state, std::string* error) {
  JpegReadCodec* codec = new JpegReadCodec;
  state->Codec = codec;
  state->CloseCodec = CloseJpegReader;
  InitError(&codec->Error);
  codec->Info.err = &codec->Error.Manager;
  if (!ReadJpegHeader(state, codec)) {
    *error = JpegFailure(*state, *codec);
    return false;
  }
  const jpeg_decompress_struct& d = codec->Info;
  if (!WithinPixelLimit(*state, d.image_width, d.image_height, error)) return false;
  if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK) {
    *error = UnreadableMessage(*state, "JPEG", "CMYK images are not supported");
    return false;
  }
  state->Info.Width = static_cast<int>(d.image_width);
  state->Info.Height = static_cast<int>(d.image_height);
  state->Info.Grey = d.jpeg_color_space == JCS_GRAYSCALE;
  state->Info.Lossless = false;
  state->Info.Layout = StripeLayout::Bgra8;
  return ReadJpegProfile(state, codec, error);
}

bool JpegStart(ImageReaderState* state, std::string* error) {
  JpegReadCodec* codec = static_cast<JpegReadCodec*>(state->Codec);
  if (!StartJpeg(codec)) {
    *error = JpegFailure(*state, *codec);
    return false;
  }
  return true;
}

bool JpegReadRows(ImageReaderState* state, uint8_t* dst, int rows, std::string* error) {
  JpegReadCodec* codec = static_cast<JpegReadCodec*>(state->Codec);
  if (!ReadJpegRows(codec, dst, StripeRowBytes(state->Info), rows)) {
    *error = JpegFailure(*state, *codec);
    return false;
  }
  // libjpeg pads a cut file with grey and only warns; a cut file is an error here.
  if (codec->Error.Manager.num_warnings > 0) {
    *error = UnreadableMessage(*state, "JPEG", "the data is cut short or damaged");
    return false;
  }
  return true;
}

bool JpegBegin(ImageWriterState* state, std::string* error) {
  JpegWriteCodec* codec = new JpegWriteCodec;
  state->Codec = codec;
  state->CloseCodec = CloseJpegWriter;
  InitError(&codec->Error);
  codec->Info.err = &codec->Error.Manager;
  codec->GreyRow.resize(static_cast<size_t>(state->Info.Width));
  if (state->Info.Layout != StripeLayout::Bgra8 || !StartJpegCompress(state, codec)) {
    *error = codec->Error.Message[0] ? codec->Error.Message : "cannot start JPEG";
    return false;
  }
  return true;
}

bool JpegCommit(ImageWriterState* state, Stripe* stripe, std::string* error) {
  JpegWriteCodec* codec = static_cast<JpegWriteCodec*>(state->Codec);
  if (!WriteJpegRows(state, codec, *stripe)) {
    *error = codec->Error.Message;
    return false;
  }
  return true;
}

bool JpegEnd(ImageWriterState* state, std::string* error) {
  JpegWriteCodec* codec = static_cast<JpegWriteCodec*>(state->Codec);
  if (!FinishJpeg(codec)) {
    *error = codec->Error.Message;
    return false;
  }
  return true;
}
