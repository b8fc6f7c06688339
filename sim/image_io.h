#pragma once

// Image files for chromavue-sim, read and written in stripes of rows so that memory stays
// bounded whatever the image size. One file per codec library (image_png_read.cpp and
// image_png_write.cpp, image_jpeg.cpp, image_webp.cpp), one entry each in image_io.cpp's codec
// table; this header is all the rest of chromavue-sim sees of them.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class ImageFormat : int32_t { Png = 0, Jpeg = 1, Webp = 2 };
constexpr int ImageFormatCount = 3;

// How the rows of a stripe are laid out in memory.
enum class StripeLayout : int32_t {
  Bgra8 = 0,    // B, G, R, A bytes: the pixel kernel's layout
  Rgba16 = 1,   // R, G, B, A as native-endian uint16_t
  Indexed = 2,  // palette indices packed as in the file (IndexBits per pixel); for grey of 1, 2
                // or 4 bits (Grey), the grey samples, with the levels as the palette
};

struct ImageInfo {
  int Width = 0;
  int Height = 0;
  ImageFormat Format = ImageFormat::Png;
  StripeLayout Layout = StripeLayout::Bgra8;
  bool Alpha = false;               // an alpha channel or transparency
  bool Grey = false;                // stored as grey levels
  bool Lossless = true;             // WebP: stored lossless; JPEG is never lossless
  int IndexBits = 8;                // Indexed: 1, 2, 4 or 8
  bool Interlaced = false;          // PNG Adam7: decoded whole, not in stripes
  std::vector<uint8_t> Palette;     // Indexed: B, G, R, A per entry
  std::vector<uint8_t> IccProfile;  // the colour profile the file carries, if any
  // PNG grey or RGB whose transparency is one colour (tRNS), at the file's depth (grey: the
  // first). Reading gives that colour alpha 0; a PNG writer given it writes tRNS, no alpha.
  bool TransparentColor = false;
  uint16_t Transparent[3] = {};
  int Orientation = 1;        // EXIF: 1 upright, 2 to 8 mirrored and/or turned
  std::vector<uint8_t> Exif;  // the EXIF block (TIFF) without orientation and thumbnail
  std::string Xmp;            // the XMP packet without orientation
  // Physical pixel density: 0 none, 1 per inch, 2 per centimetre, 3 per metre, 4 only the
  // aspect ratio of a pixel.
  int DensityUnit = 0;
  uint32_t DensityX = 0;
  uint32_t DensityY = 0;
  // PNG text chunks (tEXt, zTXt, iTXt) before the image data, as stored: the type and the data.
  // None larger than MaxKeptChunkBytes, at most MaxKeptTextBytes in all; the rest are skipped.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> TextChunks;
};

constexpr size_t MaxKeptChunkBytes = size_t{1} << 20;
constexpr size_t MaxKeptTextBytes = size_t{4} << 20;

size_t StripeRowBytes(const ImageInfo& info);

// "png", "jpeg" or "webp".
const char* ImageFormatName(ImageFormat format);

// The format of that name.
bool ImageFormatFromName(const std::string& name, ImageFormat* format);

// The format a file name's extension names (any case).
bool ImageFormatFromExtension(const std::string& path, ImageFormat* format);

// Every extension ImageFormatFromExtension knows: ".png, .jpg, ...".
std::string ImageExtensionList();

// The extension written for a format, with its dot.
const char* ImageFormatExtension(ImageFormat format);

// The format written when neither --format nor the output's name says which.
constexpr ImageFormat FallbackImageFormat = ImageFormat::Png;

// What a format's reader and writer can do: callers ask these, never which format it is.
struct CodecCapabilities {
  bool KeepsAlpha = false;              // writes an alpha channel
  bool WritesGrey = false;              // writes grey levels as grey, not as RGB
  bool WritesPalette = false;           // writes Indexed rows: a palette, or grey of 1 to 4 bits
  bool WritesSixteenBits = false;       // writes Rgba16 rows
  bool WritesTransparentColor = false;  // one colour transparent without an alpha channel
  bool ChoosesLossless = false;  // files are stored lossless or lossy, Info.Lossless says which
  bool DecodesWhole = false;     // the reader holds the whole picture, not a stripe of it
  bool EncodesWhole = false;     // the writer holds the whole picture (4 bytes a pixel) to its end
};

const CodecCapabilities& CapabilitiesOf(ImageFormat format);

struct EncodeOptions {
  int Compression = 5;            // PNG zlib level 0-9
  int Quality = 90;               // JPEG and lossy WebP, 1-100
  bool Lossless = false;          // WebP
  bool ChromaSubsampled = false;  // JPEG: 4:2:0 instead of 4:4:4
};

// --- Reading -------------------------------------------------------------------------------

struct ImageReaderState;

struct ImageReader {
  ImageReader();
  ~ImageReader();
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;
  std::unique_ptr<ImageReaderState> State;
};

// Opens path ("-": standard input), recognises the format by its content and reads the
// header into *info. Refuses images of more than maxPixels pixels before allocating any.
bool OpenImage(const std::string& path, uint64_t maxPixels, ImageReader* reader, ImageInfo* info,
               std::string* error);

// Chooses the layout of the rows to come: info's own layout, or Bgra8 for any image. Call
// once, after OpenImage.
bool StartImageRows(ImageReader* reader, StripeLayout layout, std::string* error);

// The next rows, each ReadRowBytes long, written to dst without padding.
bool ReadImageRows(ImageReader* reader, uint8_t* dst, int rows, std::string* error);

// Rows arrive in the chosen layout, or (where a reader leaves the conversion to the worker
// threads) as the file stores them, to be turned into the layout by UnpackImageRows.
bool RowsNeedUnpacking(const ImageReader& reader);
size_t ReadRowBytes(const ImageReader& reader);

// Safe on any thread; dst holds rows of StripeRowBytes.
void UnpackImageRows(const ImageReader& reader, const uint8_t* src, uint8_t* dst, int rows);

// --- Writing -------------------------------------------------------------------------------

// One stripe on its way from decoding to the file.
struct Stripe {
  int FirstRow = 0;
  int Rows = 0;
  bool Last = false;
  std::vector<uint8_t> Packed;   // the rows as read, when they need unpacking
  std::vector<uint8_t> Pixels;   // the rows in the writer's layout
  std::vector<uint8_t> Encoded;  // what PrepareStripe made of them
  uint32_t Check = 0;            // PNG: Adler-32 of the stripe's part of the stream
  size_t CheckLength = 0;
};

struct ImageWriterState;

struct ImageWriter {
  ImageWriter();
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;
  std::unique_ptr<ImageWriterState> State;
};

// Starts an image of info (its Format, Layout, Alpha, Grey and Palette) on file.
bool BeginImage(std::FILE* file, const ImageInfo& info, const EncodeOptions& options,
                ImageWriter* writer, std::string* error);

// How the writer wants the stripes cut: every stripe but the last a multiple of Multiple rows
// (JPEG: its MCU rows), so each starts on one; at most Most rows when not 0 (a writer whose
// stripes cost nothing in size to cut keeps them short, and the memory they hold small).
struct StripeRowsWanted {
  int Multiple = 1;
  int Most = 0;
};
StripeRowsWanted WantedStripeRows(const ImageWriter& writer);

// The part of encoding that may run on any thread, stripes in any order.
void PrepareStripe(const ImageWriter& writer, Stripe* stripe);

// The rest, stripes in order of rows, on one thread.
bool CommitStripe(ImageWriter* writer, Stripe* stripe, std::string* error);

// Ends the image after its last stripe.
bool EndImage(ImageWriter* writer, std::string* error);
