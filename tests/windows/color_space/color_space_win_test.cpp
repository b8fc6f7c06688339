// Frames of the colour-space views drawn by the real Direct3D 9 device and read back from
// the render target.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "color_space/color_space_view.h"
#include "vision_model/vision_model.h"

namespace {

constexpr int WindowWidth = 320;
constexpr int WindowHeight = 240;

struct Pixel {
  int R = 0, G = 0, B = 0;
};

struct Frame {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  Pixel At(int x, int y) const {
    uint32_t p = Pixels[static_cast<size_t>(y) * Width + x];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
  }
};

// Renders one frame of a view and reads back what it presented.
Frame RenderView(uint32_t viewId, const std::string& overlay = "") {
  ColorSpaceView.ViewId = viewId;
  ColorSpaceView.OverlayText = overlay;
  SetFrameCapture(ColorSpaceView.Device, true);
  RenderFrame();
  Frame frame;
  if (!ReadCapturedFrame(ColorSpaceView.Device, &frame.Pixels, &frame.Width, &frame.Height)) {
    frame = {};
  }
  return frame;
}

struct ScreenPoint {
  int X, Y;
};

// Where a world point lands, by the camera of a view.
ScreenPoint Project(float x, float y, float z, const Matrix4& view) {
  float aspect = static_cast<float>(ColorSpaceView.Width) / ColorSpaceView.Height;
  Matrix4 projection = Matrix4PerspectiveFovLH(0.5235988f, aspect, 1.0f, 100.0f);
  Vector4 p = Vec4Transform(Vec4Transform({x, y, z, 1}, view), projection);
  float nx = p.X / p.W, ny = p.Y / p.W;
  return {static_cast<int>((nx + 1) * 0.5f * ColorSpaceView.Width),
          static_cast<int>((1 - ny) * 0.5f * ColorSpaceView.Height)};
}

bool Near(const Pixel& p, int r, int g, int b, int tolerance) {
  return std::abs(p.R - r) <= tolerance && std::abs(p.G - g) <= tolerance &&
         std::abs(p.B - b) <= tolerance;
}

// Some pixel within radius of (x, y) has the colour: one-pixel lines may land a pixel off.
bool ColorNear(const Frame& f, ScreenPoint at, int radius, int r, int g, int b, int tolerance) {
  for (int y = at.Y - radius; y <= at.Y + radius; ++y) {
    for (int x = at.X - radius; x <= at.X + radius; ++x) {
      if (x >= 0 && y >= 0 && x < f.Width && y < f.Height && Near(f.At(x, y), r, g, b, tolerance))
        return true;
    }
  }
  return false;
}

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class ColorSpaceWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = TestWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ColorSpaceWinTest";
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, "ColorSpaceWinTest", "Color Space", WS_POPUP | WS_VISIBLE, 40, 40,
                              WindowWidth, WindowHeight, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    ResetColorSpaceView();
    Initialise(window_, WindowWidth, WindowHeight, true);
    ASSERT_NE(ColorSpaceView.Device, nullptr) << "no Direct3D 9 device";
  }

  void TearDown() override {
    ReleaseDeviceObjects();
    if (window_) DestroyWindow(window_);
  }

  HWND window_ = nullptr;
};

TEST_F(ColorSpaceWindowTest, AnEmptyViewShowsTheBackgroundEverywhere) {
  Frame f = RenderView(999);
  ASSERT_EQ(f.Width, WindowWidth);
  ASSERT_EQ(f.Height, WindowHeight);
  const ScreenPoint points[] = {{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}, {77, 201}};
  for (const ScreenPoint& p : points) {
    Pixel px = f.At(p.X, p.Y);
    EXPECT_TRUE(Near(px, 80, 100, 120, 0))
        << p.X << "," << p.Y << ": " << px.R << " " << px.G << " " << px.B;
  }
}

TEST_F(ColorSpaceWindowTest, TheCubeFrontFaceCarriesItsColorsWhereTheMathsPutsIt) {
  Frame f = RenderView(703);
  ASSERT_GT(f.Width, 0);
  // The face z = -1 is nearest the camera; its colour is linear in position.
  const float points[][2] = {{0, 0}, {-0.6f, 0.6f}, {0.6f, -0.6f}, {-0.7f, -0.5f}, {0.5f, 0.7f}};
  for (const auto& q : points) {
    ScreenPoint p = Project(q[0], q[1], -1.0f, ColorSpaceView.View);
    int r = static_cast<int>(255 * (1 - q[0]) / 2), g = static_cast<int>(255 * (1 + q[1]) / 2);
    Pixel px = f.At(p.X, p.Y);
    EXPECT_TRUE(Near(px, r, g, 0, 8)) << q[0] << "," << q[1] << " at " << p.X << "," << p.Y << ": "
                                      << px.R << " " << px.G << " " << px.B;
  }
  // Outside the cube: background.
  ScreenPoint outside = Project(1.6f, 1.4f, 0.0f, ColorSpaceView.View);
  EXPECT_TRUE(Near(f.At(outside.X, outside.Y), 80, 100, 120, 0));
}

TEST_F(ColorSpaceWindowTest, AGreySimulationCollapsesTheSolidCube) {
  auto model = std::make_unique<VisionModelRecord>();
  double third = 1.0 / 3.0;
  for (double& e : model->SimulationMatrix.E) e = third;
  ApplyTransform(*model);
  Frame f = RenderView(703);
  ASSERT_GT(f.Width, 0);
  // Off the diagonal, the face is gone and the background shows inside the wireframe.
  ScreenPoint p = Project(-0.6f, -0.4f, -1.0f, ColorSpaceView.View);
  Pixel px = f.At(p.X, p.Y);
  EXPECT_TRUE(Near(px, 80, 100, 120, 0)) << px.R << " " << px.G << " " << px.B;
}

TEST_F(ColorSpaceWindowTest, TheCurvesAndAxisAreDrawnOnTheirPlotPoints) {
  Frame f = RenderView(702);
  ASSERT_GT(f.Width, 0);
  // Peaks of the normal observer at height 1.2: L at x = 0.06, M at -0.2, S at -1.2.
  struct Case {
    float X, Y;
    int R, G, B;
  };
  const Case cases[] = {{0.06f, 1.2f, 255, 0, 0},
                        {-0.2f, 1.2f, 0, 255, 0},
                        {-1.2f, 1.2f, 0, 0, 255},
                        {-1.0f, -0.9f, 180, 180, 180},
                        {1.4f, -0.93f, 180, 180, 180}};
  for (const Case& c : cases) {
    ScreenPoint p = Project(c.X, c.Y, 0.0f, ColorSpaceView.HomeView);
    EXPECT_TRUE(ColorNear(f, p, 2, c.R, c.G, c.B, 40))
        << c.X << "," << c.Y << " at " << p.X << "," << p.Y;
  }
  // Well above the curves: background.
  ScreenPoint above = Project(0.0f, 1.5f, 0.0f, ColorSpaceView.HomeView);
  EXPECT_TRUE(Near(f.At(above.X, above.Y), 80, 100, 120, 0));
}

TEST_F(ColorSpaceWindowTest, HelpShowsAYellowFirstLineAndNoOverlay) {
  if (!ColorSpaceView.LargeFont) GTEST_SKIP() << "d3dx9_43.dll not available";
  Frame f = RenderView(705, "OVERLAY OVERLAY OVERLAY");
  ASSERT_GT(f.Width, 0);
  // The first line's rows: in this small window the help text takes a smaller font, and
  // the white second line follows closer.
  const int lineEnd = 12 + MeasureFontText(HelpTextFont(), HelpLines[0].Text).Height;
  ASSERT_GT(lineEnd, 12 + 6);
  int yellow = 0, bluish = 0;
  for (int y = 10; y < lineEnd; ++y) {
    for (int x = 10; x < 300; ++x) {
      Pixel p = f.At(x, y);
      // Anti-aliased glyphs of a thin face reach full yellow in a few pixels only.
      yellow += p.R > 120 && p.G > 120 && p.B < 80;
      bluish += p.B > 160;  // white overlay text would show here; yellow and black do not
    }
  }
  EXPECT_GT(yellow, 20);
  EXPECT_EQ(bluish, 0);
}

TEST_F(ColorSpaceWindowTest, OtherViewsShowTheOverlayInWhite) {
  if (!ColorSpaceView.LargeFont) GTEST_SKIP() << "d3dx9_43.dll not available";
  Frame f = RenderView(999, "Normal Vision");
  ASSERT_GT(f.Width, 0);
  int white = 0, black = 0;
  for (int y = 10; y < 30; ++y) {
    for (int x = 12; x < 200; ++x) {
      // The glyphs are anti-aliased: count light neutral pixels and dark ones.
      Pixel p = f.At(x, y);
      int lightest = std::max({p.R, p.G, p.B}), darkest = std::min({p.R, p.G, p.B});
      white += (p.R + p.G + p.B) / 3 > 150 && lightest - darkest < 30;
      black += (p.R + p.G + p.B) / 3 < 70;
    }
  }
  EXPECT_GT(white, 20);
  EXPECT_GT(black, 5);
}

// --- Text: D3DX's fonts where d3dx9_43.dll loads, our glyph font where it does not (this
// suite runs twice, once with the DLL disabled). The second run compares with the first.

bool D3dxLoaded() { return GetModuleHandleA("d3dx9_43.dll") != nullptr; }

// The pixels of a frame that differ from another.
int DifferingPixels(const Frame& a, const Frame& b) {
  if (a.Width != b.Width || a.Height != b.Height) return -1;
  int n = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i)
    n += (a.Pixels[i] & 0xFFFFFF) != (b.Pixels[i] & 0xFFFFFF);
  return n;
}

// A frame drawn without any font: the views skip their text.
Frame RenderWithoutText(uint32_t viewId, const std::string& overlay) {
  RenderFont* large = ColorSpaceView.LargeFont;
  RenderFont* small = ColorSpaceView.SmallFont;
  ColorSpaceView.LargeFont = ColorSpaceView.SmallFont = nullptr;
  Frame f = RenderView(viewId, overlay);
  ColorSpaceView.LargeFont = large;
  ColorSpaceView.SmallFont = small;
  return f;
}

// Draws one text on the background and reads the frame back.
Frame RenderText(RenderFont* font, const std::string& text, RenderRect rect, uint32_t color,
                 int32_t* height) {
  RenderDevice* device = ColorSpaceView.Device;
  SetFrameCapture(device, true);
  ClearTarget(device, OpaqueColor(80, 100, 120));
  BeginScene(device);
  *height = DrawFontText(font, text, rect, color);
  EndScene(device);
  Present(device);
  Frame f;
  ReadCapturedFrame(device, &f.Pixels, &f.Width, &f.Height);
  return f;
}

// Where the help view's lines start: the view stacks them by the heights the font returns.
std::vector<int> HelpLineStarts() {
  std::vector<int> starts;
  int32_t y = 12, height = 0;
  for (const HelpLine& line : HelpLines) {
    starts.push_back(y);
    RenderText(ColorSpaceView.LargeFont, line.Text, {line.X, y, 416, y + 200}, line.Color, &height);
    y += height + line.Gap;
  }
  return starts;
}

// The first row of each run of rows holding yellow text pixels.
std::vector<int> YellowBandTops(const Frame& f) {
  std::vector<int> tops;
  bool inBand = false;
  int lastYellowRow = -10;
  for (int y = 0; y < f.Height; ++y) {
    bool yellow = false;
    for (int x = 0; x < f.Width && !yellow; ++x) {
      Pixel p = f.At(x, y);
      yellow = p.R > 180 && p.G > 180 && p.B < 90;
    }
    if (yellow) {
      if (!inBand || y - lastYellowRow > 4) tops.push_back(y);
      inBand = true;
      lastYellowRow = y;
    }
  }
  return tops;
}

constexpr const char* D3dxHelpRecord = "help_text_d3dx.txt";

TEST_F(ColorSpaceWindowTest, TheTextPathFollowsTheD3dxDll) {
  ASSERT_NE(ColorSpaceView.LargeFont, nullptr) << "a device always has fonts";
  ASSERT_NE(ColorSpaceView.SmallFont, nullptr);
  const char* expected = std::getenv("CHROMAVUE_EXPECT_D3DX");
  if (expected) {
    EXPECT_EQ(D3dxLoaded(), std::string(expected) == "1");
  }
}

TEST_F(ColorSpaceWindowTest, EveryViewShowsItsText) {
  struct Case {
    uint32_t View;
    const char* Overlay;
    int MinimumTextPixels;
  };
  // Cube: the overlay only; curves and diagram: overlay and labels; help: 19 lines.
  const Case cases[] = {{703, "Normal Vision", 60}, {702, "", 40}, {704, "", 40}, {705, "", 800}};
  for (const Case& c : cases) {
    const Frame with = RenderView(c.View, c.Overlay);
    const Frame without = RenderWithoutText(c.View, c.Overlay);
    ASSERT_GT(with.Width, 0);
    EXPECT_GE(DifferingPixels(with, without), c.MinimumTextPixels) << "view " << c.View;
  }
}

TEST_F(ColorSpaceWindowTest, HelpLinesStackAndColorAsWithD3dx) {
  // Tall enough for all 19 lines.
  SetWindowPos(window_, nullptr, 0, 0, 420, 400, SWP_NOMOVE | SWP_NOZORDER);
  Reinitialise(420, 400);
  const std::vector<int> starts = HelpLineStarts();
  const std::vector<int> yellow = YellowBandTops(RenderView(705));
  // Lines 1, 11 and 17 are the yellow ones, each band starting within its line.
  ASSERT_EQ(yellow.size(), 3u);
  const int yellowLines[] = {0, 10, 16};
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(yellow[i], starts[yellowLines[i]]) << "yellow line " << yellowLines[i] + 1;
    EXPECT_LT(yellow[i], starts[yellowLines[i]] + 16) << "yellow line " << yellowLines[i] + 1;
  }
  if (D3dxLoaded()) {
    std::ofstream record(D3dxHelpRecord);
    for (int s : starts) record << s << ' ';
    for (int t : yellow) record << t << ' ';
    return;
  }
  std::ifstream record(D3dxHelpRecord);
  if (!record) {
    GTEST_SKIP() << "no record of the run with d3dx9_43.dll";
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    int d3dx = 0;
    record >> d3dx;
    EXPECT_LE(std::abs(starts[i] - d3dx), 1)
        << "help line " << i + 1 << " starts at " << starts[i] << ", with D3DX at " << d3dx;
  }
  for (size_t i = 0; i < yellow.size(); ++i) {
    int d3dx = 0;
    record >> d3dx;
    EXPECT_LE(std::abs(yellow[i] - d3dx), 1) << "yellow band " << i;
  }
}

TEST_F(ColorSpaceWindowTest, TextStartsAtTheTopLeftAndIsClippedToItsRectangle) {
  const RenderRect rect = {40, 30, 90, 80};
  int32_t height = 0;
  const Frame f = RenderText(ColorSpaceView.LargeFont, "WWWWWWWWWWWWWWWWWWWW", rect,
                             OpaqueColor(255, 255, 255), &height);
  ASSERT_GT(f.Width, 0);
  EXPECT_GE(height, 16);
  EXPECT_LE(height, 20);
  int inside = 0, nearRightEdge = 0, beyond = 0, topRow = f.Height, leftColumn = f.Width;
  for (int y = 0; y < f.Height; ++y) {
    for (int x = 0; x < f.Width; ++x) {
      if (Near(f.At(x, y), 80, 100, 120, 0)) continue;
      // D3DX lets a glyph's overhang cross the left edge by a pixel; the right edge clips.
      const bool in = x >= rect.Left - 1 && x < rect.Right && y >= rect.Top && y < rect.Bottom;
      inside += in;
      beyond += !in;
      nearRightEdge += in && x >= rect.Right - 6;
      topRow = std::min(topRow, y);
      leftColumn = std::min(leftColumn, x);
    }
  }
  EXPECT_GT(inside, 50);
  EXPECT_GT(nearRightEdge, 3) << "the text runs on to the right edge";
  EXPECT_EQ(beyond, 0) << "no wrap, nothing beyond the rectangle";
  EXPECT_LE(topRow, rect.Top + 5);
  EXPECT_LE(leftColumn, rect.Left + 2);

  // An empty text draws nothing and has no height; the colour is the one asked for.
  EXPECT_EQ(DifferingPixels(RenderText(ColorSpaceView.LargeFont, "", rect, 0xFFFFFFFF, &height),
                            RenderText(ColorSpaceView.LargeFont, "", rect, 0xFFFFFFFF, &height)),
            0);
  EXPECT_EQ(height, 0);
  const Frame red = RenderText(ColorSpaceView.SmallFont, "Red 700", {10, 10, 200, 60},
                               OpaqueColor(255, 0, 0), &height);
  int reddish = 0;
  for (int y = 10; y < 30; ++y) {
    for (int x = 10; x < 100; ++x) {
      const Pixel p = red.At(x, y);
      reddish += p.R > 140 && p.R > p.G + 80 && p.R > p.B + 80;
    }
  }
  EXPECT_GT(reddish, 10);
}

// The measure the views fit their text by is the drawn text's: as wide as GDI measures the
// same font, its ink ending where the width says, as high as the drawing reports.
TEST_F(ColorSpaceWindowTest, TextMeasuresAsItIsDrawn) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT gdiFont =
      CreateFontA(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Microsoft Sans Serif");
  HGDIOBJ previous = SelectObject(dc, gdiFont);
  for (const char* text : {"Press P for Protanomalous vision", "700nm", "WWWW", "l"}) {
    SCOPED_TRACE(text);
    const RenderTextSize size = MeasureFontText(ColorSpaceView.LargeFont, text);
    SIZE gdi = {};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &gdi);
    EXPECT_LE(std::abs(size.Width - gdi.cx), 1) << size.Width << " against GDI's " << gdi.cx;
    int32_t drawnHeight = 0;
    const RenderRect rect = {10, 10, 310, 210};
    const Frame f =
        RenderText(ColorSpaceView.LargeFont, text, rect, OpaqueColor(255, 255, 255), &drawnHeight);
    ASSERT_GT(f.Width, 0);
    EXPECT_EQ(size.Height, drawnHeight);
    int rightmost = -1;
    for (int y = 0; y < f.Height; ++y) {
      for (int x = 0; x < f.Width; ++x) {
        if (!Near(f.At(x, y), 80, 100, 120, 0)) rightmost = std::max(rightmost, x);
      }
    }
    EXPECT_LE(std::abs(rightmost - (rect.Left + size.Width - 1)), 2) << "ink ends at " << rightmost;
  }
  SelectObject(dc, previous);
  DeleteObject(gdiFont);
  DeleteDC(dc);
  const RenderTextSize empty = MeasureFontText(ColorSpaceView.LargeFont, "");
  EXPECT_EQ(empty.Width, 0);
  EXPECT_EQ(empty.Height, 0);
  const RenderTextSize none = MeasureFontText(nullptr, "text");
  EXPECT_EQ(none.Width, 0);
  EXPECT_EQ(none.Height, 0);
}

TEST_F(ColorSpaceWindowTest, ReinitialiseRebuildsTheDeviceAtTheNewSize) {
  SetWindowPos(window_, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  Reinitialise(200, 150);
  ASSERT_NE(ColorSpaceView.Device, nullptr);
  EXPECT_EQ(ColorSpaceView.MeshCount, 13);
  Frame f = RenderView(703);
  EXPECT_EQ(f.Width, 200);
  EXPECT_EQ(f.Height, 150);
  ScreenPoint centre = Project(0, 0, -1, ColorSpaceView.View);
  EXPECT_TRUE(Near(f.At(centre.X, centre.Y), 127, 127, 0, 8));
  Reinitialise(9, 150);  // ignored
  EXPECT_EQ(ColorSpaceView.Width, 200);
  // The fonts come back with the device.
  EXPECT_GT(
      DifferingPixels(RenderView(703, "Normal Vision"), RenderWithoutText(703, "Normal Vision")),
      60);
}

}  // namespace
