// The main colours of a picture (check --image): found in process on drawn pictures whose
// flat regions meet in anti-aliased edges, and chromavue-sim check run on such a picture.
#include "sim/palette_from_image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/native/sim/run_sim.h"

namespace {

struct Rgb {
  uint8_t R, G, B;
  bool operator<(const Rgb& o) const { return std::tie(R, G, B) < std::tie(o.R, o.G, o.B); }
  bool operator==(const Rgb& o) const { return R == o.R && G == o.G && B == o.B; }
};

const Rgb Blue{0x1f, 0x77, 0xb4}, Orange{0xff, 0x7f, 0x0e}, Green{0x2c, 0xa0, 0x2c},
    Red{0xd6, 0x27, 0x28}, White{0xff, 0xff, 0xff};

// A picture drawn at 4 x 4 samples a pixel and averaged, as a renderer anti-aliases: the
// region function gives the colour at a point. B, G, R, A rows, with noise of up to +-noise
// levels added after (a lossy file's grain).
template <typename Region>
std::vector<uint8_t> Draw(int width, int height, Region region, int noise = 0) {
  std::vector<uint8_t> bgra;
  uint32_t state = 7;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int sum[3] = {};
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const Rgb c = region(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          sum[0] += c.R, sum[1] += c.G, sum[2] += c.B;
        }
      }
      for (int c = 2; c >= 0; --c) {
        int v = (sum[c] + 8) / 16;
        if (noise > 0) {
          state = state * 1103515245u + 12345u;
          v += static_cast<int>((state >> 16) % (2 * noise + 1)) - noise;
        }
        bgra.push_back(static_cast<uint8_t>(std::clamp(v, 0, 255)));
      }
      bgra.push_back(255);
    }
  }
  return bgra;
}

// A chart: blue on the left, orange on the right, the two meeting on a slant; a green disc
// across the border; a red line two pixels wide, on a slant, across everything.
Rgb Chart(double x, double y) {
  if (std::abs((y - 20) - 0.45 * (x - 10)) < 1.0) return Red;
  const double dx = x - 120, dy = y - 80;
  if (dx * dx + dy * dy < 40 * 40) return Green;
  return x + 0.3 * y < 140 ? Blue : Orange;
}

std::set<Rgb> Found(const ImagePalette& palette) {
  std::set<Rgb> colors;
  for (const ImagePaletteColor& c : palette.Colors) colors.insert({c.Rgb[0], c.Rgb[1], c.Rgb[2]});
  return colors;
}

// The edges' mixes (blue with orange, green with either, red with all three) are colours of
// their own in the picture, and many: none becomes a palette colour, however many are asked.
TEST(PaletteFromImage, FlatColorsComeOutExactlyAndTheirEdgesNot) {
  const std::vector<uint8_t> chart = Draw(240, 160, Chart);
  std::set<uint32_t> distinct;
  for (size_t i = 0; i < chart.size(); i += 4) {
    distinct.insert(static_cast<uint32_t>(chart[i] << 16 | chart[i + 1] << 8 | chart[i + 2]));
  }
  ASSERT_GT(distinct.size(), 30u);  // the anti-aliasing made many mixes
  const std::set<Rgb> drawn = {Blue, Orange, Green, Red};
  for (const int asked : {4, 8, 32}) {
    const ImagePalette palette = FindImagePalette(chart.data(), 240, 160, 1, asked);
    EXPECT_EQ(drawn, Found(palette)) << asked;
    EXPECT_GT(palette.Edges, 0u);
  }
  // Most pixels first: orange and blue hold most of the chart, red least.
  const ImagePalette palette = FindImagePalette(chart.data(), 240, 160, 1, 8);
  ASSERT_EQ(4u, palette.Colors.size());
  EXPECT_EQ(Red,
            (Rgb{palette.Colors[3].Rgb[0], palette.Colors[3].Rgb[1], palette.Colors[3].Rgb[2]}));
  // Fewer asked than drawn: the largest regions' colours.
  const std::set<Rgb> two = Found(FindImagePalette(chart.data(), 240, 160, 1, 2));
  EXPECT_EQ(2u, two.size());
  for (const Rgb& c : two) EXPECT_TRUE(drawn.count(c)) << int(c.R) << "," << int(c.G);
}

// Grain of a few levels makes no colours of its own: each found lies within the grain of one
// drawn, one for each.
TEST(PaletteFromImage, GrainAddsNoColors) {
  const std::vector<uint8_t> grainy = Draw(240, 160, Chart, 3);
  const ImagePalette palette = FindImagePalette(grainy.data(), 240, 160, 1, 8);
  const Rgb drawn[] = {Blue, Orange, Green, Red};
  ASSERT_EQ(4u, palette.Colors.size());
  std::set<int> matched;
  for (const ImagePaletteColor& c : palette.Colors) {
    for (int d = 0; d < 4; ++d) {
      if (std::abs(c.Rgb[0] - drawn[d].R) <= 3 && std::abs(c.Rgb[1] - drawn[d].G) <= 3 &&
          std::abs(c.Rgb[2] - drawn[d].B) <= 3) {
        matched.insert(d);
      }
    }
  }
  EXPECT_EQ(4u, matched.size());
}

// The map is of the upright picture: a square at the stored top left is at the top right
// once an EXIF orientation of 6 turns it.
TEST(PaletteFromImage, TheMapShowsWhereEachColorLiesUpright) {
  const auto corner = [](double x, double y) { return x < 40 && y < 40 ? Green : White; };
  const std::vector<uint8_t> picture = Draw(200, 100, corner);
  struct Case {
    int Orientation, Width, Height;
    int GreenX, GreenY, WhiteX, WhiteY;  // cells, as fractions of the map in tenths
  };
  const Case cases[] = {{1, 128, 64, 1, 2, 9, 8}, {6, 64, 128, 8, 1, 2, 9}};
  for (const Case& c : cases) {
    const ImagePalette palette = FindImagePalette(picture.data(), 200, 100, c.Orientation, 4);
    ASSERT_EQ(2u, palette.Colors.size());
    ASSERT_EQ(White,
              (Rgb{palette.Colors[0].Rgb[0], palette.Colors[0].Rgb[1], palette.Colors[0].Rgb[2]}));
    EXPECT_EQ(c.Width, palette.MapWidth);
    EXPECT_EQ(c.Height, palette.MapHeight);
    auto cell = [&](int tx, int ty) {
      return palette.MapColors[static_cast<size_t>(ty * palette.MapHeight / 10) * palette.MapWidth +
                               tx * palette.MapWidth / 10];
    };
    EXPECT_EQ(2u, cell(c.GreenX, c.GreenY)) << c.Orientation;  // green is colour 1
    EXPECT_EQ(1u, cell(c.WhiteX, c.WhiteY)) << c.Orientation;
  }
}

// Colours that turn out alike are one, and the colours stay in order of their pixels after
// such a merge, each in the map.
TEST(PaletteFromImage, ColorsComeMostPixelsFirstAndEachIsMapped) {
  uint32_t state = 99;
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 600; ++round) {
    uint8_t palette[6][3];
    for (auto& c : palette) {
      for (uint8_t& v : c) v = static_cast<uint8_t>(next());
    }
    // A mix of two, and colours a few levels from another, so that clusters can meet.
    for (int c = 0; c < 3; ++c) {
      palette[2][c] = static_cast<uint8_t>((palette[0][c] + palette[1][c]) / 2);
      palette[4][c] = static_cast<uint8_t>(palette[1][c] + next() % 9);
      palette[5][c] = static_cast<uint8_t>(palette[0][c] + next() % 9);
    }
    const int width = 4 + static_cast<int>(next() % 20), height = 2 + static_cast<int>(next() % 10);
    std::vector<uint8_t> bgra;
    for (int i = 0; i < width * height; ++i) {
      const uint8_t* c = palette[next() % 6];
      bgra.insert(bgra.end(), {c[2], c[1], c[0], 255});
    }
    const ImagePalette found = FindImagePalette(bgra.data(), width, height, 1, 2 + round % 7);
    uint32_t mapped = 0;
    for (const uint32_t cell : found.MapColors) mapped |= cell;
    EXPECT_EQ((1u << found.Colors.size()) - 1, mapped) << round;
    for (size_t i = 1; i < found.Colors.size(); ++i) {
      EXPECT_LE(found.Colors[i].Pixels, found.Colors[i - 1].Pixels) << round;
    }
  }
}

class CheckImageTest : public SimProcessTest {};

std::string JsonColors(const std::string& json) {
  const size_t from = json.find("\"colours\"");
  return json.substr(from, json.find("\"kinds\"") - from);
}

// check --image is the check of the colours found, listed: the same report, the same exit.
TEST_F(CheckImageTest, ThePictureIsCheckedAsThePaletteItHolds) {
  std::vector<uint8_t> bgra = Draw(240, 160, Chart), rgba(bgra.size());
  for (size_t i = 0; i < bgra.size(); i += 4) {
    rgba[i] = bgra[i + 2], rgba[i + 1] = bgra[i + 1], rgba[i + 2] = bgra[i], rgba[i + 3] = 255;
  }
  ASSERT_TRUE(WritePng(InDir("chart.png"), 240, rgba));
  const SimRun image = Run({"check", "--image", InDir("chart.png"), "--colours", "6", "--json",
                            "--sheet", InDir("sheet.png")});
  ASSERT_TRUE(image.ExitCode == 0 || image.ExitCode == 3) << image.Err;
  std::vector<std::string> listed = {"check", "--json"};
  for (size_t at = image.Out.find("\"hex\": \""); at != std::string::npos;
       at = image.Out.find("\"hex\": \"", at + 1)) {
    listed.push_back(image.Out.substr(at + 8, 7));
  }
  ASSERT_EQ(6u, listed.size()) << image.Out;  // the four drawn colours
  const SimRun list = Run(listed);
  EXPECT_EQ(list.ExitCode, image.ExitCode);
  EXPECT_EQ(list.Out, image.Out);
  for (const char* hex : {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728"}) {
    EXPECT_NE(std::string::npos, JsonColors(image.Out).find(hex)) << hex;
  }
  int width = 0, height = 0;
  std::vector<uint8_t> sheet;
  ASSERT_TRUE(ReadPng(InDir("sheet.png"), &width, &height, &sheet));
  EXPECT_LE(width, 2048);
  // Each colour's swatch is on the sheet as drawn (normal vision's row).
  for (const Rgb& c : {Blue, Orange, Green, Red}) {
    bool seen = false;
    for (size_t i = 0; i < sheet.size() && !seen; i += 4) {
      seen = sheet[i] == c.R && sheet[i + 1] == c.G && sheet[i + 2] == c.B;
    }
    EXPECT_TRUE(seen) << int(c.R) << "," << int(c.G) << "," << int(c.B);
  }
}

// Many colours and a long name still make a sheet no wider than 2,048 pixels.
TEST_F(CheckImageTest, TheSheetWrapsItsColors) {
  const auto stripes = [](double x, double y) {
    const int i = static_cast<int>(x / 10) % 32;
    const int row = y < 40 ? 0 : 1;
    return Rgb{static_cast<uint8_t>(i * 8), static_cast<uint8_t>(row ? 40 : 220),
               static_cast<uint8_t>(255 - i * 8)};
  };
  const std::vector<uint8_t> bgra = Draw(320, 80, stripes);
  std::vector<uint8_t> rgba(bgra.size());
  for (size_t i = 0; i < bgra.size(); i += 4) {
    rgba[i] = bgra[i + 2], rgba[i + 1] = bgra[i + 1], rgba[i + 2] = bgra[i], rgba[i + 3] = 255;
  }
  const std::string name = InDir(std::string(120, 'n') + ".png");
  ASSERT_TRUE(WritePng(name, 320, rgba));
  const SimRun run = Run({"check", "--image", name, "--colours", "32", "--sheet", InDir("s.png")});
  ASSERT_TRUE(run.ExitCode == 0 || run.ExitCode == 3) << run.Err;
  EXPECT_GT(std::atoi(run.Out.c_str()), 16) << run.Out.substr(0, 80);  // two rows at least
  int width = 0, height = 0;
  std::vector<uint8_t> sheet;
  ASSERT_TRUE(ReadPng(InDir("s.png"), &width, &height, &sheet));
  EXPECT_LE(width, 2048);
}

TEST_F(CheckImageTest, UnusableRequestsAreBadInput) {
  const std::vector<uint8_t> flat(16 * 16 * 4, 200);
  ASSERT_TRUE(WritePng(InDir("flat.png"), 16, flat));
  ASSERT_TRUE(WritePng(InDir("chart.png"), 16, flat));
  // A header of 8000 x 5000 pixels (40 million), which is all that is read of it.
  {
    auto chunk = [](const char* type, const std::string& data) {
      std::string c;
      for (int shift = 24; shift >= 0; shift -= 8) c += static_cast<char>(data.size() >> shift);
      c += std::string(type, 4) + data;
      uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), 4);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
      for (int shift = 24; shift >= 0; shift -= 8) c += static_cast<char>(crc >> shift);
      return c;
    };
    const std::string header("\0\0\x1f\x40\0\0\x13\x88\x08\x02\0\0\0", 13);
    std::ofstream(InDir("huge.png"), std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) +
                                                              chunk("IHDR", header) +
                                                              chunk("IDAT", "") + chunk("IEND", "");
  }
  struct Case {
    std::vector<std::string> Args;
    const char* Says;
  };
  const Case cases[] = {
      {{"--image", InDir("chart.png"), "--colours", "1"}, "for --colours"},
      {{"--image", InDir("chart.png"), "--colours", "33"}, "for --colours"},
      {{"--image", InDir("chart.png"), "--colours", "4x"}, "for --colours"},
      // Shown as the other options show it, on one line.
      {{"--image", InDir("chart.png"), "--colours", "3\n4"}, "'3\\x0a4' for --colours"},
      {{"--colours", "4", "#000", "#fff"}, "--image, which is missing"},
      {{"--image", InDir("chart.png"), "#000"}, "not both"},
      {{"--image", InDir("missing.png")}, "missing.png"},
      {{"--image", InDir("a\nfile.png")}, "a\\x0afile.png"},  // a line end in its name, shown
      {{"--image", InDir("flat.png")}, "fewer than two colours"},
      {{"--image", InDir("huge.png")}, "more than the limit of 33554432 that check --image reads"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const SimRun run = Run(args);
    EXPECT_EQ(2, run.ExitCode) << c.Says << run.Err;
    EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << run.Err;
    EXPECT_NE(std::string::npos, run.Err.find(c.Says)) << run.Err;
  }
}

}  // namespace
