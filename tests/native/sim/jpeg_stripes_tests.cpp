// The JPEG writer encodes stripes apart on several threads and joins them: the file must
// decode without a warning to exactly what one libjpeg encoder over the whole image gives,
// whatever the size (MCU rows that divide it or not), the subsampling and the stripes, and
// djpeg and ImageMagick must read it.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csetjmp>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/image_io.h"
#include "sim/jpeg_join.h"

namespace {

struct Case {
  int Width;
  int Height;
  bool Grey;
  bool Subsampled;
  int StripeRows;  // a multiple of the MCU rows
};

// BGRA rows: smooth colour with noise, so that every coefficient and the stuffed 0xFF bytes
// of the entropy-coded data occur.
std::vector<uint8_t> Pattern(int width, int height) {
  std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 4];
      q[0] = static_cast<uint8_t>(x * 255 / width + (random() % 24));
      q[1] = static_cast<uint8_t>(y * 255 / height + (random() % 24));
      q[2] = static_cast<uint8_t>((x + y) % 256);
      q[3] = 255;
    }
  }
  return p;
}

struct DecodeError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<DecodeError*>(info->err)->Jump, 1);
}

// Decoded samples (RGB or grey); false on an error or any warning (a wrong restart marker
// is one).
bool Decode(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* samples, bool* restarts) {
  jpeg_decompress_struct d;
  DecodeError e;
  d.err = jpeg_std_error(&e.Manager);
  e.Manager.error_exit = OnError;
  e.Manager.emit_message = [](j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
  };
  if (setjmp(e.Jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  *restarts = d.restart_interval != 0;
  jpeg_start_decompress(&d);
  const size_t rowBytes = static_cast<size_t>(d.output_width) * d.output_components;
  samples->assign(rowBytes * d.output_height, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = samples->data() + rowBytes * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  const bool clean = e.Manager.num_warnings == 0;
  jpeg_destroy_decompress(&d);
  return clean;
}

// What one encoder over the whole image writes with the writer's settings.
std::vector<uint8_t> EncodeWhole(const Case& c, const std::vector<uint8_t>& bgra) {
  jpeg_compress_struct j;
  jpeg_error_mgr err;
  j.err = jpeg_std_error(&err);
  jpeg_create_compress(&j);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&j, &out, &size);
  j.image_width = static_cast<JDIMENSION>(c.Width);
  j.image_height = static_cast<JDIMENSION>(c.Height);
  j.input_components = c.Grey ? 1 : 4;
  j.in_color_space = c.Grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
  jpeg_set_defaults(&j);
  jpeg_set_quality(&j, 90, TRUE);
  if (!c.Grey && !c.Subsampled) j.comp_info[0].h_samp_factor = j.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&j, TRUE);
  std::vector<uint8_t> grey(static_cast<size_t>(c.Width));
  for (int y = 0; y < c.Height; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(&bgra[static_cast<size_t>(y) * c.Width * 4]);
    if (c.Grey) {
      for (int x = 0; x < c.Width; ++x) grey[x] = row[x * 4 + 1];
      row = grey.data();
    }
    jpeg_write_scanlines(&j, &row, 1);
  }
  jpeg_finish_compress(&j);
  std::vector<uint8_t> file(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&j);
  return file;
}

class JpegStripes : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "chromavue-jpeg-test.XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    Dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Writes the image in stripes of c.StripeRows, prepared on threads of their own in reverse
  // order (as workers may finish them), committed in order.
  bool WriteStriped(const Case& c, const std::vector<uint8_t>& bgra, const std::string& path,
                    int* rowMultiple) {
    ImageInfo info;
    info.Width = c.Width;
    info.Height = c.Height;
    info.Format = ImageFormat::Jpeg;
    info.Grey = c.Grey;
    EncodeOptions options;
    options.Quality = 90;
    options.ChromaSubsampled = c.Subsampled;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::string error;
    bool ok;
    {
      ImageWriter writer;
      ok = BeginImage(file, info, options, &writer, &error);
      *rowMultiple = ok ? WantedStripeRows(writer).Multiple : 0;
      std::vector<Stripe> stripes;
      for (int y = 0; y < c.Height; y += c.StripeRows) {
        Stripe s;
        s.FirstRow = y;
        s.Rows = std::min(c.StripeRows, c.Height - y);
        s.Last = y + s.Rows == c.Height;
        s.Pixels.assign(bgra.begin() + static_cast<std::ptrdiff_t>(y) * c.Width * 4,
                        bgra.begin() + static_cast<std::ptrdiff_t>(y + s.Rows) * c.Width * 4);
        stripes.push_back(std::move(s));
      }
      std::vector<std::thread> threads;
      for (size_t k = stripes.size(); ok && k-- > 0;) {
        threads.emplace_back([&writer, &stripes, k] { PrepareStripe(writer, &stripes[k]); });
      }
      for (std::thread& t : threads) t.join();
      for (size_t k = 0; ok && k < stripes.size(); ++k) {
        ok = CommitStripe(&writer, &stripes[k], &error);
      }
      ok = ok && EndImage(&writer, &error);
    }
    EXPECT_TRUE(ok) << error;
    return std::fclose(file) == 0 && ok;
  }

  std::filesystem::path Dir;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    int ch;
    while ((ch = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(ch));
    std::fclose(f);
  }
  return bytes;
}

TEST_F(JpegStripes, JoinedStripesDecodeAsTheWholeImageEncodedOnce) {
  const Case cases[] = {
      {64, 48, false, false, 8},     // MCU rows that divide the image, one a stripe
      {301, 203, false, false, 16},  // neither dimension a whole number of MCUs
      {301, 203, false, true, 16},   // 4:2:0: one MCU row of 16 a stripe
      {517, 389, false, true, 48},   // stripes that start at MCU rows 3, 6, 9...
      {517, 389, true, false, 40},   // grey, 5 MCU rows a stripe
      {1000, 130, false, false, 8},  // a restart marker after every stripe, past RST7
      {37, 29, false, true, 29},     // one stripe: the whole image, no restarts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) +
                 (c.Grey         ? " grey"
                  : c.Subsampled ? " 4:2:0"
                                 : " 4:4:4") +
                 ", stripes of " + std::to_string(c.StripeRows));
    const std::vector<uint8_t> bgra = Pattern(c.Width, c.Height);
    const std::string path = (Dir / "striped.jpg").string();
    int multiple = 0;
    ASSERT_TRUE(WriteStriped(c, bgra, path, &multiple));
    EXPECT_EQ(c.Subsampled && !c.Grey ? 16 : 8, multiple);
    std::vector<uint8_t> striped, whole;
    bool stripedRestarts = false, wholeRestarts = false;
    ASSERT_TRUE(Decode(ReadFile(path), &striped, &stripedRestarts));
    ASSERT_TRUE(Decode(EncodeWhole(c, bgra), &whole, &wholeRestarts));
    EXPECT_EQ(c.StripeRows < c.Height, stripedRestarts);
    EXPECT_TRUE(striped == whole);
    // The standard tools read it without complaint (djpeg exits 2 on a warning).
    EXPECT_EQ(0, std::system(("djpeg -outfile /dev/null " + path).c_str()));
    const std::string size = (Dir / "size.txt").string();
    ASSERT_EQ(0, std::system(("identify -format '%wx%h' " + path + " >" + size).c_str()));
    const std::vector<uint8_t> said = ReadFile(size);
    EXPECT_EQ(std::to_string(c.Width) + "x" + std::to_string(c.Height),
              std::string(said.begin(), said.end()));
  }
}

TEST(JpegJoin, StripesThatAreNotOneBaselineScanAreRefused) {
  // SOI, SOF0 (8 bits, 16x8, one component), SOS, one byte of data, EOI.
  const std::vector<uint8_t> good = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11,   8,    0,   8, 0,
                                     16,   1,    1,    0x11, 0, 0xFF, 0xDA, 0,   8, 1,
                                     1,    0,    0,    63,   0, 0x55, 0xFF, 0xD9};
  JpegStripeParts parts;
  ASSERT_TRUE(SplitJpegStripe(good, &parts));
  EXPECT_EQ(7u, parts.HeightAt);
  EXPECT_EQ(25u, parts.DataBegin);
  std::vector<uint8_t> progressive = good;
  progressive[3] = 0xC2;
  std::vector<uint8_t> cut(good.begin(), good.end() - 2);
  std::vector<uint8_t> noFrame = {0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9};
  std::vector<uint8_t> longSegment = good;
  longSegment[5] = 200;  // runs past the end
  for (const auto* bad : {&progressive, &cut, &noFrame, &longSegment}) {
    EXPECT_FALSE(SplitJpegStripe(*bad, &parts));
  }
}

}  // namespace
