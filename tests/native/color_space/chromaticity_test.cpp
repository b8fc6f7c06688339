#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/native/color_space/test_support.h"

namespace {

// The slots the chromaticity builder kept.
int SlotLocus() { return ColorSpaceView.Slots.Locus; }
int SlotReference() { return ColorSpaceView.Slots.ReferenceGamut; }
int SlotFill() { return ColorSpaceView.Slots.SimulatedFill; }
int SlotGamut() { return ColorSpaceView.Slots.SimulatedGamut; }

struct Chromaticity {
  double X, Y;
};

Chromaticity PrimaryChromaticity(int p) {
  const PrimaryTristimulus& t = ColorSpaceView.PrimaryXYZ[p];
  double sum = t.X + t.Y + t.Z;
  return {t.X / sum, t.Y / sum};
}

const int32_t LabelNm[24] = {460, 470, 475, 480, 485, 490, 495, 500, 505, 510, 520, 530,
                             540, 550, 560, 570, 580, 590, 600, 610, 620, 630, 650, 440};

TEST(Chromaticity, PrimariesAndGamutCornersLieWherePublished) {
  StartView();
  struct Case {
    int Primary;
    double X, Y, PlotX, PlotY;
    int OutlineVertex;  // the corner in the outline (first vertex of its edge)
  };
  const Case cases[] = {{0, 0.643, 0.357, 1.172, -0.374, 40},
                        {1, 0.327, 0.644, -0.093, 0.776, 80},
                        {2, 0.137, 0.069, -0.854, -1.525, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Primary);
    Chromaticity xy = PrimaryChromaticity(c.Primary);
    EXPECT_NEAR(xy.X, c.X, 1e-3);
    EXPECT_NEAR(xy.Y, c.Y, 1e-3);
    for (int slot : {SlotReference(), SlotGamut()}) {
      const ViewVertex& v = ColorSpaceView.Meshes[slot].Vertices[c.OutlineVertex];
      EXPECT_NEAR(v.X, c.PlotX, 2e-3);
      EXPECT_NEAR(v.Y, c.PlotY, 2e-3);
    }
  }
  // The outline is closed: it ends where it began.
  const ViewMesh& outline = ColorSpaceView.Meshes[SlotReference()];
  EXPECT_TRUE(SameVertex(outline.Vertices[119], outline.Vertices[0]));
  EXPECT_TRUE(SameVertex(outline.Vertices[39], outline.Vertices[40]));
  EXPECT_TRUE(SameVertex(outline.Vertices[79], outline.Vertices[80]));
  EXPECT_EQ(outline.Vertices[0].Color, OpaqueColor(0, 0, 255));
  EXPECT_EQ(outline.Vertices[40].Color, OpaqueColor(255, 0, 0));
  EXPECT_EQ(outline.Vertices[80].Color, OpaqueColor(0, 255, 0));
  // Every outline vertex has its larger channel at 255.
  for (int i = 0; i < 120; ++i) {
    uint32_t c = outline.Vertices[i].Color;
    EXPECT_EQ(std::max({Red(c), Green(c), Blue(c)}), 255u) << i;
  }
}

TEST(Chromaticity, TheLocusRunsFrom360To759NanometresWithTicks) {
  StartView();
  const ViewMesh& locus = ColorSpaceView.Meshes[SlotLocus()];
  EXPECT_EQ(locus.Count, 447u);
  EXPECT_NEAR(locus.Vertices[0].X, -0.698, 2e-3);
  EXPECT_NEAR(locus.Vertices[0].Y, -1.779, 2e-3);
  EXPECT_NEAR(locus.Vertices[447].X, 1.539, 2e-3);
  EXPECT_NEAR(locus.Vertices[447].Y, -0.739, 2e-3);
  // 520 nm: after 160 wavelengths and the 11 ticks below it.
  EXPECT_NEAR(locus.Vertices[160 + 22].X, -1.103, 2e-3);
  EXPECT_NEAR(locus.Vertices[160 + 22].Y, 1.535, 2e-3);
  std::vector<ViewVertex> inBuffer = BufferVertices(locus.VertexBuffer, 448);
  for (int i = 0; i < 448; ++i) {
    EXPECT_TRUE(SameVertex(inBuffer[i], locus.Vertices[i])) << i;
    EXPECT_EQ(locus.Vertices[i].Color, OpaqueColor(180, 180, 180));
  }
  // Bytes beyond the 448 written vertices stay untouched.
  EXPECT_EQ(AsFake(locus.VertexBuffer)->Data[448 * 16], 0xCD);
}

TEST(Chromaticity, LabelsHaveTheirTextsAndTicksOfLength0025AtRightAngles) {
  StartView();
  ASSERT_EQ(ColorSpaceView.LabelCount, 24);
  const ViewMesh& locus = ColorSpaceView.Meshes[SlotLocus()];
  for (int j = 0; j < 24; ++j) {
    SCOPED_TRACE(LabelNm[j]);
    EXPECT_EQ(ColorSpaceView.LabelWavelength[j], LabelNm[j]);
    EXPECT_EQ(ColorSpaceView.LabelText[j], std::to_string(LabelNm[j]));
    // Vertex of wavelength w: one per wavelength plus two per earlier tick.
    int w = LabelNm[j], earlier = 0;
    for (int k = 0; k < 24; ++k) earlier += LabelNm[k] < w;
    int v = (w - 360) + 2 * earlier;
    const ViewVertex& on = locus.Vertices[v];
    const ViewVertex& end = locus.Vertices[v + 1];
    EXPECT_TRUE(SameVertex(locus.Vertices[v + 2], on));
    EXPECT_EQ(ColorSpaceView.LabelX[j], end.X);
    EXPECT_EQ(ColorSpaceView.LabelY[j], end.Y);
    float tx = end.X - on.X, ty = end.Y - on.Y;
    EXPECT_NEAR(std::sqrt(tx * tx + ty * ty), 0.025f, 1e-5f);
    const ViewVertex& previous = locus.Vertices[v - 1];
    float dx = on.X - previous.X, dy = on.Y - previous.Y;
    EXPECT_NEAR(tx * dx + ty * dy, 0.0f, 1e-6f);  // at right angles
    EXPECT_GT(dx * ty - dy * tx, 0.0f);           // on the left of the travel
    EXPECT_EQ(ColorSpaceView.LabelSide[j], dy);
  }
  // Blue-green labels (rising locus) on the left, 550 nm and beyond on the right.
  EXPECT_GT(ColorSpaceView.LabelSide[5], 0.0f);   // 490 nm
  EXPECT_LT(ColorSpaceView.LabelSide[13], 0.0f);  // 550 nm
}

// At any scaling the offsets from the tick grow with the text.
TEST(Chromaticity, LabelPixelsFollowTheSideRules) {
  for (uint32_t dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    ResetFakeRenderDevice();
    ResetColorSpaceView();
    ScaleView(dpi);
    Initialise(FakeWindow, 400, 400, true);
    auto px = [dpi](int32_t length) { return ScaleLength(length, dpi); };
    ColorSpaceView.ViewId = 704;
    ClearFakeRecords();
    RenderFrame();
    ASSERT_EQ(FakeRenderDevice.Texts.size(), 2u + 24u);
    for (int j = 0; j < 24; ++j) {
      SCOPED_TRACE(LabelNm[j]);
      const FakeText& label = FakeRenderDevice.Texts[2 + j];
      PixelPoint p = ProjectAnchor(ColorSpaceView.LabelX[j], ColorSpaceView.LabelY[j], 0);
      int dx, dy;
      if (j == 10) {
        dx = -px(10), dy = -px(13);
      } else if (ColorSpaceView.LabelSide[j] > 0) {
        dx = -px(10) - px(12), dy = -px(5);
      } else {
        dx = -px(10) + px(14), dy = -px(10);
      }
      EXPECT_EQ(label.Text, std::to_string(LabelNm[j]));
      EXPECT_EQ(label.Font, AsFake(ColorSpaceView.SmallFont));
      EXPECT_EQ(label.Color, OpaqueColor(180, 180, 180));
      EXPECT_NEAR(label.Rect.Left, p.X + dx, 1);  // the shift is applied in floats
      EXPECT_EQ(label.Rect.Top, p.Y + dy);
      EXPECT_EQ(label.Rect.Right, label.Rect.Left + px(100));
      EXPECT_EQ(label.Rect.Bottom, label.Rect.Top + px(50));
    }
  }
}

TEST(Chromaticity, FillHasThreeGridsAndTheirTriangles) {
  StartView();
  const ViewMesh& fill = ColorSpaceView.Meshes[SlotFill()];
  std::vector<uint16_t> indices = BufferIndices(fill.IndexBuffer, 6498);
  int k = 0;
  for (int g = 0; g < 3; ++g) {
    for (int r = 1; r < 20; ++r) {
      for (int c = 0; c < 19; ++c) {
        int n = 400 * g + 20 * r + c;
        const int expected[6] = {n - 20, n - 19, n, n - 19, n + 1, n};
        for (int e : expected) ASSERT_EQ(indices[k++], e) << g << " " << r << " " << c;
      }
    }
  }
  // Corners of the grids: grid 0 starts at red, grid 1 at green, grid 2 at blue; all end white.
  EXPECT_EQ(fill.Vertices[0].Color, OpaqueColor(255, 0, 0));
  EXPECT_EQ(fill.Vertices[400].Color, OpaqueColor(0, 255, 0));
  EXPECT_EQ(fill.Vertices[800].Color, OpaqueColor(0, 0, 255));
  for (int last : {399, 799, 1199}) EXPECT_EQ(fill.Vertices[last].Color, 0xFFFFFFFFu);
  // Vertex 400 g + 20 a + b of grid 0 is (255, s(a), s(b)).
  EXPECT_EQ(fill.Vertices[20 * 3 + 7].Color,
            OpaqueColor(255, static_cast<uint32_t>(3 * 255.0f / 19.0f),
                        static_cast<uint32_t>(7 * 255.0f / 19.0f)));
}

TEST(Chromaticity, TheIdentityReproducesTheBuiltGamut) {
  StartView();
  std::vector<ViewVertex> fill(ColorSpaceView.Meshes[SlotFill()].Vertices,
                               ColorSpaceView.Meshes[SlotFill()].Vertices + 1200);
  std::vector<ViewVertex> outline(ColorSpaceView.Meshes[SlotGamut()].Vertices,
                                  ColorSpaceView.Meshes[SlotGamut()].Vertices + 120);
  UpdateChromaticity(Identity3());
  const ViewMesh& f = ColorSpaceView.Meshes[SlotFill()];
  for (int i = 0; i < 1200; ++i) {
    EXPECT_EQ(f.Vertices[i].Color, fill[i].Color) << i;
    EXPECT_NEAR(f.Vertices[i].X, fill[i].X, 1e-5f) << i;
    EXPECT_NEAR(f.Vertices[i].Y, fill[i].Y, 1e-5f) << i;
    uint32_t c = f.Vertices[i].Color;
    EXPECT_EQ(std::max({Red(c), Green(c), Blue(c)}), 255u);
  }
  const ViewMesh& o = ColorSpaceView.Meshes[SlotGamut()];
  for (int i = 0; i < 120; ++i) {
    EXPECT_NEAR(o.Vertices[i].X, outline[i].X, 1e-5f) << i;
    EXPECT_NEAR(o.Vertices[i].Y, outline[i].Y, 1e-5f) << i;
    // Truncation may differ by one where the two routes to 255 round differently.
    EXPECT_NEAR(Red(o.Vertices[i].Color), Red(outline[i].Color), 1) << i;
  }
  std::vector<ViewVertex> inBuffer = BufferVertices(f.VertexBuffer, 1200);
  EXPECT_TRUE(SameVertex(inBuffer[777], f.Vertices[777]));
}

TEST(Chromaticity, AGreyMatrixShrinksTheGamutToTheWhitePoint) {
  StartView();
  double third = 1.0 / 3.0;
  UpdateChromaticity(MakeMatrix3({third, third, third, third, third, third, third, third, third}));
  double white[2] = {0.345, 0.344};
  for (int slot : {SlotFill(), SlotGamut()}) {
    const ViewMesh& mesh = ColorSpaceView.Meshes[slot];
    int count = slot == SlotFill() ? 1200 : 120;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(testing::Message() << slot << ":" << i);
      EXPECT_EQ(mesh.Vertices[i].Color, 0xFFFFFFFFu);
      EXPECT_NEAR(mesh.Vertices[i].X, 4 * white[0] - 1.4, 4e-3);
      EXPECT_NEAR(mesh.Vertices[i].Y, 4 * white[1] - 1.8, 4e-3);
    }
  }
  // The locus and the reference outline never change.
  EXPECT_EQ(AsFake(ColorSpaceView.Meshes[SlotLocus()].VertexBuffer)->Writes, 1);
  EXPECT_EQ(AsFake(ColorSpaceView.Meshes[SlotReference()].VertexBuffer)->Writes, 1);
}

TEST(Chromaticity, ADichromatMatrixCollapsesTheFillOntoALine) {
  StartView();
  // Red and green made equal: every colour lies on the line between yellow and blue.
  UpdateChromaticity(MakeMatrix3({0.5, 0.5, 0, 0.5, 0.5, 0, 0, 0, 1}));
  const ViewMesh& fill = ColorSpaceView.Meshes[SlotFill()];
  const ViewMesh& outline = ColorSpaceView.Meshes[SlotReference()];
  // Yellow point: midway mixture of red and green corners at full value.
  double yx = 0, yy = 0;
  {
    const PrimaryTristimulus* p = ColorSpaceView.PrimaryXYZ;
    double x = p[0].X + p[1].X, y = p[0].Y + p[1].Y, z = p[0].Z + p[1].Z;
    yx = 4 * x / (x + y + z) - 1.4, yy = 4 * y / (x + y + z) - 1.8;
  }
  double bx = outline.Vertices[0].X, by = outline.Vertices[0].Y;
  for (int i = 0; i < 1200; ++i) {
    const ViewVertex& v = fill.Vertices[i];
    double cross = (yx - bx) * (v.Y - by) - (yy - by) * (v.X - bx);
    EXPECT_NEAR(cross, 0.0, 1e-4) << i;
    EXPECT_EQ(Red(v.Color), Green(v.Color)) << i;
  }
}

TEST(Chromaticity, NegativeChannelsAreCutAndNothingBreaksWithoutPositiveChannels) {
  StartView();
  // Output red = input red - input green: negative for greens.
  UpdateChromaticity(MakeMatrix3({1, -1, 0, 0, 1, 0, 0, 0, 1}));
  const ViewMesh& fill = ColorSpaceView.Meshes[SlotFill()];
  EXPECT_EQ(Red(fill.Vertices[400].Color), 0u);  // green corner
  for (int i = 0; i < 1200; ++i) {
    EXPECT_TRUE(std::isfinite(fill.Vertices[i].X)) << i;
  }
  // A matrix that leaves nothing positive: the vertices stay finite.
  UpdateChromaticity(MakeMatrix3({-1, 0, 0, 0, -1, 0, 0, 0, -1}));
  for (int i = 0; i < 1200; ++i) {
    EXPECT_TRUE(std::isfinite(fill.Vertices[i].X) && std::isfinite(fill.Vertices[i].Y)) << i;
  }
}

TEST(Chromaticity, ChannelsThatOverflowStillGiveByteColors) {
  StartView();
  // R' * 255 overflows to infinity for full channels; the byte must still be 255, alpha kept.
  double big = 3.9e304;
  UpdateChromaticity(MakeMatrix3({big, 0, 0, 0, big, 0, 0, 0, big}));
  const ViewMesh& fill = ColorSpaceView.Meshes[SlotFill()];
  EXPECT_EQ(fill.Vertices[0].Color, OpaqueColor(255, 0, 0));
  EXPECT_EQ(fill.Vertices[400].Color, OpaqueColor(0, 255, 0));
  EXPECT_EQ(fill.Vertices[800].Color, OpaqueColor(0, 0, 255));
  for (int i = 0; i < 1200; ++i) EXPECT_EQ(fill.Vertices[i].Color >> 24, 255u) << i;
}

TEST(Chromaticity, ALabelCountOutsideTheTableDrawsOnlyTheTable) {
  struct Case {
    int32_t Count;
    size_t Drawn;
  };
  const Case cases[] = {{24, 24}, {60, 50}, {-3, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Count);
    StartView();
    ColorSpaceView.LabelCount = c.Count;
    ColorSpaceView.ViewId = 704;
    ClearFakeRecords();
    RenderFrame();
    EXPECT_EQ(FakeRenderDevice.Texts.size(), 2u + c.Drawn);
  }
}

}  // namespace
