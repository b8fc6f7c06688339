#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/native/color_space/test_support.h"
#include "vision_model/cone_model.h"

namespace {

int SlotOf(const ConeCurveSlots& slots, char cone) {
  return cone == 'L' ? slots.L : cone == 'M' ? slots.M : slots.S;
}

// The curves of one cone ('L', 'M' or 'S') where the builder put them: the observer's that
// UpdateCurves moves, and the grey reference beneath.
const ViewMesh& Observer(char cone) {
  return ColorSpaceView.Meshes[SlotOf(ColorSpaceView.Slots.ObserverCurves, cone)];
}
const ViewMesh& Reference(char cone) {
  return ColorSpaceView.Meshes[SlotOf(ColorSpaceView.Slots.ReferenceCurves, cone)];
}

// Index of the highest vertex of a curve.
int PeakIndex(const ViewMesh& mesh) {
  int best = 0;
  for (int i = 1; i < 400; ++i) {
    if (mesh.Vertices[i].Y > mesh.Vertices[best].Y) best = i;
  }
  return best;
}

bool SameCurve(const ViewMesh& a, const ViewMesh& b) {
  for (int i = 0; i < 400; ++i) {
    if (a.Vertices[i].X != b.Vertices[i].X || a.Vertices[i].Y != b.Vertices[i].Y) return false;
  }
  return true;
}

// The cone spectrum the views must plot, from the model's own operations.
Spectrum ExpectedCone(double peak) {
  Spectrum lens, macular, t, cone;
  FillLensDensity(lens);
  FillMacularDensity(macular);
  for (int i = 0; i < SpectrumSize; ++i) t.V[i] = std::pow(10.0, -(lens.V[i] + macular.V[i]));
  FillConeTemplate(cone, peak);
  ApplyOpticalDensity(cone, 0.35);
  ApplyPrereceptoralFilter(cone, t);
  return cone;
}

TEST(ResponseCurves, CurvesFollowThePlotMappingAndColors) {
  StartView();
  struct Slot {
    int Index;
    double Peak;
    uint32_t Color;
  };
  const Slot slots[] = {
      {2, 420.7, OpaqueColor(140, 160, 180)}, {3, 558.9, OpaqueColor(140, 160, 180)},
      {4, 530.3, OpaqueColor(140, 160, 180)}, {6, 420.7, OpaqueColor(0, 0, 255)},
      {7, 558.9, OpaqueColor(255, 0, 0)},     {8, 530.3, OpaqueColor(0, 255, 0)},
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.Index);
    const ViewMesh& mesh = ColorSpaceView.Meshes[s.Index];
    Spectrum cone = ExpectedCone(s.Peak);
    std::vector<ViewVertex> inBuffer = BufferVertices(mesh.VertexBuffer, 400);
    for (int i = 0; i < 400; ++i) {
      const ViewVertex& v = mesh.Vertices[i];
      EXPECT_EQ(v.X, static_cast<float>(i) / 100.0f - 2.0f);
      EXPECT_EQ(v.Y, 2.0f * static_cast<float>(cone.V[i]) - 0.8f);
      EXPECT_EQ(v.Z, 0.0f);
      EXPECT_EQ(v.Color, s.Color);
      EXPECT_TRUE(SameVertex(inBuffer[i], v));
    }
    EXPECT_NEAR(mesh.Vertices[0].X, -2.0f, 1e-6f);
    EXPECT_NEAR(mesh.Vertices[399].X, 1.99f, 1e-6f);
  }
}

TEST(ResponseCurves, NormalPeaksSitAt566And540And440Nanometres) {
  StartView();
  struct Case {
    int32_t Type;
    double Severity;
  };
  // Severity 0 and unknown types reproduce the normal observer.
  const Case cases[] = {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}, {0, 1.0}, {7, 1.0}, {-1, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Type << " " << c.Severity);
    UpdateCurves(c.Type, c.Severity);
    EXPECT_EQ(PeakIndex(Observer('L')), 206);
    EXPECT_EQ(PeakIndex(Observer('M')), 180);
    EXPECT_EQ(PeakIndex(Observer('S')), 80);
    EXPECT_NEAR(Observer('L').Vertices[206].X, 0.06f, 1e-6f);
    EXPECT_NEAR(Observer('M').Vertices[180].X, -0.2f, 1e-6f);
    EXPECT_NEAR(Observer('S').Vertices[80].X, -1.2f, 1e-6f);
    for (char cone : {'L', 'M', 'S'}) {
      EXPECT_FLOAT_EQ(Observer(cone).Vertices[PeakIndex(Observer(cone))].Y, 1.2f);
    }
    EXPECT_TRUE(SameCurve(Observer('L'), Reference('L')));
    EXPECT_TRUE(SameCurve(Observer('M'), Reference('M')));
    EXPECT_TRUE(SameCurve(Observer('S'), Reference('S')));
  }
}

TEST(ResponseCurves, FullSeverityPutsTheMovedCurveOnTheOther) {
  struct Case {
    int32_t Type;
    double Severity;
    char Moved, Onto;
  };
  const Case cases[] = {
      {1, 1.0, 'L', 'M'}, {2, 1.0, 'M', 'L'}, {3, 1.0, 'S', 'M'},
      {1, 1.5, 'L', 'M'}, {2, 2.0, 'M', 'L'}, {3, 1.5, 'S', 'M'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Type << " " << c.Severity);
    StartView();
    UpdateCurves(c.Type, c.Severity);
    EXPECT_TRUE(SameCurve(Observer(c.Moved), Observer(c.Onto)));
    // The moved curve keeps its own colour.
    EXPECT_NE(Observer(c.Moved).Vertices[0].Color, Observer(c.Onto).Vertices[0].Color);
    // The reference curves never move.
    EXPECT_TRUE(SameCurve(Reference('L'), Observer('L')) || c.Moved == 'L');
    EXPECT_EQ(AsFake(Reference('S').VertexBuffer)->Writes, 1);
    EXPECT_EQ(AsFake(Reference('L').VertexBuffer)->Writes, 1);
    EXPECT_EQ(AsFake(Reference('M').VertexBuffer)->Writes, 1);
  }
}

TEST(ResponseCurves, PartialSeverityMovesOnePeakInProportion) {
  StartView();
  UpdateCurves(2, 0.5);  // deutan: M from 530.3 to 544.6 nm
  Spectrum expected = ExpectedCone(530.3 + 0.5 * 28.6);
  for (int i = 0; i < 400; i += 37) {
    EXPECT_EQ(Observer('M').Vertices[i].Y, 2.0f * static_cast<float>(expected.V[i]) - 0.8f);
  }
  EXPECT_TRUE(SameCurve(Observer('L'), Reference('L')));
  EXPECT_TRUE(SameCurve(Observer('S'), Reference('S')));
  // Successive calls start from the normal peaks again.
  UpdateCurves(1, 0.0);
  EXPECT_TRUE(SameCurve(Observer('M'), Reference('M')));
  std::vector<ViewVertex> inBuffer = BufferVertices(Observer('M').VertexBuffer, 400);
  EXPECT_TRUE(SameVertex(inBuffer[123], Observer('M').Vertices[123]));
}

TEST(ResponseCurves, TheAxisHasALineAndSevenTicksBelowIt) {
  StartView();
  const ViewMesh& axis = ColorSpaceView.Meshes[ColorSpaceView.Slots.CurveAxis];
  std::vector<ViewVertex> inBuffer = BufferVertices(axis.VertexBuffer, 16);
  EXPECT_EQ(axis.Vertices[0].X, -2.0f);
  EXPECT_EQ(axis.Vertices[1].X, 2.0f);
  const float ticks[7] = {-1.6f, -1.1f, -0.6f, -0.1f, 0.4f, 0.9f, 1.4f};
  for (int t = 0; t < 7; ++t) {
    EXPECT_NEAR(axis.Vertices[2 + 2 * t].X, ticks[t], 1e-6f);
    EXPECT_EQ(axis.Vertices[2 + 2 * t].X, axis.Vertices[3 + 2 * t].X);
    EXPECT_FLOAT_EQ(axis.Vertices[2 + 2 * t].Y, -0.9f);
    EXPECT_FLOAT_EQ(axis.Vertices[3 + 2 * t].Y, -0.95f);
  }
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(axis.Vertices[i].Color, OpaqueColor(180, 180, 180));
    EXPECT_EQ(axis.Vertices[i].Z, 0.0f);
    EXPECT_TRUE(SameVertex(inBuffer[i], axis.Vertices[i]));
  }
}

TEST(ResponseCurves, LabelsSitUnderTheirTicksAndOnlyTheLastCarriesTheUnit) {
  StartView(500, 400);
  ColorSpaceView.ViewId = 702;
  ClearFakeRecords();
  RenderFrame();
  ASSERT_EQ(FakeRenderDevice.Texts.size(), 2u + 7u);
  const char* texts[7] = {"400", "450", "500", "550", "600", "650", "700nm"};
  for (int n = 0; n < 7; ++n) {
    SCOPED_TRACE(texts[n]);
    const FakeText& label = FakeRenderDevice.Texts[2 + n];
    EXPECT_EQ(label.Text, texts[n]);
    EXPECT_EQ(label.Font, AsFake(ColorSpaceView.SmallFont));
    EXPECT_EQ(label.Color, OpaqueColor(180, 180, 180));
    int k = 40 + 50 * n;
    PixelPoint p = ProjectAnchor(static_cast<float>(k) / 100.0f - 2.0f, -1.0f, 8);
    EXPECT_EQ(label.Rect.Left, p.X);
    EXPECT_EQ(label.Rect.Top, p.Y);
    EXPECT_EQ(label.Rect.Right, p.X + 100);
    EXPECT_EQ(label.Rect.Bottom, p.Y + 50);
    // Under the axis (below the window's centre) and left to right.
    EXPECT_GT(label.Rect.Top, 200);
    if (n > 0) {
      EXPECT_GT(label.Rect.Left, FakeRenderDevice.Texts[1 + n].Rect.Left);
    }
  }
  // The 550 nm tick (x = -0.1) is just left of the centre, shifted 8 more to the left.
  EXPECT_LT(FakeRenderDevice.Texts[2 + 3].Rect.Left, 250 - 8);
}

}  // namespace
