#include <algorithm>

#include "color_space/color_space_view.h"

namespace {

struct CubeCorner {
  float X, Y, Z;
  uint32_t R, G, B;
};

// Each corner sits where its colour maps: x = (255 - 2R) / 255, y = (2G - 255) / 255,
// z = (2B - 255) / 255.
constexpr CubeCorner CubeCorners[8] = {
    {-1, -1, -1, 255, 0, 0}, {-1, 1, -1, 255, 255, 0}, {1, 1, -1, 0, 255, 0},
    {1, -1, -1, 0, 0, 0},    {-1, -1, 1, 255, 0, 255}, {-1, 1, 1, 255, 255, 255},
    {1, 1, 1, 0, 255, 255},  {1, -1, 1, 0, 0, 255},
};

constexpr uint16_t CubeTriangles[36] = {
    0, 1, 2, 0, 2, 3,  // z = -1
    4, 6, 5, 4, 7, 6,  // z = 1
    4, 5, 1, 4, 1, 0,  // x = -1
    3, 2, 6, 3, 6, 7,  // x = 1
    1, 5, 6, 1, 6, 2,  // y = 1
    4, 0, 3, 4, 3, 7,  // y = -1
};

// Twelve edges, then the grey diagonal from black to white.
constexpr uint16_t CubeEdges[26] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 5, 2,
                                    6, 3, 7, 4, 5, 5, 6, 6, 7, 7, 4, 3, 5};

constexpr uint32_t CubeVertexBytes = 8 * sizeof(ViewVertex);

// Returns the mesh's slot, -1 when the table is full.
int32_t BuildCubeMesh(PrimitiveKind kind, const uint16_t* indices, uint32_t indexCount,
                      uint32_t primitives) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (view.MeshCount >= MaxMeshes) return -1;
  ViewMesh& mesh = view.Meshes[view.MeshCount];
  for (int k = 0; k < 8; ++k) {
    const CubeCorner& c = CubeCorners[k];
    mesh.Vertices[k] = {c.X, c.Y, c.Z, OpaqueColor(c.R, c.G, c.B)};
  }
  mesh.VertexBuffer = CreateVertexBuffer(view.Device, CubeVertexBytes, BufferPool::Default);
  WriteVertexBuffer(mesh.VertexBuffer, mesh.Vertices, CubeVertexBytes);
  uint32_t indexBytes = indexCount * sizeof(uint16_t);
  mesh.IndexBuffer = CreateIndexBuffer(view.Device, indexBytes, BufferPool::Default);
  WriteIndexBuffer(mesh.IndexBuffer, indices, indexBytes);
  return FinishMesh(mesh, ViewCube, kind, 8, primitives, true);
}

uint32_t ClampToByte(double channel) {
  return static_cast<uint32_t>(std::min(255.0, std::max(0.0, channel)));
}

// Single precision, as the GPU sees it; no clamping, so out-of-gamut colours leave the cube.
float CubeCoordinate(float channel, bool towardsMinus) {
  return towardsMinus ? (255.0f - 2.0f * channel) / 255.0f : (2.0f * channel - 255.0f) / 255.0f;
}

// One pixel of mouse travel turns 0.25 degree.
float MouseAngle(int64_t pixels) {
  float degrees = static_cast<float>(pixels) * 0.25f;
  degrees = -degrees;
  return static_cast<float>(static_cast<double>(degrees) * 3.141592653589793 / 180.0);
}

Vector3 AxisOf(const Vector4& v) { return {v.X, v.Y, v.Z}; }

}  // namespace

void BuildCube() {
  ViewMeshSlots& slots = ColorSpaceView.Slots;
  slots.CubeFaces = BuildCubeMesh(IndexedTriangleList, CubeTriangles, 36, 12);
  slots.CubeEdges = BuildCubeMesh(IndexedLineList, CubeEdges, 26, 13);
}

void RecolorCube(const Matrix3& m) {
  const int32_t slot = ColorSpaceView.Slots.CubeFaces;
  if (slot < 0) return;
  ViewMesh& mesh = ColorSpaceView.Meshes[slot];
  for (int k = 0; k < 8; ++k) {
    double r = CubeCorners[k].R, g = CubeCorners[k].G, b = CubeCorners[k].B;
    double r2 = m.At(0, 0) * r + m.At(0, 1) * g + m.At(0, 2) * b;
    double g2 = m.At(1, 0) * r + m.At(1, 1) * g + m.At(1, 2) * b;
    double b2 = m.At(2, 0) * r + m.At(2, 1) * g + m.At(2, 2) * b;
    ViewVertex& v = mesh.Vertices[k];
    v.X = CubeCoordinate(static_cast<float>(r2), true);
    v.Y = CubeCoordinate(static_cast<float>(g2), false);
    v.Z = CubeCoordinate(static_cast<float>(b2), false);
    v.Color = OpaqueColor(ClampToByte(r2), ClampToByte(g2), ClampToByte(b2));
  }
  WriteVertexBuffer(mesh.VertexBuffer, mesh.Vertices, CubeVertexBytes);
}

void BeginRotation(int32_t x, int32_t y) {
  ColorSpaceView.LastMouseX = x;
  ColorSpaceView.LastMouseY = y;
  ColorSpaceView.AxisLockArmed = true;
}

void RotateByMouse(uint32_t keyFlags, int32_t x, int32_t y) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (!(keyFlags & (MouseLeftButton | MouseRightButton))) {
    view.LastMouseX = x;
    view.LastMouseY = y;
    return;
  }
  // Differences in 64 bits: two arbitrary 32-bit positions may be further apart than int32_t.
  float a = MouseAngle(int64_t{x} - view.LastMouseX);  // about the camera's vertical axis
  float b = MouseAngle(int64_t{y} - view.LastMouseY);  // about its horizontal axis
  float c = 0.0f;                                      // roll about its viewing axis
  if (keyFlags & MouseShift) {
    c = a;
    a = 0.0f;
    b = 0.0f;
  }
  if (keyFlags & MouseRightButton) {
    if (view.AxisLockArmed) {
      if (a * a > b * b) {
        b = 0.0f;
        view.AxisLockHorizontal = true;
      } else {
        a = 0.0f;
        view.AxisLockHorizontal = false;
      }
      view.AxisLockArmed = false;
    } else if (view.AxisLockHorizontal) {
      b = 0.0f;
    } else {
      a = 0.0f;
    }
  }

  // The camera's own axes carried into world space, all from the view before this turn.
  Matrix4 inverse = Matrix4Identity();
  Matrix4Inverse(view.View, &inverse);
  Vector3 up = AxisOf(Vec4Transform({0.0f, 1.0f, 0.0f, 0.0f}, inverse));
  Vector3 right = AxisOf(Vec4Transform({1.0f, 0.0f, 0.0f, 0.0f}, inverse));
  Vector3 forward = AxisOf(Vec4Transform({0.0f, 0.0f, 1.0f, 0.0f}, inverse));
  Matrix4 ry = Matrix4RotationAxis(up, a);
  Matrix4 rx = Matrix4RotationAxis(right, b);
  Matrix4 rz = Matrix4RotationAxis(forward, c);
  view.View = Matrix4Multiply(rz, Matrix4Multiply(rx, Matrix4Multiply(ry, view.View)));

  RenderFrame();
  view.LastMouseX = x;
  view.LastMouseY = y;
}
