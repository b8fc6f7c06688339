#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "color_space/color_space_view.h"
#include "tests/native/color_space/fake_render_device.h"
#include "vision_model/vision_model.h"

// A window handle the fake device only stores.
inline int FakeWindowObject;
inline void* const FakeWindow = &FakeWindowObject;

// Fresh fake and fresh view, initialised at width x height with a camera reset.
inline void StartView(int32_t width = 400, int32_t height = 300) {
  ResetFakeRenderDevice();
  ResetColorSpaceView();
  Initialise(FakeWindow, width, height, true);
}

// The cube's meshes where BuildCube put them: the faces RecolorCube changes, the edges it
// leaves in the original colours.
inline ViewMesh& CubeFaces() { return ColorSpaceView.Meshes[ColorSpaceView.Slots.CubeFaces]; }
inline ViewMesh& CubeEdges() { return ColorSpaceView.Meshes[ColorSpaceView.Slots.CubeEdges]; }

inline Matrix3 MakeMatrix3(std::initializer_list<double> values) {
  Matrix3 m;
  int i = 0;
  for (double v : values) m.E[i++] = v;
  return m;
}

inline Matrix3 Identity3() { return MakeMatrix3({1, 0, 0, 0, 1, 0, 0, 0, 1}); }

// A model record on the heap with the three fields the views read.
inline std::unique_ptr<VisionModelRecord> MakeModel(const Matrix3& simulation, int32_t type,
                                                    double severity) {
  auto model = std::make_unique<VisionModelRecord>();
  model->SimulationMatrix = simulation;
  model->DeficiencyType = type;
  model->DeficiencySeverity = severity;
  return model;
}

// The vertices a buffer holds now.
inline std::vector<ViewVertex> BufferVertices(const RenderVertexBuffer* buffer, int count) {
  const FakeBuffer* b = AsFake(buffer);
  std::vector<ViewVertex> out(count);
  if (b && b->Data.size() >= count * sizeof(ViewVertex)) {
    std::memcpy(out.data(), b->Data.data(), count * sizeof(ViewVertex));
  }
  return out;
}

inline std::vector<uint16_t> BufferIndices(const RenderIndexBuffer* buffer, int count) {
  const FakeBuffer* b = AsFake(buffer);
  std::vector<uint16_t> out(count);
  if (b && b->Data.size() >= count * sizeof(uint16_t)) {
    std::memcpy(out.data(), b->Data.data(), count * sizeof(uint16_t));
  }
  return out;
}

inline bool SameVertex(const ViewVertex& a, const ViewVertex& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.Color == b.Color;
}

inline void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.M[i][j], b.M[i][j], tolerance) << i << "," << j;
  }
}

inline uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
inline uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t Blue(uint32_t c) { return c & 0xFF; }
