// JPEG through libjpeg-turbo's libjpeg interface; its BGRA extensions give and take the pixel
// kernel's layout directly. Reading is row by row; writing encodes each stripe apart on the
// worker threads and joins them (jpeg_join.h).
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "sim/color_profile.h"
#include "sim/exif.h"
#include "sim/image_codecs.h"
#include "sim/jpeg_join.h"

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
  size_t IccBytes = 0;     // in the APP2 parts of an ICC profile
  bool IccMarked = false;  // an APP2 says it holds part of one, even if it holds nothing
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
    if (m->marker == JPEG_APP0 + 2 && m->data_length >= sizeof IccSignature &&
        std::memcmp(m->data, IccSignature, sizeof IccSignature) == 0) {
      codec->IccMarked = true;
      if (m->data_length > sizeof IccSignature + 1) {
        codec->IccBytes += m->data_length - sizeof IccSignature - 2;
      }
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
// sequence are a damaged profile (libjpeg only warns), not damaged image data; so are parts
// that hold nothing (libjpeg skips them), as an empty iCCP or ICCP is.
bool ReadJpegProfile(ImageReaderState* state, JpegReadCodec* codec, std::string* error) {
  if (!codec->IccMarked) return true;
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

// A libjpeg destination that appends to a vector: a stripe's JPEG, or the file's head.
struct VectorDestination {
  jpeg_destination_mgr Manager;
  std::vector<uint8_t>* Out;
};

void InitVectorDestination(j_compress_ptr info) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
  if (d->Out->size() < 4096) d->Out->resize(4096);
  d->Manager.next_output_byte = d->Out->data();
  d->Manager.free_in_buffer = d->Out->size();
}

boolean GrowVectorDestination(j_compress_ptr info) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
  const size_t used = d->Out->size();  // libjpeg calls this with the buffer full
  d->Out->resize(used * 2);
  d->Manager.next_output_byte = d->Out->data() + used;
  d->Manager.free_in_buffer = d->Out->size() - used;
  return TRUE;
}

size_t VectorDestinationUsed(j_compress_ptr info) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
  return static_cast<size_t>(d->Manager.next_output_byte - d->Out->data());
}

void TermVectorDestination(j_compress_ptr info) {
  VectorDestination* d = reinterpret_cast<VectorDestination*>(info->dest);
  d->Out->resize(VectorDestinationUsed(info));
}

void UseVectorDestination(jpeg_compress_struct* info, VectorDestination* d,
                          std::vector<uint8_t>* out) {
  d->Out = out;
  d->Manager.init_destination = InitVectorDestination;
  d->Manager.empty_output_buffer = GrowVectorDestination;
  d->Manager.term_destination = TermVectorDestination;
  info->dest = &d->Manager;
}

struct JpegWriteCodec {
  JpegError Error;
  jpeg_compress_struct Info;
  bool Created = false;
  int McuRows = 8;  // pixel rows an MCU row covers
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

// The same tables and sampling for the file's head and every stripe, so that the stripes
// join: quality, subsampling and libjpeg's standard Huffman tables (not optimised per stripe).
void SetJpegParameters(const ImageWriterState& state, JDIMENSION height, jpeg_compress_struct* c) {
  c->image_width = static_cast<JDIMENSION>(state.Info.Width);
  c->image_height = height;
  if (state.Info.Grey) {
    c->input_components = 1;
    c->in_color_space = JCS_GRAYSCALE;
  } else {
    c->input_components = 4;
    c->in_color_space = JCS_EXT_BGRX;
  }
  jpeg_set_defaults(c);
  jpeg_set_quality(c, state.Options.Quality, TRUE);
  c->optimize_coding = FALSE;
  if (!state.Info.Grey && !state.Options.ChromaSubsampled) {
    // A colour tool's output is judged by its colours: keep chroma at full resolution.
    c->comp_info[0].h_samp_factor = 1;
    c->comp_info[0].v_samp_factor = 1;
  }
}

// The head of the file: SOI, JFIF and the kept metadata. The tables, frame and data follow
// from the stripes.
bool WriteJpegHead(ImageWriterState* state, JpegWriteCodec* codec, std::vector<uint8_t>* head) {
  VectorDestination destination;
  if (setjmp(codec->Error.Jump)) return false;
  jpeg_create_compress(&codec->Info);
  codec->Created = true;
  UseVectorDestination(&codec->Info, &destination, head);
  SetJpegParameters(*state, static_cast<JDIMENSION>(state->Info.Height), &codec->Info);
  SetJpegDensity(state->Info, &codec->Info);
  codec->McuRows = 8 * codec->Info.comp_info[0].v_samp_factor;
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
  // The markers are written as they are given; the frame would come with the first rows.
  head->resize(VectorDestinationUsed(&codec->Info));
  jpeg_abort_compress(&codec->Info);
  return true;
}

// One stripe as a JPEG of its own, each MCU row a restart interval unless it is the whole
// image. Each worker thread keeps its encoder.
struct StripeEncoder {
  JpegError Error;
  jpeg_compress_struct Info;
  bool Created = false;
  std::vector<uint8_t> GreyRow;
  std::vector<uint8_t> Out;
  ~StripeEncoder() {
    if (Created) jpeg_destroy_compress(&Info);
  }
};

bool EncodeJpegStripe(const ImageWriterState& state, const Stripe& stripe, StripeEncoder* e) {
  VectorDestination destination;
  if (setjmp(e->Error.Jump)) {
    if (e->Created) jpeg_abort_compress(&e->Info);
    return false;
  }
  if (!e->Created) {
    InitError(&e->Error);
    e->Info.err = &e->Error.Manager;
    jpeg_create_compress(&e->Info);
    e->Created = true;
  }
  UseVectorDestination(&e->Info, &destination, &e->Out);
  SetJpegParameters(state, static_cast<JDIMENSION>(stripe.Rows), &e->Info);
  e->Info.write_JFIF_header = FALSE;  // the file's head has it
  const bool whole = stripe.FirstRow == 0 && stripe.Last;
  e->Info.restart_in_rows = whole ? 0 : 1;
  jpeg_start_compress(&e->Info, TRUE);
  const size_t rowBytes = StripeRowBytes(state.Info);
  e->GreyRow.resize(static_cast<size_t>(state.Info.Width));
  for (int y = 0; y < stripe.Rows; ++y) {
    const uint8_t* src = stripe.Pixels.data() + static_cast<size_t>(y) * rowBytes;
    JSAMPROW row = const_cast<JSAMPROW>(src);
    if (state.Info.Grey) {
      for (int x = 0; x < state.Info.Width; ++x) e->GreyRow[x] = src[x * 4 + 1];
      row = e->GreyRow.data();
    }
    jpeg_write_scanlines(&e->Info, &row, 1);
  }
  jpeg_finish_compress(&e->Info);
  return true;
}

}  // namespace

void JpegPrepare(const ImageWriterState& state, Stripe* stripe) {
  const JpegWriteCodec& codec = *static_cast<const JpegWriteCodec*>(state.Codec);
  thread_local StripeEncoder encoder;
  stripe->Encoded.clear();
  const bool onMcuRows =
      stripe->FirstRow % codec.McuRows == 0 && (stripe->Last || stripe->Rows % codec.McuRows == 0);
  JpegStripeParts parts;
  if (!onMcuRows || !EncodeJpegStripe(state, *stripe, &encoder) ||
      !SplitJpegStripe(encoder.Out, &parts)) {
    return;
  }
  AppendJpegStripe(encoder.Out, parts, stripe->FirstRow / codec.McuRows, state.Info.Height,
                   stripe->Last, &stripe->Encoded);
}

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
  std::vector<uint8_t> head;
  if (state->Info.Layout != StripeLayout::Bgra8 || !WriteJpegHead(state, codec, &head)) {
    *error = codec->Error.Message[0] ? codec->Error.Message : "cannot start JPEG";
    return false;
  }
  // Cutting costs a restart marker, which every MCU row has anyway: short stripes of two MCU
  // rows keep the rows in flight few.
  state->WantedRows.Multiple = codec->McuRows;
  state->WantedRows.Most = 2 * codec->McuRows;
  if (std::fwrite(head.data(), 1, head.size(), state->File) != head.size()) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool JpegCommit(ImageWriterState* state, Stripe* stripe, std::string* error) {
  const JpegWriteCodec& codec = *static_cast<const JpegWriteCodec*>(state->Codec);
  if (stripe->FirstRow % codec.McuRows != 0 || (!stripe->Last && stripe->Rows % codec.McuRows)) {
    *error = "internal: a JPEG stripe does not start on an MCU row";
    return false;
  }
  const std::vector<uint8_t>& data = stripe->Encoded;
  if (data.empty()) {
    *error = "JPEG compression failed (out of memory)";
    return false;
  }
  if (std::fwrite(data.data(), 1, data.size(), state->File) != data.size()) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

bool JpegEnd(ImageWriterState*, std::string*) { return true; }
