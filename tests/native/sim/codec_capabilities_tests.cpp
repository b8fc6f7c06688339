// Each codec's capability fields against what its writer and reader really do: an image
// written with alpha, grey, a palette, 16 bits, one transparent colour or losslessly reads back
// with it exactly when the field says the format keeps it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/image_io.h"

namespace {

constexpr int Side = 4;

class CodecCapabilitiesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "chromavue-codec-test.XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    Dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Writes a Side x Side image of info in one stripe; false when the writer refuses it.
  bool Write(const ImageInfo& info, const EncodeOptions& options, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::string error;
    bool ok;
    {
      ImageWriter writer;
      ok = BeginImage(file, info, options, &writer, &error);
      Stripe stripe;
      stripe.Rows = Side;
      stripe.Last = true;
      // The values do not matter: the fields are about what the file can hold.
      stripe.Pixels.assign(StripeRowBytes(info) * Side, 96);
      if (ok) PrepareStripe(writer, &stripe);
      ok = ok && CommitStripe(&writer, &stripe, &error) && EndImage(&writer, &error);
    }
    return std::fclose(file) == 0 && ok;
  }

  bool Read(const std::string& path, ImageInfo* info) {
    ImageReader reader;
    std::string error;
    return OpenImage(path, 1 << 20, &reader, info, &error);
  }

  std::string Dir;
};

ImageInfo Plain(ImageFormat format) {
  ImageInfo info;
  info.Width = Side;
  info.Height = Side;
  info.Format = format;
  return info;
}

TEST_F(CodecCapabilitiesTest, WritersKeepExactlyWhatTheirFieldsSay) {
  for (int f = 0; f < ImageFormatCount; ++f) {
    const ImageFormat format = static_cast<ImageFormat>(f);
    const CodecCapabilities& can = CapabilitiesOf(format);
    const std::string path = Dir + "/out" + ImageFormatExtension(format);
    SCOPED_TRACE(ImageFormatName(format));
    EncodeOptions options;
    ImageInfo back;

    ImageInfo alpha = Plain(format);
    alpha.Alpha = true;
    ASSERT_TRUE(Write(alpha, options, path));
    ASSERT_TRUE(Read(path, &back));
    EXPECT_EQ(can.KeepsAlpha, back.Alpha);

    ImageInfo grey = Plain(format);
    grey.Grey = true;
    ASSERT_TRUE(Write(grey, options, path));
    ASSERT_TRUE(Read(path, &back));
    EXPECT_EQ(can.WritesGrey, back.Grey);

    ImageInfo transparent = Plain(format);
    transparent.TransparentColor = true;
    for (uint16_t& t : transparent.Transparent) t = 96;
    ASSERT_TRUE(Write(transparent, options, path));
    ASSERT_TRUE(Read(path, &back));
    EXPECT_EQ(can.WritesTransparentColor, back.TransparentColor);

    ImageInfo deep = Plain(format);
    deep.Layout = StripeLayout::Rgba16;
    EXPECT_EQ(can.WritesSixteenBits, Write(deep, options, path));
    if (can.WritesSixteenBits) {
      ASSERT_TRUE(Read(path, &back));
      EXPECT_EQ(StripeLayout::Rgba16, back.Layout);
    }

    ImageInfo indexed = Plain(format);
    indexed.Layout = StripeLayout::Indexed;
    indexed.IndexBits = 8;
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = static_cast<uint8_t>(i);
      indexed.Palette.insert(indexed.Palette.end(), {v, static_cast<uint8_t>(255 - v), v, 255});
    }
    EXPECT_EQ(can.WritesPalette, Write(indexed, options, path));
    if (can.WritesPalette) {
      ASSERT_TRUE(Read(path, &back));
      EXPECT_EQ(StripeLayout::Indexed, back.Layout);
    }

    // Lossless or lossy as asked, and read back as such, only where the format has the choice.
    for (const bool lossless : {false, true}) {
      options.Lossless = lossless;
      ASSERT_TRUE(Write(Plain(format), options, path));
      ASSERT_TRUE(Read(path, &back));
      if (can.ChoosesLossless) {
        EXPECT_EQ(lossless, back.Lossless) << lossless;
      }
    }
  }
}

}  // namespace
