// The --compare sheet: labelled panels with gutters, made of exactly the pixels the single
// runs give, for the types, method, severity and light chosen.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/bitmap_font.h"
#include "sim/compare_sheet.h"
#include "sim/sheet_canvas.h"
#include "sim/sim_options.h"
#include "tests/native/sim/run_sim.h"

namespace {

using CompareSheet = SimProcessTest;

constexpr int PatternWidth = 10, PatternHeight = 6;

std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < PatternHeight; ++y) {
    for (int x = 0; x < PatternWidth; ++x) {
      const int i = y * PatternWidth + x;
      rgba.insert(rgba.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - x * 19),
                               static_cast<uint8_t>(y * 41 + x), static_cast<uint8_t>(i * 13 + 7)});
    }
  }
  return rgba;
}

// R, G, B, A samples of any 8- or 16-bit PNG, read raw (no gamma handling).
bool ReadSamples(const std::string& path, std::vector<uint16_t>* samples, int* depth, int* width,
                 int* height) {
  PngSamples png;
  if (!ReadPngSamples(path, &png)) return false;
  *samples = std::move(png.Samples);
  *depth = png.BitDepth;
  *width = png.Width;
  *height = png.Height;
  return true;
}

bool WriteRgba16(const std::string& path, int width, int height,
                 const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[i * 2] = static_cast<uint8_t>(samples[i] >> 8);
    bytes[i * 2 + 1] = static_cast<uint8_t>(samples[i]);
  }
  return WriteStoredPng(path, width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA, bytes);
}

// The samples of the sheet that are not what the plan puts there: a panel's own pixels, the
// labels' ink, or the background.
int WrongSamples(const CompareSheetRecord& plan, const std::vector<uint16_t>& sheet,
                 const std::vector<std::vector<uint16_t>>& panels, int depth, size_t* inkPixels) {
  const int width = plan.Width, height = plan.Height;
  const uint16_t one = depth == 16 ? 257 : 1;
  std::vector<int> owner(static_cast<size_t>(width) * height, -1);  // panel, or -2 for ink
  for (size_t p = 0; p < plan.Panels.size(); ++p) {
    const int column = static_cast<int>(p) % plan.Columns, row = static_cast<int>(p) / plan.Columns;
    const int left = plan.Gutter + column * (plan.CellWidth + plan.Gutter);
    const int top = plan.Gutter + row * (plan.Gutter + plan.LabelHeight + PatternHeight);
    for (int y = 0; y < plan.LabelHeight; ++y) {
      for (int x = 0; x < plan.CellWidth; ++x) {
        if (TextInk(plan.Panels[p].Label, plan.Scale, x, y - 2 * plan.Scale)) {
          owner[static_cast<size_t>(top + y) * width + left + x] = -2;
        }
      }
    }
    for (int y = 0; y < PatternHeight; ++y) {
      for (int x = 0; x < PatternWidth; ++x) {
        owner[static_cast<size_t>(top + plan.LabelHeight + y) * width + left + x] =
            static_cast<int>(p) * PatternWidth * PatternHeight + y * PatternWidth + x;
      }
    }
  }
  *inkPixels = static_cast<size_t>(std::count(owner.begin(), owner.end(), -2));
  int wrong = 0;
  for (size_t i = 0; i < owner.size(); ++i) {
    uint16_t want[4] = {static_cast<uint16_t>(SheetBackground.R * one),
                        static_cast<uint16_t>(SheetBackground.G * one),
                        static_cast<uint16_t>(SheetBackground.B * one),
                        static_cast<uint16_t>(255 * one)};
    if (owner[i] == -2) want[0] = want[1] = want[2] = 0;
    if (owner[i] >= 0) {
      const int pixels = PatternWidth * PatternHeight;
      for (int k = 0; k < 4; ++k) want[k] = panels[owner[i] / pixels][(owner[i] % pixels) * 4 + k];
    }
    for (int k = 0; k < 4; ++k) wrong += sheet[i * 4 + k] != want[k];
  }
  return wrong;
}

// The layout, as the program plans it for these arguments.
CompareSheetRecord Plan(const std::vector<std::string>& args) {
  std::string error;
  CompareSheetRecord plan;
  EXPECT_TRUE(ParseSimOptions(args, &error)) << error;
  EXPECT_TRUE(PlanCompareSheet(&plan, &error)) << error;
  EXPECT_TRUE(LayOutCompareSheet(PatternWidth, PatternHeight, 1u << 28, &plan, &error)) << error;
  return plan;
}

struct SheetCase {
  std::vector<std::string> Options;
  std::vector<std::string> Types;  // the single runs' --mode of each panel after the original
  std::vector<std::string> Labels;
};

TEST_F(CompareSheet, PanelsAreTheSingleRunsLabelledAndApartOnTheBackground) {
  const SheetCase cases[] = {
      {{"--severity", "80"},
       {"protan", "deutan", "tritan"},
       {"Original", "Protan 80 %, Judd 1948, screen values",
        "Deutan 80 %, Judd 1948, screen values", "Tritan 80 %, Judd 1948, screen values"}},
      {{"--mode", "tritan", "--method", "machado", "--linear", "--severity", "37.5"},
       {"tritan"},
       {"Original", "Tritan 37.5 %, Machado 2009, linear light"}},
      {{"--mode", "all", "--method", "vienot1999", "--daltonize"},
       {"protan", "deutan", "tritan"},
       {"Original", "Protan 100 %, Vienot 1999, Daltonize, screen values",
        "Deutan 100 %, Vienot 1999, Daltonize, screen values",
        "Tritan 100 %, Vienot 1999, Daltonize, screen values"}},
      {{"--mode", "deutan", "--inverse", "--method", "yang"},
       {"deutan"},
       {"Original", "Deutan 100 %, Yang 2008, inverse, screen values"}},
  };
  ASSERT_TRUE(WritePng(InDir("pic.png"), PatternWidth, Pattern()));
  // The same pattern at 16 bits, its low bytes apart from its high ones.
  std::vector<uint16_t> deep;
  for (uint8_t v : Pattern()) deep.push_back(static_cast<uint16_t>(v << 8 | (255 - v)));
  ASSERT_TRUE(WriteRgba16(InDir("deep.png"), PatternWidth, PatternHeight, deep));
  for (const char* input : {"pic.png", "deep.png"}) {
    for (const SheetCase& c : cases) {
      const std::string name = std::string(input) + " " + c.Labels.back();
      std::vector<std::vector<uint16_t>> panels(1);
      int depth = 0, w = 0, h = 0;
      ASSERT_TRUE(ReadSamples(InDir(input), &panels[0], &depth, &w, &h));
      for (const std::string& type : c.Types) {
        std::vector<std::string> args = {"image", InDir(input), "-o", InDir("single.png")};
        for (const std::string& option : c.Options) args.push_back(option == "all" ? type : option);
        if (std::find(c.Options.begin(), c.Options.end(), "--mode") == c.Options.end()) {
          args.insert(args.end(), {"--mode", type});
        }
        ASSERT_EQ(0, Run(args).ExitCode) << name;
        panels.emplace_back();
        ASSERT_TRUE(ReadSamples(InDir("single.png"), &panels.back(), &depth, &w, &h));
      }
      std::vector<std::string> args = {"image", InDir(input), "--compare", InDir("sheet.png")};
      args.insert(args.end(), c.Options.begin(), c.Options.end());
      const SimRun run = Run(args);
      ASSERT_EQ(0, run.ExitCode) << name << ": " << run.Err;
      std::vector<uint16_t> sheet;
      int width = 0, height = 0, sheetDepth = 0;
      ASSERT_TRUE(ReadSamples(InDir("sheet.png"), &sheet, &sheetDepth, &width, &height));
      EXPECT_EQ(depth, sheetDepth) << name;

      const CompareSheetRecord plan = Plan(args);
      ASSERT_EQ(c.Labels.size(), plan.Panels.size()) << name;
      for (size_t p = 0; p < c.Labels.size(); ++p) EXPECT_EQ(c.Labels[p], plan.Panels[p].Label);
      ASSERT_EQ(plan.Width, width) << name;
      ASSERT_EQ(plan.Height, height) << name;
      EXPECT_GE(plan.Gutter, 8);
      EXPECT_EQ(c.Labels.size() == 2 ? 1 : 2, plan.PanelRows) << name;
      size_t ink = 0;
      EXPECT_EQ(0, WrongSamples(plan, sheet, panels, sheetDepth, &ink)) << name;
      // The labels have ink: the text is drawn, not only planned.
      EXPECT_GT(ink, 100u) << name;
    }
  }
}

TEST_F(CompareSheet, OptionsItCannotShowAreRefusedAndNothingIsWritten) {
  ASSERT_TRUE(WritePng(InDir("pic.png"), PatternWidth, Pattern()));
  const char* modes[] = {"greyscale", "normal", "invert", "brightness", "swap", "circadian"};
  for (const char* mode : modes) {
    const SimRun run =
        Run({"image", InDir("pic.png"), "--compare", InDir("sheet.png"), "--mode", mode});
    EXPECT_EQ(2, run.ExitCode) << mode;
    EXPECT_NE(std::string::npos, run.Err.find("--compare")) << mode << ": " << run.Err;
    EXPECT_FALSE(std::filesystem::exists(InDir("sheet.png"))) << mode;
  }
}

}  // namespace
