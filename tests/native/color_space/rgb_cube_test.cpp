#include <gtest/gtest.h>

#include <cmath>

#include "tests/native/color_space/test_support.h"

namespace {

struct Corner {
  float X, Y, Z;
  uint32_t R, G, B;
};

const Corner Corners[8] = {
    {-1, -1, -1, 255, 0, 0}, {-1, 1, -1, 255, 255, 0}, {1, 1, -1, 0, 255, 0},
    {1, -1, -1, 0, 0, 0},    {-1, -1, 1, 255, 0, 255}, {-1, 1, 1, 255, 255, 255},
    {1, 1, 1, 0, 255, 255},  {1, -1, 1, 0, 0, 255},
};

TEST(RgbCube, BothMeshesCarryTheEightCornersInOrder) {
  StartView();
  for (int slot : {ColorSpaceView.Slots.CubeFaces, ColorSpaceView.Slots.CubeEdges}) {
    std::vector<ViewVertex> inBuffer = BufferVertices(ColorSpaceView.Meshes[slot].VertexBuffer, 8);
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(testing::Message() << "slot " << slot << " vertex " << k);
      const ViewVertex& v = ColorSpaceView.Meshes[slot].Vertices[k];
      EXPECT_EQ(v.X, Corners[k].X);
      EXPECT_EQ(v.Y, Corners[k].Y);
      EXPECT_EQ(v.Z, Corners[k].Z);
      EXPECT_EQ(v.Color, OpaqueColor(Corners[k].R, Corners[k].G, Corners[k].B));
      // The colour-to-position mapping holds for every corner.
      EXPECT_EQ(v.X, (255.0f - 2.0f * Corners[k].R) / 255.0f);
      EXPECT_EQ(v.Y, (2.0f * Corners[k].G - 255.0f) / 255.0f);
      EXPECT_EQ(v.Z, (2.0f * Corners[k].B - 255.0f) / 255.0f);
      EXPECT_TRUE(SameVertex(inBuffer[k], v));
    }
  }
}

TEST(RgbCube, IndexBuffersHoldTheFacesAndTheEdgesWithTheDiagonal) {
  StartView();
  std::vector<uint16_t> faces = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 4, 5, 1, 4, 1, 0,
                                 3, 2, 6, 3, 6, 7, 1, 5, 6, 1, 6, 2, 4, 0, 3, 4, 3, 7};
  std::vector<uint16_t> edges = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 5, 2,
                                 6, 3, 7, 4, 5, 5, 6, 6, 7, 7, 4, 3, 5};
  EXPECT_EQ(BufferIndices(CubeFaces().IndexBuffer, 36), faces);
  EXPECT_EQ(BufferIndices(CubeEdges().IndexBuffer, 26), edges);
  // Every face triangle lies in one face of the cube.
  for (int t = 0; t < 12; ++t) {
    const Corner& a = Corners[faces[3 * t]];
    const Corner& b = Corners[faces[3 * t + 1]];
    const Corner& c = Corners[faces[3 * t + 2]];
    bool sameFace =
        (a.X == b.X && b.X == c.X) || (a.Y == b.Y && b.Y == c.Y) || (a.Z == b.Z && b.Z == c.Z);
    EXPECT_TRUE(sameFace) << t;
  }
  // The last line runs from black to white.
  EXPECT_EQ(Corners[edges[24]].R + Corners[edges[24]].G + Corners[edges[24]].B, 0u);
  EXPECT_EQ(Corners[edges[25]].R + Corners[edges[25]].G + Corners[edges[25]].B, 765u);
}

TEST(RgbCube, RecolorWithTheIdentityFillsTheWireframeExactly) {
  StartView();
  RecolorCube(Identity3());
  std::vector<ViewVertex> inBuffer = BufferVertices(CubeFaces().VertexBuffer, 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(SameVertex(CubeFaces().Vertices[k], CubeEdges().Vertices[k]));
    EXPECT_TRUE(SameVertex(inBuffer[k], CubeEdges().Vertices[k]));
  }
}

TEST(RgbCube, RecolorWithAGreyMatrixPutsEveryCornerOnTheDiagonal) {
  StartView();
  double third = 1.0 / 3.0;
  RecolorCube(MakeMatrix3({third, third, third, third, third, third, third, third, third}));
  for (int k = 0; k < 8; ++k) {
    const ViewVertex& v = CubeFaces().Vertices[k];
    EXPECT_NEAR(v.X, -v.Y, 1e-6f) << k;
    EXPECT_NEAR(v.Y, v.Z, 1e-6f) << k;
    EXPECT_EQ(Red(v.Color), Green(v.Color));
    EXPECT_EQ(Green(v.Color), Blue(v.Color));
    EXPECT_EQ(v.Color >> 24, 255u);
  }
  // White stays white, black stays black.
  EXPECT_NEAR(CubeFaces().Vertices[5].X, -1.0f, 1e-6f);
  EXPECT_NEAR(CubeFaces().Vertices[3].X, 1.0f, 1e-6f);
}

TEST(RgbCube, RecolorWithADichromatMatrixIsFlatAndFollowsTheMatrix) {
  StartView();
  // Protan-like, rank 2: red and green channels equal.
  Matrix3 m = MakeMatrix3({0.1, 0.9, 0.0, 0.1, 0.9, 0.0, 0.0, 0.0, 1.0});
  RecolorCube(m);
  for (int k = 0; k < 8; ++k) {
    const ViewVertex& v = CubeFaces().Vertices[k];
    double r = 0.1 * Corners[k].R + 0.9 * Corners[k].G;
    EXPECT_FLOAT_EQ(v.X, (255.0f - 2.0f * static_cast<float>(r)) / 255.0f);
    EXPECT_FLOAT_EQ(v.Y, (2.0f * static_cast<float>(r) - 255.0f) / 255.0f);
    EXPECT_EQ(v.X, -v.Y);  // all on the plane R' = G'
    EXPECT_EQ(Red(v.Color), static_cast<uint32_t>(r));
  }
}

TEST(RgbCube, OutOfRangeChannelsClampTheColorButNotThePosition) {
  StartView();
  // Red channel of white becomes -10, green of white 300.
  double a = -10.0 / 765.0, b = 300.0 / 765.0;
  RecolorCube(MakeMatrix3({a, a, a, b, b, b, 0, 0, 1}));
  const ViewVertex& white = CubeFaces().Vertices[5];
  EXPECT_EQ(Red(white.Color), 0u);
  EXPECT_EQ(Green(white.Color), 255u);
  EXPECT_EQ(Blue(white.Color), 255u);
  EXPECT_GT(white.X, 1.0f);  // -10 lies beyond black's side
  EXPECT_GT(white.Y, 1.0f);  // 300 lies beyond full green
  EXPECT_NEAR(white.X, (255.0f + 20.0f) / 255.0f, 1e-5f);
  EXPECT_NEAR(white.Y, (600.0f - 255.0f) / 255.0f, 1e-5f);
}

TEST(RgbCube, RecolorDoesNotAccumulateAndLeavesTheWireframeAlone) {
  StartView();
  Matrix3 m = MakeMatrix3({0.6, 0.4, 0, 0.3, 0.7, 0, 0, 0.2, 0.8});
  RecolorCube(m);
  std::vector<ViewVertex> once(CubeFaces().Vertices, CubeFaces().Vertices + 8);
  RecolorCube(m);
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(SameVertex(CubeFaces().Vertices[k], once[k]));
    EXPECT_EQ(CubeEdges().Vertices[k].Color, OpaqueColor(Corners[k].R, Corners[k].G, Corners[k].B));
  }
  EXPECT_EQ(AsFake(CubeEdges().VertexBuffer)->Writes, 1);
}

// --- Mouse rotation ------------------------------------------------------------------

Matrix4 AfterTurn(const Matrix4& turn, const Matrix4& view) { return Matrix4Multiply(turn, view); }

float Degrees(float d) { return static_cast<float>(d * 3.141592653589793 / 180.0); }

// A turn by T about the camera's own axes, with the world origin (the cube's centre) kept in
// place: directions turn as before * T would turn them, and the origin maps where it did.
void ExpectTurnedAboutCamera(const Matrix4& before, const Matrix4& after, const Matrix4& turn) {
  Matrix4 inCamera = Matrix4Multiply(before, turn);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(after.M[i][j], inCamera.M[i][j], 1e-5f) << i << j;
  }
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(after.M[3][j], before.M[3][j], 1e-5f) << j;
}

TEST(RgbCubeMouse, DragsTurnAboutTheCameraAxes) {
  struct Case {
    const char* Name;
    uint32_t Flags;
    int32_t Dx, Dy;
    Matrix4 Turn;
  };
  const Case cases[] = {
      {"right 4, left button", MouseLeftButton, 4, 0, Matrix4RotationY(Degrees(-1))},
      {"down 8, left button", MouseLeftButton, 0, 8, Matrix4RotationX(Degrees(-2))},
      {"shift rolls, ignores vertical", MouseLeftButton | MouseShift, 4, 9,
       Matrix4RotationZ(Degrees(-1))},
      {"left 4, shift", MouseLeftButton | MouseShift, -4, 0, Matrix4RotationZ(Degrees(1))},
      {"right button before any press: horizontal axis only", MouseRightButton, 12, 4,
       Matrix4RotationX(Degrees(-1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartView();
    ColorSpaceView.LastMouseX = 100;
    ColorSpaceView.LastMouseY = 50;
    Matrix4 before = ColorSpaceView.View;
    ClearFakeRecords();
    RotateByMouse(c.Flags, 100 + c.Dx, 50 + c.Dy);
    ExpectMatrixNear(ColorSpaceView.View, AfterTurn(c.Turn, before), 1e-6f);
    ExpectMatrixNear(ColorSpaceView.HomeView, before, 0);
    EXPECT_EQ(ColorSpaceView.LastMouseX, 100 + c.Dx);
    EXPECT_EQ(ColorSpaceView.LastMouseY, 50 + c.Dy);
    EXPECT_EQ(FakeRenderDevice.Presents, 1);  // each step draws a frame
  }
}

TEST(RgbCubeMouse, AMoveWithoutButtonsOnlyRemembersThePosition) {
  StartView();
  Matrix4 before = ColorSpaceView.View;
  ClearFakeRecords();
  for (uint32_t flags : {0u, MouseShift}) {
    RotateByMouse(flags, 70, 80);
    ExpectMatrixNear(ColorSpaceView.View, before, 0);
    EXPECT_EQ(ColorSpaceView.LastMouseX, 70);
    EXPECT_EQ(ColorSpaceView.LastMouseY, 80);
  }
  EXPECT_EQ(FakeRenderDevice.Presents, 0);
  // The next drag starts from there, without a jump.
  RotateByMouse(MouseLeftButton, 74, 80);
  ExpectMatrixNear(ColorSpaceView.View, AfterTurn(Matrix4RotationY(Degrees(-1)), before), 1e-6f);
}

TEST(RgbCubeMouse, TheAxisLockFollowsTheFirstRightButtonMove) {
  struct Step {
    int32_t X, Y;
    Matrix4 Turn;  // relative to the view before the step
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    bool Horizontal;
  };
  Matrix4 none = Matrix4Identity();
  const Case cases[] = {
      {"(3,-5) locks to vertical movement",
       {{3, -5, Matrix4RotationX(Degrees(1.25f))},
        {13, -5, none},
        {13, -1, Matrix4RotationX(Degrees(-1))}},
       false},
      {"(6,2) locks to horizontal movement",
       {{6, 2, Matrix4RotationY(Degrees(-1.5f))},
        {6, 22, none},
        {10, 22, Matrix4RotationY(Degrees(-1))}},
       true},
      {"a tie locks to vertical movement", {{4, 4, Matrix4RotationX(Degrees(-1))}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartView();
    BeginRotation(0, 0);
    EXPECT_TRUE(ColorSpaceView.AxisLockArmed);
    for (const Step& s : c.Steps) {
      Matrix4 before = ColorSpaceView.View;
      RotateByMouse(MouseLeftButton | MouseRightButton, s.X, s.Y);
      EXPECT_FALSE(ColorSpaceView.AxisLockArmed);
      EXPECT_EQ(ColorSpaceView.AxisLockHorizontal, c.Horizontal);
      ExpectTurnedAboutCamera(before, ColorSpaceView.View, s.Turn);
    }
  }
}

TEST(RgbCubeMouse, ALeftButtonPressArmsTheLockAgain) {
  StartView();
  BeginRotation(0, 0);
  RotateByMouse(MouseRightButton, 10, 1);  // locks horizontal
  EXPECT_TRUE(ColorSpaceView.AxisLockHorizontal);
  BeginRotation(10, 1);
  EXPECT_TRUE(ColorSpaceView.AxisLockArmed);
  EXPECT_EQ(ColorSpaceView.LastMouseX, 10);
  RotateByMouse(MouseRightButton, 11, 9);  // now vertical wins
  EXPECT_FALSE(ColorSpaceView.AxisLockHorizontal);
}

TEST(RgbCubeMouse, PositionsFarApartTurnWithoutOverflow) {
  StartView();
  ColorSpaceView.LastMouseX = -2000000000;
  ColorSpaceView.LastMouseY = 2000000000;
  RotateByMouse(MouseLeftButton, 2000000000, -2000000000);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(ColorSpaceView.View.M[i][j]));
  }
  EXPECT_EQ(ColorSpaceView.LastMouseX, 2000000000);
  EXPECT_EQ(ColorSpaceView.LastMouseY, -2000000000);
}

TEST(RgbCubeMouse, HorizontalDragsTurnAboutTheScreenVerticalHoweverTheCubeWasTurned) {
  StartView();
  BeginRotation(0, 0);
  RotateByMouse(MouseLeftButton, 0, 120);                // tip the cube by 30 degrees
  RotateByMouse(MouseLeftButton | MouseShift, 80, 120);  // and roll it by 20
  Matrix4 before = ColorSpaceView.View;
  RotateByMouse(MouseLeftButton, 40, 120);  // 10 degrees about the screen's vertical
  ExpectTurnedAboutCamera(before, ColorSpaceView.View, Matrix4RotationY(Degrees(10)));
}

}  // namespace
