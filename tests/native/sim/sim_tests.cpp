// chromavue-sim run as a separate process, the way scripts use it.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vision_model/vision_model.h"

namespace fs = std::filesystem;

namespace {

struct SimRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  SimRun Run(const std::vector<std::string>& args) {
    const fs::path out = Dir / "stdout", err = Dir / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv;
      static char program[] = CHROMAVUE_SIM_PATH;
      argv.push_back(program);
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    SimRun run;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = ReadWhole(out);
    run.Err = ReadWhole(err);
    return run;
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
  ComputeModelMatrix(type, severity, method, inversion, daltonize);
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
       " Inverse Tranform - Tritanope 100% severity",
       3,
       1.0,
       0,
       true,
       false},
      {{"--mode", "tritan", "--severity", "0", "--inverse"},
       " Inverse Tranform - Tritanomalous 0% severity",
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

TEST_F(SimTest, ImageReadsEveryPngKindAsEightBitRgba) {
  // Grey 16-bit: multiples of 257 scale to whole 8-bit values.
  const uint16_t grey16[4] = {0, 257 * 10, 257 * 200, 65535};
  ASSERT_TRUE(WriteImage(InWork("grey16.png"), PNG_FORMAT_LINEAR_Y, 4, 1, grey16));
  // Grey with alpha, 8-bit.
  const uint8_t greyAlpha[6] = {0, 0, 100, 50, 255, 255};
  ASSERT_TRUE(WriteImage(InWork("greyalpha.png"), PNG_FORMAT_GA, 3, 1, greyAlpha));
  // RGB without alpha.
  const uint8_t rgb[6] = {1, 2, 3, 250, 128, 0};
  ASSERT_TRUE(WriteImage(InWork("rgb.png"), PNG_FORMAT_RGB, 2, 1, rgb));
  // Palette with transparency.
  const uint8_t palette[8] = {10, 20, 30, 0, 200, 100, 50, 128};
  const uint8_t indices[3] = {1, 0, 1};
  ASSERT_TRUE(
      WriteImage(InWork("palette.png"), PNG_FORMAT_RGBA_COLORMAP, 3, 1, indices, palette, 2));
  struct Case {
    const char* Name;
    std::vector<uint8_t> Expected;  // RGBA after invert
  };
  const Case cases[] = {
      {"grey16.png", {255, 255, 255, 255, 245, 245, 245, 255, 55, 55, 55, 255, 0, 0, 0, 255}},
      {"greyalpha.png", {255, 255, 255, 0, 155, 155, 155, 50, 0, 0, 0, 255}},
      {"rgb.png", {254, 253, 252, 255, 5, 127, 255, 255}},
      {"palette.png", {55, 155, 205, 128, 245, 235, 225, 0, 55, 155, 205, 128}},
  };
  fs::create_directory(Work / "out");
  std::vector<std::string> args = {"image", "--mode", "invert", "--out-dir", InWork("out")};
  for (const Case& c : cases) args.push_back(InWork(c.Name));
  const SimRun run = Run(args);
  ASSERT_EQ(0, run.ExitCode) << run.Err;
  for (const Case& c : cases) {
    Rgba out;
    ASSERT_TRUE(ReadRgba((Work / "out" / c.Name).string(), &out)) << c.Name;
    EXPECT_EQ(c.Expected, out.Pixels) << c.Name;
  }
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

TEST_F(SimTest, BadInputExitsTwoWithOneLineAndWritesNothing) {
  ASSERT_TRUE(WriteRgba(InWork("good.png"), Pattern(4, 4)));
  ASSERT_TRUE(WriteRgba(InWork("existing.png"), Pattern(2, 2)));
  {
    std::ofstream(InWork("text.png")) << "not a picture\n";
    // A PNG cut short after its header.
    const std::string good = ReadWhole(InWork("good.png"));
    std::ofstream(InWork("cut.png"), std::ios::binary) << good.substr(0, 40);
  }
  fs::create_directories(Work / "out");
  fs::create_directories(Work / "other");
  ASSERT_TRUE(WriteRgba(InWork("other/good.png"), Pattern(3, 3)));
  const std::string custom = Fixture("custom_transforms.txt");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"simulate"},
      {"matrix", "--bogus"},
      {"matrix", "extra"},
      {"matrix", "--mode", "sepia"},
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
      {"image", InWork("good.png"), "--out-dir", InWork("nodir")},
      // One bad input among good ones: not even the good ones are written.
      {"image", InWork("good.png"), InWork("text.png"), "--out-dir", InWork("out")},
      {"image", InWork("good.png"), InWork("cut.png"), "-o", InWork("existing.png")},
      {"image", InWork("cut.png"), "-o", InWork("existing.png")},
      // Same base name twice, and an output that would replace its own input.
      {"image", InWork("good.png"), InWork("other/good.png"), "--out-dir", InWork("out")},
      {"image", InWork("good.png"), "--out-dir", InWork("")},
      {"image", "--daltonize", "--inverse", InWork("good.png"), "-o", InWork("out/a.png")},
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
  for (const char* option : {"--mode", "--severity", "--amount", "--method", "--daltonize",
                             "--inverse", "--filter", "--swap", "--custom", "--custom-file", "-o",
                             "--out-dir", "red-blue-full", "vienot1999", "circadian"}) {
    EXPECT_NE(std::string::npos, run.Out.find(option)) << option;
  }
}

}  // namespace
