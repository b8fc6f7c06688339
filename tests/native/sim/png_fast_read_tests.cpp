// The PNG reader's own path for the common kinds against libpng: the same rows for every
// filter, depth and channel count with each unfilter kind, the same metadata, and the same
// refusals of damaged files.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/image_io.h"
#include "sim/png_fast_read.h"
#include "sim/png_unfilter.h"
#include "tests/native/sim/png_fixture.h"

namespace {

// A 32-bit linear congruential generator, so the same n and seed give the same bytes on each run.
// The byte comes from the top of the state because the low bits of such a generator repeat after
// short periods.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

// A kind in this list may not run on the present processor, so each loop over it asks
// UnfilterKindRuns first.
const UnfilterKind AllKinds[] = {UnfilterKind::Scalar, UnfilterKind::Sse2, UnfilterKind::Avx2};

TEST(PngUnfilter, VectorKindsGiveTheScalarBytesForEveryFilterAndPixelSize) {
  // Scalar is left out because it is the reference that the vector kinds are held against.
  for (const UnfilterKind kind : {UnfilterKind::Sse2, UnfilterKind::Avx2}) {
    if (!UnfilterKindRuns(kind)) {
      std::printf("unfilter kind %d does not run here\n", static_cast<int>(kind));
      continue;
    }
    // The whole-pixel sizes of one to four channels: 1, 2, 3 and 4 bytes at 8 bits a sample, 2, 4,
    // 6 and 8 at 16 bits.
    for (const int bpp : {1, 2, 3, 4, 6, 8}) {
      // The counts cover rows shorter than a vector register and rows that end inside one: 1 pixel
      // of 3 bytes is 3 bytes, 333 pixels of 3 bytes are 999, which 16 and 32 do not divide. 64
      // pixels of 1 byte fill whole registers with nothing left over.
      for (const size_t pixels :
           {size_t{1}, size_t{2}, size_t{5}, size_t{11}, size_t{64}, size_t{333}}) {
        const size_t n = pixels * static_cast<size_t>(bpp);
        // Different factors keep the row and the row above it from being the same noise: for n =
        // 10 and bpp = 2 the seeds are 72 and 132.
        const std::vector<uint8_t> raw = Noise(n, static_cast<uint32_t>(n * 7 + bpp));
        const std::vector<uint8_t> prev = Noise(n, static_cast<uint32_t>(n * 13 + bpp));
        for (int filter = 0; filter <= 4; ++filter) {
          // Both rows start as zeros and are compared at full length, so a tail that a vector kind
          // forgets to write shows wherever the scalar byte is not 0.
          std::vector<uint8_t> want(n), got(n);
          UnfilterRow(UnfilterKind::Scalar, filter, raw.data(), prev.data(), want.data(), n, bpp);
          UnfilterRow(kind, filter, raw.data(), prev.data(), got.data(), n, bpp);
          EXPECT_EQ(want, got) << "kind " << static_cast<int>(kind) << " bpp " << bpp << " pixels "
                               << pixels << " filter " << filter;
        }
      }
    }
  }
}

class PngFastReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/png_fast_read_tests.XXXXXX";
    // mkdtemp writes the real name over the X's, so dir has to be a writable array and is copied
    // into Dir only afterwards.
    ASSERT_NE(nullptr, mkdtemp(dir));
    Dir = dir;
  }
  void TearDown() override {
    // Read leaves the reader's switch and unfilter kind as its last call set them. They are put
    // back here so that the next test does not inherit a reader forced onto libpng or onto the
    // scalar kind.
    SetPngFastRead(true, BestUnfilterKind());
    std::system(("rm -rf '" + Dir + "'").c_str());
  }
  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  std::string Dir;
};

// What a reader made of a file: refused, or its rows as read and its metadata.
struct Reading {
  bool Ok = false;
  std::string Error;
  ImageInfo Info;
  std::vector<uint8_t> Rows;
};

// Reads one file from start to end by the chosen path. The switch is set before OpenImage, so that
// opening already happens under it. A refusal at any step returns with Ok still false, Error
// filled in and the rows read so far kept; with ownLayout the rows come in the layout OpenImage
// reported, otherwise as BGRA of 8 bits.
Reading Read(const std::string& path, bool fast, UnfilterKind kind, bool ownLayout) {
  SetPngFastRead(fast, kind);
  Reading r;
  ImageReader reader;
  if (!OpenImage(path, uint64_t{1} << 28, &reader, &r.Info, &r.Error) ||
      !StartImageRows(&reader, ownLayout ? r.Info.Layout : StripeLayout::Bgra8, &r.Error)) {
    return r;
  }
  // Asked only after StartImageRows has been told the layout, since the buffers below are sized
  // for rows of that layout.
  const size_t rowBytes = ReadRowBytes(reader);
  // Uneven calls, so that rows are carried from one call to the next.
  for (int y = 0; y < r.Info.Height;) {
    // For 23 rows the calls ask for 1, 2, 4, 4, 4, 4 and 4. The minimum keeps the last call from
    // running past the image when the height does not come out even.
    const int rows = std::min(1 + y % 4, r.Info.Height - y);
    std::vector<uint8_t> got(rowBytes * static_cast<size_t>(rows));
    if (!ReadImageRows(&reader, got.data(), rows, &r.Error)) return r;
    r.Rows.insert(r.Rows.end(), got.begin(), got.end());
    y += rows;
  }
  r.Ok = true;
  return r;
}

struct Kind {
  int ColorType;
  int Channels;
};
// Channels has to agree with ColorType, because WritePng sizes the rows it hands to libpng from
// Channels alone.
const Kind Kinds[] = {{PNG_COLOR_TYPE_GRAY, 1},
                      {PNG_COLOR_TYPE_GRAY_ALPHA, 2},
                      {PNG_COLOR_TYPE_RGB, 3},
                      {PNG_COLOR_TYPE_RGB_ALPHA, 4}};

// A smooth picture with noise in it, so that every filter has work and Paeth picks each of
// its three neighbours.
std::vector<uint8_t> Picture(int width, int height, int bytesPerPixel) {
  // The seed is fixed, so a given size gives the same picture each time and a failure can be
  // repeated.
  const std::vector<uint8_t> noise = Noise(static_cast<size_t>(width) * height * bytesPerPixel, 99);
  std::vector<uint8_t> v(noise.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < bytesPerPixel; ++c) {
        const size_t i = (static_cast<size_t>(y) * width + x) * bytesPerPixel + c;
        // c counts bytes, not channels, so at 16 bits both halves of a sample vary. Sums past 255
        // wrap in the cast, which puts sharp edges into the ramp: x = 36, y = 22, c = 4 gives 378
        // before the noise and is stored as 122 or a little more.
        v[i] = static_cast<uint8_t>(x * 3 + y * 5 + c * 40 + noise[i] % 9);
      }
    }
  }
  return v;
}

// Written by libpng with one filter for every row (or its own choice, -1), its image data
// in IDAT chunks of at most idatBytes, with metadata before it.
bool WritePng(const std::string& path, const Kind& kind, int depth, int filter, int width,
              int height, size_t idatBytes) {
  // Whole bytes for the depths used here: 3 channels at 16 bits are 48 bits, so 6 bytes.
  const int bytesPerPixel = kind.Channels * depth / 8;
  return WriteStoredPng(
      path, width, height, depth, kind.ColorType, Picture(width, height, bytesPerPixel),
      PNG_INTERLACE_NONE, [&](png_structp png, png_infop info) {
        static const int Filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                                      PNG_FILTER_AVG, PNG_FILTER_PAETH};
        // The index into Filters is the filter's number in the PNG format, so filter 4 picks
        // Paeth. With -1 libpng gets all five and chooses row by row.
        png_set_filter(png, 0, filter < 0 ? PNG_ALL_FILTERS : Filters[filter]);
        // libpng writes an IDAT each time its output buffer is full, so the size of that buffer is
        // what limits the chunks.
        png_set_compression_buffer_size(png, idatBytes);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("a test picture");
        png_set_text(png, info, &text, 1);
      });
}

TEST_F(PngFastReadTest, RowsAndMetadataMatchLibpngForEveryFilterDepthAndChannelCount) {
  for (const Kind& kind : Kinds) {
    for (const int depth : {8, 16}) {
      for (int filter = -1; filter <= 4; ++filter) {
        // Small chunks split the zlib header and rows across IDATs.
        for (const size_t idat : {size_t{6}, size_t{8192}}) {
          // The 6-byte chunks are tried with Paeth only. That leaves seven files for each kind and
          // depth, 56 in all, each read in two layouts by every kind that runs here.
          if (idat == 6 && filter != 4) continue;
          const std::string path = Path("in.png");
          ASSERT_TRUE(WritePng(path, kind, depth, filter, 37, 23, idat));
          const std::string what = "type " + std::to_string(kind.ColorType) + " depth " +
                                   std::to_string(depth) + " filter " + std::to_string(filter) +
                                   " idat " + std::to_string(idat);
          for (const bool ownLayout : {false, true}) {
            const Reading want = Read(path, false, UnfilterKind::Scalar, ownLayout);
            ASSERT_TRUE(want.Ok) << what << ": " << want.Error;
            for (const UnfilterKind unfilter : AllKinds) {
              if (!UnfilterKindRuns(unfilter)) continue;
              const uint64_t started = PngFastReadImagesStarted();
              const Reading got = Read(path, true, unfilter, ownLayout);
              // Exactly one more image must have started on the fast path. Without this check a
              // silent fall back to libpng would compare libpng with itself and pass.
              EXPECT_EQ(started + 1, PngFastReadImagesStarted()) << what;
              ASSERT_TRUE(got.Ok) << what << ": " << got.Error;
              EXPECT_EQ(want.Rows, got.Rows) << what << " kind " << static_cast<int>(unfilter);
              EXPECT_EQ(want.Info.TextChunks, got.Info.TextChunks) << what;
              EXPECT_EQ(want.Info.DensityX, got.Info.DensityX) << what;
              EXPECT_EQ(want.Info.DensityUnit, got.Info.DensityUnit) << what;
              EXPECT_EQ(want.Info.Layout, got.Info.Layout) << what;
            }
          }
        }
      }
    }
  }
}

// Whether the file is of the kinds the fast path reads, from its header and chunks.
bool FastKindOfPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13,
  // CRC 4. Anything shorter has no header to look at.
  if (file.size() < 33) return false;
  // IHDR's data begins at byte 16 with width and height, 4 bytes each, which puts the bit depth at
  // 24, the colour type at 25 and the interlace method at 28. Type 3 is a palette.
  const int depth = static_cast<uint8_t>(file[24]), type = static_cast<uint8_t>(file[25]);
  if (depth < 8 || type == 3 || file[28] != 0) return false;
  const size_t idat = file.find("IDAT"), trns = file.find("tRNS");
  // A tRNS chunk has to stand before the image data, so the same four letters found after the
  // first IDAT are chance bytes and do not count.
  return trns == std::string::npos || trns > idat;
}

// PngSuite's basic images: the fast kinds among them (8 and 16 bits without tRNS) read by
// the fast path, all of them read as libpng reads them.
TEST_F(PngFastReadTest, PngSuiteImagesReadAsLibpngReadsThem) {
  const std::string dir = CHROMAVUE_PNGSUITE;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().stem().string());
  }
  // The directory is listed in no fixed order; sorting makes the runs and their failures come in
  // the same order each time.
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  int fastOnes = 0;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name + ".png";
    const bool expectFast = FastKindOfPng(path);
    fastOnes += expectFast;
    for (const bool ownLayout : {false, true}) {
      const Reading want = Read(path, false, UnfilterKind::Scalar, ownLayout);
      ASSERT_TRUE(want.Ok) << name << ": " << want.Error;
      for (const UnfilterKind unfilter : AllKinds) {
        if (!UnfilterKindRuns(unfilter)) continue;
        const uint64_t started = PngFastReadImagesStarted();
        const Reading got = Read(path, true, unfilter, ownLayout);
        // Checked both ways: one more image for a fast kind and no more for the others, which have
        // to be left to libpng.
        EXPECT_EQ(started + (expectFast ? 1 : 0), PngFastReadImagesStarted()) << name;
        ASSERT_TRUE(got.Ok) << name << ": " << got.Error;
        EXPECT_EQ(want.Rows, got.Rows) << name << " kind " << static_cast<int>(unfilter);
      }
    }
  }
  // Without a single fast kind in the folder the loop above would pass and say nothing about the
  // fast path.
  EXPECT_GT(fastOnes, 0);
}

// --- Damaged files, built chunk by chunk ------------------------------------------------------

std::string U32(uint32_t v) {
  // Most significant byte first, as PNG stores its numbers: 700 becomes 00 00 02 BC.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The CRC covers the type and the data but not the length in front of them.
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
  return U32(static_cast<uint32_t>(data.size())) + body + U32(crc);
}

std::string Ihdr(uint32_t width, uint32_t height) {
  // The five bytes are depth 8, colour type 2 (RGB), compression 0, filter method 0 and no
  // interlace. The length is given because the literal holds zero bytes that would otherwise end
  // the string early.
  return Chunk("IHDR", U32(width) + U32(height) + std::string("\x08\x02\x00\x00\x00", 5));
}

std::string Deflate(const std::string& data) {
  // compressBound gives the worst case, so compress2 cannot run out of room. It puts the true
  // length into size, and the string is cut to that.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
            data.size(), 6);
  out.resize(size);
  return out;
}

// IDAT chunks of at most `piece` bytes.
std::string Idats(const std::string& stream, size_t piece) {
  std::string out;
  for (size_t at = 0; at < stream.size(); at += piece)
    out += Chunk("IDAT", stream.substr(at, piece));
  return out;
}

const std::string Signature("\x89PNG\r\n\x1a\n", 8);
// A row with its filter byte is 40 * 3 + 1 = 121 bytes, so the 30 rows make 3630 bytes before
// compression.
constexpr uint32_t W = 40, H = 30;

// RGB rows, each filter in turn.
std::string Filtered() {
  // Noise hardly compresses, so the stream is long enough to fill several IDATs of 700 bytes. The
  // first byte of each row is then overwritten with a valid filter type, 0 to 4.
  const std::vector<uint8_t> noise = Noise(H * (W * 3 + 1), 5);
  std::string rows(noise.begin(), noise.end());
  for (uint32_t y = 0; y < H; ++y) rows[y * (W * 3 + 1)] = static_cast<char>(y % 5);
  return rows;
}

std::vector<std::pair<std::string, std::string>> DamagedFiles() {
  const std::string rows = Filtered();
  const std::string stream = Deflate(rows);
  const std::string idats = Idats(stream, 700);
  const std::string head = Signature + Ihdr(W, H);
  const std::string end = Chunk("IEND", "");
  const std::string good = head + idats + end;
  // The two bytes of a zlib header, read as one big-endian number, must divide by 31. 0x789D does
  // not. 0x8898 is 31 * 1128 and 0x78BB is 31 * 997, so these two get past that check and only the
  // window size or the dictionary bit is wrong.
  std::vector<std::pair<std::string, std::string>> files = {
      {"good", good},
      {"one IDAT", head + Idats(stream, 1 << 20) + end},
      {"no IEND", head + idats},
      {"garbage after IEND", good + "garbage"},
      {"garbage after the image data", head + idats + "garbage garbage garbage"},
      {"a chunk between the IDATs", head + Idats(stream.substr(0, 700), 700) +
                                        Chunk("tEXt", std::string("k\0v", 3)) +
                                        Idats(stream.substr(700), 700) + end},
      {"an empty IDAT between", head + Idats(stream.substr(0, 700), 700) + Chunk("IDAT", "") +
                                    Idats(stream.substr(700), 700) + end},
      {"IDATs after the stream ends", head + idats + Chunk("IDAT", "more") + end},
      {"too little image data", Signature + Ihdr(W, H + 1) + idats + end},
      {"too much image data", Signature + Ihdr(W, H - 1) + idats + end},
      {"a stream cut short", head + Idats(stream.substr(0, stream.size() - 40), 700) + end},
      {"no Adler-32", head + Idats(stream.substr(0, stream.size() - 4), 700) + end},
      {"a wrong Adler-32", head + Idats(stream.substr(0, stream.size() - 1) + "\x55", 700) + end},
      {"a bad zlib header check", head + Idats("\x78\x9d" + stream.substr(2), 700) + end},
      {"a window beyond 32K", head + Idats("\x88\x98" + stream.substr(2), 700) + end},
      {"a preset dictionary", head + Idats("\x78\xbb" + stream.substr(2), 700) + end},
      {"a bad filter type",
       [&] {
         // The type byte of row 7, at 7 * 121 = 847, becomes 5, one past the last filter. The rows
         // are compressed again afterwards, so the checksums are right and only the filter is at
         // fault.
         std::string bad = rows;
         bad[7 * (W * 3 + 1)] = 5;
         return head + Idats(Deflate(bad), 700) + end;
       }()},
      {"an IDAT longer than the file", head + U32(0x10000) + "IDAT" + stream},
      {"a first IDAT longer than any image data",
       head + Chunk("IDAT", stream + std::string(3 << 20, '\0')) + end},
      {"an IDAT longer than any image data",
       head + Idats(stream.substr(0, 700), 700) +
           Chunk("IDAT", stream.substr(700) + std::string(3 << 20, '\0')) + end},
  };
  // Corrupt deflate data, CRCs mended, and broken CRCs, in each IDAT.
  for (size_t at = 0; at < stream.size(); at += 301) {
    std::string damaged = stream;
    // XOR with a value other than 0 is sure to change the byte. The first round, at 0, hits the
    // zlib header and the later ones the data behind it.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    files.push_back(
        {"deflate data damaged at " + std::to_string(at), head + Idats(damaged, 700) + end});
  }
  // A full chunk is 712 bytes: 700 of data and 12 of length, type and CRC. Byte 711 of a chunk is
  // therefore the last of its CRC; the minimum finds the same byte in the last chunk, which may be
  // shorter.
  for (size_t chunk = 0; chunk * 712 < idats.size(); ++chunk) {
    std::string damaged = good;
    const size_t crcAt = head.size() + std::min(chunk * 712 + 711, idats.size() - 1);
    damaged[crcAt] = static_cast<char>(damaged[crcAt] ^ 1);
    files.push_back({"CRC of IDAT " + std::to_string(chunk), damaged});
  }
  // Cut anywhere in the image data and at its end.
  for (size_t at = head.size(); at <= good.size(); at += at < good.size() - 40 ? 97 : 1) {
    files.push_back({"cut at " + std::to_string(at), good.substr(0, at)});
  }
  return files;
}

TEST_F(PngFastReadTest, DamagedFilesAreRefusedWhereLibpngRefusesThem) {
  for (const auto& [what, bytes] : DamagedFiles()) {
    const std::string path = Path("damaged.png");
    // The stream is a temporary, so it is closed, and the bytes are in the file, before the first
    // read below.
    std::ofstream(path, std::ios::binary) << bytes;
    const Reading want = Read(path, false, UnfilterKind::Scalar, false);
    const uint64_t started = PngFastReadImagesStarted();
    const Reading got = Read(path, true, BestUnfilterKind(), false);
    // If both readers refused a sound file they would agree and pass, so these two must be
    // accepted outright.
    if (what == "good" || what == "one IDAT") {
      EXPECT_TRUE(got.Ok) << got.Error;
    }
    // When both refuse, only the start of the message is compared: the reason after it may be
    // worded differently by the two paths.
    if (!got.Ok && !want.Ok) {
      EXPECT_EQ(0u, got.Error.find("'" + path + "' is not a readable PNG file: ")) << got.Error;
      continue;
    }
    EXPECT_EQ(want.Ok, got.Ok) << what << ": libpng '" << want.Error << "', fast '" << got.Error
                               << "'";
    // A damaged file that libpng still accepts must come from the fast path too, with the same
    // rows.
    if (want.Ok && got.Ok) {
      EXPECT_EQ(started + 1, PngFastReadImagesStarted()) << what;
      EXPECT_EQ(want.Rows, got.Rows) << what;
    }
  }
}

}  // namespace
