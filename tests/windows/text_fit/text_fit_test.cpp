// The program's text in a Wine prefix without the font replacement (tools/wine-session
// --no-font-replacement): "Microsoft Sans Serif" falls back to the much wider DejaVu Sans, as
// in any plain prefix, and every help line and status line must still lie wholly inside its
// window. Checked twice: by the program's own measuring and by the pixels drawn. Also below a
// caption made taller, as larger system text ("Make text bigger", which Wine lacks) can make
// it: the windows keep their contracts, their client areas shrink.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "color_space/color_space_view.h"
#include "rules/status_layout.h"
#include "shell/dpi.h"
#include "shell/lens.h"
#include "tests/windows/shell/shell_fixture.h"

namespace {

constexpr uint32_t Slate = 0x506478;  // both windows' background, RGB(80, 100, 120)

// The face the system gives for the 16-pixel font both windows ask for, and how wide it
// draws a text.
struct AskedFont {
  std::string Face;
  int32_t Width = 0;
};

AskedFont MeasureAskedFont(const char* text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font =
      CreateFontA(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Microsoft Sans Serif");
  HGDIOBJ previous = SelectObject(dc, font);
  char face[LF_FACESIZE] = {};
  GetTextFaceA(dc, sizeof(face), face);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);
  return {face, size.cx};
}

struct Image {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xRRGGBB
  bool Text(int x, int y) const {
    return (Pixels[static_cast<size_t>(y) * Width + x] & 0xFFFFFF) != Slate;
  }
};

// The help view as the device presents it.
Image HelpFrame() {
  ShellState.ViewId = ViewHelp;
  ColorSpaceView.ViewId = ViewHelp;
  SetFrameCapture(ColorSpaceView.Device, true);
  RenderFrame();
  Image image;
  int32_t width = 0, height = 0;
  ReadCapturedFrame(ColorSpaceView.Device, &image.Pixels, &width, &height);
  SetFrameCapture(ColorSpaceView.Device, false);
  image.Width = width;
  image.Height = height;
  return image;
}

// The status window's client area as painted, in one blit.
Image StatusClient() {
  HWND status = ShellState.StatusWindow;
  InvalidateRect(status, nullptr, TRUE);
  UpdateWindow(status);
  RECT client;
  GetClientRect(status, &client);
  Image image;
  image.Width = client.right;
  image.Height = client.bottom;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.Width;
  info.bmiHeader.biHeight = -image.Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = GetDC(status);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, image.Width, image.Height, dc, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  image.Pixels.assign(pixels, pixels + static_cast<size_t>(image.Width) * image.Height);
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(status, dc);
  return image;
}

// The rightmost column with text in rows [top, bottom), -1 for none.
int RightmostText(const Image& image, int top, int bottom) {
  int rightmost = -1;
  for (int y = std::max(top, 0); y < std::min(bottom, image.Height); ++y) {
    for (int x = 0; x < image.Width; ++x) {
      if (image.Text(x, y)) rightmost = std::max(rightmost, x);
    }
  }
  return rightmost;
}

int LowestText(const Image& image) {
  int lowest = -1;
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      if (image.Text(x, y)) lowest = y;
    }
  }
  return lowest;
}

RECT Client(HWND window) {
  RECT r = {};
  GetClientRect(window, &r);
  return r;
}

RECT OuterOf(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

// Every help line measured in the font it is drawn with ends inside the view, the stack
// ends above its bottom, and the pixels agree: text in every line's rows, none at the
// right or bottom edge.
void ExpectHelpWhole() {
  ASSERT_NE(ColorSpaceView.Device, nullptr) << "no Direct3D 9 device";
  const RECT client = Client(ShellState.ColorSpaceWindow);
  ASSERT_EQ(ColorSpaceView.Width, client.right);
  ASSERT_EQ(ColorSpaceView.Height, client.bottom);
  RenderFont* font = HelpTextFont();
  ASSERT_NE(font, nullptr);
  std::vector<int> tops, heights;
  int y = ViewLength(12);
  for (const HelpLine& line : HelpLines) {
    const RenderTextSize size = MeasureFontText(font, line.Text);
    EXPECT_GT(size.Width, 0) << line.Text;
    EXPECT_LE(ViewLength(line.X) + size.Width + 1, client.right) << line.Text;
    tops.push_back(y);
    heights.push_back(size.Height);
    y += size.Height + ViewLength(line.Gap);
  }
  EXPECT_LE(tops.back() + heights.back(), client.bottom);

  const Image frame = HelpFrame();
  ASSERT_EQ(frame.Width, client.right);
  ASSERT_EQ(frame.Height, client.bottom);
  for (size_t i = 0; i < tops.size(); ++i) {
    EXPECT_GT(RightmostText(frame, tops[i], tops[i] + heights[i]), ViewLength(HelpLines[i].X))
        << "no text in the rows of help line " << i + 1;
  }
  EXPECT_LT(RightmostText(frame, 0, frame.Height), frame.Width - 3) << "a line reaches the edge";
  EXPECT_LT(LowestText(frame), frame.Height - 1) << "the last line reaches the bottom";
}

// The status window shows its lines whole: measured in its font, each line and the margin
// after it fit the client area, and no text pixel touches the right or bottom edge.
void ExpectStatusWhole() {
  HWND status = ShellState.StatusWindow;
  ASSERT_TRUE(IsWindowVisible(status));
  char caption[200] = {};
  GetWindowTextA(ShellState.MainWindow, caption, sizeof(caption));
  const char* lines[StatusLineCount] = {
      caption, "Main window is now Hit-Transparent",
      "Use this window to access options (right-click/mouse-wheel)"};
  const RECT client = Client(status);
  HDC dc = GetDC(status);
  HFONT font = CreateFontA(StatusLength(StatusFontHeight96), 0, 0, 0, FW_DONTCARE, FALSE, FALSE,
                           FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Microsoft Sans Serif");
  HGDIOBJ previous = SelectObject(dc, font);
  const Image image = StatusClient();
  for (int i = 0; i < StatusLineCount; ++i) {
    SCOPED_TRACE(lines[i]);
    SIZE size = {};
    GetTextExtentPoint32A(dc, lines[i], lstrlenA(lines[i]), &size);
    const int x = StatusLength(StatusLinePlaces96[i].X),
              top = StatusLength(StatusLinePlaces96[i].Y);
    EXPECT_LE(x + size.cx + 1, client.right);
    EXPECT_LE(top + size.cy + 1, client.bottom);
    // Drawn to its measured end, not cut short.
    EXPECT_GE(RightmostText(image, top, top + size.cy), x + size.cx - 4);
  }
  SelectObject(dc, previous);
  DeleteObject(font);
  ReleaseDC(status, dc);
  EXPECT_LT(RightmostText(image, 0, image.Height), image.Width - 2);
  EXPECT_LT(LowestText(image), image.Height - 1);
}

// The status window stands centred on the lens (its monitor is large enough), within the
// rounding of the halves.
void ExpectStatusCentredOnLens() {
  const RECT lens = OuterOf(ShellState.MainWindow);
  const RECT status = OuterOf(ShellState.StatusWindow);
  EXPECT_LE(std::abs((lens.left + lens.right) - (status.left + status.right)), 3);
  EXPECT_LE(std::abs((lens.top + lens.bottom) - (status.top + status.bottom)), 3);
}

class PlainFonts : public ShellWindows {
 protected:
  void SetUp() override {
    const AskedFont asked = MeasureAskedFont(HelpLines[0].Text);
    // With the replacement the system keeps the asked name (and draws Tahoma).
    ASSERT_NE(asked.Face, "Microsoft Sans Serif")
        << "run under tools/wine-session --no-font-replacement";
    ShellWindows::SetUp();
  }
};

// The docked colour-space window keeps its 400 x 400; its help text takes a smaller font
// because in the asked one the first line alone runs past the view.
TEST_F(PlainFonts, TheHelpLinesLieWhollyInsideTheDockedWindow) {
  const RECT outer = Outer(ShellState.ColorSpaceWindow);
  EXPECT_EQ(outer.right - outer.left, 400);
  EXPECT_EQ(outer.bottom - outer.top, 400);
  const RECT client = Client(ShellState.ColorSpaceWindow);
  ASSERT_GT(ViewLength(HelpLines[0].X) +
                MeasureFontText(ColorSpaceView.LargeFont, HelpLines[0].Text).Width,
            client.right)
      << "the fallback face is no wider than the view: nothing to fit";
  EXPECT_NE(ColorSpaceView.HelpFont, nullptr);
  ExpectHelpWhole();
}

// The status window grows to its widest line about the lens's centre, and grows again
// while shown when the title gets longer.
TEST_F(PlainFonts, TheStatusLinesLieWhollyInsideTheStatusWindow) {
  MoveWindow(ShellState.MainWindow, 300, 250, 500, 400, FALSE);
  Key('H');
  ASSERT_TRUE(ShellState.HitTransparent);
  const RECT first = Outer(ShellState.StatusWindow);
  EXPECT_GT(first.right - first.left, 400) << "the fixed second line is wider than 400 here";
  EXPECT_GE(first.bottom - first.top, 120);
  ExpectStatusCentredOnLens();
  ExpectStatusWhole();

  SetWindowTextA(ShellState.MainWindow,
                 "Custom: swap red and green for the colour charts of the quarterly report");
  PaintStatus();
  const RECT grown = Outer(ShellState.StatusWindow);
  EXPECT_GT(grown.right - grown.left, first.right - first.left);
  ExpectStatusCentredOnLens();
  ExpectStatusWhole();
  Key('H');
  EXPECT_FALSE(IsWindowVisible(ShellState.StatusWindow));
}

// The overlay, the lens's title, ends inside the view: a long one is cut with "..." before
// the edge, not by it.
TEST_F(PlainFonts, ALongOverlayEndsInsideTheView) {
  ASSERT_NE(ColorSpaceView.Device, nullptr) << "no Direct3D 9 device";
  ColorSpaceView.ViewId = ViewChromaticity;
  ColorSpaceView.OverlayText =
      "Custom: swap red and green for the colour charts of the quarterly report, then darken";
  SetFrameCapture(ColorSpaceView.Device, true);
  RenderFrame();
  Image frame;
  ReadCapturedFrame(ColorSpaceView.Device, &frame.Pixels, &frame.Width, &frame.Height);
  SetFrameCapture(ColorSpaceView.Device, false);
  ASSERT_GT(frame.Width, 0);
  const int top = ViewLength(10);
  const int bottom = top + MeasureFontText(ColorSpaceView.LargeFont, "Ag").Height;
  const int rightmost = RightmostText(frame, top, bottom);
  EXPECT_GT(rightmost, frame.Width / 2) << "the title runs on towards the edge";
  EXPECT_LT(rightmost, frame.Width - 3) << "the title is cut by the edge";
}

// Larger system text leaves a font made with a pixel height, as both windows make theirs, as
// it is; where it makes the caption taller, the windows' frames grow and their client areas
// shrink: here a caption of 48 pixels, set through the system's metrics.
class LargerSystemText : public PlainFonts {
 protected:
  void SetUp() override {
    saved_.cbSize = sizeof(saved_);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(saved_), &saved_, 0));
    NONCLIENTMETRICSA larger = saved_;
    larger.iCaptionHeight = 48;
    larger.lfCaptionFont.lfHeight = -24;
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof(larger), &larger, 0));
    changed_ = true;
    PlainFonts::SetUp();
  }
  void TearDown() override {
    PlainFonts::TearDown();
    if (changed_) SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof(saved_), &saved_, 0);
  }

 private:
  NONCLIENTMETRICSA saved_ = {};
  bool changed_ = false;
};

TEST_F(LargerSystemText, BothWindowsStillShowEveryLineWhole) {
  const RECT outer = Outer(ShellState.ColorSpaceWindow);
  EXPECT_EQ(outer.right - outer.left, 400);
  EXPECT_EQ(outer.bottom - outer.top, 400);
  // 12 + 20 lines of 16 + 36: the stack no longer fits below the taller caption.
  ASSERT_LT(Client(ShellState.ColorSpaceWindow).bottom, 12 + 20 * 16 + 36);
  ExpectHelpWhole();

  MoveWindow(ShellState.MainWindow, 300, 250, 500, 400, FALSE);
  Key('H');
  ASSERT_TRUE(ShellState.HitTransparent);
  const RECT status = Outer(ShellState.StatusWindow);
  EXPECT_GT(status.bottom - status.top, 120) << "the rows need more than 120 below this caption";
  ExpectStatusCentredOnLens();
  ExpectStatusWhole();
}

}  // namespace
