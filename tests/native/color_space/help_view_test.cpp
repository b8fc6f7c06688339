#include <gtest/gtest.h>

#include <cstring>

#include "tests/native/color_space/test_support.h"

namespace {

std::vector<FakeText> HelpFrame(int32_t textHeight) {
  StartView();
  FakeRenderDevice.TextHeight = textHeight;
  ColorSpaceView.ViewId = 705;
  ColorSpaceView.OverlayText = "not shown here";
  ClearFakeRecords();
  RenderFrame();
  return FakeRenderDevice.Texts;
}

TEST(HelpView, TwentyLinesWithShadowsStackedByTheReportedHeight) {
  const uint32_t yellow = OpaqueColor(255, 255, 0), white = 0xFFFFFFFFu;
  const int32_t xs[20] = {16, 16, 37, 37, 16, 37, 37, 37, 16, 16,
                          16, 16, 16, 67, 16, 16, 16, 16, 16, 16};
  const int32_t gaps[20] = {6, 0, 0, 6, 0, 0, 0, 6, 0, 6, 6, 0, 0, 0, 0, 6, 0, 0, 0, 0};
  for (int32_t height : {16, 19, 0}) {
    SCOPED_TRACE(height);
    std::vector<FakeText> texts = HelpFrame(height);
    ASSERT_EQ(texts.size(), 40u);  // no overlay text in this view
    int32_t y = 12;
    for (int n = 0; n < 20; ++n) {
      SCOPED_TRACE(n + 1);
      const FakeText& shadow = texts[2 * n];
      const FakeText& text = texts[2 * n + 1];
      EXPECT_EQ(shadow.Text, HelpLines[n].Text);
      EXPECT_EQ(text.Text, HelpLines[n].Text);
      EXPECT_EQ(shadow.Font, AsFake(ColorSpaceView.LargeFont));
      EXPECT_EQ(shadow.Color, 0xFF000000u);
      bool isYellow = n == 0 || n == 10 || n == 16;
      EXPECT_EQ(text.Color, isYellow ? yellow : white);
      EXPECT_EQ(text.Rect.Left, xs[n]);
      EXPECT_EQ(text.Rect.Top, y);
      EXPECT_EQ(text.Rect.Right, 416);
      EXPECT_EQ(text.Rect.Bottom, y + 200);
      EXPECT_EQ(shadow.Rect.Left, xs[n] + 1);
      EXPECT_EQ(shadow.Rect.Top, y + 1);
      EXPECT_EQ(shadow.Rect.Right, 416);
      EXPECT_EQ(shadow.Rect.Bottom, y + 200);
      y += height + gaps[n];
    }
  }
}

TEST(HelpView, EveryLineHasItsExactText) {
  const char* const texts[20] = {
      "The main window applies a colour transform to the screen.",
      "Select the type of colour vision deficiency:",
      "Press P for Protanomalous vision",
      "Press D for Deuteranomalous vision",
      "Use the mouse-wheel (or +- keys) to adjust severity:",
      "0% to 40% :  Colour normal variation",
      "55% to 95% : Anomalous Trichromacy",
      "100% : Dichromat",
      "Users with normal colour vision press S for simulation",
      "Users with colour vision deficiency press A for Daltonize",
      "Drag or arrow keys move the main window; Alt+F4 quits",
      "Press F1 to show / hide this help window",
      "Press R to show the RGB colour space in this window",
      "Left mouse button down to rotate the RGB cube",
      "Press C to show the Chromaticity diagram",
      "Press E to show the Photoreceptor response curves",
      "Right-Click for the application menu with more options",
      "Press X for exact colours: the models in linear light.",
      "Use them to compare with other simulators and papers.",
      "M, V, Z, U: follow, before/after, highlight, desktop",
  };
  std::vector<FakeText> drawn = HelpFrame(16);
  ASSERT_EQ(drawn.size(), 40u);
  for (int n = 0; n < 20; ++n) {
    SCOPED_TRACE(n + 1);
    EXPECT_STREQ(HelpLines[n].Text, texts[n]);
    EXPECT_EQ(drawn[2 * n].Text, texts[n]);
    EXPECT_EQ(drawn[2 * n + 1].Text, texts[n]);
  }
}

TEST(HelpView, FirstLinesAndTextsAreExact) {
  std::vector<FakeText> texts = HelpFrame(16);
  EXPECT_EQ(texts[0].Rect.Left, 17);
  EXPECT_EQ(texts[0].Rect.Top, 13);
  EXPECT_EQ(texts[0].Rect.Bottom, 212);
  EXPECT_EQ(texts[1].Rect.Left, 16);
  EXPECT_EQ(texts[1].Rect.Top, 12);
  EXPECT_EQ(texts[3].Rect.Top, 12 + 16 + 6);
  EXPECT_STREQ(HelpLines[0].Text, "The main window applies a colour transform to the screen.");
  EXPECT_STREQ(HelpLines[5].Text, "0% to 40% :  Colour normal variation");
  EXPECT_STREQ(HelpLines[4].Text, "Use the mouse-wheel (or +- keys) to adjust severity:");
  EXPECT_STREQ(HelpLines[13].Text, "Left mouse button down to rotate the RGB cube");
  EXPECT_STREQ(HelpLines[16].Text, "Right-Click for the application menu with more options");
  for (const FakeText& t : texts) EXPECT_NE(t.Text, "not shown here");
  EXPECT_TRUE(FakeRenderDevice.Draws.empty());  // no meshes in this view
}

}  // namespace

namespace {

// At 150 % every length of the text grows with the fonts; the shadow stays one pixel off.
TEST(HelpView, AtAnotherScalingTheLinesAndFontsScaleTogether) {
  struct Case {
    uint32_t Dpi;
    int32_t LargeHeight, SmallHeight, Top, Right, Box;
  };
  const Case cases[] = {
      {96, 16, 14, 12, 416, 200}, {144, 24, 21, 18, 624, 300}, {192, 32, 28, 24, 832, 400}};
  const int32_t xs96[20] = {16, 16, 37, 37, 16, 37, 37, 37, 16, 16,
                            16, 16, 16, 67, 16, 16, 16, 16, 16, 16};
  const int32_t gaps96[20] = {6, 0, 0, 6, 0, 0, 0, 6, 0, 6, 6, 0, 0, 0, 0, 6, 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dpi);
    ResetFakeRenderDevice();
    ResetColorSpaceView();
    ScaleView(c.Dpi);
    Initialise(FakeWindow, 600, 560, true);
    EXPECT_EQ(AsFake(ColorSpaceView.LargeFont)->Height, c.LargeHeight);
    EXPECT_EQ(AsFake(ColorSpaceView.SmallFont)->Height, c.SmallHeight);
    FakeRenderDevice.TextHeight = c.LargeHeight;
    ColorSpaceView.ViewId = 705;
    ClearFakeRecords();
    RenderFrame();
    const std::vector<FakeText>& texts = FakeRenderDevice.Texts;
    ASSERT_EQ(texts.size(), 40u);
    int32_t y = c.Top;
    for (int n = 0; n < 20; ++n) {
      SCOPED_TRACE(n + 1);
      const FakeText& shadow = texts[2 * n];
      const FakeText& text = texts[2 * n + 1];
      const int32_t x = ScaleLength(xs96[n], c.Dpi);
      EXPECT_EQ(text.Rect.Left, x);
      EXPECT_EQ(text.Rect.Top, y);
      EXPECT_EQ(text.Rect.Right, c.Right);
      EXPECT_EQ(text.Rect.Bottom, y + c.Box);
      EXPECT_EQ(shadow.Rect.Left, x + 1);
      EXPECT_EQ(shadow.Rect.Top, y + 1);
      y += c.LargeHeight + ScaleLength(gaps96[n], c.Dpi);
    }
    // The overlay of the other views scales alike.
    ColorSpaceView.ViewId = 703;
    ColorSpaceView.OverlayText = "caption";
    ClearFakeRecords();
    RenderFrame();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1].Rect.Left, ScaleLength(12, c.Dpi));
    EXPECT_EQ(texts[1].Rect.Top, ScaleLength(10, c.Dpi));
    EXPECT_EQ(texts[1].Rect.Right, ScaleLength(412, c.Dpi));
    EXPECT_EQ(texts[1].Rect.Bottom, ScaleLength(210, c.Dpi));
    EXPECT_EQ(texts[0].Rect.Left, ScaleLength(12, c.Dpi) + 1);
  }
}

// A new scaling rebuilds the fonts and keeps what the user sees otherwise: the turned cube,
// the last simulation, the window's size. The same scaling again rebuilds nothing.
TEST(HelpView, ScaleViewRebuildsTheFontsKeepingCameraAndSimulation) {
  StartView(400, 300);
  RotateByMouse(MouseLeftButton, 0, 0);
  BeginRotation(0, 0);
  RotateByMouse(MouseLeftButton, 40, 25);
  const Matrix4 turned = ColorSpaceView.View;
  ApplyTransform(*MakeModel(MakeMatrix3({0, 0, 1, 0, 1, 0, 1, 0, 0}), 1, 1.0));
  const uint32_t recolored = CubeFaces().Vertices[0].Color;
  ASSERT_EQ(recolored, OpaqueColor(0, 0, 255));

  ScaleView(144);
  EXPECT_EQ(ColorSpaceView.Dpi, 144u);
  EXPECT_EQ(AsFake(ColorSpaceView.LargeFont)->Height, 24);
  EXPECT_EQ(AsFake(ColorSpaceView.SmallFont)->Height, 21);
  ExpectMatrixNear(ColorSpaceView.View, turned, 0);
  EXPECT_EQ(CubeFaces().Vertices[0].Color, recolored);
  EXPECT_EQ(BufferVertices(CubeFaces().VertexBuffer, 8)[0].Color, recolored);
  EXPECT_EQ(ColorSpaceView.Width, 400);
  EXPECT_EQ(ColorSpaceView.Height, 300);
  EXPECT_EQ(ColorSpaceView.MeshCount, 13);

  const RenderFont* font = ColorSpaceView.LargeFont;
  const size_t devices = FakeRenderDevice.Devices.size();
  ScaleView(144);
  EXPECT_EQ(ColorSpaceView.LargeFont, font);
  EXPECT_EQ(FakeRenderDevice.Devices.size(), devices);
  // A garbled scaling is held to the usable range.
  ScaleView(0xFFFFFFFFu);
  EXPECT_EQ(ColorSpaceView.Dpi, MaximumDpi);
}

}  // namespace
