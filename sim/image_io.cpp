// Format recognition and dispatch to the codec files.
#include "sim/image_io.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/color_profile.h"
#include "sim/image_codecs.h"

namespace {

// Bytes read from the start of a file to recognise it: enough for every signature.
constexpr size_t HeadBytes = 16;

// A stream that cannot seek back (a pipe on standard input) is read through this: it first
// gives back the bytes taken to recognise the format, then the rest of the stream.
struct PrefixedStream {
  std::FILE* Inner;
  bool OwnsInner;
  unsigned char Prefix[HeadBytes];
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

// One part of a format's signature: Length bytes at Offset.
struct MagicPart {
  size_t Offset;
  const char* Bytes;
  size_t Length;
};

// Each format's name, signature, extensions (the first is the one written), capabilities and
// operations, indexed by ImageFormat.
struct CodecEntry {
  const char* Name;
  MagicPart Magic[2];  // a part of Length 0 is unused
  const char* Extensions[3];
  CodecCapabilities Can;
  bool (*Open)(ImageReaderState*, std::string*);
  bool (*Start)(ImageReaderState*, std::string*);
  bool (*ReadRows)(ImageReaderState*, uint8_t*, int, std::string*);
  void (*Unpack)(const ImageReaderState&, const uint8_t*, uint8_t*, int);
  bool (*Begin)(ImageWriterState*, std::string*);
  void (*Prepare)(const ImageWriterState&, Stripe*);
  bool (*Commit)(ImageWriterState*, Stripe*, std::string*);
  bool (*End)(ImageWriterState*, std::string*);
};

constexpr CodecCapabilities PngCan() {
  CodecCapabilities c;
  c.KeepsAlpha = true;
  c.WritesGrey = true;
  c.WritesPalette = true;
  c.WritesSixteenBits = true;
  c.WritesTransparentColor = true;
  return c;  // Adam7 files decode whole, but that is the file's, not the format's (Interlaced)
}

constexpr CodecCapabilities JpegCan() {
  CodecCapabilities c;
  c.WritesGrey = true;
  return c;
}

constexpr CodecCapabilities WebpCan() {
  CodecCapabilities c;
  c.KeepsAlpha = true;
  c.ChoosesLossless = true;
  c.DecodesWhole = true;
  c.EncodesWhole = true;
  return c;
}

const CodecEntry Codecs[] = {
    {"png",
     {{0, reinterpret_cast<const char*>(PngSignature), sizeof PngSignature}, {}},
     {".png"},
     PngCan(),
     PngOpen,
     PngStart,
     PngReadRows,
     PngUnpack,
     PngBegin,
     PngPrepare,
     PngCommit,
     PngEnd},
    {"jpeg",
     {{0, "\xFF\xD8\xFF", 3}, {}},
     {".jpg", ".jpeg"},
     JpegCan(),
     JpegOpen,
     JpegStart,
     JpegReadRows,
     nullptr,
     JpegBegin,
     JpegPrepare,
     JpegCommit,
     JpegEnd},
    {"webp",
     {{0, "RIFF", 4}, {8, "WEBP", 4}},
     {".webp"},
     WebpCan(),
     WebpOpen,
     WebpStart,
     WebpReadRows,
     nullptr,
     WebpBegin,
     nullptr,
     WebpCommit,
     WebpEnd},
};
static_assert(sizeof Codecs / sizeof Codecs[0] == ImageFormatCount, "one entry per ImageFormat");

bool Recognise(const unsigned char* b, size_t n, ImageFormat* format) {
  for (const CodecEntry& codec : Codecs) {
    bool match = true;
    for (const MagicPart& part : codec.Magic) {
      if (part.Length == 0) continue;
      match = match && part.Offset + part.Length <= n &&
              std::memcmp(b + part.Offset, part.Bytes, part.Length) == 0;
    }
    if (match) {
      *format = static_cast<ImageFormat>(&codec - Codecs);
      return true;
    }
  }
  return false;
}

const CodecEntry& CodecOf(ImageFormat format) { return Codecs[static_cast<int>(format)]; }

// A path as messages show it: control bytes as \xNN, so that a message stays one line.
std::string ShownPath(const std::string& path) {
  std::string shown;
  for (char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(u));
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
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

const char* ImageFormatName(ImageFormat format) { return CodecOf(format).Name; }

const char* ImageFormatExtension(ImageFormat format) { return CodecOf(format).Extensions[0]; }

const CodecCapabilities& CapabilitiesOf(ImageFormat format) { return CodecOf(format).Can; }

bool ImageFormatFromName(const std::string& name, ImageFormat* format) {
  for (const CodecEntry& codec : Codecs) {
    if (name == codec.Name) {
      *format = static_cast<ImageFormat>(&codec - Codecs);
      return true;
    }
  }
  return false;
}

bool ImageFormatFromExtension(const std::string& path, ImageFormat* format) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const char* ext = path.c_str() + dot;
  for (const CodecEntry& codec : Codecs) {
    for (const char* known : codec.Extensions) {
      if (known != nullptr && strcasecmp(ext, known) == 0) {
        *format = static_cast<ImageFormat>(&codec - Codecs);
        return true;
      }
    }
  }
  return false;
}

std::string ImageExtensionList() {
  std::string list;
  for (const CodecEntry& codec : Codecs) {
    for (const char* known : codec.Extensions) {
      if (known != nullptr) list += (list.empty() ? "" : ", ") + std::string(known);
    }
  }
  return list;
}

std::string UnreadableMessage(const ImageReaderState& state, const char* kind,
                              const std::string& detail) {
  return "'" + state.Name + "' is not a readable " + kind + " file: " + detail;
}

bool TakeColorProfile(ImageReaderState* state, const uint8_t* profile, size_t size,
                      std::string* error) {
  std::string detail;
  if (!CheckColorProfile(profile, size, state->Info.Grey, &detail)) {
    *error = "'" + state->Name + "': " + detail;
    return false;
  }
  state->Info.IccProfile.assign(profile, profile + size);
  return true;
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
  s->Name = path == "-" ? "standard input" : ShownPath(path);
  s->MaxPixels = maxPixels;
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read '" + s->Name + "': " + std::strerror(errno);
    return false;
  }
  s->File = file;
  s->OwnsFile = path != "-";
  unsigned char head[HeadBytes] = {};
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

StripeRowsWanted WantedStripeRows(const ImageWriter& writer) { return writer.State->WantedRows; }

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
