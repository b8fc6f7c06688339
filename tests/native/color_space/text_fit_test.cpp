// Text measured in the font the system gave: the help text takes a smaller font where its
// lines would not fit the view, the overlay is shortened, labels stay inside the view. The
// fake measures every character CharWidth pixels wide at 16 pixels of height (a face as
// narrow as Tahoma at about 6.2, as wide as DejaVu Sans at about 7.3).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/native/color_space/test_support.h"

namespace {

void StartMeasuredView(double charWidth, int32_t width, int32_t height, uint32_t dpi = 96) {
  ResetFakeRenderDevice();
  ResetColorSpaceView();
  FakeRenderDevice.CharWidth = charWidth;
  ScaleView(dpi);
  Initialise(FakeWindow, width, height, true);
}

// What the fake measures.
int32_t FakeWidth(const std::string& text, int32_t fontHeight) {
  return static_cast<int32_t>(std::lround(FakeRenderDevice.CharWidth *
                                          static_cast<double>(text.size()) * fontHeight / 16.0));
}

std::vector<FakeText> Frame(uint32_t viewId, const std::string& overlay = "") {
  ColorSpaceView.ViewId = viewId;
  ColorSpaceView.OverlayText = overlay;
  ClearFakeRecords();
  RenderFrame();
  return FakeRenderDevice.Texts;
}

bool StartsWith(const std::string& s, const char* start) { return s.rfind(start, 0) == 0; }

int32_t LiveFonts() {
  int32_t live = 0;
  for (const FakeFont& f : FakeRenderDevice.Fonts) live += f.References > 0;
  return live;
}

// Lines that fit keep today's layout in LargeFont; lines that do not take the largest height
// at which every line ends inside the view (6 pixels to spare at 100 %) and the stack ends
// above its bottom; a view too small for that draws at the smallest readable height.
TEST(TextFit, TheHelpTextTakesTheLargestFontHeightAtWhichEveryLineFits) {
  struct Case {
    const char* Name;
    double CharWidth;
    int32_t Width, Height;
    uint32_t Dpi;
    int32_t HelpHeight;  // the help text's font height
    bool Fits;
  };
  const Case cases[] = {
      {"a face as narrow as Tahoma, the docked window under Wine", 6.2, 392, 373, 96, 16, true},
      {"a face as wide as DejaVu Sans", 7.3, 392, 373, 96, 14, true},
      {"the same window on Windows 10, its caption taller", 6.2, 384, 361, 96, 15, true},
      {"a caption made taller still by larger system text", 6.2, 392, 340, 96, 14, true},
      {"the wide face at 150 %", 7.3, 588, 560, 144, 21, true},
      {"a window too small for any readable height", 7.3, 120, 100, 96, 8, false},
  };
  const int32_t gaps96[20] = {6, 0, 0, 6, 0, 0, 0, 6, 0, 6, 6, 0, 0, 0, 0, 6, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMeasuredView(c.CharWidth, c.Width, c.Height, c.Dpi);
    const bool ownFont = c.HelpHeight != ScaleLength(16, c.Dpi);
    EXPECT_EQ(ColorSpaceView.HelpFont != nullptr, ownFont);
    ASSERT_NE(HelpTextFont(), nullptr);
    const FakeFont* font = AsFake(HelpTextFont());
    EXPECT_EQ(font->Height, c.HelpHeight);
    EXPECT_EQ(font->OutputPrecision, OutputPrecisionTrueTypeOnly);
    EXPECT_EQ(AsFake(ColorSpaceView.LargeFont)->Height, ScaleLength(16, c.Dpi));  // the overlay's
    EXPECT_EQ(LiveFonts(), ownFont ? 3 : 2) << "the heights tried and left are released";

    const std::vector<FakeText> texts = Frame(705);
    ASSERT_EQ(texts.size(), 40u);
    const int32_t right = std::min(c.Width, ScaleLength(416, c.Dpi));
    int32_t y = ScaleLength(12, c.Dpi), widest = 0;
    for (int n = 0; n < 20; ++n) {
      SCOPED_TRACE(n + 1);
      const FakeText& shadow = texts[2 * n];
      const FakeText& text = texts[2 * n + 1];
      EXPECT_EQ(text.Font, font);
      EXPECT_EQ(shadow.Font, font);
      const int32_t x = ScaleLength(HelpLines[n].X, c.Dpi);
      EXPECT_EQ(text.Rect.Left, x);  // only the font changes, not the places
      EXPECT_EQ(text.Rect.Top, y);
      EXPECT_EQ(text.Rect.Right, ScaleLength(416, c.Dpi));
      EXPECT_EQ(shadow.Rect.Left, x + 1);
      EXPECT_EQ(shadow.Rect.Top, y + 1);
      widest = std::max(widest, x + FakeWidth(HelpLines[n].Text, font->Height));
      y += font->Height + (n < 19 ? ScaleLength(gaps96[n], c.Dpi) : 0);
    }
    const int32_t margin = ScaleLength(6, c.Dpi);
    EXPECT_EQ(widest + margin <= right && y <= c.Height, c.Fits)
        << "widest line ends at " << widest << ", the last line at " << y;
    if (c.Fits && ownFont) {
      // One pixel more and some line would be cut.
      int32_t widestAbove = 0;
      for (const HelpLine& line : HelpLines) {
        widestAbove = std::max(widestAbove,
                               ScaleLength(line.X, c.Dpi) + FakeWidth(line.Text, font->Height + 1));
      }
      const int32_t bottomAbove = y + 20;
      EXPECT_TRUE(widestAbove + margin > right || bottomAbove > c.Height);
    }
  }
}

// The fit is made with the fonts, not at every frame, follows a new size, and leaves nothing
// behind when the device goes.
TEST(TextFit, TheHelpFontIsMadeWithTheDeviceAndFollowsItsSize) {
  StartMeasuredView(6.2, 300, 373);
  ASSERT_NE(ColorSpaceView.HelpFont, nullptr);
  const int32_t narrow = AsFake(ColorSpaceView.HelpFont)->Height;
  EXPECT_LT(narrow, 14);
  ClearFakeRecords();
  Frame(705);
  Frame(705);
  for (const std::string& call : FakeRenderDevice.Calls) {
    EXPECT_FALSE(StartsWith(call, "CreateFont"));
  }

  Reinitialise(392, 373);  // wide enough for every line in LargeFont
  EXPECT_EQ(ColorSpaceView.HelpFont, nullptr);
  EXPECT_EQ(HelpTextFont(), ColorSpaceView.LargeFont);
  EXPECT_EQ(LiveFonts(), 2);
  Reinitialise(300, 373);
  ASSERT_NE(ColorSpaceView.HelpFont, nullptr);
  EXPECT_EQ(AsFake(ColorSpaceView.HelpFont)->Height, narrow);
  EXPECT_EQ(LiveFonts(), 3);
  // A view without its large font draws no help text, whatever font it fitted.
  RenderFont* large = ColorSpaceView.LargeFont;
  ColorSpaceView.LargeFont = nullptr;
  EXPECT_TRUE(Frame(705).empty());
  ColorSpaceView.LargeFont = large;

  ReleaseDeviceObjects();
  EXPECT_EQ(ColorSpaceView.HelpFont, nullptr);
  EXPECT_EQ(LiveFakeObjects(), 0);
  for (const std::string& call : FakeRenderDevice.Calls) {
    EXPECT_FALSE(StartsWith(call, "ReleaseDead"));
  }
}

// The overlay is the lens's title, which a custom transform's name makes as long as 256
// characters: cut to the longest start that fits with "...", measured once per title.
TEST(TextFit, ALongOverlayIsShortenedWithAnEllipsisToTheView) {
  const std::string custom =
      "Custom: swap red and green for the colour charts of the quarterly report, then "
      "darken the blues a little";
  struct Case {
    const char* Name;
    int32_t Width;
    std::string Title;
    bool Whole;
  };
  const Case cases[] = {
      {"a title that fits", 392, " Simulation - Deuteranope 100% severity", true},
      {"a long custom name", 392, custom, false},
      {"the same in a narrow view", 200, custom, false},
      {"a cut that would end in blanks", 392, std::string(46, 'a') + "        " + custom, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMeasuredView(7.3, c.Width, 373);
    const std::vector<FakeText> texts = Frame(703, c.Title);
    ASSERT_EQ(texts.size(), 2u);
    const std::string& drawn = texts[1].Text;
    EXPECT_EQ(texts[0].Text, drawn);  // the shadow too
    const int32_t room = std::min(c.Width, 412) - 12 - 6;
    EXPECT_LE(FakeWidth(drawn, 16), room);
    if (c.Whole) {
      EXPECT_EQ(drawn, c.Title);
      continue;
    }
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_EQ(drawn.substr(drawn.size() - 3), "...");
    const std::string start = drawn.substr(0, drawn.size() - 3);
    EXPECT_EQ(c.Title.compare(0, start.size(), start), 0) << drawn;
    EXPECT_NE(start.back(), ' ') << drawn;
    // The next character would not have fitted (blanks before it aside).
    size_t next = start.size();
    while (next < c.Title.size() && c.Title[next] == ' ') ++next;
    EXPECT_GT(FakeWidth(c.Title.substr(0, next + 1) + "...", 16), room) << drawn;

    // Measured once for the title: the next frames only draw.
    Frame(703, c.Title);
    EXPECT_TRUE(FakeRenderDevice.Measured.empty());
    Frame(702, c.Title);
    EXPECT_TRUE(std::find(FakeRenderDevice.Measured.begin(), FakeRenderDevice.Measured.end(),
                          c.Title) == FakeRenderDevice.Measured.end());
    Frame(703, c.Title + "!");
    EXPECT_FALSE(FakeRenderDevice.Measured.empty());
  }
}

// A label lies where it always did while its measured text lies inside the view; one that
// would cross an edge is moved in just far enough, and its box holds the whole text.
TEST(TextFit, WavelengthLabelsStayInsideTheViewInAWideFont) {
  struct Case {
    uint32_t View;
    int32_t Width, Height;
  };
  const Case cases[] = {{704, 392, 373}, {704, 150, 120}, {702, 392, 373}, {702, 150, 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.View) + " at " + std::to_string(c.Width) + " x " +
                 std::to_string(c.Height));
    // Where they go unmeasured: today's places.
    StartMeasuredView(0.0, c.Width, c.Height);
    std::vector<FakeText> before;
    for (const FakeText& t : Frame(c.View)) {
      if (t.Font == AsFake(ColorSpaceView.SmallFont)) before.push_back(t);
    }
    StartMeasuredView(16.0, c.Width, c.Height);  // "700nm" 70 pixels wide at 14
    std::vector<FakeText> after;
    for (const FakeText& t : Frame(c.View)) {
      if (t.Font == AsFake(ColorSpaceView.SmallFont)) after.push_back(t);
    }
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GE(after.size(), 7u);
    int moved = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(after[i].Text);
      const int32_t w = FakeWidth(after[i].Text, 14), h = 14;
      const RenderRect& was = before[i].Rect;
      const RenderRect& is = after[i].Rect;
      EXPECT_GE(is.Left, 0);
      EXPECT_GE(is.Top, 0);
      EXPECT_LE(is.Left + w, c.Width);
      EXPECT_LE(is.Top + h, c.Height);
      EXPECT_GE(is.Right - is.Left, std::max(w, was.Right - was.Left));
      EXPECT_GE(is.Bottom - is.Top, std::max(h, was.Bottom - was.Top));
      const bool inside =
          was.Left >= 0 && was.Top >= 0 && was.Left + w <= c.Width && was.Top + h <= c.Height;
      if (inside) {
        EXPECT_EQ(is.Left, was.Left);
        EXPECT_EQ(is.Top, was.Top);
      } else {
        ++moved;
        EXPECT_TRUE(is.Left == 0 || is.Left + w == c.Width || is.Left == was.Left);
        EXPECT_TRUE(is.Top == 0 || is.Top + h == c.Height || is.Top == was.Top);
      }
    }
    if (c.Width < 200) {
      EXPECT_GT(moved, 0) << "the small view puts some label at its edge";
    }
  }
}

}  // namespace
