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
  bool OwnsInner;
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
  PrefixedStream* s = static_cast<PrefixedStream*>(cookie);
  const int result = s->OwnsInner ? std::fclose(s->Inner) : 0;
  delete s;
  return result;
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

// Each format's name, extension and operations, indexed by ImageFormat.
struct CodecEntry {
  const char* Name;
  const char* Extension;
  bool (*Open)(ImageReaderState*, std::string*);
  bool (*Start)(ImageReaderState*, std::string*);
  bool (*ReadRows)(ImageReaderState*, uint8_t*, int, std::string*);
  void (*Unpack)(const ImageReaderState&, const uint8_t*, uint8_t*, int);
  bool (*Begin)(ImageWriterState*, std::string*);
  void (*Prepare)(const ImageWriterState&, Stripe*);
  bool (*Commit)(ImageWriterState*, Stripe*, std::string*);
  bool (*End)(ImageWriterState*, std::string*);
};

const CodecEntry Codecs[] = {
    {"png", ".png", PngOpen, PngStart, PngReadRows, PngUnpack, PngBegin, PngPrepare, PngCommit,
     PngEnd},
    {"jpeg", ".jpg", JpegOpen, JpegStart, JpegReadRows, nullptr, JpegBegin, nullptr, JpegCommit,
     JpegEnd},
    {"webp", ".webp", WebpOpen, WebpStart, WebpReadRows, nullptr, WebpBegin, nullptr, WebpCommit,
     WebpEnd},
};

const CodecEntry& CodecOf(ImageFormat format) { return Codecs[static_cast<int>(format)]; }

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

const char* ImageFormatName(ImageFormat format) { return CodecOf(format).Name; }

const char* ImageFormatExtension(ImageFormat format) { return CodecOf(format).Extension; }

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
    PrefixedStream* p = new PrefixedStream{file, s->OwnsFile, {}, got, 0};
    std::memcpy(p->Prefix, head, got);
    cookie_io_functions_t io{ReadPrefixed, nullptr, nullptr, ClosePrefixed};
    std::FILE* wrapped = fopencookie(p, "rb", io);
    if (wrapped == nullptr) {
      delete p;
      *error = "cannot read '" + s->Name + "': out of memory";
      return false;
    }
    s->File = wrapped;
    s->OwnsFile = true;  // the wrapper closes the inner stream if that was ours
  }
  const bool ok = CodecOf(s->Format).Open(s, error);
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
  return CodecOf(s->Format).Start(s, error);
}

bool ReadImageRows(ImageReader* reader, uint8_t* dst, int rows, std::string* error) {
  ImageReaderState* s = reader->State.get();
  if (rows <= 0 || s->RowsRead + rows > s->Info.Height) {
    *error = "internal: rows past the end of '" + s->Name + "'";
    return false;
  }
  const bool ok = CodecOf(s->Format).ReadRows(s, dst, rows, error);
  if (ok) s->RowsRead += rows;
  return ok;
}

bool RowsNeedUnpacking(const ImageReader& reader) { return reader.State->PackedRowBytes != 0; }

size_t ReadRowBytes(const ImageReader& reader) {
  const ImageReaderState& s = *reader.State;
  return s.PackedRowBytes != 0 ? s.PackedRowBytes : StripeRowBytes(s.Info);
}

void UnpackImageRows(const ImageReader& reader, const uint8_t* src, uint8_t* dst, int rows) {
  const CodecEntry& codec = CodecOf(reader.State->Format);
  if (codec.Unpack != nullptr) codec.Unpack(*reader.State, src, dst, rows);
}

bool BeginImage(std::FILE* file, const ImageInfo& info, const EncodeOptions& options,
                ImageWriter* writer, std::string* error) {
  ImageWriterState* s = writer->State.get();
  s->File = file;
  s->Info = info;
  s->Options = options;
  return CodecOf(info.Format).Begin(s, error);
}

void PrepareStripe(const ImageWriter& writer, Stripe* stripe) {
  const CodecEntry& codec = CodecOf(writer.State->Info.Format);
  if (codec.Prepare != nullptr) codec.Prepare(*writer.State, stripe);
}

bool CommitStripe(ImageWriter* writer, Stripe* stripe, std::string* error) {
  ImageWriterState* s = writer->State.get();
  const bool ok = CodecOf(s->Info.Format).Commit(s, stripe, error);
  if (ok) s->RowsWritten += stripe->Rows;
  return ok;
}

bool EndImage(ImageWriter* writer, std::string* error) {
  ImageWriterState* s = writer->State.get();
  if (s->RowsWritten != s->Info.Height) {
    *error = "internal: image ended early";
    return false;
  }
  return CodecOf(s->Info.Format).End(s, error);
}
