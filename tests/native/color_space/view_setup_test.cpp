#include <gtest/gtest.h>

#include <cmath>

#include "tests/native/color_space/test_support.h"

namespace {

struct MeshExpectation {
  int Slot;
  uint32_t ViewId;
  uint32_t Kind;
  uint32_t Count;
  uint32_t IndexedPrimitives;
  uint32_t VertexBytes;
  BufferPool VertexPool;
  uint32_t IndexBytes;  // 0: no index buffer
};

const MeshExpectation MeshTable[] = {
    {0, 703, IndexedTriangleList, 8, 12, 128, BufferPool::Default, 72},
    {1, 703, IndexedLineList, 8, 13, 128, BufferPool::Default, 52},
    {2, 706, LineStrip, 399, 0, 6400, BufferPool::Managed, 0},
    {3, 706, LineStrip, 399, 0, 6400, BufferPool::Managed, 0},
    {4, 706, LineStrip, 399, 0, 6400, BufferPool::Managed, 0},
    {5, 702, LineList, 8, 0, 256, BufferPool::Managed, 0},
    {6, 702, LineStrip, 399, 0, 6400, BufferPool::Managed, 0},
    {7, 702, LineStrip, 399, 0, 6400, BufferPool::Managed, 0},
    {8, 702, LineStrip, 399, 0, 6400, BufferPool::Managed, 0},
    {9, 704, LineStrip, 447, 0, 7360, BufferPool::Managed, 0},
    {10, 704, LineStrip, 119, 0, 1920, BufferPool::Managed, 0},
    {11, 704, IndexedTriangleList, 1200, 2166, 19200, BufferPool::Managed, 14400},
    {12, 704, LineStrip, 119, 0, 1920, BufferPool::Managed, 0},
};

TEST(ColorSpaceSetup, InitialiseBuildsTheThirteenMeshesOfTheTable) {
  StartView();
  ASSERT_EQ(ColorSpaceView.MeshCount, 13);
  for (const MeshExpectation& e : MeshTable) {
    SCOPED_TRACE(e.Slot);
    const ViewMesh& mesh = ColorSpaceView.Meshes[e.Slot];
    EXPECT_EQ(mesh.ViewId, e.ViewId);
    EXPECT_EQ(mesh.Kind, e.Kind);
    EXPECT_EQ(mesh.Count, e.Count);
    EXPECT_EQ(mesh.IndexedPrimitiveCount, e.IndexedPrimitives);
    ExpectMatrixNear(mesh.World, Matrix4Identity(), 0);
    const FakeBuffer* vb = AsFake(mesh.VertexBuffer);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->Bytes, e.VertexBytes);
    EXPECT_EQ(vb->Pool, e.VertexPool);
    EXPECT_EQ(vb->Writes, 1);
    EXPECT_EQ(mesh.OwnsIndexBuffer, e.IndexBytes != 0);
    if (e.IndexBytes) {
      const FakeBuffer* ib = AsFake(mesh.IndexBuffer);
      ASSERT_NE(ib, nullptr);
      EXPECT_EQ(ib->Bytes, e.IndexBytes);
      EXPECT_EQ(ib->Pool, BufferPool::Default);
    } else {
      EXPECT_EQ(mesh.IndexBuffer, nullptr);
    }
  }
  for (const std::string& call : FakeRenderDevice.Calls) EXPECT_NE(call, "WriteOverflow");
  // The slots each builder kept for its updates are those of the table.
  const ViewMeshSlots& s = ColorSpaceView.Slots;
  const int32_t kept[] = {
      s.CubeFaces,         s.CubeEdges, s.ReferenceCurves.S, s.ReferenceCurves.L,
      s.ReferenceCurves.M, s.CurveAxis, s.ObserverCurves.S,  s.ObserverCurves.L,
      s.ObserverCurves.M,  s.Locus,     s.ReferenceGamut,    s.SimulatedFill,
      s.SimulatedGamut};
  for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(kept[i], i);
}

// The updates reach the meshes their own builder made, whatever was built before them or
// not at all.
TEST(ColorSpaceSetup, EachUpdateFindsItsBuildersMeshesInAnyOrder) {
  const Matrix3 swap = MakeMatrix3({0, 0, 1, 0, 1, 0, 1, 0, 0});
  struct Case {
    const char* Name;
    void (*Build)();
  };
  const Case cases[] = {
      {"nothing built", [] {}},
      {"chromaticity, then curves, then cube",
       [] {
         BuildChromaticity();
         BuildCurves(false);
         BuildCurves(true);
         BuildCube();
       }},
      {"cube only", [] { BuildCube(); }},
      {"observer curves only", [] { BuildCurves(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetFakeRenderDevice();
    ResetColorSpaceView();
    c.Build();
    const int32_t built = ColorSpaceView.MeshCount;
    ApplyTransform(*MakeModel(swap, 1, 1.0));
    EXPECT_EQ(ColorSpaceView.MeshCount, built);  // updates build nothing
    const ViewMeshSlots& s = ColorSpaceView.Slots;
    if (s.CubeFaces >= 0) {
      // Red and blue swapped: the red corner now shows blue; the edges keep their colours.
      EXPECT_EQ(CubeFaces().Vertices[0].Color, OpaqueColor(0, 0, 255));
      EXPECT_EQ(CubeEdges().Vertices[0].Color, OpaqueColor(255, 0, 0));
    }
    if (s.ObserverCurves.L >= 0) {
      // Full protan: the observer's L curve lies on its M curve.
      const ViewMesh& l = ColorSpaceView.Meshes[s.ObserverCurves.L];
      const ViewMesh& m = ColorSpaceView.Meshes[s.ObserverCurves.M];
      EXPECT_EQ(l.Vertices[200].Y, m.Vertices[200].Y);
      EXPECT_EQ(l.Vertices[0].Color, OpaqueColor(255, 0, 0));
    }
    if (s.SimulatedFill >= 0) {
      // Fill vertex 0 is pure red before the transform, pure blue after; the gamut starts
      // at blue, which the simulated outline now shows red.
      EXPECT_EQ(ColorSpaceView.Meshes[s.SimulatedFill].Vertices[0].Color, OpaqueColor(0, 0, 255));
      EXPECT_EQ(ColorSpaceView.Meshes[s.SimulatedGamut].Vertices[0].Color, OpaqueColor(255, 0, 0));
      EXPECT_EQ(ColorSpaceView.Meshes[s.ReferenceGamut].Vertices[0].Color, OpaqueColor(0, 0, 255));
    }
  }
}

TEST(ColorSpaceSetup, InitialiseSetsUpDeviceStatesFontsAndCamera) {
  StartView(400, 300);
  const std::vector<std::string> order = {"CreateDirect3D", "CreateDevice Hardware",
                                          "SetVertexDeclaration", "CreateFont 16", "CreateFont 14"};
  EXPECT_EQ(FakeRenderDevice.Calls, order);
  EXPECT_EQ(ColorSpaceView.Width, 400);
  EXPECT_EQ(ColorSpaceView.Height, 300);
  EXPECT_EQ(ColorSpaceView.Window, FakeWindow);
  ASSERT_EQ(FakeRenderDevice.Devices.size(), 1u);
  EXPECT_EQ(FakeRenderDevice.Devices[0].Processing, VertexProcessing::Hardware);
  EXPECT_EQ(FakeRenderDevice.Devices[0].Width, 400);
  EXPECT_EQ(FakeRenderDevice.DeclarationsSet, 1);
  std::vector<std::pair<uint32_t, uint32_t>> states = {{141, 1}, {137, 0}, {22, 1}, {7, 1}};
  EXPECT_EQ(FakeRenderDevice.RenderStates, states);

  ASSERT_EQ(FakeRenderDevice.Fonts.size(), 2u);
  EXPECT_EQ(AsFake(ColorSpaceView.LargeFont)->Height, 16);
  EXPECT_EQ(AsFake(ColorSpaceView.LargeFont)->OutputPrecision, 7u);
  EXPECT_EQ(AsFake(ColorSpaceView.SmallFont)->Height, 14);
  EXPECT_EQ(AsFake(ColorSpaceView.SmallFont)->OutputPrecision, 0u);

  // The device keeps the unscaled look-at view; View and HomeView are scaled by 4 / 5.5.
  const FakeDevice& device = FakeRenderDevice.Devices[0];
  ExpectMatrixNear(device.Transforms[static_cast<int>(TransformSlot::View)],
                   Matrix4LookAtLH({0, 0, -5.5f}, {0, 0, 0}, {0, 1, 0}), 0);
  Matrix4 expected = Matrix4Multiply(Matrix4Scaling(4 / 5.5f, 4 / 5.5f, 4 / 5.5f),
                                     Matrix4LookAtLH({0, 0, -5.5f}, {0, 0, 0}, {0, 1, 0}));
  ExpectMatrixNear(ColorSpaceView.View, expected, 0);
  ExpectMatrixNear(ColorSpaceView.HomeView, expected, 0);
  ExpectMatrixNear(device.Transforms[static_cast<int>(TransformSlot::Projection)],
                   Matrix4PerspectiveFovLH(0.5235988f, 400.0f / 300.0f, 1.0f, 100.0f), 0);
}

TEST(ColorSpaceSetup, SoftwareVertexProcessingIsTheFallback) {
  ResetFakeRenderDevice();
  ResetColorSpaceView();
  FakeRenderDevice.HardwareDeviceFails = true;
  Initialise(FakeWindow, 200, 100, true);
  ASSERT_EQ(FakeRenderDevice.Devices.size(), 1u);
  EXPECT_EQ(FakeRenderDevice.Devices[0].Processing, VertexProcessing::Software);
  EXPECT_NE(ColorSpaceView.Device, nullptr);
  ASSERT_GE(FakeRenderDevice.Calls.size(), 3u);
  EXPECT_EQ(FakeRenderDevice.Calls[1], "CreateDevice Hardware");
  EXPECT_EQ(FakeRenderDevice.Calls[2], "CreateDevice Software");
}

TEST(ColorSpaceSetup, WithoutADeviceTheMeshesExistAndFramesDrawNothing) {
  for (bool noDirect3D : {true, false}) {
    SCOPED_TRACE(noDirect3D);
    ResetFakeRenderDevice();
    ResetColorSpaceView();
    FakeRenderDevice.Direct3DAvailable = !noDirect3D;
    FakeRenderDevice.HardwareDeviceFails = true;
    FakeRenderDevice.SoftwareDeviceFails = true;
    Initialise(FakeWindow, 200, 100, true);
    EXPECT_EQ(ColorSpaceView.Device, nullptr);
    EXPECT_EQ(ColorSpaceView.MeshCount, 13);
    EXPECT_EQ(ColorSpaceView.Meshes[9].Count, 447u);
    auto model = MakeModel(Identity3(), 1, 1.0);
    ApplyTransform(*model);
    for (uint32_t id : {702u, 703u, 704u, 705u}) {
      ColorSpaceView.ViewId = id;
      RenderFrame();
    }
    BeginRotation(0, 0);
    RotateByMouse(MouseLeftButton, 10, 0);
    EXPECT_EQ(FakeRenderDevice.Presents, 0);
    EXPECT_TRUE(FakeRenderDevice.Draws.empty());
    Reinitialise(300, 200);
    EXPECT_EQ(ColorSpaceView.Width, 300);
  }
}

TEST(ColorSpaceSetup, WithoutFontsTheViewsDrawWithoutText) {
  ResetFakeRenderDevice();
  ResetColorSpaceView();
  FakeRenderDevice.FontsAvailable = false;
  Initialise(FakeWindow, 400, 300, true);
  for (uint32_t id : {702u, 703u, 704u, 705u}) {
    ColorSpaceView.ViewId = id;
    RenderFrame();
  }
  EXPECT_EQ(FakeRenderDevice.Presents, 4);
  EXPECT_TRUE(FakeRenderDevice.Texts.empty());
  EXPECT_FALSE(FakeRenderDevice.Draws.empty());
}

TEST(ColorSpaceSetup, ComposeWorldRotatesThenTranslates) {
  ViewMesh& mesh = ColorSpaceView.Meshes[50];
  mesh.Position[0] = 1, mesh.Position[1] = 2, mesh.Position[2] = 3;
  mesh.Rotation[0] = mesh.Rotation[1] = mesh.Rotation[2] = 0;
  ComposeWorld(mesh);
  ExpectMatrixNear(mesh.World, Matrix4Translation(1, 2, 3), 0);
  mesh.Rotation[0] = 0.1f, mesh.Rotation[1] = 0.2f, mesh.Rotation[2] = 0.3f;
  ComposeWorld(mesh);
  Matrix4 expected = Matrix4Multiply(
      Matrix4Multiply(Matrix4Multiply(Matrix4RotationX(0.1f), Matrix4RotationY(0.2f)),
                      Matrix4RotationZ(0.3f)),
      Matrix4Translation(1, 2, 3));
  ExpectMatrixNear(mesh.World, expected, 0);
}

// --- RenderFrame ---------------------------------------------------------------------

struct ViewDrawCase {
  uint32_t ViewId;
  std::vector<int> Slots;
  bool Overlay;
  size_t LabelTexts;
};

TEST(ColorSpaceFrame, EachViewDrawsItsMeshesInSlotOrderWithItsTexts) {
  const ViewDrawCase cases[] = {
      {702, {5, 6, 7, 8}, true, 7},
      {703, {0, 1}, true, 0},
      {704, {9, 10, 11, 12}, true, 24},
      {705, {}, false, 40},
      {706, {2, 3, 4}, true, 0},
      {999, {}, true, 0},
      {0, {}, true, 0},
  };
  for (const ViewDrawCase& c : cases) {
    SCOPED_TRACE(c.ViewId);
    StartView();
    ColorSpaceView.OverlayText = " Simulation - Deuteranope 100% severity";
    ColorSpaceView.ViewId = c.ViewId;
    ClearFakeRecords();
    RenderFrame();

    std::vector<std::string> frame;
    for (const std::string& call : FakeRenderDevice.Calls) {
      if (call != "TestCooperativeLevel") frame.push_back(call);
    }
    std::vector<std::string> expectedCalls = {"ClearTarget", "ClearDepth 1", "BeginScene",
                                              "EndScene", "Present"};
    EXPECT_EQ(frame, expectedCalls);
    ASSERT_EQ(FakeRenderDevice.ClearColors.size(), 1u);
    EXPECT_EQ(FakeRenderDevice.ClearColors[0], 0xFF506478u);
    EXPECT_EQ(FakeRenderDevice.Fvf, 0x42u);

    ASSERT_EQ(FakeRenderDevice.Draws.size(), c.Slots.size());
    for (size_t i = 0; i < c.Slots.size(); ++i) {
      const ViewMesh& mesh = ColorSpaceView.Meshes[c.Slots[i]];
      const FakeDraw& draw = FakeRenderDevice.Draws[i];
      EXPECT_EQ(draw.Stream, AsFake(mesh.VertexBuffer));
      EXPECT_EQ(draw.Stride, 16u);
      bool indexed = mesh.Kind == IndexedTriangleList || mesh.Kind == IndexedLineList;
      EXPECT_EQ(draw.Indexed, indexed);
      if (indexed) {
        EXPECT_EQ(draw.Indices, AsFake(mesh.IndexBuffer));
        EXPECT_EQ(draw.VertexCount, mesh.Count);
        EXPECT_EQ(draw.PrimitiveCount, mesh.IndexedPrimitiveCount);
        EXPECT_EQ(draw.BaseVertex, 0);
        EXPECT_EQ(draw.MinIndex, 0u);
      } else {
        EXPECT_EQ(draw.Indices, nullptr);
        EXPECT_EQ(draw.PrimitiveCount, mesh.Count);
      }
      EXPECT_EQ(draw.Start, 0u);
      PrimitiveType type = mesh.Kind == LineStrip ? PrimitiveType::LineStrip
                           : (mesh.Kind == IndexedLineList || mesh.Kind == LineList)
                               ? PrimitiveType::LineList
                               : PrimitiveType::TriangleList;
      EXPECT_EQ(draw.Type, type);
      ExpectMatrixNear(draw.World, Matrix4Identity(), 0);
    }

    size_t overlay = c.Overlay ? 2 : 0;
    ASSERT_EQ(FakeRenderDevice.Texts.size(), overlay + c.LabelTexts);
    if (c.Overlay) {
      const FakeText& shadow = FakeRenderDevice.Texts[0];
      const FakeText& text = FakeRenderDevice.Texts[1];
      EXPECT_EQ(shadow.Text, ColorSpaceView.OverlayText);
      EXPECT_EQ(shadow.Color, 0xFF000000u);
      EXPECT_EQ(shadow.Font, AsFake(ColorSpaceView.LargeFont));
      EXPECT_EQ(shadow.Rect.Left, 13);
      EXPECT_EQ(shadow.Rect.Top, 11);
      EXPECT_EQ(shadow.Rect.Right, 412);
      EXPECT_EQ(shadow.Rect.Bottom, 210);
      EXPECT_EQ(text.Text, ColorSpaceView.OverlayText);
      EXPECT_EQ(text.Color, 0xFFFFFFFFu);
      EXPECT_EQ(text.Rect.Left, 12);
      EXPECT_EQ(text.Rect.Top, 10);
    }
  }
}

TEST(ColorSpaceFrame, TheCubeViewUsesTheRotatedCameraAndTheOthersTheHomeView) {
  StartView();
  BeginRotation(0, 0);
  ColorSpaceView.ViewId = 703;
  RotateByMouse(MouseLeftButton, 40, 12);
  Matrix4 turned = ColorSpaceView.View;
  for (uint32_t id : {702u, 703u, 704u}) {
    ColorSpaceView.ViewId = id;
    ClearFakeRecords();
    RenderFrame();
    ASSERT_FALSE(FakeRenderDevice.Draws.empty());
    ExpectMatrixNear(FakeRenderDevice.Draws[0].View, id == 703 ? turned : ColorSpaceView.HomeView,
                     0);
  }
}

TEST(ColorSpaceFrame, SwitchingViewsRebuildsNothing) {
  StartView();
  size_t buffers = FakeRenderDevice.Buffers.size();
  size_t writes = 0;
  for (const FakeBuffer& b : FakeRenderDevice.Buffers) writes += b.Writes;
  for (uint32_t id : {702u, 703u, 704u, 705u, 703u}) {
    ColorSpaceView.ViewId = id;
    RenderFrame();
  }
  size_t writesAfter = 0;
  for (const FakeBuffer& b : FakeRenderDevice.Buffers) writesAfter += b.Writes;
  EXPECT_EQ(FakeRenderDevice.Buffers.size(), buffers);
  EXPECT_EQ(writesAfter, writes);
}

// --- ProjectAnchor -------------------------------------------------------------------

TEST(ColorSpaceFrame, ProjectAnchorMapsWorldPointsToPixels) {
  struct Case {
    int32_t Width, Height;
    float X, Y;
    int32_t Shift;
  };
  const Case cases[] = {{400, 300, 0, 0, 8},
                        {400, 300, 1, 1, 10},
                        {400, 300, -2, -1, 8},
                        {301, 201, 0, 0, 0},
                        {640, 480, 1.5f, -0.5f, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " " << c.X << "," << c.Y);
    StartView(c.Width, c.Height);
    ColorSpaceView.ViewId = 702;  // RenderFrame leaves HomeView on the device
    RenderFrame();
    PixelPoint p = ProjectAnchor(c.X, c.Y, c.Shift);
    // Independent reckoning: the scaled scene sits 5.5 in front of the eye.
    double s = 4.0 / 5.5, yScale = 1.0 / std::tan(3.14159265358979 / 12);
    double xScale = yScale / (static_cast<double>(c.Width) / c.Height);
    double nx = c.X * s * xScale / 5.5, ny = c.Y * s * yScale / 5.5;
    double px = c.Width * nx * 0.5 + c.Width / 2 - c.Shift;
    double py = -c.Height * ny * 0.5 + c.Height / 2;
    EXPECT_NEAR(p.X, std::trunc(px), 1.0);
    EXPECT_NEAR(p.Y, std::trunc(py), 1.0);
  }
  StartView(400, 300);
  RenderFrame();
  PixelPoint centre = ProjectAnchor(0, 0, 8);
  EXPECT_EQ(centre.X, 192);
  EXPECT_EQ(centre.Y, 150);
}

TEST(ColorSpaceFrame, AWindowWithoutWidthOrHeightProjectsWithAspectOneAndSaneLabels) {
  const int32_t sizes[][2] = {{0, 300}, {300, 0}, {0, 0}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    StartView(size[0], size[1]);
    const FakeDevice& device = FakeRenderDevice.Devices[0];
    ExpectMatrixNear(device.Transforms[static_cast<int>(TransformSlot::Projection)],
                     Matrix4PerspectiveFovLH(0.5235988f, 1.0f, 1.0f, 100.0f), 0);
    for (uint32_t id : {702u, 704u}) {
      ColorSpaceView.ViewId = id;
      ClearFakeRecords();
      RenderFrame();
      ASSERT_GT(FakeRenderDevice.Texts.size(), 2u);
      for (const FakeText& t : FakeRenderDevice.Texts) {
        EXPECT_LT(std::abs(t.Rect.Left), 100000) << t.Text;
        EXPECT_LT(std::abs(t.Rect.Top), 100000) << t.Text;
      }
    }
  }
}

TEST(ColorSpaceFrame, ProjectAnchorSurvivesPointsTheCameraCannotProject) {
  struct Case {
    const char* Name;
    Matrix4 Projection;
    PixelPoint Expected;
  };
  Matrix4 huge = Matrix4Scaling(1e30f, -1e30f, 1);  // far beyond the window on both axes
  const Case cases[] = {
      {"w of zero", Matrix4{}, {0, 0}},
      {"far outside", huge, {1000000, 1000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartView(400, 300);
    FakeRenderDevice.Devices[0].Transforms[static_cast<int>(TransformSlot::Projection)] =
        c.Projection;
    PixelPoint p = ProjectAnchor(0.5f, 0.5f, 10);
    EXPECT_EQ(p.X, c.Expected.X);
    EXPECT_EQ(p.Y, c.Expected.Y);
    ColorSpaceView.ViewId = 704;
    RenderFrame();  // the label offsets are added to these without overflow
  }
}

TEST(ColorSpaceSetup, ASecondInitialiseReleasesTheFirstDeviceInsteadOfLeakingIt) {
  StartView(400, 300);
  int32_t live = LiveFakeObjects();
  Initialise(FakeWindow, 320, 200, true);
  EXPECT_EQ(LiveFakeObjects(), live);
  ASSERT_EQ(FakeRenderDevice.Devices.size(), 2u);
  EXPECT_EQ(FakeRenderDevice.Devices[0].References, 0u);
  EXPECT_EQ(ColorSpaceView.MeshCount, 13);
  EXPECT_EQ(AsFake(ColorSpaceView.Device), &FakeRenderDevice.Devices[1]);
  for (const std::string& call : FakeRenderDevice.Calls) {
    EXPECT_EQ(call.find("ReleaseDead"), std::string::npos) << call;
  }
}

// --- Reinitialise ----------------------------------------------------------------------

TEST(ColorSpaceReinitialise, SizesBelowTenChangeNothing) {
  const int32_t sizes[][2] = {{9, 300}, {300, 9}, {0, 0}, {-5, 100}};
  for (const auto& size : sizes) {
    StartView(400, 300);
    ClearFakeRecords();
    RenderDevice* device = ColorSpaceView.Device;
    Reinitialise(size[0], size[1]);
    EXPECT_EQ(ColorSpaceView.Device, device);
    EXPECT_EQ(ColorSpaceView.Width, 400);
    EXPECT_EQ(ColorSpaceView.Height, 300);
    EXPECT_TRUE(FakeRenderDevice.Calls.empty());
  }
}

TEST(ColorSpaceReinitialise, RebuildsAtTheNewSizeReleasingEverythingAndKeepingTheCamera) {
  const int32_t sizes[][2] = {{10, 10}, {640, 200}};
  for (const auto& size : sizes) {
    StartView(400, 300);
    FakeRenderDevice.ExtraDeviceReferences = 2;  // for the rebuilt device
    auto model = MakeModel(MakeMatrix3({0.5, 0.5, 0, 0.5, 0.5, 0, 0, 0, 1}), 2, 1.0);
    ApplyTransform(*model);
    BeginRotation(0, 0);
    RotateByMouse(MouseLeftButton, 30, 20);
    Matrix4 view = ColorSpaceView.View, home = ColorSpaceView.HomeView;
    int32_t liveBefore = LiveFakeObjects();
    EXPECT_EQ(liveBefore, 1 + 1 + 2 + 13 + 3);  // Direct3D, device, fonts, vertex and index buffers

    Reinitialise(size[0], size[1]);
    EXPECT_EQ(ColorSpaceView.Width, size[0]);
    EXPECT_EQ(ColorSpaceView.Height, size[1]);
    EXPECT_EQ(ColorSpaceView.MeshCount, 13);
    EXPECT_EQ(LiveFakeObjects(), liveBefore);  // the old set all gone, a new set made
    EXPECT_EQ(FakeRenderDevice.Devices.size(), 2u);
    EXPECT_EQ(FakeRenderDevice.Devices[0].References, 0u);
    for (const std::string& call : FakeRenderDevice.Calls) {
      EXPECT_EQ(call.find("ReleaseDead"), std::string::npos) << call;
    }
    const FakeDevice& fresh = FakeRenderDevice.Devices[1];
    EXPECT_EQ(fresh.Width, size[0]);
    EXPECT_EQ(fresh.Height, size[1]);
    ExpectMatrixNear(ColorSpaceView.View, view, 0);
    ExpectMatrixNear(ColorSpaceView.HomeView, home, 0);
    ExpectMatrixNear(
        fresh.Transforms[static_cast<int>(TransformSlot::Projection)],
        Matrix4PerspectiveFovLH(0.5235988f, static_cast<float>(size[0]) / size[1], 1, 100), 0);
    // Untransformed until the shell applies the model again.
    for (int k = 0; k < 8; ++k) {
      EXPECT_TRUE(SameVertex(CubeFaces().Vertices[k], CubeEdges().Vertices[k]));
    }
    // A second rebuild must release the device that had extra references, fully.
    Reinitialise(size[0] + 1, size[1] + 1);
    EXPECT_EQ(FakeRenderDevice.Devices[1].References, 0u);
  }
}

// --- Lost device ------------------------------------------------------------------------

TEST(ColorSpaceLostDevice, ALostDeviceSkipsFramesUntilItCanBeReset) {
  StartView(400, 300);
  auto model = MakeModel(MakeMatrix3({0.2, 0.8, 0, 0.2, 0.8, 0, 0, 0, 1}), 1, 1.0);
  ApplyTransform(*model);
  std::vector<ViewVertex> applied(CubeFaces().Vertices, CubeFaces().Vertices + 8);
  BeginRotation(0, 0);
  RotateByMouse(MouseLeftButton, 25, -10);
  Matrix4 view = ColorSpaceView.View;
  ColorSpaceView.ViewId = 703;

  FakeRenderDevice.CooperativeStates = {DeviceState::Lost, DeviceState::NeedsReset};
  ClearFakeRecords();
  RenderFrame();
  EXPECT_EQ(FakeRenderDevice.Presents, 0);
  EXPECT_EQ(FakeRenderDevice.Devices.size(), 1u);

  RenderFrame();
  EXPECT_EQ(FakeRenderDevice.Devices.size(), 2u);
  EXPECT_EQ(FakeRenderDevice.Devices[0].References, 0u);
  EXPECT_EQ(FakeRenderDevice.Presents, 1);
  EXPECT_EQ(ColorSpaceView.Width, 400);
  ExpectMatrixNear(ColorSpaceView.View, view, 0);
  // The rebuilt cube shows the last simulation again, in its new buffer.
  std::vector<ViewVertex> inBuffer = BufferVertices(CubeFaces().VertexBuffer, 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(SameVertex(CubeFaces().Vertices[k], applied[k]));
    EXPECT_TRUE(SameVertex(inBuffer[k], applied[k]));
  }
}

TEST(ColorSpaceApply, ApplyTransformBeforeInitialiseOnlyRemembersTheModel) {
  ResetFakeRenderDevice();
  ResetColorSpaceView();
  auto model = MakeModel(MakeMatrix3({0, 1, 0, 1, 0, 0, 0, 0, 1}), 2, 0.5);
  ApplyTransform(*model);
  EXPECT_EQ(ColorSpaceView.MeshCount, 0);
  EXPECT_TRUE(FakeRenderDevice.VertexWrites.empty());
  EXPECT_TRUE(ColorSpaceView.HasAppliedModel);
}

TEST(ColorSpaceApply, ApplyTransformReadsTheSimulationNotTheResultMatrix) {
  StartView();
  auto model = MakeModel(Identity3(), 2, 1.0);
  model->ResultMatrix = MakeMatrix3({0, 0, 1, 0, 1, 0, 1, 0, 0});
  ApplyTransform(*model);
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(SameVertex(CubeFaces().Vertices[k], CubeEdges().Vertices[k]));
  }
  // Buffers rewritten in the order cube, curves (8, 7, 6), fill, outline.
  std::vector<const FakeBuffer*> expected;
  ClearFakeRecords();
  ApplyTransform(*model);
  const ViewMeshSlots& slots = ColorSpaceView.Slots;
  for (int slot : {slots.CubeFaces, slots.ObserverCurves.M, slots.ObserverCurves.L,
                   slots.ObserverCurves.S, slots.SimulatedFill, slots.SimulatedGamut}) {
    expected.push_back(AsFake(ColorSpaceView.Meshes[slot].VertexBuffer));
  }
  EXPECT_EQ(FakeRenderDevice.VertexWrites, expected);
  EXPECT_EQ(FakeRenderDevice.Presents, 0);  // no frame is drawn here
}

}  // namespace

namespace {

int DeviceMissingCalls = 0;
void CountDeviceMissing() { ++DeviceMissingCalls; }

// A device that could not be made is reported each time, and a later retry that succeeds
// builds everything with the camera and the last simulation kept.
TEST(ColorSpaceSetup, AMissingDeviceIsReportedAndARetryBuildsIt) {
  ResetFakeRenderDevice();
  ResetColorSpaceView();
  DeviceMissingCalls = 0;
  ColorSpaceView.DeviceMissing = CountDeviceMissing;
  FakeRenderDevice.HardwareDeviceFails = true;
  FakeRenderDevice.SoftwareDeviceFails = true;
  Initialise(FakeWindow, 300, 200, true);
  EXPECT_EQ(ColorSpaceView.Device, nullptr);
  EXPECT_EQ(DeviceMissingCalls, 1);
  BeginRotation(0, 0);
  RotateByMouse(MouseLeftButton, 30, 10);
  const Matrix4 turned = ColorSpaceView.View;
  ApplyTransform(*MakeModel(MakeMatrix3({0, 0, 1, 0, 1, 0, 1, 0, 0}), 1, 1.0));

  EXPECT_FALSE(RetryDevice());  // still failing: reported again
  EXPECT_EQ(DeviceMissingCalls, 2);
  EXPECT_EQ(ColorSpaceView.MeshCount, 13);

  FakeRenderDevice.SoftwareDeviceFails = false;
  EXPECT_TRUE(RetryDevice());
  EXPECT_EQ(DeviceMissingCalls, 2);
  ASSERT_NE(ColorSpaceView.Device, nullptr);
  EXPECT_NE(ColorSpaceView.LargeFont, nullptr);
  ExpectMatrixNear(ColorSpaceView.View, turned, 0);
  EXPECT_EQ(BufferVertices(CubeFaces().VertexBuffer, 8)[0].Color, OpaqueColor(0, 0, 255));
  EXPECT_EQ(ColorSpaceView.Width, 300);
  EXPECT_EQ(ColorSpaceView.Height, 200);

  // With a device, or without a window, there is nothing to retry.
  const RenderDevice* device = ColorSpaceView.Device;
  EXPECT_TRUE(RetryDevice());
  EXPECT_EQ(ColorSpaceView.Device, device);
  ResetColorSpaceView();
  EXPECT_TRUE(RetryDevice());
  EXPECT_EQ(ColorSpaceView.Device, nullptr);
  EXPECT_EQ(DeviceMissingCalls, 2);
}

}  // namespace
