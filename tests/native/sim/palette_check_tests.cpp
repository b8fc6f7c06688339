// The palette check: its parts in process, and chromavue-sim check run as CI runs it.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/bitmap_font.h"
#include "sim/palette_check.h"
#include "tests/native/sim/run_sim.h"
#include "vision_model/color_difference.h"
#include "vision_model/vision_model.h"

namespace {

struct Color3 {
  int R, G, B;
};

TEST(PaletteColor, AcceptsCssColorsWithANameAndRefusesAnythingElse) {
  struct Case {
    const char* Text;
    bool Valid;
    Color3 Rgb;
    const char* Name;
  };
  const Case cases[] = {
      {"#d62728", true, {214, 39, 40}, ""},
      {"#D62728", true, {214, 39, 40}, ""},
      {"#abc", true, {0xaa, 0xbb, 0xcc}, ""},
      {"#000", true, {0, 0, 0}, ""},
      {"rgb(44, 160, 44)", true, {44, 160, 44}, ""},
      {"RGB( 0,255 , 7 )", true, {0, 255, 7}, ""},
      {"rgb(255,255,255)", true, {255, 255, 255}, ""},
      {"#E03C31 brand red", true, {0xe0, 0x3c, 0x31}, "brand red"},
      {"rgb(1.5, 2, 3) soft", true, {2, 2, 3}, "soft"},
      {"red", true, {255, 0, 0}, ""},
      {"#d62728  # red", true, {214, 39, 40}, "red"},
      {"#12", false, {}, ""},
      {"#12345g", false, {}, ""},
      {"#1234567", false, {}, ""},
      {"d62728", false, {}, ""},
      {"", false, {}, ""},
      {"rgb(256, 0, 0)", false, {}, ""},
      {"rgb(-1, 0, 0)", false, {}, ""},
      {"rgb(1, 2)", false, {}, ""},
      {"rgb(1, 2, 3", false, {}, ""},
      {"rgba(1, 2, 3, 4)", false, {}, ""},
      {"#1f77b4 #ff7f0e", false, {}, ""},
  };
  for (const Case& c : cases) {
    PaletteColor color;
    ASSERT_EQ(c.Valid, ParsePaletteColor(c.Text, &color)) << c.Text;
    if (!c.Valid) continue;
    EXPECT_EQ(c.Rgb.R, color.Rgb[0]) << c.Text;
    EXPECT_EQ(c.Rgb.G, color.Rgb[1]) << c.Text;
    EXPECT_EQ(c.Rgb.B, color.Rgb[2]) << c.Text;
    EXPECT_EQ(c.Name, color.Name) << c.Text;
  }
}

std::vector<PaletteColor> Palette(const std::vector<const char*>& texts) {
  std::vector<PaletteColor> colors(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(ParsePaletteColor(texts[i], &colors[i]));
  return colors;
}

double Decoded(uint8_t v) { return SrgbDecode(v / 255.0); }

TEST(PaletteCheck, MeasuresEveryPairForEachKindAndFindsTheSmallest) {
  const std::vector<PaletteColor> colors =
      Palette({"#d62728", "#2ca02c", "#1f77b4", "#ff7f0e", "#d62728"});
  const PaletteCheckRecord check = CheckPalette(colors, 1.0, 2, false, 10.0);
  ASSERT_EQ(10u, check.Pairs.size());
  EXPECT_FALSE(check.Distinguishable);
  // Normal vision is the colours as given.
  for (const PalettePair& pair : check.Pairs) {
    const uint8_t* a = colors[pair.First].Rgb;
    const uint8_t* b = colors[pair.Second].Rgb;
    const double la[3] = {Decoded(a[0]), Decoded(a[1]), Decoded(a[2])};
    const double lb[3] = {Decoded(b[0]), Decoded(b[1]), Decoded(b[2])};
    EXPECT_DOUBLE_EQ(Ciede2000(LinearSrgbToLab(la), LinearSrgbToLab(lb)), pair.Difference[0]);
  }
  // The same colour twice is the closest pair for every kind.
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    const PalettePair& closest = check.Pairs[check.Closest[kind]];
    EXPECT_EQ(0, closest.First) << VisionKindName(kind);
    EXPECT_EQ(4, closest.Second) << VisionKindName(kind);
    EXPECT_EQ(0.0, closest.Difference[kind]) << VisionKindName(kind);
  }
}

TEST(PaletteCheck, SeverityZeroSeesAsNormalVisionWithEveryMethodAndEitherLight) {
  const std::vector<PaletteColor> colors = Palette({"#d62728", "#2ca02c", "#1f77b4", "#808080"});
  for (int32_t method = 0; method < 5; ++method) {
    for (bool gamma : {false, true}) {
      const PaletteCheckRecord check = CheckPalette(colors, 0.0, method, gamma, 10.0);
      for (const PalettePair& pair : check.Pairs) {
        for (int kind = 1; kind < VisionKindCount; ++kind) {
          EXPECT_NEAR(pair.Difference[0], pair.Difference[kind], 1e-6)
              << "method " << method << " gamma " << gamma << " " << VisionKindName(kind);
        }
      }
    }
  }
}

TEST(PaletteCheck, ThresholdSplitsConfusableFromDistinguishable) {
  const std::vector<PaletteColor> colors = Palette({"#d62728", "#2ca02c"});
  const double deutan = CheckPalette(colors, 1.0, 2, false, 0.0).Pairs[0].Difference[2];
  EXPECT_TRUE(CheckPalette(colors, 1.0, 2, false, deutan).Distinguishable);
  EXPECT_FALSE(CheckPalette(colors, 1.0, 2, false, deutan + 1e-9).Distinguishable);
}

TEST(PaletteJson, StringsKeepUtf8AndEscapeControlAndBrokenBytes) {
  // Names come from files in any language: UTF-8 goes through as it is (JSON is UTF-8),
  // control bytes as their code point, a byte that is no part of UTF-8 as U+FFFD, so that
  // the output is valid JSON whatever the input held.
  const struct {
    std::string Text, Json;
  } cases[] = {
      {"brand red", "\"brand red\""},
      {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
      {"tab\there\n", "\"tab\\u0009here\\u000a\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x7f", "\"\\u007f\""},
      {"caf\xc3\xa9 \xe7\xba\xa2 \xf0\x9f\x8e\xa8",
       "\"caf\xc3\xa9 \xe7\xba\xa2 \xf0\x9f\x8e\xa8\""},
      {"\xff", "\"\\ufffd\""},
      {"caf\xc3", "\"caf\\ufffd\""},                  // cut short at the end
      {"\xc3(", "\"\\ufffd(\""},                      // a lead byte without its continuation
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(c.Json, JsonString(c.Text)) << c.Json;
}

TEST(BitmapFont, EveryPrintableCharacterHasInkWithinItsCellAndOthersShowAsQuestionMarks) {
  for (int c = 0x21; c < 0x7F; ++c) {
    const uint8_t* rows = GlyphRows(static_cast<char>(c));
    int ink = 0;
    for (int r = 0; r < GlyphHeight; ++r) {
      EXPECT_EQ(0, rows[r] >> GlyphWidth) << static_cast<char>(c);
      ink += rows[r] != 0;
    }
    EXPECT_GT(ink, 0) << static_cast<char>(c);
  }
  for (int r = 0; r < GlyphHeight; ++r) EXPECT_EQ(0, GlyphRows(' ')[r]);
  EXPECT_EQ(GlyphRows('?'), GlyphRows('\x7F'));
  EXPECT_EQ(GlyphRows('?'), GlyphRows('\xE9'));
  // Distinct letters look distinct.
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = static_cast<char>(a + 1); b <= 'Z'; ++b) {
      EXPECT_NE(0, std::memcmp(GlyphRows(a), GlyphRows(b), GlyphHeight)) << a << b;
    }
  }
  EXPECT_EQ(0, TextWidth("", 2));
  EXPECT_EQ(2 * (3 * GlyphAdvance - 1), TextWidth("abc", 2));
  // 'T' at scale 3: its top bar covers the first three rows of pixels, its stem the middle.
  EXPECT_TRUE(TextInk("T", 3, 0, 0));
  EXPECT_TRUE(TextInk("T", 3, 14, 2));
  EXPECT_FALSE(TextInk("T", 3, 14, 3));
  EXPECT_TRUE(TextInk("T", 3, 7, 20));
  EXPECT_FALSE(TextInk("T", 3, 15, 0));  // the space after the glyph
  EXPECT_FALSE(TextInk("T", 3, 0, 21));
}

// --- the command -------------------------------------------------------------------------

using CheckCommand = SimProcessTest;

TEST_F(CheckCommand, ExitStatusSaysWhetherEveryPairStaysApart) {
  struct Case {
    std::vector<std::string> Args;
    int Exit;
  };
  const Case cases[] = {
      // Red and green of the usual chart palette merge for deutan viewers.
      {{"check", "#d62728", "#2ca02c"}, 3},
      {{"check", "#1f77b4", "#ff7f0e"}, 0},
      {{"check", "--threshold", "4", "#d62728", "#2ca02c"}, 0},
      {{"check", "--threshold=80", "#1f77b4", "#ff7f0e"}, 3},
      {{"check", "--severity", "0", "#d62728", "#2ca02c"}, 0},
      {{"check", "--method", "vienot1999", "#d62728", "#2ca02c"}, 3},
      {{"check", "--gamma", "#1f77b4", "#ff7f0e"}, 0},
      {{"check", "--", "#abc", "rgb(170, 187, 204)"}, 3},
  };
  for (const Case& c : cases) {
    const SimRun run = Run(c.Args);
    EXPECT_EQ(c.Exit, run.ExitCode) << c.Args.back() << "\n" << run.Err;
    EXPECT_EQ("", run.Err) << c.Args.back();
    EXPECT_NE(std::string::npos, run.Out.find("smallest")) << c.Args.back();
  }
}

TEST_F(CheckCommand, BadInputExitsTwoWithOneLineAndNoReport) {
  std::ofstream(InDir("bad.txt")) << "#d62728\nnot-a-colour\n";
  {
    std::ofstream many(InDir("many.txt"));
    for (int i = 0; i < 257; ++i) many << "#" << std::hex << 0x100000 + i * 1000 << "\n";
  }
  const std::vector<std::vector<std::string>> cases = {
      {"check"},
      {"check", "#d62728"},
      {"check", "#d62728", "#12"},
      {"check", "#d62728", "rgb(300, 0, 0)"},
      {"check", "--severity", "101", "#d62728", "#2ca02c"},
      {"check", "--threshold", "-1", "#d62728", "#2ca02c"},
      {"check", "--method", "daltonlens", "#d62728", "#2ca02c"},
      {"check", "--mode", "protan", "#d62728", "#2ca02c"},
      {"check", "#d62728", "#2ca02c", "--threshold"},
      {"check", "--from", InDir("missing.txt")},
      {"check", "--from", InDir("bad.txt"), "#2ca02c"},
      {"check", "--sheet", InDir("sheet.bmp"), "#d62728", "#2ca02c"},
      // No line ends, a folder, too many colours: refused without filling memory.
      {"check", "--from", "/dev/zero"},
      {"check", "--from", Dir.string()},
      {"check", "--from", InDir("many.txt")},
  };
  for (const std::vector<std::string>& args : cases) {
    const SimRun run = Run(args);
    EXPECT_EQ(2, run.ExitCode) << args.back();
    EXPECT_EQ("", run.Out) << args.back();
    ASSERT_FALSE(run.Err.empty()) << args.back();
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
  }
  EXPECT_NE(std::string::npos, Run(cases[10]).Err.find("bad.txt: line 2: 'not-a-colour'"));
  EXPECT_FALSE(std::filesystem::exists(InDir("sheet.bmp")));
}

TEST_F(CheckCommand, ColorFileTakesCommentsAndAddsToArguments) {
  std::ofstream(InDir("palette.txt")) << "# chart colours\n"
                                         "\n"
                                         "  #d62728   # red\n"
                                         "rgb(44, 160, 44)\r\n"
                                         "#TODO: more\n";
  const SimRun fromFile = Run({"check", "--json", "--from", InDir("palette.txt"), "#1f77b4"});
  const SimRun given = Run({"check", "--json", "#1f77b4", "#d62728 red", "rgb(44, 160, 44)"});
  EXPECT_EQ(3, fromFile.ExitCode) << fromFile.Err;
  // The same but for the "from" line, which names the file.
  const auto colors = [](const std::string& out) { return out.substr(out.find("\"colours\": [")); };
  EXPECT_EQ(colors(given.Out), colors(fromFile.Out));
  EXPECT_NE(std::string::npos, fromFile.Out.find("\"from\": [{\"file\": \"" + InDir("palette.txt") +
                                                 "\", \"colours\": 2, \"skipped\": 0}]"))
      << fromFile.Out;
  const SimRun fromInput = Run({"check", "--json", "#1f77b4", "--from", "-"}, InDir("palette.txt"));
  EXPECT_EQ(colors(given.Out), colors(fromInput.Out));
  EXPECT_NE(std::string::npos,
            given.Out.find("\"colours\": [{\"input\": \"#1f77b4\", \"hex\": \"#1f77b4\", "
                           "\"name\": \"\"}, "
                           "{\"input\": \"#d62728\", \"hex\": \"#d62728\", \"name\": \"red\"}, "
                           "{\"input\": \"rgb(44, 160, 44)\", \"hex\": \"#2ca02c\", "
                           "\"name\": \"\"}]"))
      << given.Out;
  EXPECT_NE(std::string::npos, given.Out.find("\"distinguishable\": false"));
  EXPECT_NE(std::string::npos, given.Out.find("\"confusable\": [[1, 2]]"));
}

TEST_F(CheckCommand, TableListsEveryPairAndMarksTheConfusableOnes) {
  const SimRun run = Run({"check", "#d62728", "#2ca02c", "#1f77b4"});
  ASSERT_EQ(3, run.ExitCode);
  std::istringstream lines(run.Out);
  std::string line;
  int pairs = 0, marked = 0;
  while (std::getline(lines, line)) {
    if (line.compare(0, 1, "#") == 0) {
      ++pairs;
      marked += line.find('*') != std::string::npos;
    }
  }
  EXPECT_EQ(3, pairs) << run.Out;
  EXPECT_EQ(1, marked) << run.Out;
  EXPECT_NE(std::string::npos, run.Out.find("deutan  #d62728 and #2ca02c")) << run.Out;
  EXPECT_NE(std::string::npos,
            run.Out.find("Machado 2009, severity 100 %, linear light, alpha over #ffffff"))
      << run.Out;
}

// How many pixels of the picture have exactly this colour.
int Count(const std::vector<uint8_t>& rgba, const Color3& c) {
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    n += rgba[i] == c.R && rgba[i + 1] == c.G && rgba[i + 2] == c.B;
  }
  return n;
}

Color3 FromHex(const std::string& hex) {
  PaletteColor color;
  EXPECT_TRUE(ParsePaletteColor(hex, &color)) << hex;
  return {color.Rgb[0], color.Rgb[1], color.Rgb[2]};
}

TEST_F(CheckCommand, SheetShowsEachColorAsEachKindSeesItAndFramesOnlyConfusablePairs) {
  struct Case {
    std::vector<std::string> Colors;
    bool Framed;
  };
  const Case cases[] = {{{"#d62728", "#2ca02c"}, true}, {{"#1f77b4", "#ff7f0e"}, false}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check", "--json", "--sheet", InDir("sheet.png")};
    args.insert(args.end(), c.Colors.begin(), c.Colors.end());
    const SimRun run = Run(args);
    ASSERT_EQ(c.Framed ? 3 : 0, run.ExitCode) << run.Err;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPng(InDir("sheet.png"), &width, &height, &rgba));
    // Every colour the JSON says a kind sees is a whole swatch on the sheet.
    for (size_t at = run.Out.find("\"seen\": [\""); at != std::string::npos;
         at = run.Out.find("\"seen\": [\"", at + 1)) {
      for (size_t i = 0; i < c.Colors.size(); ++i) {
        const std::string hex = run.Out.substr(at + 10 + i * 11, 7);
        EXPECT_GE(Count(rgba, FromHex(hex)), 96 * 64) << hex;
      }
    }
    // The frame's white ring is the only pure white on the sheet.
    EXPECT_EQ(c.Framed, Count(rgba, {255, 255, 255}) > 0) << c.Colors[0];
    // On standard output the sheet comes alone, the same picture.
    std::vector<std::string> toOutput = {"check", "--sheet", "-"};
    toOutput.insert(toOutput.end(), c.Colors.begin(), c.Colors.end());
    const SimRun piped = Run(toOutput);
    EXPECT_EQ(run.ExitCode, piped.ExitCode);
    std::ofstream(InDir("piped.png"), std::ios::binary) << piped.Out;
    std::vector<uint8_t> again;
    ASSERT_TRUE(ReadPng(InDir("piped.png"), &width, &height, &again));
    EXPECT_EQ(rgba, again);
  }
}

// The check sees each colour as the image command recolours a pixel of it, in linear light
// and in screen values (within the image command's 8-bit rounding).
TEST_F(CheckCommand, SimulatedColorsAreThoseTheImageCommandGives) {
  const std::vector<std::string> hex = {"#d62728", "#2ca02c", "#1f77b4", "#ff7f0e", "#9467bd"};
  std::vector<uint8_t> rgba;
  for (const std::string& h : hex) {
    const Color3 c = FromHex(h);
    rgba.insert(rgba.end(), {static_cast<uint8_t>(c.R), static_cast<uint8_t>(c.G),
                             static_cast<uint8_t>(c.B), 255});
  }
  ASSERT_TRUE(WritePng(InDir("palette.png"), static_cast<int>(hex.size()), rgba));
  const char* kinds[3] = {"protan", "deutan", "tritan"};
  for (bool gamma : {false, true}) {
    std::vector<std::string> args = {"check", "--json", "--severity", "70", "--method", "machado"};
    if (gamma) args.push_back("--gamma");
    args.insert(args.end(), hex.begin(), hex.end());
    const SimRun check = Run(args);
    ASSERT_EQ(3, check.ExitCode) << check.Err;
    for (int k = 0; k < 3; ++k) {
      std::vector<std::string> image = {"image", "--mode",         kinds[k],  "--severity",
                                        "70",    "--method",       "machado", InDir("palette.png"),
                                        "-o",    InDir("seen.png")};
      if (!gamma) image.push_back("--linear");
      ASSERT_EQ(0, Run(image).ExitCode);
      int width = 0, height = 0;
      std::vector<uint8_t> seen;
      ASSERT_TRUE(ReadPng(InDir("seen.png"), &width, &height, &seen));
      const size_t at =
          check.Out.find("\"seen\": [\"", check.Out.find(std::string("\"") + kinds[k]));
      ASSERT_NE(std::string::npos, at);
      for (size_t i = 0; i < hex.size(); ++i) {
        const Color3 c = FromHex(check.Out.substr(at + 10 + i * 11, 7));
        const int want[3] = {c.R, c.G, c.B};
        for (int ch = 0; ch < 3; ++ch) {
          EXPECT_NEAR(want[ch], seen[i * 4 + ch], 1)
              << kinds[k] << " " << hex[i] << " gamma " << gamma;
        }
      }
    }
  }
}

TEST_F(CheckCommand, HelpNamesEveryOptionAndTheExitStatus) {
  const SimRun run = Run({"check", "--help"});
  EXPECT_EQ(0, run.ExitCode);
  for (const char* word : {"--from", "--severity", "--method", "--gamma", "--threshold", "--json",
                           "--sheet", "default 10", "Exit status", "3 some pair"}) {
    EXPECT_NE(std::string::npos, run.Out.find(word)) << word;
  }
}

}  // namespace
