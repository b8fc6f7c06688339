#include "color_space/color_space_view.h"

#include <algorithm>

namespace {

constexpr uint32_t Yellow = OpaqueColor(255, 255, 0);
constexpr uint32_t White = OpaqueColor(255, 255, 255);
constexpr uint32_t Black = OpaqueColor(0, 0, 0);
constexpr int32_t HelpTop = 12;
constexpr int32_t HelpRight = 416;
constexpr int32_t HelpLineBox = 200;
// Kept free right of the longest line, so that its last glyph and shadow are whole.
constexpr int32_t HelpMargin = 6;

// How far right and down the lines reach in a font, by what it measures; Measured is false
// where it measures nothing (no font to ask), and the text is then taken as it is.
struct HelpExtent {
  int32_t Right = 0, Bottom = 0;
  bool Measured = false;
};

HelpExtent MeasureHelpText(RenderFont* font) {
  HelpExtent e;
  int32_t y = ViewLength(HelpTop);
  for (const HelpLine& line : HelpLines) {
    const RenderTextSize size = MeasureFontText(font, line.Text);
    e.Measured = e.Measured || size.Width > 0 || size.Height > 0;
    e.Right = std::max(e.Right, ViewLength(line.X) + size.Width + ViewLength(HelpMargin));
    e.Bottom = y + size.Height;
    y += size.Height + ViewLength(line.Gap);
  }
  return e;
}

// A line is cut at the view's edge or at its rectangle's, whichever comes first.
int32_t HelpWidthLimit() { return std::min(ColorSpaceView.Width, ViewLength(HelpRight)); }

bool Fits(const HelpExtent& e) {
  return !e.Measured || (e.Right <= HelpWidthLimit() && e.Bottom <= ColorSpaceView.Height);
}

}  // namespace

const HelpLine HelpLines[HelpLineCount] = {
    {"The main window applies a colour transform to the screen.", 16, Yellow, 6},
    {"Select the type of colour vision deficiency:", 16, White, 0},
    {"Press P for Protanomalous vision", 37, White, 0},
    {"Press D for Deuteranomalous vision", 37, White, 6},
    {"Use the mouse-wheel (or +- keys) to adjust severity:", 16, White, 0},
    {"0% to 40% :  Colour normal variation", 37, White, 0},
    {"55% to 95% : Anomalous Trichromacy", 37, White, 0},
    {"100% : Dichromat", 37, White, 6},
    {"Users with normal colour vision press S for simulation", 16, White, 0},
    {"Users with colour vision deficiency press A for Daltonize", 16, White, 6},
    {"Drag or arrow keys move the main window; Alt+F4 quits", 16, Yellow, 6},
    {"Press F1 to show / hide this help window", 16, White, 0},
    {"Press R to show the RGB colour space in this window", 16, White, 0},
    {"Left mouse button down to rotate the RGB cube", 67, White, 0},
    {"Press C to show the Chromaticity diagram", 16, White, 0},
    {"Press E to show the Photoreceptor response curves", 16, White, 6},
    {"Right-Click for the application menu with more options", 16, Yellow, 0},
    {"Press X for exact colours: the models in linear light.", 16, White, 0},
    {"Use them to compare with other simulators and papers.", 16, White, 0},
    {"M, V, Z, U: follow, before/after, highlight, desktop", 16, White, 0},
};

// The layout stays as it is; only the font gets smaller. The lines' places are lengths of
// the view, which the system's choice of face does not change.
void FitHelpFont() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (view.HelpFont) {
    while (ReleaseFont(view.HelpFont) > 0) {
    }
    view.HelpFont = nullptr;
  }
  if (!view.LargeFont) return;
  const HelpExtent full = MeasureHelpText(view.LargeFont);
  if (Fits(full)) return;
  const int32_t largest = ViewLength(LargeFontHeight);
  const int32_t smallest = std::min(largest - 1, ViewLength(MinimumHelpFontHeight));
  // The text shrinks about as the height does; the fixed places make this guess an upper
  // bound, so the steps go down from it.
  const double ratio = std::min(static_cast<double>(HelpWidthLimit()) / std::max(full.Right, 1),
                                static_cast<double>(view.Height) / std::max(full.Bottom, 1));
  int32_t height = std::clamp(static_cast<int32_t>(largest * ratio), smallest, largest - 1);
  for (;; --height) {
    RenderFont* font = CreateRenderFont(view.Device, height, OutputPrecisionTrueTypeOnly);
    if (!font) return;  // the text clipped in LargeFont rather than none
    if (height <= smallest || Fits(MeasureHelpText(font))) {
      view.HelpFont = font;
      return;
    }
    while (ReleaseFont(font) > 0) {
    }
  }
}

// The smaller font stands in for LargeFont: a view without LargeFont draws no help text.
RenderFont* HelpTextFont() {
  const ColorSpaceViewRecord& view = ColorSpaceView;
  return view.LargeFont && view.HelpFont ? view.HelpFont : view.LargeFont;
}

// Each line is stacked under the previous one by the height the font reports.
void DrawHelpText() {
  RenderFont* font = HelpTextFont();
  const int32_t right = ViewLength(HelpRight), box = ViewLength(HelpLineBox);
  int32_t y = ViewLength(HelpTop);
  for (const HelpLine& line : HelpLines) {
    const int32_t x = ViewLength(line.X);
    // The shadow stays one pixel off at any scaling: it is an outline, not a distance.
    DrawFontText(font, line.Text, {x + 1, y + 1, right, y + box}, Black);
    int32_t h = DrawFontText(font, line.Text, {x, y, right, y + box}, line.Color);
    y += h + ViewLength(line.Gap);
  }
}
