// chromavue-sim run as a separate process, the way scripts use it.
#include <fcntl.h>
#include <pty.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <lcms2.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <zlib.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chromavue_version.h"
#include "sim/color_profile.h"
#include "sim/compare_sheet.h"
#include "sim/sim_options.h"
#include "tests/native/sim/run_sim.h"
#include "transform/pixel_kernel.h"
#include "vision_model/monochromacy.h"
#include "vision_model/vision_model.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory per test, removed at the end.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "chromavue-sim-test.XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    Dir = pattern;
    Work = Dir / "work";
    fs::create_directory(Work);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Runs the program with stdout and stderr caught in files outside Work.
  SimRun Run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    return RunSim(Dir, args, input);
  }

  // Names and contents of everything under Work.
  std::vector<std::pair<std::string, std::string>> Snapshot() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(Work)) {
      files.emplace_back(entry.path().string(),
                         entry.is_regular_file() ? ReadWhole(entry.path()) : "<dir>");
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string InWork(const std::string& name) { return (Work / name).string(); }

  fs::path Dir;
  fs::path Work;
};

std::string Fixture(const char* name) { return std::string(CHROMAVUE_SIM_FIXTURES) + "/" + name; }

std::string Format(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The matrix command's text for a model-based mode, built from the model itself.
std::string ExpectedModelOutput(const std::string& title, int type, double severity, int method,
                                bool inversion, bool daltonize) {
  VisionModelRecord VisionModel = NewVisionModel();
  ComputeModelMatrix(VisionModel, type, severity, method, inversion, daltonize);
  const Matrix3 result = VisionModel.ResultMatrix;
  std::string text = "title: " + title + "\nColorEffect:\n";
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      float v = i == j ? 1.0f : 0.0f;
      if (i < 3 && j < 3) v = static_cast<float>(result.At(j, i));
      if (i == 4 && j < 3) v = 0.0f;
      text += Format("%.9g", v) + (j < 4 ? " " : "\n");
    }
  }
  for (const char* heading : {"SimulationMatrix:", "ResultMatrix:"}) {
    const Matrix3& m = heading[0] == 'S' ? VisionModel.SimulationMatrix : VisionModel.ResultMatrix;
    text += std::string(heading) + "\n";
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) text += Format("%.17g", m.At(r, c)) + (c < 2 ? " " : "\n");
    }
  }
  return text;
}

// ColorEffect text from five rows of floats.
std::string EffectText(const float rows[5][5]) {
  std::string text;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) text += Format("%.9g", rows[i][j]) + (j < 4 ? " " : "\n");
  }
  return text;
}

std::string EffectSection(const std::string& out) {
  const size_t start = out.find("ColorEffect:\n");
  if (start == std::string::npos) return "<none>";
  return out.substr(start + 13);
}

std::string TitleLine(const std::string& out) {
  const size_t end = out.find('\n');
  return out.substr(0, end);
}

TEST_F(SimTest, MatrixProtanDefaultPrintsTitleEffectAndModelMatrices) {
  const SimRun run = Run({"matrix"});
  EXPECT_EQ(0, run.ExitCode);
  EXPECT_EQ("", run.Err);
  EXPECT_EQ(ExpectedModelOutput(" Simulation - Protanope 100% severity", 1, 1.0, 0, false, false),
            run.Out);
  // The same as naming the defaults.
  EXPECT_EQ(run.Out,
            Run({"matrix", "--mode", "protan", "--severity", "100", "--method", "judd"}).Out);
}

TEST_F(SimTest, MatrixModelOptionsReachTheModel) {
  struct Case {
    std::vector<std::string> Args;
    std::string Title;
    int Type;
    double Severity;
    int Method;
    bool Inversion, Daltonize;
  };
  const Case cases[] = {
      {{"--mode", "deutan", "--severity", "45", "--daltonize"},
       " Daltonize - Deuteranomalous 45% severity",
       2,
       0.45,
       0,
       false,
       true},
      {{"--mode", "tritan", "--inverse", "--severity=100"},
       " Inverse Transform - Tritanope 100% severity",
       3,
       1.0,
       0,
       true,
       false},
      {{"--mode", "tritan", "--severity", "0", "--inverse"},
       " Inverse Transform - Tritanomalous 0% severity",
       3,
       0.0,
       0,
       true,
       false},
      {{"--mode", "normal", "--severity", "60"}, "Normal  60% severity", 1, 0.12, 0, false, false},
      {{"--method", "yang", "--severity", "37.5"},
       " Simulation - Protanomalous 37% severity",
       1,
       0.375,
       1,
       false,
       false},
      {{"--method", "machado", "--mode", "deutan"},
       " Simulation - Deuteranope 100% severity",
       2,
       1.0,
       2,
       false,
       false},
      {{"--method", "vienot1997"},
       " Simulation - Protanope 100% severity",
       1,
       1.0,
       3,
       false,
       false},
      {{"--method", "vienot1999", "--mode", "tritan"},
       " Simulation - Tritanope 100% severity",
       3,
       1.0,
       4,
       false,
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"matrix"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const SimRun run = Run(args);
    EXPECT_EQ(0, run.ExitCode) << c.Title;
    EXPECT_EQ(ExpectedModelOutput(c.Title, c.Type, c.Severity, c.Method, c.Inversion, c.Daltonize),
              run.Out);
  }
}

TEST_F(SimTest, MatrixEffectModesPrintTheirMatrixOnly) {
  struct Case {
    std::vector<std::string> Args;
    const char* Title;  // nullptr: not checked here
    float M[5][5];
  };
  const float g = 0.2989f, gg = 0.587f, gb = 0.114f;
  const GreyWeights s = BlueConeWeights();
  const float sr = static_cast<float>(s.Red), sg = static_cast<float>(s.Green),
              sb = static_cast<float>(s.Blue);
  const Case cases[] = {
      {{"--mode", "greyscale"},
       "Greyscale",
       {{g, g, g, 0, 0}, {gg, gg, gg, 0, 0}, {gb, gb, gb, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
      {{"--mode", "invert"},
       "Invert ",
       {{-1, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {0, 0, -1, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}}},
      {{"--mode", "swap", "--swap", "red-blue-full"},
       nullptr,
       {{0, 0, 1, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
      {{"--mode", "filter", "--filter", "cyan", "--severity", "50"},
       nullptr,
       {{0.5f, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
      {{"--mode", "filter", "--filter", "magenta"},
       nullptr,
       {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
      {{"--mode", "red-filter", "--filter", "blue"},
       "Red Filter",
       {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
      {{"--mode", "brightness", "--amount", "-20"},
       nullptr,
       {{1, 0, 0, 0, 0},
        {0, 1, 0, 0, 0},
        {0, 0, 1, 0, 0},
        {0, 0, 0, 1, 0},
        {-0.2f, -0.2f, -0.2f, 0, 1}}},
      {{"--mode", "contrast", "--amount", "0"},
       "Contrast 0%",
       {{0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {0, 0, 0, 1, 0},
        {0.5f, 0.5f, 0.5f, 0, 1}}},
      // The luminance row in every output, whatever the severity.
      {{"--mode", "achromatopsia", "--severity", "30"},
       "Achromatopsia",
       {{0.2126f, 0.2126f, 0.2126f, 0, 0},
        {0.7152f, 0.7152f, 0.7152f, 0, 0},
        {0.0722f, 0.0722f, 0.0722f, 0, 0},
        {0, 0, 0, 1, 0},
        {0, 0, 0, 0, 1}}},
      {{"--mode", "blue-cone"},
       "Blue Cone Monochromacy 100% severity",
       {{sr, sr, sr, 0, 0},
        {sg, sg, sg, 0, 0},
        {sb, sb, sb, 0, 0},
        {0, 0, 0, 1, 0},
        {0, 0, 0, 0, 1}}},
      {{"--mode", "blue-cone", "--severity", "0"},
       "Blue Cone Monochromacy 0% severity",
       {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"matrix"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const SimRun run = Run(args);
    EXPECT_EQ(0, run.ExitCode) << c.Args[1];
    EXPECT_EQ(EffectText(c.M), EffectSection(run.Out)) << c.Args[1];
    if (c.Title != nullptr) {
      EXPECT_EQ(std::string("title: ") + c.Title, TitleLine(run.Out));
    }
  }
}

TEST_F(SimTest, MatrixCustomEntriesComeFromTheFile) {
  const std::string file = Fixture("custom_transforms.txt");
  // Entry 0 swaps red and green and lifts blue; its name holds a Windows-1252 byte.
  SimRun run = Run({"matrix", "--mode", "custom", "--custom-file", file, "--custom", "0"});
  EXPECT_EQ(0, run.ExitCode) << run.Err;
  const float swap[5][5] = {
      {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0.25f, 0, 1}};
  EXPECT_EQ("title: Vi\xE9not swap\nColorEffect:\n" + EffectText(swap), run.Out);

  // Entry 1 is adjustable: at 50 % every element is halfway to the identity.
  run = Run(
      {"matrix", "--mode", "custom", "--custom-file", file, "--custom", "1", "--severity", "50"});
  EXPECT_EQ(0, run.ExitCode) << run.Err;
  const float half[5][5] = {{0.75f, 0.25f, 0, 0, 0},
                            {0.25f, 0.75f, 0, 0, 0},
                            {0, 0, 1, 0, 0},
                            {0, 0, 0, 1, 0},
                            {0, 0, -0.25f, 0, 1}};
  EXPECT_EQ(EffectText(half), EffectSection(run.Out));
  EXPECT_EQ(0u, run.Out.find("title: Half grey")) << run.Out;
  EXPECT_EQ(std::string::npos, run.Out.find("SimulationMatrix"));
}

// --- PNG helpers: fixtures are written here with libpng's simplified API -----------------

struct Rgba {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;  // R, G, B, A
};

Rgba Pattern(int width, int height) {
  Rgba image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int i = y * width + x;
      image.Pixels.insert(image.Pixels.end(),
                          {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - x * 19),
                           static_cast<uint8_t>(y * 41 + x), static_cast<uint8_t>(i * 13 + 7)});
    }
  }
  return image;
}

bool WriteImage(const std::string& path, uint32_t format, int width, int height, const void* pixels,
                const void* colormap = nullptr, int colormapEntries = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colormapEntries);
  return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, colormap) != 0;
}

bool WriteRgba(const std::string& path, const Rgba& rgba) {
  return WriteImage(path, PNG_FORMAT_RGBA, rgba.Width, rgba.Height, rgba.Pixels.data());
}

// Reads an 8-bit RGBA file as written by chromavue-sim; also reports the stored format.
bool ReadRgba(const std::string& path, Rgba* rgba, uint32_t* storedFormat = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  if (storedFormat != nullptr) *storedFormat = image.format;
  image.format = PNG_FORMAT_RGBA;
  rgba->Width = static_cast<int>(image.width);
  rgba->Height = static_cast<int>(image.height);
  rgba->Pixels.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, rgba->Pixels.data(), 0, nullptr) != 0;
}

Rgba Inverted(const Rgba& in) {
  Rgba out = in;
  for (size_t i = 0; i < out.Pixels.size(); ++i) {
    if (i % 4 != 3) out.Pixels[i] = 255 - out.Pixels[i];
  }
  return out;
}

TEST_F(SimTest, ImageInvertTwiceGivesTheOriginalWithSizeAndAlphaKept) {
  const Rgba original = Pattern(13, 7);
  ASSERT_TRUE(WriteRgba(InWork("in.png"), original));
  SimRun run = Run({"image", "--mode", "invert", InWork("in.png"), "-o", InWork("once.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_EQ("", run.Out + run.Err);
  Rgba once;
  uint32_t format = 0;
  ASSERT_TRUE(ReadRgba(InWork("once.png"), &once, &format));
  EXPECT_EQ(static_cast<uint32_t>(PNG_FORMAT_RGBA), format);  // 8-bit RGBA on disk
  EXPECT_EQ(13, once.Width);
  EXPECT_EQ(7, once.Height);
  EXPECT_EQ(Inverted(original).Pixels, once.Pixels);

  run = Run({"image", "--mode=invert", InWork("once.png"), "-o", InWork("twice.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  Rgba twice;
  ASSERT_TRUE(ReadRgba(InWork("twice.png"), &twice));
  EXPECT_EQ(original.Pixels, twice.Pixels);
}

TEST_F(SimTest, ImageMatchesTheMatrixOnTheSamePixels) {
  // Greyscale through the file path: each output channel is the rounded weighted sum.
  const Rgba original = Pattern(9, 4);
  ASSERT_TRUE(WriteRgba(InWork("in.png"), original));
  const SimRun run = Run({"image", "--mode", "greyscale", InWork("in.png"), "-o", InWork("g.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  Rgba grey;
  ASSERT_TRUE(ReadRgba(InWork("g.png"), &grey));
  for (size_t p = 0; p < original.Pixels.size(); p += 4) {
    const double v = (0.2989f * original.Pixels[p] + 0.587f * original.Pixels[p + 1] +
                      0.114f * original.Pixels[p + 2]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(v, grey.Pixels[p + c], 0.5 + 1e-3) << p;
    EXPECT_EQ(original.Pixels[p + 3], grey.Pixels[p + 3]);
  }
}

// Reads any PNG as RGBA samples at the file's own depth (8-bit values 0-255, 16-bit values
// 0-65535), with no gamma step; also reports the stored colour type and bit depth.
bool ReadSamples(const std::string& path, std::vector<uint16_t>* samples, int* colorType,
                 int* bitDepth) {
  PngSamples png;
  if (!ReadPngSamples(path, &png)) return false;
  *samples = std::move(png.Samples);
  *colorType = png.ColorType;
  *bitDepth = png.BitDepth;
  return true;
}

// Grey of 1, 2 or 4 bits, one row of samples; transparent: the tRNS grey level, or -1.
bool WriteLowGrey(const std::string& path, int depth, const std::vector<int>& samples,
                  int transparent = -1) {
  std::vector<uint8_t> row((samples.size() * depth + 7) / 8);
  for (size_t i = 0; i < samples.size(); ++i) {
    row[i * depth / 8] |= static_cast<uint8_t>(samples[i] << (8 - depth - (i * depth) % 8));
  }
  return WriteStoredPng(path, static_cast<int>(samples.size()), 1, depth, PNG_COLOR_TYPE_GRAY, row,
                        PNG_INTERLACE_NONE, [&](png_structp png, png_infop info) {
                          if (transparent < 0) return;
                          png_color_16 color{};
                          color.gray = static_cast<png_uint_16>(transparent);
                          png_set_tRNS(png, info, nullptr, 0, &color);
                        });
}

// 8-bit RGB, one row, whose transparency is one colour (tRNS).
bool WriteRgbWithTransparentColor(const std::string& path, const std::vector<uint8_t>& rgb,
                                  const uint8_t transparent[3]) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.size() / 3), 1, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 color{};
  color.red = transparent[0];
  color.green = transparent[1];
  color.blue = transparent[2];
  png_set_tRNS(png, info, nullptr, 0, &color);
  png_write_info(png, info);
  png_write_row(png, rgb.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

TEST_F(SimTest, ImageKeepsEachPngKindWhereTheOutputCanHoldIt) {
  // Grey 16-bit: recoloured at 16 bits, kept grey because invert maps grey to grey.
  const uint16_t grey16[4] = {0, 257 * 10 + 3, 257 * 200, 65535};
  ASSERT_TRUE(WriteImage(InWork("grey16.png"), PNG_FORMAT_LINEAR_Y, 4, 1, grey16));
  // Grey with alpha, 8-bit.
  const uint8_t greyAlpha[6] = {0, 0, 100, 50, 255, 255};
  ASSERT_TRUE(WriteImage(InWork("greyalpha.png"), PNG_FORMAT_GA, 3, 1, greyAlpha));
  // RGB without alpha: written as RGB, not RGBA.
  const uint8_t rgb[6] = {1, 2, 3, 250, 128, 0};
  ASSERT_TRUE(WriteImage(InWork("rgb.png"), PNG_FORMAT_RGB, 2, 1, rgb));
  // Palette with transparency: the palette is recoloured, the indices stay.
  const uint8_t palette[8] = {10, 20, 30, 0, 200, 100, 50, 128};
  const uint8_t indices[3] = {1, 0, 1};
  ASSERT_TRUE(
      WriteImage(InWork("palette.png"), PNG_FORMAT_RGBA_COLORMAP, 3, 1, indices, palette, 2));
  // Grey of 1, 2 and 4 bits stays at its depth (invert maps its levels onto its levels); so
  // does a single transparent grey level (tRNS), moved with its level.
  ASSERT_TRUE(WriteLowGrey(InWork("grey1.png"), 1, {0, 1, 1}));
  ASSERT_TRUE(WriteLowGrey(InWork("grey2.png"), 2, {0, 1, 2, 3, 1}, 1));
  ASSERT_TRUE(WriteLowGrey(InWork("grey4.png"), 4, {0, 5, 15}));
  // RGB with one transparent colour: invert moves it, and tRNS with it, without alpha.
  const uint8_t key[3] = {10, 20, 30};
  ASSERT_TRUE(WriteRgbWithTransparentColor(InWork("keyed.png"), {10, 20, 30, 40, 50, 60}, key));
  struct Case {
    const char* Name;
    int ColorType, BitDepth;
    std::vector<uint16_t> Expected;  // RGBA after invert, at the file's depth
  };
  const uint16_t m = 65535;
  const Case cases[] = {
      {"grey16.png",
       PNG_COLOR_TYPE_GRAY,
       16,
       {m, m, m, m, m - 2573, m - 2573, m - 2573, m, m - 51400, m - 51400, m - 51400, m, 0, 0, 0,
        m}},
      {"greyalpha.png",
       PNG_COLOR_TYPE_GRAY_ALPHA,
       8,
       {255, 255, 255, 0, 155, 155, 155, 50, 0, 0, 0, 255}},
      {"rgb.png", PNG_COLOR_TYPE_RGB, 8, {254, 253, 252, 255, 5, 127, 255, 255}},
      {"keyed.png", PNG_COLOR_TYPE_RGB, 8, {245, 235, 225, 0, 215, 205, 195, 255}},
      {"grey1.png", PNG_COLOR_TYPE_GRAY, 1, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
      {"grey2.png", PNG_COLOR_TYPE_GRAY, 2, {255, 255, 255, 255, 170, 170, 170, 0,   85,  85,
                                             85,  255, 0,   0,   0,   255, 170, 170, 170, 0}},
      {"grey4.png", PNG_COLOR_TYPE_GRAY, 4, {255, 255, 255, 255, 170, 170, 170, 255, 0, 0, 0, 255}},
      {"palette.png",
       PNG_COLOR_TYPE_PALETTE,
       8,
       {55, 155, 205, 128, 245, 235, 225, 0, 55, 155, 205, 128}},
  };
  fs::create_directory(Work / "out");
  std::vector<std::string> args = {"image", "--mode", "invert", "--out-dir", InWork("out")};
  for (const Case& c : cases) args.push_back(InWork(c.Name));
  const SimRun run = Run(args);
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  for (const Case& c : cases) {
    std::vector<uint16_t> samples;
    int colorType = -1, bitDepth = -1;
    ASSERT_TRUE(ReadSamples((Work / "out" / c.Name).string(), &samples, &colorType, &bitDepth))
        << c.Name;
    EXPECT_EQ(c.ColorType, colorType) << c.Name;
    // The input's depth, whatever the writer above chose (a two-colour palette may be 1-bit).
    std::vector<uint16_t> unused;
    int inputType = -1, inputDepth = -1;
    ASSERT_TRUE(ReadSamples(InWork(c.Name), &unused, &inputType, &inputDepth));
    EXPECT_EQ(c.BitDepth == 16 ? 16 : inputDepth, bitDepth) << c.Name;
    EXPECT_EQ(inputType, colorType) << c.Name;
    EXPECT_EQ(c.Expected, samples) << c.Name;
  }
  // A matrix that may take another colour onto the transparent one: an alpha channel instead.
  const SimRun grey =
      Run({"image", "--mode", "greyscale", InWork("keyed.png"), "-o", InWork("grey.png")});
  ASSERT_EQ(0, grey.ExitCode) << grey.Err;
  std::vector<uint16_t> greySamples;
  int greyType = -1, greyDepth = -1;
  ASSERT_TRUE(ReadSamples(InWork("grey.png"), &greySamples, &greyType, &greyDepth));
  EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, greyType);
  ASSERT_EQ(8u, greySamples.size());
  EXPECT_EQ(0, greySamples[3]);
  EXPECT_EQ(255, greySamples[7]);
  // Levels a matrix moves off the grid of the depth: a palette of that depth, exact colours.
  const SimRun protan = Run({"image", "--mode", "brightness", "--amount", "10", InWork("grey2.png"),
                             "-o", InWork("protan.png")});
  ASSERT_EQ(0, protan.ExitCode) << protan.Err;
  std::vector<uint16_t> samples;
  int colorType = -1, bitDepth = -1;
  ASSERT_TRUE(ReadSamples(InWork("protan.png"), &samples, &colorType, &bitDepth));
  EXPECT_EQ(2, bitDepth);
  EXPECT_EQ(PNG_COLOR_TYPE_PALETTE, colorType);
}

TEST_F(SimTest, OutDirTakesSeveralInputsByBaseName) {
  fs::create_directories(Work / "a");
  fs::create_directories(Work / "b");
  fs::create_directories(Work / "out");
  const Rgba first = Pattern(5, 3), second = Pattern(64, 2);
  ASSERT_TRUE(WriteRgba(InWork("a/one.png"), first));
  ASSERT_TRUE(WriteRgba(InWork("b/two.png"), second));
  const SimRun run = Run({"image", "--mode", "invert", InWork("a/one.png"), InWork("b/two.png"),
                          "--out-dir", InWork("out")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  Rgba one, two;
  ASSERT_TRUE(ReadRgba(InWork("out/one.png"), &one));
  ASSERT_TRUE(ReadRgba(InWork("out/two.png"), &two));
  EXPECT_EQ(Inverted(first).Pixels, one.Pixels);
  EXPECT_EQ(Inverted(second).Pixels, two.Pixels);
  EXPECT_EQ(2, std::distance(fs::directory_iterator(Work / "out"), fs::directory_iterator()));
}

// The other formats, written and read through their own libraries.
bool WriteJpeg(const std::string& path, const Rgba& rgba, int quality) {
  tjhandle tj = tjInitCompress();
  unsigned char* data = nullptr;
  unsigned long size = 0;
  const bool ok = tjCompress2(tj, rgba.Pixels.data(), rgba.Width, 0, rgba.Height, TJPF_RGBA, &data,
                              &size, TJSAMP_444, quality, 0) == 0;
  if (ok) std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(data), size);
  tjFree(data);
  tjDestroy(tj);
  return ok;
}

bool ReadJpeg(const std::string& path, Rgba* rgba) {
  const std::string file = ReadWhole(path);
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, space = 0;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(file.data());
  bool ok = tjDecompressHeader3(tj, data, file.size(), &w, &h, &sub, &space) == 0;
  if (ok) {
    *rgba = Rgba{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    ok = tjDecompress2(tj, data, file.size(), rgba->Pixels.data(), w, 0, h, TJPF_RGBA, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

bool WriteWebp(const std::string& path, const Rgba& rgba) {
  uint8_t* data = nullptr;
  const size_t size =
      WebPEncodeLosslessRGBA(rgba.Pixels.data(), rgba.Width, rgba.Height, rgba.Width * 4, &data);
  if (size > 0) std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(data), size);
  WebPFree(data);
  return size > 0;
}

// Reads a WebP file; also says whether it is lossless.
bool ReadWebp(const std::string& path, Rgba* rgba, bool* lossless = nullptr) {
  const std::string file = ReadWhole(path);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(file.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, file.size(), &features) != VP8_STATUS_OK) return false;
  if (lossless != nullptr) *lossless = features.format == 2;
  int w = 0, h = 0;
  uint8_t* pixels = WebPDecodeRGBA(data, file.size(), &w, &h);
  if (pixels == nullptr) return false;
  *rgba = Rgba{w, h, std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(w) * h * 4)};
  WebPFree(pixels);
  return true;
}

Rgba Opaque(Rgba image) {
  for (size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
  return image;
}

double MeanDifference(const Rgba& a, const Rgba& b) {
  if (a.Pixels.size() != b.Pixels.size() || a.Pixels.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) sum += std::abs(a.Pixels[i] - b.Pixels[i]);
  return sum / static_cast<double>(a.Pixels.size());
}

// A smooth picture (JPEG keeps such pictures close), with translucent corners.
Rgba Smooth(int width, int height) {
  Rgba image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.Pixels.insert(image.Pixels.end(),
                          {static_cast<uint8_t>(x * 255 / (width - 1)),
                           static_cast<uint8_t>(y * 255 / (height - 1)),
                           static_cast<uint8_t>((x + y) * 127 / (width + height)),
                           static_cast<uint8_t>(x < 4 && y < 4 ? 100 : 255)});
    }
  }
  return image;
}

TEST_F(SimTest, BadInputExitsTwoWithOneLineAndWritesNothing) {
  ASSERT_TRUE(WriteRgba(InWork("good.png"), Pattern(4, 4)));
  ASSERT_TRUE(WriteRgba(InWork("existing.png"), Pattern(2, 2)));
  {
    std::ofstream(InWork("text.png")) << "not a picture\n";
    // A PNG cut short after its header.
    const std::string good = ReadWhole(InWork("good.png"));
    std::ofstream(InWork("cut.png"), std::ios::binary) << good.substr(0, 40);
  }
  {
    // JPEGs cut short, or ended early by an end marker, after their header: libjpeg pads the
    // missing rows with grey and only warns.
    ASSERT_TRUE(WriteJpeg(InWork("whole.jpg"), Smooth(64, 64), 90));
    const std::string whole = ReadWhole(InWork("whole.jpg"));
    std::ofstream(InWork("cut.jpg"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(InWork("ended.jpg"), std::ios::binary)
        << whole.substr(0, whole.size() / 2) + "\xFF\xD9" + whole.substr(whole.size() / 2);
    fs::remove(InWork("whole.jpg"));
    // A PNG whose image data stops half-way: its header is fine, so writing has begun.
    ASSERT_TRUE(WriteRgba(InWork("whole.png"), Smooth(64, 64)));
    const std::string png = ReadWhole(InWork("whole.png"));
    std::ofstream(InWork("halfway.png"), std::ios::binary) << png.substr(0, png.size() / 2);
    fs::remove(InWork("whole.png"));
  }
  fs::create_directories(Work / "out");
  fs::create_directories(Work / "other");
  ASSERT_TRUE(WriteRgba(InWork("other/good.png"), Pattern(3, 3)));
  const std::string custom = Fixture("custom_transforms.txt");
  const std::vector<std::vector<std::string>> cases = {
      {"simulate"},
      {"matrix", "--bogus"},
      {"matrix", "extra"},
      {"matrix", "--mode", "no-such-mode"},
      {"matrix", "--mode"},
      {"matrix", "--severity", "101"},
      {"matrix", "--severity", "-1"},
      {"matrix", "--severity", "fifty"},
      {"matrix", "--severity", "50%"},
      {"matrix", "--severity", "inf"},
      {"matrix", "--severity", ""},
      {"matrix", "--method", "brettel"},
      {"matrix", "--filter", "orange"},
      {"matrix", "--swap", "red-red"},
      {"matrix", "--daltonize", "--inverse"},
      {"matrix", "--amount", "10"},
      {"matrix", "--mode", "brightness", "--amount", "101"},
      {"matrix", "--mode", "contrast", "--amount", "-1"},
      {"matrix", "--mode", "custom"},
      {"matrix", "--mode", "custom", "--custom-file", InWork("missing.txt")},
      {"matrix", "--mode", "custom", "--custom-file", custom, "--custom", "2"},
      {"matrix", "--mode", "custom", "--custom-file", custom, "--custom", "-1"},
      {"matrix", "--mode", "custom", "--custom-file", custom, "--custom", "x"},
      {"matrix", "--custom", "0"},
      {"matrix", "-o", InWork("out/x.png")},
      {"image", "--mode", "invert", InWork("good.png")},
      {"image", InWork("good.png"), "-o", InWork("out/a.png"), "--out-dir", InWork("out")},
      {"image", InWork("good.png"), InWork("good.png"), "-o", InWork("out/a.png")},
      {"image", "-o", InWork("out/a.png")},
      {"image", InWork("missing.png"), "-o", InWork("out/a.png")},
      {"image", InWork("text.png"), "-o", InWork("out/a.png")},
      {"image", InWork("cut.png"), "-o", InWork("out/a.png")},
      {"image", InWork("out"), "-o", InWork("out/a.png")},
      {"image", InWork("good.png"), "-o", InWork("nodir/a.png")},
      {"image", InWork("good.png"), "-o", InWork("out")},
      {"image", InWork("good.png"), "--out-dir", InWork("good.png")},
      // One bad input among good ones: not even the good ones are written.
      {"image", InWork("good.png"), InWork("text.png"), "--out-dir", InWork("out")},
      {"image", InWork("good.png"), InWork("cut.png"), "-o", InWork("existing.png")},
      {"image", InWork("cut.png"), "-o", InWork("existing.png")},
      {"image", InWork("cut.jpg"), "-o", InWork("out/a.png")},
      {"image", InWork("ended.jpg"), "-o", InWork("out/a.jpg")},
      {"image", "-j", "1", InWork("cut.jpg"), "-o", InWork("existing.png")},
      // Standard output gets nothing from an input that fails half-way.
      {"image", InWork("halfway.png"), "-o", "-"},
      {"image", InWork("cut.jpg"), "-o", "-"},
      // Same base name twice, and an output that would replace its own input.
      {"image", InWork("good.png"), InWork("other/good.png"), "--out-dir", InWork("out")},
      {"image", InWork("good.png"), "--out-dir", InWork("")},
      {"image", "--daltonize", "--inverse", InWork("good.png"), "-o", InWork("out/a.png")},
      // The sheet needs its input twice; standard input can be read once.
      {"image", "-", "--compare", InWork("out/sheet.png")},
      {"image", "--mode", "all", InWork("good.png"), "-o", "-"},
      {"image", InWork("good.png"), "-o", InWork("out/a.tiff")},
  };
  const auto before = Snapshot();
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    const SimRun run = Run(args);
    EXPECT_EQ(2, run.ExitCode) << shown;
    EXPECT_EQ("", run.Out) << shown;
    EXPECT_FALSE(run.Err.empty()) << shown;
    EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << shown << run.Err;
    EXPECT_EQ('\n', run.Err.back()) << shown;
    EXPECT_EQ(before, Snapshot()) << shown;
  }
}

TEST_F(SimTest, FailedWriteLeavesNoPartialFile) {
  ASSERT_TRUE(WriteRgba(InWork("a.png"), Pattern(4, 4)));
  ASSERT_TRUE(WriteRgba(InWork("b.png"), Pattern(3, 3)));
  fs::create_directories(Work / "out" / "b.png" / "blocker");  // rename onto it must fail
  const SimRun run = Run(
      {"image", "--mode", "invert", InWork("a.png"), InWork("b.png"), "--out-dir", InWork("out")});
  EXPECT_EQ(1, run.ExitCode);
  EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << run.Err;
  // a.png, finished before the failure, is complete; nothing else was added.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Work / "out")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ((std::set<std::string>{"a.png", "b.png"}), names);
  EXPECT_TRUE(fs::is_directory(Work / "out" / "b.png" / "blocker"));
  Rgba a;
  ASSERT_TRUE(ReadRgba(InWork("out/a.png"), &a));
  EXPECT_EQ(Inverted(Pattern(4, 4)).Pixels, a.Pixels);
}

TEST_F(SimTest, DoubleDashEndsTheOptions) {
  ASSERT_TRUE(WriteRgba(InWork("-o"), Pattern(4, 4)));
  const SimRun run =
      Run({"image", "--mode", "invert", "--out-dir", InWork("out"), "--", InWork("-o")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  Rgba out;
  ASSERT_TRUE(ReadRgba(InWork("out/-o"), &out));
  EXPECT_EQ(Inverted(Pattern(4, 4)).Pixels, out.Pixels);
  // Relative: the name itself looks like an option.
  const SimRun bare = Run({"image", "--mode", "invert", "-o", InWork("x.png"), "--", "-o"});
  EXPECT_EQ(2, bare.ExitCode);  // '-o' relative to the test's own folder does not exist
  EXPECT_NE(std::string::npos, bare.Err.find("cannot read '-o'")) << bare.Err;
}

TEST_F(SimTest, ExistingOutputIsReplacedWhole) {
  ASSERT_TRUE(WriteRgba(InWork("in.png"), Pattern(6, 6)));
  ASSERT_TRUE(WriteRgba(InWork("out.png"), Pattern(40, 40)));
  const SimRun run = Run({"image", "--mode", "invert", InWork("in.png"), "-o", InWork("out.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  Rgba out;
  ASSERT_TRUE(ReadRgba(InWork("out.png"), &out));
  EXPECT_EQ(Inverted(Pattern(6, 6)).Pixels, out.Pixels);
  EXPECT_EQ(2, std::distance(fs::directory_iterator(Work), fs::directory_iterator()));
}

TEST_F(SimTest, HelpListsEveryOption) {
  const SimRun run = Run({"--help"});
  EXPECT_EQ(0, run.ExitCode);
  for (const char* option : {"--mode",
                             "--severity",
                             "--amount",
                             "--method",
                             "--daltonize",
                             "--inverse",
                             "--filter",
                             "--swap",
                             "--custom",
                             "--custom-file",
                             "-o",
                             "--out-dir",
                             "red-blue-full",
                             "vienot1999",
                             "circadian",
                             "--linear",
                             "--compare",
                             "--compression",
                             "--quality",
                             "--lossless",
                             "--format",
                             "--overwrite",
                             "-j",
                             "--max-pixels",
                             "--version",
                             "Exit status",
                             "normal observer",
                             "--  ",
                             "achromatopsia",
                             "blue-cone",
                             "--subsampling"}) {
    EXPECT_NE(std::string::npos, run.Out.find(option)) << option;
  }
}

// --- Formats, linear light, safety ---------------------------------------------------------

TEST_F(SimTest, EveryFormatRoundTripsThroughInvertTwice) {
  const Rgba original = Smooth(48, 40);
  ASSERT_TRUE(WriteRgba(InWork("in.png"), original));
  ASSERT_TRUE(WriteJpeg(InWork("in.jpg"), original, 95));
  ASSERT_TRUE(WriteWebp(InWork("in.webp"), original));
  struct Case {
    const char* In;
    const char* Out;  // the extension chooses the format
    std::vector<std::string> Extra;
    bool KeepsAlpha;
    double Tolerance;  // mean absolute difference from the original after two passes
  };
  const Case cases[] = {
      {"in.png", "png", {}, true, 0.0},
      {"in.png", "webp", {}, true, 1.5},  // lossy WebP from PNG, quality 90
      {"in.png", "webp", {"--lossless"}, true, 0.0},
      {"in.webp", "webp", {}, true, 0.0},  // a lossless input stays lossless
      {"in.png", "jpg", {"--quality", "98"}, false, 2.5},
      {"in.jpg", "jpeg", {"--quality", "98"}, false, 2.5},
      {"in.jpg", "png", {}, false, 2.5},
  };
  for (const Case& c : cases) {
    const std::string tag = std::string(c.In) + " -> " + c.Out;
    const std::string once = InWork(std::string("once.") + c.Out);
    const std::string twice = InWork(std::string("twice.") + c.Out);
    std::vector<std::string> first = {"image", "--mode", "invert", InWork(c.In), "-o", once};
    first.insert(first.end(), c.Extra.begin(), c.Extra.end());
    SimRun run = Run(first);
    ASSERT_EQ(0, run.ExitCode) << tag << run.Err;
    std::vector<std::string> second = {"image", "--mode", "invert", once, "-o", twice};
    second.insert(second.end(), c.Extra.begin(), c.Extra.end());
    run = Run(second);
    ASSERT_EQ(0, run.ExitCode) << tag << run.Err;
    Rgba back;
    const std::string out = c.Out;
    const bool read = out == "png"    ? ReadRgba(twice, &back)
                      : out == "webp" ? ReadWebp(twice, &back)
                                      : ReadJpeg(twice, &back);
    ASSERT_TRUE(read) << tag;
    const Rgba expected = c.KeepsAlpha ? original : Opaque(original);
    EXPECT_LE(MeanDifference(expected, back), c.Tolerance) << tag;
    if (c.Tolerance == 0.0) {
      EXPECT_EQ(expected.Pixels, back.Pixels) << tag;
    }
  }
  // The two lossless WebP cases really are lossless files; the default is lossy.
  bool lossless = false;
  Rgba unused;
  Run({"image", "--mode", "invert", InWork("in.webp"), "-o", InWork("l.webp")});
  ASSERT_TRUE(ReadWebp(InWork("l.webp"), &unused, &lossless));
  EXPECT_TRUE(lossless);
  Run({"image", "--mode", "invert", InWork("in.png"), "-o", InWork("y.webp")});
  ASSERT_TRUE(ReadWebp(InWork("y.webp"), &unused, &lossless));
  EXPECT_FALSE(lossless);
}

bool WriteRgba16(const std::string& path, int width, int height, const uint16_t* samples,
                 bool interlaced = false) {
  // The simplified writer takes 16-bit data as linear and would convert it; write it raw.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 8);
  std::vector<png_bytep> rows;
  for (size_t i = 0; i < bytes.size() / 2; ++i) {
    bytes[i * 2] = static_cast<uint8_t>(samples[i] >> 8);
    bytes[i * 2 + 1] = static_cast<uint8_t>(samples[i]);
  }
  for (int y = 0; y < height; ++y)
    rows.push_back(bytes.data() + static_cast<size_t>(y) * width * 8);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

TEST_F(SimTest, SixteenBitImagesAreRecoloredAtSixteenBits) {
  // Samples 8-bit rounding would merge; each output sample must be the 16-bit result.
  const int w = 64, h = 3;
  std::vector<uint16_t> in;
  for (int i = 0; i < w * h; ++i) {
    in.insert(in.end(), {static_cast<uint16_t>(1000 + i * 7), static_cast<uint16_t>(30000 + i),
                         static_cast<uint16_t>(65535 - i * 3), static_cast<uint16_t>(40000 + i)});
  }
  // Interlaced files take the whole-image path of the reader; the result is the same.
  for (const bool interlaced : {false, true}) {
    ASSERT_TRUE(WriteRgba16(InWork("deep.png"), w, h, in.data(), interlaced));
    const SimRun run =
        Run({"image", "--mode", "greyscale", InWork("deep.png"), "-o", InWork("g.png")});
    ASSERT_EQ(0, run.ExitCode) << run.Err;
    std::vector<uint16_t> out;
    int colorType = 0, bitDepth = 0;
    ASSERT_TRUE(ReadSamples(InWork("g.png"), &out, &colorType, &bitDepth));
    EXPECT_EQ(16, bitDepth);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, colorType);
    ASSERT_EQ(in.size(), out.size());
    for (size_t p = 0; p < in.size(); p += 4) {
      const double grey = 0.2989f * in[p] + 0.587f * in[p + 1] + 0.114f * in[p + 2];
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey, out[p + c], 0.5 + 1e-3) << p << interlaced;
      EXPECT_EQ(in[p + 3], out[p + 3]) << p << interlaced;
    }
  }
}

TEST_F(SimTest, OutDirKeepsEachInputsFormatUnlessOneIsGiven) {
  const Rgba picture = Smooth(20, 10);
  ASSERT_TRUE(WriteJpeg(InWork("photo.jpg"), picture, 95));
  ASSERT_TRUE(WriteWebp(InWork("drawing.webp"), picture));
  std::vector<uint16_t> deep;
  for (int i = 0; i < 20 * 10; ++i) {
    deep.insert(deep.end(), {static_cast<uint16_t>(i * 300), static_cast<uint16_t>(65535 - i * 77),
                             static_cast<uint16_t>(i * 13 + 1000), 65535});
  }
  ASSERT_TRUE(WriteRgba16(InWork("deep.png"), 20, 10, deep.data()));
  SimRun run = Run({"image", "--mode", "normal", "--severity", "0", InWork("photo.jpg"),
                    InWork("drawing.webp"), InWork("deep.png"), "--out-dir", InWork("same")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_EQ(0u, ReadWhole(InWork("same/photo.jpg")).find("\xFF\xD8\xFF"));
  Rgba back;
  bool lossless = false;
  ASSERT_TRUE(ReadWebp(InWork("same/drawing.webp"), &back, &lossless));
  EXPECT_TRUE(lossless);
  EXPECT_EQ(picture.Pixels, back.Pixels);
  std::vector<uint16_t> samples;
  int colorType = 0, bitDepth = 0;
  ASSERT_TRUE(ReadSamples(InWork("same/deep.png"), &samples, &colorType, &bitDepth));
  EXPECT_EQ(16, bitDepth);
  EXPECT_EQ(deep, samples);

  // --format renames the outputs and converts: 16-bit samples round to 8 bits for WebP.
  run = Run({"image", "--mode", "normal", "--severity", "0", "--format", "webp", "--lossless",
             InWork("deep.png"), InWork("photo.jpg"), "--out-dir", InWork("given")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  ASSERT_TRUE(ReadWebp(InWork("given/deep.webp"), &back));
  ASSERT_EQ(deep.size(), back.Pixels.size());
  for (size_t i = 0; i < deep.size(); ++i) {
    EXPECT_EQ(static_cast<int>(deep[i] / 257.0 + 0.5), back.Pixels[i]) << i;
  }
  EXPECT_TRUE(fs::exists(Work / "given" / "photo.webp"));
}

// sRGB transfer functions of IEC 61966-2-1, written here apart from the program's.
double Decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double Encode(double v) {
  v = std::min(1.0, std::max(0.0, v));
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

TEST_F(SimTest, LinearAppliesTheMachadoMatricesToLinearLight) {
  // Machado, Oliveira & Fernandes (2009), severity 1.0 (rows: output R, G, B).
  struct Case {
    const char* Mode;
    double M[3][3];
  };
  const Case cases[] = {
      {"protan",
       {{0.152286, 1.052583, -0.204868},
        {0.114503, 0.786281, 0.099216},
        {-0.003882, -0.048116, 1.051998}}},
      {"deutan",
       {{0.367322, 0.860646, -0.227968},
        {0.280085, 0.672501, 0.047413},
        {-0.011820, 0.042940, 0.968881}}},
      {"tritan",
       {{1.255528, -0.076749, -0.178779},
        {-0.078411, 0.930809, 0.147602},
        {0.004733, 0.691367, 0.303900}}},
  };
  // A grid of 8 levels per channel, dark ones included (where the curve is linear).
  const int levels[8] = {0, 3, 20, 64, 128, 180, 230, 255};
  Rgba grid{64, 8, {}};
  for (int i = 0; i < 512; ++i) {
    grid.Pixels.insert(grid.Pixels.end(), {static_cast<uint8_t>(levels[i % 8]),
                                           static_cast<uint8_t>(levels[i / 8 % 8]),
                                           static_cast<uint8_t>(levels[i / 64]), 255});
  }
  ASSERT_TRUE(WriteRgba(InWork("grid.png"), grid));
  for (const Case& c : cases) {
    const std::string out = InWork(std::string(c.Mode) + ".png");
    const SimRun run = Run({"image", "--linear", "--method", "machado", "--mode", c.Mode,
                            InWork("grid.png"), "-o", out});
    ASSERT_EQ(0, run.ExitCode) << run.Err;
    Rgba result;
    ASSERT_TRUE(ReadRgba(out, &result));
    int worst = 0;
    for (size_t p = 0; p < grid.Pixels.size(); p += 4) {
      double lin[3];
      for (int k = 0; k < 3; ++k) lin[k] = Decode(grid.Pixels[p + k] / 255.0);
      for (int r = 0; r < 3; ++r) {
        const double v = c.M[r][0] * lin[0] + c.M[r][1] * lin[1] + c.M[r][2] * lin[2];
        const int expected = static_cast<int>(Encode(v) * 255.0 + 0.5);
        worst = std::max(worst, std::abs(expected - result.Pixels[p + r]));
      }
    }
    EXPECT_LE(worst, 1) << c.Mode;
  }
  // Without --linear the same matrix acts on the screen values, as the lens does: the two
  // must differ on this grid.
  const SimRun run =
      Run({"image", "--method", "machado", InWork("grid.png"), "-o", InWork("g.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_NE(ReadWhole(InWork("g.png")), ReadWhole(InWork("protan.png")));
}

// A monochromat sees one grey: on screen values by default, as the lens shows it, and in
// linear light with --linear.
TEST_F(SimTest, MonochromaciesMakeEveryPixelOneGrey) {
  struct Case {
    const char* Mode;
    GreyWeights W;
  };
  const Case cases[] = {{"achromatopsia", AchromatopsiaWeights()},
                        {"blue-cone", BlueConeWeights()}};
  const int levels[8] = {0, 3, 20, 64, 128, 180, 230, 255};
  Rgba grid{64, 8, {}};
  for (int i = 0; i < 512; ++i) {
    grid.Pixels.insert(grid.Pixels.end(), {static_cast<uint8_t>(levels[i % 8]),
                                           static_cast<uint8_t>(levels[i / 8 % 8]),
                                           static_cast<uint8_t>(levels[i / 64]), 255});
  }
  ASSERT_TRUE(WriteRgba(InWork("grid.png"), grid));
  for (const Case& c : cases) {
    for (bool linear : {false, true}) {
      SCOPED_TRACE(std::string(c.Mode) + (linear ? " linear" : " screen"));
      const std::string out = InWork("out.png");
      std::vector<std::string> args = {"image", "--mode", c.Mode, InWork("grid.png"), "-o", out};
      if (linear) args.push_back("--linear");
      const SimRun run = Run(args);
      ASSERT_EQ(0, run.ExitCode) << run.Err;
      Rgba result;
      ASSERT_TRUE(ReadRgba(out, &result));
      int worst = 0;
      for (size_t p = 0; p < grid.Pixels.size(); p += 4) {
        double in[3];
        for (int k = 0; k < 3; ++k)
          in[k] = linear ? Decode(grid.Pixels[p + k] / 255.0) : grid.Pixels[p + k] / 255.0;
        const double grey = c.W.Red * in[0] + c.W.Green * in[1] + c.W.Blue * in[2];
        const int expected = static_cast<int>((linear ? Encode(grey) : grey) * 255.0 + 0.5);
        for (int k = 0; k < 3; ++k) {
          worst = std::max(worst, std::abs(expected - result.Pixels[p + k]));
        }
        EXPECT_EQ(result.Pixels[p], result.Pixels[p + 1]) << p;
        EXPECT_EQ(result.Pixels[p], result.Pixels[p + 2]) << p;
      }
      EXPECT_LE(worst, 1);
    }
  }
}

// --linear and the lens's exact-colours mode share one kernel: the image equals the
// kernel's output for the ColorEffect the matrix command prints, byte for byte.
TEST_F(SimTest, LinearImageEqualsTheLinearKernel) {
  Rgba image{61, 23, {}};
  uint32_t state = 12345u;
  for (int i = 0; i < image.Width * image.Height; ++i) {
    for (int c = 0; c < 3; ++c) {
      state = state * 1664525u + 1013904223u;
      image.Pixels.push_back(static_cast<uint8_t>(state >> 24));
    }
    image.Pixels.push_back(255);
  }
  ASSERT_TRUE(WriteRgba(InWork("random.png"), image));
  const std::vector<std::vector<std::string>> transforms = {
      {"--mode", "deutan", "--method", "machado"},
      {"--mode", "tritan", "--method", "vienot1999", "--severity", "70"},
      {"--mode", "protan", "--daltonize"},
      {"--mode", "brightness", "--severity", "30"},
  };
  for (const auto& transform : transforms) {
    SCOPED_TRACE(transform[1] + " " + transform.back());
    std::vector<std::string> args = {"matrix"};
    args.insert(args.end(), transform.begin(), transform.end());
    const SimRun matrix = Run(args);
    ASSERT_EQ(0, matrix.ExitCode) << matrix.Err;
    std::istringstream text(matrix.Out.substr(matrix.Out.find("ColorEffect:") + 12));
    float m[5][5];
    for (auto& row : m)
      for (float& v : row) ASSERT_TRUE(text >> v);

    args = {"image", "--linear"};
    args.insert(args.end(), transform.begin(), transform.end());
    args.insert(args.end(), {InWork("random.png"), "-o", InWork("linear.png")});
    const SimRun run = Run(args);
    ASSERT_EQ(0, run.ExitCode) << run.Err;
    Rgba result;
    ASSERT_TRUE(ReadRgba(InWork("linear.png"), &result));

    std::vector<uint8_t> bgra(image.Pixels.size());
    for (size_t p = 0; p < bgra.size(); p += 4) {
      bgra[p] = image.Pixels[p + 2];
      bgra[p + 1] = image.Pixels[p + 1];
      bgra[p + 2] = image.Pixels[p];
      bgra[p + 3] = image.Pixels[p + 3];
    }
    const size_t stride = 4 * static_cast<size_t>(image.Width);
    ApplyColorEffectLinear(m, bgra.data(), stride, bgra.data(), stride, image.Width, image.Height);
    int differing = 0;
    for (size_t p = 0; p < bgra.size(); p += 4) {
      const uint8_t rgba[4] = {bgra[p + 2], bgra[p + 1], bgra[p], bgra[p + 3]};
      for (int c = 0; c < 3; ++c) differing += rgba[c] != result.Pixels[p + c];
    }
    EXPECT_EQ(0, differing);
  }
}

TEST_F(SimTest, OutputThatIsAnInputIsRefusedUnlessOverwriteIsGiven) {
  ASSERT_TRUE(WriteRgba(InWork("in.png"), Pattern(5, 5)));
  fs::create_directories(Work / "sub");
  fs::create_symlink(Work / "in.png", Work / "link.png");
  fs::create_hard_link(Work / "in.png", Work / "hard.png");
  fs::create_hard_link(Work / "in.png", Work / "x.protan.png");
  const std::vector<std::vector<std::string>> refused = {
      {"image", InWork("in.png"), "-o", InWork("in.png")},
      {"image", InWork("in.png"), "-o", InWork("sub/../in.png")},
      {"image", InWork("in.png"), "-o", InWork("link.png")},
      {"image", InWork("in.png"), "-o", InWork("hard.png")},
      {"image", InWork("in.png"), "--out-dir", InWork(".")},
      // x.protan.png, one of the three names, is the input under another name.
      {"image", "--mode", "all", InWork("in.png"), "-o", InWork("x.png")},
  };
  const auto before = Snapshot();
  for (const auto& args : refused) {
    const SimRun run = Run(args);
    EXPECT_EQ(2, run.ExitCode) << args.back();
    EXPECT_NE(std::string::npos, run.Err.find("--overwrite")) << run.Err;
    EXPECT_EQ(before, Snapshot()) << args.back();
  }
  // The standard input counts as an input too.
  SimRun run = Run({"image", "-", "-o", InWork("hard.png")}, InWork("in.png"));
  EXPECT_EQ(2, run.ExitCode) << run.Err;
  EXPECT_EQ(before, Snapshot());

  run = Run({"image", "--mode", "invert", "--overwrite", InWork("in.png"), "-o", InWork("in.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  Rgba now;
  ASSERT_TRUE(ReadRgba(InWork("in.png"), &now));
  EXPECT_EQ(Inverted(Pattern(5, 5)).Pixels, now.Pixels);
}

TEST_F(SimTest, OutputsAreWrittenThroughLinksIntoDevicesAndKeepTheirPermissions) {
  ASSERT_TRUE(WriteRgba(InWork("in.png"), Pattern(6, 4)));
  const std::string expected = Inverted(Pattern(6, 4)).Pixels.empty() ? "" : "png";
  // An existing output keeps its permission bits.
  ASSERT_TRUE(WriteRgba(InWork("private.png"), Pattern(2, 2)));
  fs::permissions(InWork("private.png"), fs::perms::owner_read | fs::perms::owner_write);
  SimRun run = Run({"image", "--mode", "invert", InWork("in.png"), "-o", InWork("private.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(InWork("private.png")).permissions() & fs::perms::all);

  // A link is written through: it stays a link, and its target gets the image.
  fs::create_directories(Work / "real");
  ASSERT_TRUE(WriteRgba(InWork("real/target.png"), Pattern(2, 2)));
  fs::create_symlink(Work / "real" / "target.png", Work / "link.png");
  run = Run({"image", "--mode", "invert", InWork("in.png"), "-o", InWork("link.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_TRUE(fs::is_symlink(Work / "link.png"));
  Rgba through;
  ASSERT_TRUE(ReadRgba(InWork("real/target.png"), &through));
  EXPECT_EQ(Inverted(Pattern(6, 4)).Pixels, through.Pixels);

  // A FIFO is written into, never replaced by a file.
  const std::string fifo = InWork("pipe.png");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const pid_t reader = fork();
  if (reader == 0) {
    {
      std::ifstream in(fifo, std::ios::binary);
      std::ofstream copy(Dir / "from-fifo.png", std::ios::binary);
      copy << in.rdbuf();
    }
    _exit(0);
  }
  run = Run({"image", "--mode", "invert", InWork("in.png"), "-o", fifo});
  int status = 0;
  waitpid(reader, &status, 0);
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  Rgba fromFifo;
  ASSERT_TRUE(ReadRgba((Dir / "from-fifo.png").string(), &fromFifo));
  EXPECT_EQ(Inverted(Pattern(6, 4)).Pixels, fromFifo.Pixels);
  EXPECT_EQ("png", expected);
}

TEST_F(SimTest, StandardInputAndOutputCarryImages) {
  ASSERT_TRUE(WriteRgba(InWork("in.png"), Pattern(7, 3)));
  ASSERT_TRUE(WriteWebp(InWork("in.webp"), Pattern(7, 3)));
  struct Case {
    std::string Input;
    std::vector<std::string> Args;
    const char* Format;
  };
  const Case cases[] = {
      {InWork("in.png"), {"-o", "-"}, "png"},
      {InWork("in.webp"), {"-o", "-"}, "png"},
      {InWork("in.png"), {"-o", "-", "--format", "webp", "--lossless"}, "webp"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"image", "--mode", "invert", "-"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const SimRun run = Run(args, c.Input);
    ASSERT_EQ(0, run.ExitCode) << run.Err;
    std::ofstream(InWork("got"), std::ios::binary) << run.Out;
    Rgba got;
    ASSERT_TRUE(std::string(c.Format) == "png" ? ReadRgba(InWork("got"), &got)
                                               : ReadWebp(InWork("got"), &got))
        << c.Input;
    EXPECT_EQ(Inverted(Pattern(7, 3)).Pixels, got.Pixels) << c.Input;
  }
  // A pipe that fails half-way: nothing reaches standard output.
  ASSERT_TRUE(WriteRgba(InWork("whole.png"), Smooth(64, 64)));
  const std::string png = ReadWhole(InWork("whole.png"));
  std::ofstream(InWork("halfway.png"), std::ios::binary) << png.substr(0, png.size() / 2);
  const SimRun run = Run({"image", "-", "-o", "-"}, InWork("halfway.png"));
  EXPECT_EQ(2, run.ExitCode);
  EXPECT_EQ("", run.Out);
  EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << run.Err;
}

// A batch stopped by a signal while an output is half-written: the signal ends the process
// as it would have, and no temporary file stays beside the outputs. The second input is a
// FIFO fed only its first half, so that the program is certainly in the middle of it.
TEST_F(SimTest, SignalsDuringABatchLeaveNoTemporaryFile) {
  ASSERT_TRUE(WriteRgba(InWork("a.png"), Pattern(5, 5)));
  // Large enough that its first half holds more than the reader's buffers want at once.
  Rgba noise{300, 300, std::vector<uint8_t>(300 * 300 * 4)};
  uint32_t seed = 1;
  for (uint8_t& v : noise.Pixels)
    v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  ASSERT_TRUE(WriteRgba(InWork("whole.png"), noise));
  const std::string png = ReadWhole(InWork("whole.png"));
  ASSERT_GT(png.size(), 64u << 10);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    const fs::path out = Dir / ("out" + std::to_string(signal));
    const std::string fifo = InWork("b.png");
    fs::remove(fifo);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      static char program[] = CHROMAVUE_SIM_PATH;
      const std::string a = InWork("a.png"), o = out.string();
      char* argv[] = {program,
                      const_cast<char*>("image"),
                      const_cast<char*>(a.c_str()),
                      const_cast<char*>(fifo.c_str()),
                      const_cast<char*>("--out-dir"),
                      const_cast<char*>(o.c_str()),
                      nullptr};
      execv(program, argv);
      _exit(127);
    }
    const int feed = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    ASSERT_EQ(static_cast<ssize_t>(png.size() / 2), write(feed, png.data(), png.size() / 2));
    // Wait (up to 20 s) for the temporary file of b.png.
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
      if (fs::exists(out)) {
        for (const auto& entry : fs::directory_iterator(out)) {
          started = started || entry.path().filename().string().rfind(".b.png.", 0) == 0;
        }
      }
      if (!started) usleep(10000);
    }
    EXPECT_TRUE(started) << signal;
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    close(feed);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ((std::set<std::string>{"a.png"}), names) << signal;
  }
}

// A batch of regular files keeps several in flight, each with its temporary file: a signal
// removes all of them, whichever thread takes it.
TEST_F(SimTest, SignalsDuringABatchRemoveEveryTemporaryFileInFlight) {
  Rgba noise{500, 500, std::vector<uint8_t>(500 * 500 * 4)};
  uint32_t seed = 7;
  for (uint8_t& v : noise.Pixels)
    v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  std::vector<std::string> inputs;
  for (int i = 0; i < 12; ++i) {
    inputs.push_back(InWork("n" + std::to_string(i) + ".png"));
    ASSERT_TRUE(WriteRgba(inputs.back(), noise));
  }
  for (int signal : {SIGINT, SIGTERM}) {
    const fs::path out = Dir / ("many" + std::to_string(signal));
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<std::string> args = {CHROMAVUE_SIM_PATH, "image", "-j",        "4",
                                       "--compression",    "9",     "--out-dir", out.string()};
      args.insert(args.end(), inputs.begin(), inputs.end());
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Wait (up to 20 s) for two temporary files at once.
    int most = 0;
    for (int i = 0; i < 20000 && most < 2; ++i) {
      int now = 0;
      std::error_code ignored;
      if (fs::exists(out, ignored)) {
        for (const auto& entry : fs::directory_iterator(out, ignored)) {
          now += entry.path().filename().string()[0] == '.' ? 1 : 0;
        }
      }
      most = std::max(most, now);
      if (most < 2) usleep(1000);
    }
    EXPECT_GE(most, 2) << signal;
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    for (const auto& entry : fs::directory_iterator(out)) {
      EXPECT_NE('.', entry.path().filename().string()[0]) << signal << " " << entry.path();
    }
  }
}

TEST_F(SimTest, AllTypesAgreeWithSingleRuns) {
  const Rgba original = Pattern(10, 6);
  ASSERT_TRUE(WriteRgba(InWork("pic.png"), original));
  fs::create_directories(Work / "single");
  const char* types[3] = {"protan", "deutan", "tritan"};
  std::vector<Rgba> single(3);
  for (int t = 0; t < 3; ++t) {
    const std::string out = InWork(std::string("single/") + types[t] + ".png");
    ASSERT_EQ(0,
              Run({"image", "--mode", types[t], "--severity", "80", InWork("pic.png"), "-o", out})
                  .ExitCode);
    ASSERT_TRUE(ReadRgba(out, &single[t]));
  }
  // --mode all into a directory that does not exist yet (nor its parent).
  SimRun run = Run({"image", "--mode", "all", "--severity", "80", InWork("pic.png"), "--out-dir",
                    InWork("new/deeper")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_EQ(
      3, std::distance(fs::directory_iterator(Work / "new" / "deeper"), fs::directory_iterator()));
  for (int t = 0; t < 3; ++t) {
    Rgba got;
    ASSERT_TRUE(ReadRgba(InWork(std::string("new/deeper/pic.") + types[t] + ".png"), &got));
    EXPECT_EQ(single[t].Pixels, got.Pixels) << types[t];
  }
  // -o names one file: the three written instead are named on stderr.
  run =
      Run({"image", "--mode", "all", "--severity", "80", InWork("pic.png"), "-o", InWork("x.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  EXPECT_EQ("chromavue-sim: --mode all writes " + InWork("x.protan.png") + ", " +
                InWork("x.deutan.png") + " and " + InWork("x.tritan.png") + "\n",
            run.Err);
  for (int t = 0; t < 3; ++t) {
    Rgba got;
    ASSERT_TRUE(ReadRgba(InWork(std::string("x.") + types[t] + ".png"), &got));
    EXPECT_EQ(single[t].Pixels, got.Pixels) << types[t];
  }
  // The comparison sheet of the same types: compare_sheet_tests.cpp.
}

TEST_F(SimTest, HugeHeadersAndUnknownContentFailClearlyWithoutLargeAllocations) {
  // A PNG whose header claims 16384x16384 and whose data is that of one pixel.
  Rgba tiny = Pattern(1, 1);
  ASSERT_TRUE(WriteRgba(InWork("tiny.png"), tiny));
  std::string png = ReadWhole(InWork("tiny.png"));
  const char size[8] = {0, 0, 0x40, 0, 0, 0, 0x40, 0};
  png.replace(16, 8, size, 8);
  // Mend the header's CRC so that only the missing pixels are wrong.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  const char crcBytes[4] = {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                            static_cast<char>(crc >> 8), static_cast<char>(crc)};
  png.replace(29, 4, crcBytes, 4);
  std::ofstream(InWork("huge.png"), std::ios::binary) << png;
  std::ofstream(InWork("words.png")) << "GIF89a, or anything that is not an image\n";
  // A WebP file whose RIFF header claims nearly a gigabyte.
  std::ofstream(InWork("huge.webp"), std::ios::binary)
      << std::string("RIFF\xF0\xFF\xFF\x3FWEBPVP8L\x10\0\0\0", 20);
  struct Case {
    std::vector<std::string> Args;
    const char* Message;
  };
  const Case cases[] = {
      {{"image", InWork("huge.png"), "-o", InWork("out.png")}, "is not a readable PNG file"},
      {{"image", "--max-pixels", "1000", InWork("huge.png"), "-o", InWork("out.png")},
       "more than the limit"},
      {{"image", InWork("words.png"), "-o", InWork("out.png")}, "is not a PNG, JPEG or WebP file"},
      {{"image", InWork("huge.webp"), "-o", InWork("out.png")}, "is not a readable WebP file"},
      {{"image", InWork("tiny.png"), "-o", InWork("out.gif")}, "has no image extension"},
  };
  for (const Case& c : cases) {
    const SimRun run = Run(c.Args);
    EXPECT_EQ(2, run.ExitCode) << c.Message;
    EXPECT_NE(std::string::npos, run.Err.find(c.Message)) << run.Err;
    EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << run.Err;
    EXPECT_FALSE(fs::exists(InWork("out.png")));
    // Far below the gigabyte a whole-image buffer of that size would take.
    EXPECT_LT(run.PeakKilobytes, 300 * 1024) << c.Message;
  }
}

TEST_F(SimTest, NoArgumentsPrintUsageAndVersionComesFromTheProject) {
  SimRun run = Run({});
  EXPECT_EQ(2, run.ExitCode);
  EXPECT_EQ("", run.Out);
  EXPECT_EQ(0u, run.Err.find("Usage: chromavue-sim")) << run.Err;
  run = Run({"--version"});
  EXPECT_EQ(0, run.ExitCode);
  EXPECT_EQ("chromavue-sim " CHROMAVUE_VERSION_TEXT "\n", run.Out);
}

TEST_F(SimTest, StripesJoinIntoTheSameImageWhateverTheThreadCount) {
  // Large enough for a dozen stripes (of 64 KiB at least); each thread count cuts them
  // differently.
  const Rgba original = Pattern(300, 701);
  ASSERT_TRUE(WriteRgba(InWork("tall.png"), original));
  for (const char* threads : {"1", "2", "3", "16"}) {
    for (const char* level : {"0", "1", "3", "5", "9"}) {
      const std::string out = InWork(std::string("t") + threads + "-" + level + ".png");
      const SimRun run = Run({"image", "--mode", "invert", "-j", threads, "--compression", level,
                              InWork("tall.png"), "-o", out});
      ASSERT_EQ(0, run.ExitCode) << run.Err;
      Rgba got;
      ASSERT_TRUE(ReadRgba(out, &got)) << threads << " " << level;
      EXPECT_EQ(Inverted(original).Pixels, got.Pixels) << threads << " " << level;
      // ImageMagick decodes it too (it fails on a bad CRC or deflate stream).
      const std::string said = InWork("said.txt");
      ASSERT_EQ(0, std::system(("convert " + out + " -format %wx%h info: >" + said).c_str()));
      std::ifstream text(said);
      std::string size;
      text >> size;
      EXPECT_EQ("300x701", size) << threads << " " << level;
    }
  }
}

TEST_F(SimTest, ProgressShowsOnATerminalWithSeveralFilesOnly) {
  ASSERT_TRUE(WriteRgba(InWork("a.png"), Pattern(4, 4)));
  ASSERT_TRUE(WriteRgba(InWork("b.png"), Pattern(4, 4)));
  struct Case {
    bool Terminal;
    std::vector<std::string> Inputs;
    bool Shown;
  };
  const Case cases[] = {
      {true, {"a.png", "b.png"}, true},
      {true, {"a.png"}, false},
      {false, {"a.png", "b.png"}, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(Work / "out");
    // A folder given with a trailing slash is not shown with two.
    std::vector<std::string> args = {CHROMAVUE_SIM_PATH, "image", "--out-dir", InWork("out/")};
    for (const std::string& name : c.Inputs) args.push_back(InWork(name));
    int master = -1, slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    const std::string errFile = (Dir / "stderr").string();
    const pid_t pid = fork();
    if (pid == 0) {
      const int err =
          c.Terminal ? slave : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(slave);
    std::string text;
    char buffer[512];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program has ended
      text.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!c.Terminal) text = ReadWhole(errFile);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(c.Shown, text.find("2/2 " + InWork("out/b.png")) != std::string::npos) << text;
  }
}

// --- Colour management -----------------------------------------------------------------------

// Adobe RGB (1998): D65, its primaries, gamma 563/256. Tabulated, its curves make a profile
// larger than one JPEG marker segment holds.
std::vector<uint8_t> AdobeRgbProfile(bool tabulated) {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* curve = nullptr;
  if (tabulated) {
    std::vector<cmsUInt16Number> table(30000);
    for (size_t i = 0; i < table.size(); ++i) {
      table[i] = static_cast<cmsUInt16Number>(std::lround(
          65535.0 * std::pow(static_cast<double>(i) / (table.size() - 1), 563.0 / 256)));
    }
    curve = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(table.size()),
                                         table.data());
  } else {
    curve = cmsBuildGamma(nullptr, 563.0 / 256);
  }
  // Copies, which Little CMS stores each on its own, not as one shared tag.
  cmsToneCurve* curves[3] = {curve, cmsDupToneCurve(curve), cmsDupToneCurve(curve)};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
  return bytes;
}

// What a colour-managed viewer shows of those samples (RGBA, 8 or 16 bits): sRGB values.
template <typename T>
std::vector<T> SeenAsSrgb(const std::vector<uint8_t>& profile, const std::vector<T>& samples) {
  cmsHPROFILE in =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const cmsUInt32Number format = sizeof(T) == 2 ? TYPE_RGBA_16 : TYPE_RGBA_8;
  cmsHTRANSFORM t = cmsCreateTransform(in, format, srgb, format, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_COPY_ALPHA);
  std::vector<T> out(samples.size());
  cmsDoTransform(t, samples.data(), out.data(), static_cast<cmsUInt32Number>(samples.size() / 4));
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(srgb);
  return out;
}

// An RGBA PNG of 8 or 16 bits with an iCCP chunk.
bool WriteTaggedPng(const std::string& path, int width, int height, int depth,
                    const std::vector<uint16_t>& samples, const std::vector<uint8_t>& profile) {
  std::vector<uint8_t> bytes;
  for (uint16_t v : samples) {
    if (depth == 16) bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
  }
  return WriteStoredPng(path, width, height, depth, PNG_COLOR_TYPE_RGB_ALPHA, bytes,
                        PNG_INTERLACE_NONE, [&](png_structp png, png_infop info) {
                          png_set_iCCP(png, info, "Adobe RGB", 0, profile.data(),
                                       static_cast<png_uint_32>(profile.size()));
                        });
}

// Whether a PNG carries an sRGB chunk and an iCCP chunk.
void PngColorChunks(const std::string& path, bool* srgb, bool* iccp) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  *srgb = *iccp = false;
  if (file != nullptr && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    *srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    *iccp = png_get_valid(png, info, PNG_INFO_iCCP) != 0;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (file != nullptr) std::fclose(file);
}

// The profile in APP2 segments right after the start of image, as many as it needs.
std::string WithJpegProfile(const std::string& jpeg, const std::vector<uint8_t>& profile) {
  const size_t most = 65533 - 16;
  const size_t count = (profile.size() + most - 1) / most;
  std::string segments;
  for (size_t i = 0; i < count; ++i) {
    const size_t n = std::min(most, profile.size() - i * most);
    const size_t length = n + 16;
    segments += std::string("\xFF\xE2") + static_cast<char>(length >> 8) +
                static_cast<char>(length & 0xFF) + std::string("ICC_PROFILE\0", 12) +
                static_cast<char>(i + 1) + static_cast<char>(count);
    segments.append(reinterpret_cast<const char*>(profile.data()) + i * most, n);
  }
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

std::string WithWebpProfile(const std::string& webp, const std::vector<uint8_t>& profile) {
  WebPData file{reinterpret_cast<const uint8_t*>(webp.data()), webp.size()};
  WebPMux* mux = WebPMuxCreate(&file, 1);
  WebPData icc{profile.data(), profile.size()};
  WebPMuxSetChunk(mux, "ICCP", &icc, 1);
  WebPData out{nullptr, 0};
  WebPMuxAssemble(mux, &out);
  std::string result(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  return result;
}

std::string WithWebpChunk(const std::string& webp, const char* type, const std::string& data) {
  WebPData file{reinterpret_cast<const uint8_t*>(webp.data()), webp.size()};
  WebPMux* mux = WebPMuxCreate(&file, 1);
  WebPData chunk{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
  WebPMuxSetChunk(mux, type, &chunk, 1);
  WebPData out{nullptr, 0};
  WebPMuxAssemble(mux, &out);
  std::string result(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  return result;
}

// The original's panel of a --compare sheet, where the program's plan for these arguments
// and a picture of width x height (upright) puts it.
Rgba OriginalPanel(const std::vector<std::string>& args, int width, int height, const Rgba& sheet) {
  std::string error;
  CompareSheetRecord plan;
  EXPECT_TRUE(ParseSimOptions(args, &error)) << error;
  EXPECT_TRUE(PlanCompareSheet(&plan, &error)) << error;
  EXPECT_TRUE(LayOutCompareSheet(width, height, 1u << 28, &plan, &error)) << error;
  Rgba panel{width, height, {}};
  if (sheet.Width != plan.Width || sheet.Height != plan.Height) {
    ADD_FAILURE() << "sheet " << sheet.Width << "x" << sheet.Height << ", planned " << plan.Width
                  << "x" << plan.Height;
    return panel;
  }
  for (int y = 0; y < height; ++y) {
    const auto row =
        sheet.Pixels.begin() +
        ((static_cast<ptrdiff_t>(plan.Gutter + plan.LabelHeight + y) * sheet.Width) + plan.Gutter) *
            4;
    panel.Pixels.insert(panel.Pixels.end(), row, row + static_cast<ptrdiff_t>(width) * 4);
  }
  return panel;
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 1 << 20;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// Severity 0 is the identity, so what comes out is the input as a colour-managed viewer
// shows it, in sRGB and marked as sRGB.
TEST_F(SimTest, TaggedImagesAreConvertedToSrgbAndMarked) {
  const std::vector<uint8_t> adobe = AdobeRgbProfile(false);
  const std::vector<uint8_t> large = AdobeRgbProfile(true);
  ASSERT_GT(large.size(), 65533u);
  Rgba picture = Smooth(40, 24);
  // Saturated colours, where Adobe RGB and sRGB differ most.
  for (int x = 0; x < 8; ++x) {
    const uint8_t color[4] = {static_cast<uint8_t>(x & 1 ? 255 : 0),
                              static_cast<uint8_t>(x & 2 ? 255 : 30),
                              static_cast<uint8_t>(x & 4 ? 255 : 0), 255};
    std::memcpy(&picture.Pixels[static_cast<size_t>(x) * 4], color, 4);
  }
  const std::vector<uint8_t> seen = SeenAsSrgb(adobe, picture.Pixels);
  ASSERT_GT(LargestDifference(seen, picture.Pixels), 40);  // the profile matters here

  // PNG, 8 bits.
  std::vector<uint16_t> samples(picture.Pixels.begin(), picture.Pixels.end());
  ASSERT_TRUE(WriteTaggedPng(InWork("adobe.png"), 40, 24, 8, samples, adobe));
  SimRun run = Run({"image", "--severity", "0", InWork("adobe.png"), "-o", InWork("out.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  Rgba out;
  ASSERT_TRUE(ReadRgba(InWork("out.png"), &out));
  EXPECT_LE(LargestDifference(seen, out.Pixels), 1);
  bool srgb = false, iccp = true;
  PngColorChunks(InWork("out.png"), &srgb, &iccp);
  EXPECT_TRUE(srgb);
  EXPECT_FALSE(iccp);
  // The comparison sheet's original is the same picture, seen colour-managed.
  {
    const std::vector<std::string> args = {
        "image", "--severity", "0", InWork("adobe.png"), "--compare", InWork("sheet.png")};
    run = Run(args);
    ASSERT_EQ(0, run.ExitCode) << run.Err;
    Rgba sheet;
    ASSERT_TRUE(ReadRgba(InWork("sheet.png"), &sheet));
    EXPECT_LE(LargestDifference(seen, OriginalPanel(args, 40, 24, sheet).Pixels), 1);
    PngColorChunks(InWork("sheet.png"), &srgb, &iccp);
    EXPECT_TRUE(srgb);
    EXPECT_FALSE(iccp);
  }

  // PNG, 16 bits: converted at 16 bits.
  std::vector<uint16_t> deep;
  for (size_t i = 0; i < picture.Pixels.size(); ++i) {
    deep.push_back(static_cast<uint16_t>(picture.Pixels[i] * 257 + (i % 4 == 3 ? 0 : i % 200)));
  }
  ASSERT_TRUE(WriteTaggedPng(InWork("deep.png"), 40, 24, 16, deep, adobe));
  run = Run({"image", "--severity", "0", InWork("deep.png"), "-o", InWork("deep-out.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  std::vector<uint16_t> got;
  int colorType = 0, bitDepth = 0;
  ASSERT_TRUE(ReadSamples(InWork("deep-out.png"), &got, &colorType, &bitDepth));
  EXPECT_EQ(16, bitDepth);
  const std::vector<uint16_t> deepSeen = SeenAsSrgb(adobe, deep);
  ASSERT_EQ(deepSeen.size(), got.size());
  int most = 0;
  for (size_t i = 0; i < got.size(); ++i) most = std::max(most, std::abs(got[i] - deepSeen[i]));
  EXPECT_LE(most, 2);

  // JPEG with the large profile in several segments, and WebP with an ICCP chunk; each into
  // PNG (exact) and into its own format (marked).
  ASSERT_TRUE(WriteJpeg(InWork("plain.jpg"), Opaque(picture), 95));
  std::ofstream(InWork("adobe.jpg"), std::ios::binary)
      << WithJpegProfile(ReadWhole(InWork("plain.jpg")), large);
  ASSERT_TRUE(WriteWebp(InWork("plain.webp"), picture));
  std::ofstream(InWork("adobe.webp"), std::ios::binary)
      << WithWebpProfile(ReadWhole(InWork("plain.webp")), adobe);
  struct Case {
    const char* Input;
    const char* Plain;
    const char* Marked;
    const char* Mark;
  };
  const Case cases[] = {
      {"adobe.jpg", "plain.jpg", "out.jpg", "ICC_PROFILE"},
      {"adobe.webp", "plain.webp", "out.webp", "ICCP"},
  };
  for (const Case& c : cases) {
    run = Run({"image", "--severity", "0", InWork(c.Input), "-o", InWork("from.png")});
    ASSERT_EQ(0, run.ExitCode) << c.Input << run.Err;
    Rgba decoded, converted;
    ASSERT_TRUE(std::string(c.Plain).find(".jpg") != std::string::npos
                    ? ReadJpeg(InWork(c.Plain), &decoded)
                    : ReadWebp(InWork(c.Plain), &decoded));
    ASSERT_TRUE(ReadRgba(InWork("from.png"), &converted));
    const std::vector<uint8_t>& profile = c.Input == std::string("adobe.jpg") ? large : adobe;
    EXPECT_LE(LargestDifference(SeenAsSrgb(profile, decoded.Pixels), converted.Pixels), 1)
        << c.Input;
    run = Run(
        {"image", "--severity", "0", "--quality", "100", InWork(c.Input), "-o", InWork(c.Marked)});
    ASSERT_EQ(0, run.ExitCode) << c.Input << run.Err;
    const std::string marked = ReadWhole(InWork(c.Marked));
    EXPECT_NE(std::string::npos, marked.find(c.Mark)) << c.Input;
    // The profile written is sRGB's, not the input's.
    EXPECT_EQ(std::string::npos, marked.find("Adobe")) << c.Input;
  }

  // A grey JPEG with a grey profile of linear light: its levels become sRGB's, still grey.
  {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(grey, nullptr, &size);
    std::vector<uint8_t> greyProfile(size);
    cmsSaveProfileToMem(grey, greyProfile.data(), &size);
    cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(grey, TYPE_GRAY_8, srgbProfile, TYPE_RGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<uint8_t> levels(256), seenLevels(256 * 3);
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
    cmsDoTransform(t, levels.data(), seenLevels.data(), 256);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgbProfile);
    cmsCloseProfile(grey);
    cmsFreeToneCurve(linear);
    tjhandle tj = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(0, tjCompress2(tj, levels.data(), 16, 0, 16, TJPF_GRAY, &data, &length, TJSAMP_GRAY,
                             100, 0));
    const std::string plain(reinterpret_cast<char*>(data), length);
    tjFree(data);
    tjDestroy(tj);
    std::ofstream(InWork("grey.jpg"), std::ios::binary) << WithJpegProfile(plain, greyProfile);
    std::ofstream(InWork("grey-plain.jpg"), std::ios::binary) << plain;
    run = Run({"image", "--severity", "0", InWork("grey.jpg"), "-o", InWork("grey.png")});
    ASSERT_EQ(0, run.ExitCode) << run.Err;
    Rgba decoded, converted;
    ASSERT_TRUE(ReadJpeg(InWork("grey-plain.jpg"), &decoded));
    uint32_t stored = 0;
    ASSERT_TRUE(ReadRgba(InWork("grey.png"), &converted, &stored));
    EXPECT_EQ(0u, stored & PNG_FORMAT_FLAG_COLOR);
    ASSERT_EQ(decoded.Pixels.size(), converted.Pixels.size());
    int most = 0;
    for (size_t i = 0; i < decoded.Pixels.size(); i += 4) {
      most = std::max(most, std::abs(seenLevels[decoded.Pixels[i] * 3 + 1] - converted.Pixels[i]));
    }
    EXPECT_LE(most, 1);
  }

  // A profile that cannot be used is refused like any bad input (libpng already drops a
  // damaged iCCP; libjpeg hands on whatever the segments hold).
  std::vector<uint8_t> damaged = adobe;
  damaged.resize(200);
  std::ofstream(InWork("damaged.jpg"), std::ios::binary)
      << WithJpegProfile(ReadWhole(InWork("plain.jpg")), damaged);
  run = Run({"image", InWork("damaged.jpg"), "-o", InWork("never.png")});
  EXPECT_EQ(2, run.ExitCode);
  EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << run.Err;
  EXPECT_FALSE(fs::exists(InWork("never.png")));
}

// --- Orientation and metadata ----------------------------------------------------------------

// A TIFF block (EXIF) with one tag in IFD0: the orientation; little- or big-endian.
std::string ExifBlock(int orientation, bool big) {
  auto u16 = [big](int v) {
    return big ? std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}
               : std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  auto u32 = [&](int v) { return big ? u16(0) + u16(v) : u16(v) + u16(0); };
  return std::string(big ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) +
         u32(1) + u16(orientation) + u16(0) + u32(0);
}

std::string WithJpegSegment(const std::string& jpeg, int marker, const std::string& payload) {
  const size_t length = payload.size() + 2;
  return jpeg.substr(0, 2) + "\xFF" + static_cast<char>(marker) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + payload + jpeg.substr(2);
}

// Inserts a chunk after IHDR (8 + 25 bytes in).
std::string WithPngChunk(const std::string& png, const char* type, const std::string& data) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(data.size() >> shift);
  chunk += std::string(type, 4) + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(crc >> shift);
  return png.substr(0, 33) + chunk + png.substr(33);
}

// --- Profiles that cannot be used ------------------------------------------------------------

// An iCCP chunk's data: the name, compression method 0 and the profile through zlib (level 0:
// stored, so that random bytes make a chunk as large as the profile).
std::string IccpChunk(const std::vector<uint8_t>& profile, int level = 9) {
  uLongf size = compressBound(static_cast<uLong>(profile.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, profile.data(),
            static_cast<uLong>(profile.size()), level);
  packed.resize(size);
  return std::string("test\0\0", 6) + packed;
}

std::vector<uint8_t> SavedProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> GreyProfile() {
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  std::vector<uint8_t> bytes = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
  cmsFreeToneCurve(linear);
  return bytes;
}

// The profile with a private tag of that many bytes added (random: does not compress, or
// zeros: does).
std::vector<uint8_t> WithLargeTag(const std::vector<uint8_t>& profile, size_t bytes, bool random) {
  cmsHPROFILE p =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  std::vector<uint8_t> data(bytes, 0);
  uint32_t state = 12345;
  if (random) {
    for (uint8_t& b : data) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  }
  cmsWriteRawTag(p, static_cast<cmsTagSignature>(0x7a7a7a7a), data.data(),
                 static_cast<cmsUInt32Number>(data.size()));
  return SavedProfile(p);
}

void Put32(std::vector<uint8_t>* p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*p)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The same bytes refused the same way whatever format carries them: exit 2, one line naming
// the file and its profile, nothing written. PNG used to drop these without a word and label
// the output sRGB; a grey profile on an RGB JPEG or WebP turned the picture grey.
TEST_F(SimTest, ProfilesThatDoNotFitTheImageAreBadInputInEveryFormat) {
  const std::vector<uint8_t> adobe = AdobeRgbProfile(false);
  auto patched = [&adobe](size_t at, uint32_t v) {
    std::vector<uint8_t> p = adobe;
    Put32(&p, at, v);
    return p;
  };
  std::vector<uint8_t> garbage(600);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> half(adobe.begin(),
                            adobe.begin() + static_cast<ptrdiff_t>(adobe.size() / 2));
  const uint32_t firstTagOffset = 128 + 4 + 4;
  const Rgba picture = Opaque(Smooth(16, 8));
  ASSERT_TRUE(WriteRgba(InWork("plain.png"), picture));
  ASSERT_TRUE(WriteJpeg(InWork("plain.jpg"), picture, 90));
  ASSERT_TRUE(WriteWebp(InWork("plain.webp"), picture));
  std::vector<uint8_t> grey(16 * 8, 128);
  ASSERT_TRUE(WriteImage(InWork("grey.png"), PNG_FORMAT_GRAY, 16, 8, grey.data()));
  struct Case {
    const char* Name;
    std::vector<uint8_t> Profile;
    const char* Says;
    bool GreyImage;
  };
  const Case cases[] = {
      {"garbage", garbage, "damaged", false},
      {"cmyk", patched(16, 0x434D594B), "for CMYK colours, not RGB", false},
      {"magic", patched(36, 0x61637370 ^ 1), "damaged", false},
      {"tag-count", patched(128, 0x7FFFFFFF), "damaged", false},
      {"tag-offset", patched(firstTagOffset, 0x7FFFFF00), "damaged", false},
      {"tag-size", patched(firstTagOffset + 4, 0x7FFFFF00), "damaged", false},
      {"half", half, "damaged", false},
      {"link", patched(12, 0x6C696E6B), "link profile", false},
      {"grey-on-rgb", GreyProfile(), "for grey colours, not RGB", false},
      {"rgb-on-grey", adobe, "for RGB colours, not grey", true},
      // Over the cap: compressible (inflated no further than the cap) in PNG...
      {"huge", WithLargeTag(adobe, MaxColorProfileBytes, false), "larger than the 4 MB", false},
  };
  for (const Case& c : cases) {
    const std::string png =
        c.GreyImage ? ReadWhole(InWork("grey.png")) : ReadWhole(InWork("plain.png"));
    std::vector<std::pair<std::string, std::string>> files = {
        {std::string(c.Name) + ".png", WithPngChunk(png, "iCCP", IccpChunk(c.Profile))}};
    if (!c.GreyImage) {
      files.emplace_back(std::string(c.Name) + ".jpg",
                         WithJpegProfile(ReadWhole(InWork("plain.jpg")), c.Profile));
      files.emplace_back(std::string(c.Name) + ".webp",
                         WithWebpProfile(ReadWhole(InWork("plain.webp")), c.Profile));
    }
    for (const auto& file : files) {
      std::ofstream(InWork(file.first), std::ios::binary) << file.second;
      for (const bool piped : {false, true}) {
        const SimRun run = piped
                               ? Run({"image", "-", "-o", InWork("never.png")}, InWork(file.first))
                               : Run({"image", InWork(file.first), "-o", InWork("never.png")});
        EXPECT_EQ(2, run.ExitCode) << file.first << run.Err;
        EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << file.first << run.Err;
        EXPECT_NE(std::string::npos, run.Err.find("ICC profile")) << file.first << run.Err;
        EXPECT_NE(std::string::npos, run.Err.find(c.Says)) << file.first << run.Err;
        EXPECT_FALSE(fs::exists(InWork("never.png"))) << file.first;
      }
    }
  }
}

// One cap on a profile's size in every format, and below it the profile is used: libpng held
// no chunk over a megabyte, so a larger iCCP used to vanish and the colours went unconverted.
TEST_F(SimTest, ProfilesAreUsedUpToOneCapInEveryFormat) {
  const std::vector<uint8_t> adobe = AdobeRgbProfile(false);
  const std::vector<uint8_t> large = WithLargeTag(adobe, 2u << 20, true);
  const std::vector<uint8_t> over =
      WithLargeTag(adobe, MaxColorProfileBytes + (size_t{64} << 10), true);
  ASSERT_GT(over.size(), MaxColorProfileBytes);
  Rgba picture = Opaque(Smooth(16, 8));
  for (int x = 0; x < 8; ++x) {
    const uint8_t color[4] = {static_cast<uint8_t>(x & 1 ? 255 : 0),
                              static_cast<uint8_t>(x & 2 ? 255 : 30),
                              static_cast<uint8_t>(x & 4 ? 255 : 0), 255};
    std::memcpy(&picture.Pixels[static_cast<size_t>(x) * 4], color, 4);
  }
  ASSERT_TRUE(WriteRgba(InWork("plain.png"), picture));
  ASSERT_TRUE(WriteJpeg(InWork("plain.jpg"), picture, 95));
  ASSERT_TRUE(WriteWebp(InWork("plain.webp"), picture));
  const std::string png = ReadWhole(InWork("plain.png"));
  std::ofstream(InWork("large.png"), std::ios::binary)
      << WithPngChunk(png, "iCCP", IccpChunk(large));
  std::ofstream(InWork("large.jpg"), std::ios::binary)
      << WithJpegProfile(ReadWhole(InWork("plain.jpg")), large);
  std::ofstream(InWork("large.webp"), std::ios::binary)
      << WithWebpProfile(ReadWhole(InWork("plain.webp")), large);
  for (const char* name : {"large.png", "large.jpg", "large.webp"}) {
    const SimRun run = Run({"image", "--severity", "0", InWork(name), "-o", InWork("out.png")});
    ASSERT_EQ(0, run.ExitCode) << name << run.Err;
    Rgba decoded, converted;
    const std::string n = name;
    ASSERT_TRUE(n.find(".png") != std::string::npos   ? ReadRgba(InWork("plain.png"), &decoded)
                : n.find(".jpg") != std::string::npos ? ReadJpeg(InWork("plain.jpg"), &decoded)
                                                      : ReadWebp(InWork("plain.webp"), &decoded));
    ASSERT_TRUE(ReadRgba(InWork("out.png"), &converted));
    EXPECT_LE(LargestDifference(SeenAsSrgb(adobe, decoded.Pixels), converted.Pixels), 1) << name;
  }
  // Over the cap, in a chunk too large for libpng to hold, in parts and in a chunk.
  std::ofstream(InWork("over.png"), std::ios::binary)
      << WithPngChunk(png, "iCCP", IccpChunk(over, 0));
  std::ofstream(InWork("over.jpg"), std::ios::binary)
      << WithJpegProfile(ReadWhole(InWork("plain.jpg")), over);
  std::ofstream(InWork("over.webp"), std::ios::binary)
      << WithWebpProfile(ReadWhole(InWork("plain.webp")), over);
  for (const char* name : {"over.png", "over.jpg", "over.webp"}) {
    const SimRun run = Run({"image", InWork(name), "-o", InWork("never.png")});
    EXPECT_EQ(2, run.ExitCode) << name << run.Err;
    EXPECT_EQ("chromavue-sim: '" + InWork(name) +
                  "': its ICC profile is larger than the 4 MB that is read\n",
              run.Err);
    EXPECT_FALSE(fs::exists(InWork("never.png"))) << name;
  }
}

// A JPEG whose profile parts are numbered wrongly, or that are marked as a profile but hold
// none of it, has a damaged profile (as an empty iCCP or ICCP is), not damaged image data and
// not an untagged image.
TEST_F(SimTest, JpegProfilePartsOutOfSequenceOrEmptyAreADamagedProfile) {
  ASSERT_TRUE(WriteJpeg(InWork("plain.jpg"), Opaque(Smooth(16, 8)), 90));
  const std::string plain = ReadWhole(InWork("plain.jpg"));
  const std::string signature("ICC_PROFILE\0", 12);
  auto app2 = [](const std::string& data) {
    const size_t length = data.size() + 2;
    return std::string("\xFF\xE2") + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + data;
  };
  std::string outOfSequence = WithJpegProfile(plain, AdobeRgbProfile(false));
  outOfSequence[outOfSequence.find(signature) + 12] = 3;  // part 3 of 1
  const struct {
    const char* What;
    std::string File;
  } cases[] = {
      {"part 3 of 1", outOfSequence},
      {"part 1 of 1, empty", plain.substr(0, 2) + app2(signature + "\x01\x01") + plain.substr(2)},
      {"no part number", plain.substr(0, 2) + app2(signature) + plain.substr(2)},
  };
  for (const auto& c : cases) {
    std::ofstream(InWork("bogus.jpg"), std::ios::binary) << c.File;
    const SimRun run = Run({"image", InWork("bogus.jpg"), "-o", InWork("never.png")});
    EXPECT_EQ(2, run.ExitCode) << c.What;
    EXPECT_EQ("chromavue-sim: '" + InWork("bogus.jpg") + "': its ICC profile is damaged\n", run.Err)
        << c.What;
    EXPECT_FALSE(fs::exists(InWork("never.png"))) << c.What;
  }
}

// The stored image as EXIF says to show it: where the stored first row and first column go.
Rgba ShownUpright(const Rgba& stored, int orientation) {
  struct Sides {
    char Row, Column;  // t, b, l, r
  };
  const Sides sides[9] = {{},         {'t', 'l'}, {'t', 'r'}, {'b', 'r'}, {'b', 'l'},
                          {'l', 't'}, {'r', 't'}, {'r', 'b'}, {'l', 'b'}};
  const Sides s = sides[orientation];
  const int w = stored.Width, h = stored.Height;
  const bool turned = orientation >= 5;
  Rgba shown{turned ? h : w, turned ? w : h, std::vector<uint8_t>(stored.Pixels.size())};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int dx = 0, dy = 0;
      if (!turned) {
        dy = s.Row == 't' ? y : h - 1 - y;
        dx = s.Column == 'l' ? x : w - 1 - x;
      } else {
        dx = s.Row == 'l' ? y : h - 1 - y;
        dy = s.Column == 't' ? x : w - 1 - x;
      }
      std::memcpy(&shown.Pixels[(static_cast<size_t>(dy) * shown.Width + dx) * 4],
                  &stored.Pixels[(static_cast<size_t>(y) * w + x) * 4], 4);
    }
  }
  return shown;
}

TEST_F(SimTest, ExifOrientationComesOutUprightWithNoOrientationWritten) {
  // Flat blocks of distinct colours, which JPEG keeps; wider than tall, no symmetry.
  Rgba stored{24, 16, {}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      const int block = (y / 8) * 3 + x / 8;
      stored.Pixels.insert(stored.Pixels.end(), {static_cast<uint8_t>(block * 40),
                                                 static_cast<uint8_t>(250 - block * 30),
                                                 static_cast<uint8_t>(block & 1 ? 200 : 20), 255});
    }
  }
  ASSERT_TRUE(WriteJpeg(InWork("plain.jpg"), stored, 100));
  const std::string plain = ReadWhole(InWork("plain.jpg"));
  Rgba decoded;
  ASSERT_TRUE(ReadJpeg(InWork("plain.jpg"), &decoded));
  ASSERT_TRUE(WriteRgba(InWork("plain.png"), stored));
  ASSERT_TRUE(WriteWebp(InWork("plain.webp"), stored));
  struct Case {
    std::string Name;
    int Orientation;
    std::string File;
    const Rgba* Pixels;
  };
  std::vector<Case> cases;
  for (int o = 1; o <= 8; ++o) {
    cases.push_back(
        {"o" + std::to_string(o) + ".jpg", o,
         WithJpegSegment(plain, 0xE1, "Exif" + std::string(2, '\0') + ExifBlock(o, o % 2 == 0)),
         &decoded});
  }
  cases.push_back({"o6.png", 6,
                   WithPngChunk(ReadWhole(InWork("plain.png")), "eXIf", ExifBlock(6, false)),
                   &stored});
  cases.push_back({"o8.webp", 8,
                   WithWebpChunk(ReadWhole(InWork("plain.webp")), "EXIF", ExifBlock(8, true)),
                   &stored});
  for (const Case& c : cases) {
    std::ofstream(InWork(c.Name), std::ios::binary) << c.File;
    for (const char* extra : {"", "--compare"}) {
      const bool compare = extra[0] != '\0';
      const std::vector<std::string> args = {
          "image",          "--severity", "0", InWork(c.Name), compare ? "--compare" : "-o",
          InWork("out.png")};
      const SimRun run = Run(args);
      ASSERT_EQ(0, run.ExitCode) << c.Name << run.Err;
      Rgba out;
      ASSERT_TRUE(ReadRgba(InWork("out.png"), &out));
      const Rgba expected = ShownUpright(*c.Pixels, c.Orientation);
      // The sheet's first panel is the original, upright, in a sheet laid out for that size.
      if (compare) out = OriginalPanel(args, expected.Width, expected.Height, out);
      EXPECT_EQ(expected.Width, out.Width) << c.Name;
      EXPECT_LE(LargestDifference(expected.Pixels, out.Pixels), 1) << c.Name << extra;
    }
  }
  // The EXIF kept in a JPEG output has no orientation: its IFD0 is left with no entries.
  const SimRun run = Run({"image", "--severity", "0", InWork("o6.jpg"), "-o", InWork("out.jpg")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  const std::string out = ReadWhole(InWork("out.jpg"));
  const size_t exif = out.find(std::string("Exif\0\0", 6));
  ASSERT_NE(std::string::npos, exif);
  EXPECT_EQ(std::string::npos, out.find(std::string("\x01\x12\x00\x03", 4), exif));  // big-endian
  EXPECT_EQ(std::string::npos, out.find(std::string("\x12\x01\x03\x00", 4), exif));
}

// Little-endian EXIF: IFD0 with Make (a string stored apart, by offset) and the orientation,
// then IFD1 with a thumbnail.
std::string ExifWithThumbnail(int orientation) {
  auto u16 = [](int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  auto u32 = [&](int v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  const int ifd1 = 8 + 2 + 2 * 12 + 4;     // 38
  const int make = ifd1 + 2 + 2 * 12 + 4;  // 68
  const int thumb = make + 10;             // 78
  std::string b = "II" + u16(42) + u32(8);
  b += u16(2) + u16(0x010F) + u16(2) + u32(9) + u32(make);  // Make, ASCII, 9 bytes
  b += u16(0x0112) + u16(3) + u32(1) + u16(orientation) + u16(0);
  b += u32(ifd1);
  b += u16(2) + u16(0x0201) + u16(4) + u32(1) + u32(thumb);
  b += u16(0x0202) + u16(4) + u32(1) + u32(6);
  b += u32(0);
  b += std::string("Tintwise\0\0", 10);
  b += "THUMB!";
  return b;
}

// Checks a kept EXIF block: Make still found through its offset, no orientation, no IFD1, no
// thumbnail bytes.
void ExpectExifKeptWithoutOrientation(const std::string& exif, const std::string& where) {
  ASSERT_GE(exif.size(), 8u) << where;
  auto u16 = [&exif](size_t at) {
    return static_cast<int>(static_cast<uint8_t>(exif[at]) | static_cast<uint8_t>(exif[at + 1])
                                                                 << 8);
  };
  auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at) | u16(at + 2) << 16); };
  const size_t ifd = u32(4);
  ASSERT_LT(ifd + 2, exif.size()) << where;
  const int count = u16(ifd);
  ASSERT_LE(ifd + 2 + count * 12 + 4, exif.size()) << where;
  bool make = false;
  for (int i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + static_cast<size_t>(i) * 12;
    EXPECT_NE(0x0112, u16(entry)) << where;
    if (u16(entry) == 0x010F) make = exif.compare(u32(entry + 8), 8, "Tintwise") == 0;
  }
  EXPECT_TRUE(make) << where;
  EXPECT_EQ(0u, u32(ifd + 2 + count * 12)) << where;
  EXPECT_EQ(std::string::npos, exif.find("THUMB!")) << where;
}

TEST_F(SimTest, ExifAndXmpAreKeptWithoutOrientationOrThumbnail) {
  ASSERT_TRUE(WriteJpeg(InWork("plain.jpg"), Smooth(16, 8), 90));
  const std::string xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description tiff:Orientation=\"6\" "
      "dc:format='image/jpeg'><tiff:Orientation>6</tiff:Orientation></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  std::string jpeg = WithJpegSegment(ReadWhole(InWork("plain.jpg")), 0xE1,
                                     "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + xmp);
  jpeg = WithJpegSegment(jpeg, 0xE1, "Exif" + std::string(2, '\0') + ExifWithThumbnail(6));
  std::ofstream(InWork("meta.jpg"), std::ios::binary) << jpeg;
  for (const char* name : {"out.jpg", "out.png", "out.webp"}) {
    const SimRun run = Run({"image", "--mode", "invert", InWork("meta.jpg"), "-o", InWork(name)});
    ASSERT_EQ(0, run.ExitCode) << name << run.Err;
    const std::string out = ReadWhole(InWork(name));
    // EXIF: after "Exif\0\0" in JPEG, as the eXIf or EXIF chunk's data otherwise.
    const std::string tag = std::string(name) == "out.jpg"   ? std::string("Exif\0\0", 6)
                            : std::string(name) == "out.png" ? "eXIf"
                                                             : "EXIF";
    const size_t at = out.find(tag);
    ASSERT_NE(std::string::npos, at) << name;
    // JPEG: after the signature; PNG: after the type; WebP: after the type and the size.
    const size_t start = at + (std::string(name) == "out.jpg"   ? 6
                               : std::string(name) == "out.png" ? 4
                                                                : 8);
    ExpectExifKeptWithoutOrientation(out.substr(start, 200), name);
    EXPECT_NE(std::string::npos, out.find("dc:format='image/jpeg'")) << name;
    EXPECT_EQ(std::string::npos, out.find("tiff:Orientation")) << name;
  }
}

TEST_F(SimTest, DensityAndTextChunksAreKeptAndLargeChunksAreNotHeld) {
  ASSERT_TRUE(WriteRgba(InWork("plain.png"), Pattern(6, 4)));
  std::string png = ReadWhole(InWork("plain.png"));
  // 300 by 150 pixels per inch, as pixels per metre.
  const std::string phys = std::string("\x00\x00\x2E\x23\x00\x00\x17\x12\x01", 9);
  png = WithPngChunk(png, "pHYs", phys);
  png = WithPngChunk(png, "tEXt", std::string("Title\0Swatches", 14));
  png = WithPngChunk(png, "tEXt", "Comment" + std::string(1, '\0') + std::string(2 << 20, 'x'));
  std::ofstream(InWork("tagged.png"), std::ios::binary) << png;
  SimRun run = Run({"image", "--mode", "invert", InWork("tagged.png"), "-o", InWork("out.png")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  const std::string out = ReadWhole(InWork("out.png"));
  EXPECT_NE(std::string::npos, out.find("pHYs" + phys));
  EXPECT_NE(std::string::npos, out.find(std::string("tEXtTitle\0Swatches", 18)));
  EXPECT_EQ(std::string::npos, out.find("Comment"));  // larger than a megabyte: skipped
  EXPECT_LT(out.size(), 4096u);
  // Into JPEG: the density per inch, as JFIF holds it.
  run = Run({"image", "--mode", "invert", InWork("tagged.png"), "-o", InWork("out.jpg")});
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  const std::string jpeg = ReadWhole(InWork("out.jpg"));
  EXPECT_NE(std::string::npos, jpeg.find(std::string("JFIF\0\x01\x01\x01\x01\x2C\x00\x96", 12)));
}

TEST_F(SimTest, JpegKeepsChromaWholeUnlessSubsamplingIsAsked) {
  ASSERT_TRUE(WriteRgba(InWork("in.png"), Smooth(32, 24)));
  struct Case {
    std::vector<std::string> Extra;
    int Sampling;  // TJSAMP_*
  };
  const Case cases[] = {
      {{}, TJSAMP_444},
      {{"--subsampling", "444"}, TJSAMP_444},
      {{"--subsampling", "420"}, TJSAMP_420},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"image",          "--mode", "invert",
                                     InWork("in.png"), "-o",     InWork("out.jpg")};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const SimRun run = Run(args);
    ASSERT_EQ(0, run.ExitCode) << run.Err;
    const std::string jpeg = ReadWhole(InWork("out.jpg"));
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, sampling = -1, colors = 0;
    ASSERT_EQ(0, tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                                     static_cast<unsigned long>(jpeg.size()), &width, &height,
                                     &sampling, &colors));
    tjDestroy(handle);
    EXPECT_EQ(c.Sampling, sampling) << (c.Extra.empty() ? "default" : c.Extra[1]);
  }
  const SimRun run =
      Run({"image", "--subsampling", "422", InWork("in.png"), "-o", InWork("bad.jpg")});
  EXPECT_EQ(2, run.ExitCode);
  EXPECT_FALSE(fs::exists(Work / "bad.jpg"));
}

TEST_F(SimTest, BatchesEndInOrderWhateverRunsSideBySide) {
  // Files of different sizes finish in a different order than given; the outputs are the
  // same as one at a time, and a failure leaves the earlier outputs and none of the later.
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".png";
    ASSERT_TRUE(WriteRgba(InWork(name), Pattern(i % 3 == 0 ? 400 : 8 + i, i % 3 == 0 ? 300 : 5)));
    names.push_back(name);
  }
  {
    const std::string good = ReadWhole(InWork("f3.png"));
    std::ofstream(InWork("cut.png"), std::ios::binary) << good.substr(0, good.size() / 2);
  }
  for (const char* threads : {"1", "4", "16"}) {
    fs::remove_all(Work / "out");
    std::vector<std::string> args = {"image", "--mode",    "invert",     "-j",
                                     threads, "--out-dir", InWork("out")};
    for (const std::string& name : names) args.push_back(InWork(name));
    SimRun run = Run(args);
    ASSERT_EQ(0, run.ExitCode) << threads << run.Err;
    for (int i = 0; i < 12; ++i) {
      Rgba in, out;
      ASSERT_TRUE(ReadRgba(InWork(names[i]), &in));
      ASSERT_TRUE(ReadRgba(InWork("out/" + names[i]), &out)) << threads << " " << names[i];
      EXPECT_EQ(Inverted(in).Pixels, out.Pixels) << threads << " " << names[i];
    }

    // The cut file (the fifth) passes the header checks and fails while decoding.
    fs::remove_all(Work / "out");
    args.resize(7);
    for (int i = 0; i < 12; ++i) args.push_back(InWork(i == 4 ? "cut.png" : names[i]));
    run = Run(args);
    EXPECT_EQ(2, run.ExitCode) << threads;
    EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << threads << run.Err;
    EXPECT_NE(std::string::npos, run.Err.find("cut.png")) << run.Err;
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(Work / "out")) {
      left.insert(entry.path().filename().string());
    }
    EXPECT_EQ((std::set<std::string>{"f0.png", "f1.png", "f2.png", "f3.png"}), left) << threads;
  }
}

}  // namespace
