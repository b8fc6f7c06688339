// Format recognition and dispatch to the codec files.
#include "sim/image_io.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "sim/image_codecs.h"

namespace {

// A stream that cannot seek back (a pipe on standard input) is read through this: it first
// gives back the bytes taken to recognise the format, then the rest of the stream.
struct PrefixedStream {
  std::FILE* Inner;
  unsigned char Prefix[16];
  size_t Length;
  size_t Offset;
};

ssize_t ReadPrefixed(void* cookie, char* buffer, size_t size) {
  PrefixedStream* s = static_cast<PrefixedStream*>(cookie);
  if (s->Offset < s->Length) {
    const size_t n = std::min(size, s->Length - s->Offset);
    std::memcpy(buffer, s->Prefix + s->Offset, n);
    s->Offset += n;
    return static_cast<ssize_t>(n);
  }
  const size_t n = std::fread(buffer, 1, size, s->Inner);
  return n == 0 && std::ferror(s->Inner) ? -1 : static_cast<ssize_t>(n);
}

int ClosePrefixed(void* cookie) {
  delete static_cast<PrefixedStream*>(cookie);
  return 0;
}

bool Recognise(const unsigned char* b, size_t n, ImageFormat* format) {
  static const unsigned char Png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(b, Png, 8) == 0) {
    *format = ImageFormat::Png;
    return true;
  }
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    *format = ImageFormat::Jpeg;
    return true;
  }
  if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) {
    *format = ImageFormat::Webp;
    return true;
  }
  return false;
}

}  // namespace

ImageReader::ImageReader() : State(new ImageReaderState) {}

ImageReader::~ImageReader() {
  if (State->CloseCodec != nullptr) State->CloseCodec(State.get());
  if (State->OwnsFile && State->File != nullptr) std::fclose(State->File);
}

ImageWriter::ImageWriter() : State(new ImageWriterState) {}

ImageWriter::~ImageWriter() {
  if (State->CloseCodec != nullptr) State->CloseCodec(State.get());
}

size_t StripeRowBytes(const ImageInfo& info) {
  const size_t w = static_cast<size_t>(info.Width);
  switch (info.Layout) {
    case StripeLayout::Bgra8:
      return w * 4;
    case StripeLayout::Rgba16:
      return w * 8;
    case StripeLayout::Indexed:
      return (w * static_cast<size_t>(info.IndexBits) + 7) / 8;
  }
  return 0;
}

const char* ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "png";
    case ImageFormat::Jpeg:
      return "jpeg";
    case ImageFormat::Webp:
      return "webp";
  }
  return "";
}

const char* ImageFormatExtension(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return ".png";
    case ImageFormat::Jpeg:
      return ".jpg";
    case ImageFormat::Webp:
      return ".webp";
  }
  return "";
}

bool ImageFormatFromExtension(const std::string& path, ImageFormat* format) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const char* ext = path.c_str() + dot;
  if (strcasecmp(ext, ".png") == 0) {
    *format = ImageFormat::Png;
  } else if (strcasecmp(ext, ".jpg") == 0 || strcasecmp(ext, ".jpeg") == 0) {
    *format = ImageFormat::Jpeg;
  } else if (strcasecmp(ext, ".webp") == 0) {
    *format = ImageFormat::Webp;
  } else {
    return false;
  }
  return true;
}

std::string UnreadableMessage(const ImageReaderState& state, const char* kind,
                              const std::string& detail) {
  return "'" + state.Name + "' is not a readable " + kind + " file: " + detail;
}

bool WithinPixelLimit(const ImageReaderState& state, uint64_t width, uint64_t height,
                      std::string* error) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
      width * height > state.MaxPixels) {
    *error = "'" + state.Name + "' is " + std::to_string(width) + "x" + std::to_string(height) +
             " pixels, more than the limit of " + std::to_string(state.MaxPixels) +
             " (--max-pixels)";
    return false;
  }
  return true;
}

bool OpenImage(const std::string& path, uint64_t maxPixels, ImageReader* reader, ImageInfo* info,
               std::string* error) {
  ImageReaderState* s = reader->State.get();
  s->Name = path == "-" ? "standard input" : path;
  s->MaxPixels = maxPixels;
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  s->File = file;
  s->OwnsFile = path != "-";
  unsigned char head[16] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  if (std::ferror(file)) {
    *error = "cannot read '" + s->Name + "': " + std::strerror(errno);
    return false;
  }
  if (!Recognise(head, got, &s->Format)) {
    *error = "'" + s->Name + "' is not a PNG, JPEG or WebP file";
    return false;
  }
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    PrefixedStream* p = new PrefixedStream{file, {}, got, 0};
    std::memcpy(p->Prefix, head, got);
    cookie_io_functions_t io{ReadPrefixed, nullptr, nullptr, ClosePrefixed};
    std::FILE* wrapped = fopencookie(p, "rb", io);
    if (wrapped == nullptr) {
      delete p;
      *error = "cannot read '" + s->Name + "': out of memory";
      return false;
    }
    s->File = wrapped;
    s->OwnsFile = true;  // closing the wrapper leaves the inner stream open
  }
  bool ok = false;
  switch (s->Format) {
    case ImageFormat::Png:
      ok = PngOpen(s, error);
      break;
    case ImageFormat::Jpeg:
      ok = JpegOpen(s, error);
      break;
    case ImageFormat::Webp:
      ok = WebpOpen(s, error);
      break;
  }
  if (!ok) return false;
  s->Info.Format = s->Format;
  *info = s->Info;
  return true;
}

bool StartImageRows(ImageReader* reader, StripeLayout layout, std::string* error) {
  ImageReaderState* s = reader->State.get();
  if (layout != StripeLayout::Bgra8 && layout != s->Info.Layout) {
    *error = "internal: layout not offered";
    return false;
  }
  s->Layout = layout;
  switch (s->Format) {
    case ImageFormat::Png:
      return PngStart(s, error);
    case ImageFormat::Jpeg:
      return JpegStart(s, error);
    case ImageFormat::Webp:
      return WebpStart(s, error);
  }
  return false;
}

bool ReadImageRows(ImageReader* reader, uint8_t* dst, int rows, std::string* error) {
  ImageReaderState* s = reader->State.get();
  if (rows <= 0 || s->RowsRead + rows > s->Info.Height) {
    *error = "internal: rows past the end of '" + s->Name + "'";
    return false;
  }
  bool ok = false;
  switch (s->Format) {
    case ImageFormat::Png:
      ok = PngReadRows(s, dst, rows, error);
      break;
    case ImageFormat::Jpeg:
      ok = JpegReadRows(s, dst, rows, error);
      break;
    case ImageFormat::Webp:
      ok = WebpReadRows(s, dst, rows, error);
      break;
  }
  if (ok) s->RowsRead += rows;
  return ok;
}

bool RowsNeedUnpacking(const ImageReader& reader) { return reader.State->PackedRowBytes != 0; }

size_t ReadRowBytes(const ImageReader& reader) {
  const ImageReaderState& s = *reader.State;
  return s.PackedRowBytes != 0 ? s.PackedRowBytes : StripeRowBytes(s.Info);
}

void UnpackImageRows(const ImageReader& reader, const uint8_t* src, uint8_t* dst, int rows) {
  if (reader.State->Format == ImageFormat::Png) PngUnpack(*reader.State, src, dst, rows);
}

bool BeginImage(std::FILE* file, const ImageInfo& info, const EncodeOptions& options,
                ImageWriter* writer, std::string* error) {
  ImageWriterState* s = writer->State.get();
  s->File = file;
  s->Info = info;
  s->Options = options;
  switch (info.Format) {
    case ImageFormat::Png:
      return PngBegin(s, error);
    case ImageFormat::Jpeg:
      return JpegBegin(s, error);
    case ImageFormat::Webp:
      return WebpBegin(s, error);
  }
  return false;
}

void PrepareStripe(const ImageWriter& writer, Stripe* stripe) {
  if (writer.State->Info.Format == ImageFormat::Png) PngPrepare(*writer.State, stripe);
}

bool CommitStripe(ImageWriter* writer, Stripe* stripe, std::string* error) {
  ImageWriterState* s = writer->State.get();
  bool ok = false;
  switch (s->Info.Format) {
    case ImageFormat::Png:
      ok = PngCommit(s, stripe, error);
      break;
    case ImageFormat::Jpeg:
      ok = JpegCommit(s, stripe, error);
      break;
    case ImageFormat::Webp:
      ok = WebpCommit(s, stripe, error);
      break;
  }
  if (ok) s->RowsWritten += stripe->Rows;
  return ok;
}

bool EndImage(ImageWriter* writer, std::string* error) {
  ImageWriterState* s = writer->State.get();
  if (s->RowsWritten != s->Info.Height) {
    *error = "internal: image ended early";
    return false;
  }
  switch (s->Info.Format) {
    case ImageFormat::Png:
      return PngEnd(s, error);
    case ImageFormat::Jpeg:
      return JpegEnd(s, error);
    case ImageFormat::Webp:
      return WebpEnd(s, error);
  }
  return false;
}
