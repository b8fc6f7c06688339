// The libpng reader on interlaced images of fewer than 8 bits a sample: the bits after a row's
// last pixel are zero, whatever the heap held, so that no stray memory reaches an output.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/image_io.h"
#include "tests/native/sim/png_fixture.h"

namespace {

// Grey of `depth` bits, Adam7, each sample (x + y) mod the levels.
bool WriteInterlacedGrey(const std::string& path, int width, int height, int depth) {
  const size_t rowBytes = (static_cast<size_t>(width) * depth + 7) / 8;
  std::vector<uint8_t> bytes(rowBytes * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = (x + y) % (1 << depth);
      const int bit = x * depth;
      bytes[y * rowBytes + bit / 8] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
    }
  }
  return WriteStoredPng(path, width, height, depth, PNG_COLOR_TYPE_GRAY, bytes,
                        PNG_INTERLACE_ADAM7);
}

TEST(PngRead, InterlacedRowsOfFewerThanEightBitsEndInZeroBits) {
  char dir[] = "/tmp/png_read_tests.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  for (const int depth : {1, 2, 4}) {
    for (const int width : {1, 3, 13}) {
      const std::string path = std::string(dir) + "/in.png";
      ASSERT_TRUE(WriteInterlacedGrey(path, width, 9, depth));
      ImageReader reader;
      ImageInfo info;
      std::string error;
      ASSERT_TRUE(OpenImage(path, 1 << 20, &reader, &info, &error)) << error;
      ASSERT_EQ(StripeLayout::Indexed, info.Layout);
      ASSERT_TRUE(StartImageRows(&reader, info.Layout, &error)) << error;
      const size_t rowBytes = ReadRowBytes(reader);
      const int used = (width * depth) % 8;
      for (int y = 0; y < info.Height; ++y) {
        std::vector<uint8_t> row(rowBytes, 0xA5);
        ASSERT_TRUE(ReadImageRows(&reader, row.data(), 1, &error)) << error;
        for (int x = 0; x < width; ++x) {
          const int bit = x * depth;
          EXPECT_EQ((x + y) % (1 << depth),
                    (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
        }
        if (used != 0) {
          EXPECT_EQ(0, row.back() & (0xFF >> used))
              << "depth " << depth << " width " << width << " row " << y;
        }
      }
    }
  }
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
