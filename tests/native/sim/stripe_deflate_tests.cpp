// The PNG writer's deflate: pieces compressed apart on each library the build has join into
// one zlib stream that zlib inflates, and into image data libpng reads, at every level.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sim/stripe_deflate.h"

namespace {

std::vector<DeflateLibrary> Libraries() {
  std::vector<DeflateLibrary> all = {DeflateLibrary::Zlib};
  if (HaveDeflateLibrary(DeflateLibrary::Isal)) all.push_back(DeflateLibrary::Isal);
  return all;
}

const char* NameOf(DeflateLibrary library) {
  return library == DeflateLibrary::Isal ? "ISA-L" : "zlib";
}

// Photo-like bytes (smooth with a little noise) followed by noise that does not compress.
std::vector<uint8_t> Sample(size_t smooth, size_t noise) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(smooth + noise);
  for (size_t i = 0; i < smooth; ++i) {
    data[i] = static_cast<uint8_t>((i / 3 % 200) + (random() & 3));
  }
  for (size_t i = smooth; i < data.size(); ++i) data[i] = static_cast<uint8_t>(random());
  return data;
}

// A zlib stream of data cut into pieces of the given sizes (the rest in the last piece),
// each compressed into a buffer of its own with ReadAhead bytes after it.
bool JoinedStream(DeflateLibrary library, int level, const std::vector<uint8_t>& data,
                  const std::vector<size_t>& cuts, std::vector<uint8_t>* stream) {
  *stream = {0x78, 0x01};
  size_t at = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t size = k < cuts.size() ? cuts[k] : data.size() - at;
    std::vector<uint8_t> piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                               data.begin() + static_cast<std::ptrdiff_t>(at + size));
    piece.resize(size + DeflateReadAhead);
    if (!DeflatePiece(library, level, piece.data(), size, k == cuts.size(), stream)) return false;
    at += size;
  }
  const uint32_t adler = Adler32Of(1, data.data(), data.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    stream->push_back(static_cast<uint8_t>(adler >> shift));
  return true;
}

TEST(StripeDeflate, PiecesJoinIntoOneZlibStreamOnEveryLibraryAndLevel) {
  const std::vector<uint8_t> data = Sample(600000, 150000);
  // Empty and one-byte pieces, pieces around the 64 KiB stored-block size, noise.
  const std::vector<std::vector<size_t>> cutSets = {
      {}, {0, 1, 65535, 65537}, {200000, 200000, 200000, 0}, {749999}};
  for (DeflateLibrary library : Libraries()) {
    for (int level : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
      for (const std::vector<size_t>& cuts : cutSets) {
        SCOPED_TRACE(std::string(NameOf(library)) + " level " + std::to_string(level) + ", " +
                     std::to_string(cuts.size() + 1) + " pieces");
        std::vector<uint8_t> stream;
        ASSERT_TRUE(JoinedStream(library, level, data, cuts, &stream));
        std::vector<uint8_t> back(data.size() + 1);
        uLongf length = back.size();
        ASSERT_EQ(Z_OK, uncompress(back.data(), &length, stream.data(), stream.size()));
        back.resize(length);
        EXPECT_TRUE(back == data);
        if (level > 0) {
          EXPECT_LT(stream.size(), data.size());
        }
      }
    }
  }
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  Put32(png, static_cast<uint32_t>(crc32(0, png->data() + start, png->size() - start)));
}

TEST(StripeDeflate, LibpngReadsTheJoinedImageDataOnEveryLibrary) {
  // RGB rows with filter type 0, cut into stripes of rows as the writer cuts them.
  const uint32_t width = 333, height = 257;
  const size_t rowBytes = 1 + width * 3;
  std::vector<uint8_t> rgb = Sample(width * height * 3 / 2, width * height * 3 / 2);
  rgb.resize(width * height * 3);
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  }
  for (DeflateLibrary library : Libraries()) {
    for (int level : {1, 5, 9}) {
      SCOPED_TRACE(std::string(NameOf(library)) + " level " + std::to_string(level));
      std::vector<uint8_t> stream;
      ASSERT_TRUE(JoinedStream(library, level, raw, {rowBytes * 40, rowBytes * 1, rowBytes * 100},
                               &stream));
      std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      std::vector<uint8_t> ihdr;
      Put32(&ihdr, width);
      Put32(&ihdr, height);
      ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
      PutChunk(&png, "IHDR", ihdr);
      PutChunk(&png, "IDAT", stream);
      PutChunk(&png, "IEND", {});
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()))
          << image.message;
      image.format = PNG_FORMAT_RGB;
      std::vector<uint8_t> got(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, got.data(), 0, nullptr)) << image.message;
      EXPECT_TRUE(got == rgb);
    }
  }
}

TEST(StripeDeflate, ChecksumsContinueAsZlibsDo) {
  const std::vector<uint8_t> data = Sample(100000, 100000);
  // Whole, and in parts that continue one another (odd lengths, an empty one).
  for (const std::vector<size_t>& cuts :
       std::vector<std::vector<size_t>>{{}, {1, 0, 7, 65535}, {99999, 3}}) {
    uint32_t adler = 1, crc = 0;
    size_t at = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
      const size_t size = k < cuts.size() ? cuts[k] : data.size() - at;
      adler = Adler32Of(adler, data.data() + at, size);
      crc = Crc32Of(crc, data.data() + at, size);
      at += size;
    }
    EXPECT_EQ(adler32_z(1, data.data(), data.size()), adler) << cuts.size();
    EXPECT_EQ(crc32_z(0, data.data(), data.size()), crc) << cuts.size();
  }
}

}  // namespace
