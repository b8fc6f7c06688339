#include <algorithm>
#include <cmath>
#include <string>

#include "color_space/color_space_view.h"
#include "vision_model/cone_model.h"

namespace {

constexpr uint32_t LocusColor = OpaqueColor(180, 180, 180);
constexpr int OutlineVertices = 120;
constexpr uint32_t OutlineBytes = OutlineVertices * sizeof(ViewVertex);
constexpr int FillVertices = 1200;
constexpr uint32_t FillBytes = FillVertices * sizeof(ViewVertex);
constexpr int FillIndices = 6498;
constexpr uint32_t FillIndexBufferBytes = 14400;  // room for 7200 indices
constexpr uint32_t LocusBufferBytes = 7360;       // room for 460 vertices
constexpr float TickLength = 0.025f;

constexpr int32_t LabelWavelengths[24] = {460, 470, 475, 480, 485, 490, 495, 500,
                                          505, 510, 520, 530, 540, 550, 560, 570,
                                          580, 590, 600, 610, 620, 630, 650, 440};
constexpr int32_t TopLabel = 10;  // 520 nm, the top of the locus

struct PlotPoint {
  float X, Y;
};

// The xy diagram enlarged four times and moved to sit around the origin.
PlotPoint PlotXYZ(double x, double y, double z) {
  double sum = x + y + z;
  if (sum == 0.0) return {-1.4f, -1.8f};
  return {static_cast<float>(4.0 * (x / sum) - 1.4), static_cast<float>(4.0 * (y / sum) - 1.8)};
}

// A display colour (channels 0..255) as a mixture of the primaries, in single precision.
PlotPoint PlotMixture(float r, float g, float b) {
  const PrimaryTristimulus* p = ColorSpaceView.PrimaryXYZ;
  float x = static_cast<float>((r * p[0].X + g * p[1].X + b * p[2].X) / 255.0);
  float y = static_cast<float>((r * p[0].Y + g * p[1].Y + b * p[2].Y) / 255.0);
  float z = static_cast<float>((r * p[0].Z + g * p[1].Z + b * p[2].Z) / 255.0);
  float sum = x + y + z;
  if (sum == 0.0f) return {-1.4f, -1.8f};
  return {4.0f * (x / sum) - 1.4f, 4.0f * (y / sum) - 1.8f};
}

// Truncation to a byte. The channels are 0 to 255 by construction, but an extreme matrix can
// overflow R' * 255 to infinity, which must not reach the integer conversion.
uint32_t ByteOf(float channel) {
  if (!(channel > 0.0f)) return 0;
  if (channel >= 255.0f) return 255;
  return static_cast<uint32_t>(channel);
}

ViewVertex MixtureVertex(float r, float g, float b) {
  PlotPoint p = PlotMixture(r, g, b);
  return {p.X, p.Y, 0.0f, OpaqueColor(ByteOf(r), ByteOf(g), ByteOf(b))};
}

float GridStep(int k) { return static_cast<float>(k) * 255.0f / 19.0f; }

// Untransformed colour of fill vertex 400 g + 20 a + b: the three cube faces that touch white.
void FillColor(int g, int a, int b, float rgb[3]) {
  float sa = GridStep(a), sb = GridStep(b);
  if (g == 0) {
    rgb[0] = 255.0f, rgb[1] = sa, rgb[2] = sb;
  } else if (g == 1) {
    rgb[0] = sa, rgb[1] = 255.0f, rgb[2] = sb;
  } else {
    rgb[0] = sb, rgb[1] = sa, rgb[2] = 255.0f;
  }
}

float EdgeStep(int i) { return static_cast<float>(i) * 255.0f / 39.0f; }

// Vertex i of the gamut outline before any scaling: blue to red, red to green, green to blue.
void OutlineColor(int i, float rgb[3]) {
  float t = EdgeStep(i % 40);
  float u = 255.0f - t;
  switch (i / 40) {
    case 0:
      rgb[0] = t, rgb[1] = 0.0f, rgb[2] = u;
      break;
    case 1:
      rgb[0] = u, rgb[1] = t, rgb[2] = 0.0f;
      break;
    default:
      rgb[0] = 0.0f, rgb[1] = u, rgb[2] = t;
      break;
  }
}

void BuildOutline(ViewMesh& mesh) {
  for (int i = 0; i < 40; ++i) {
    float t = EdgeStep(i);
    float m = std::max(t, 255.0f - t);
    float hi = static_cast<float>(std::max(0.0, static_cast<double>(t) * 255.0 / m));
    float lo = static_cast<float>(std::max(0.0, static_cast<double>(255.0f - t) * 255.0 / m));
    mesh.Vertices[i] = MixtureVertex(hi, 0.0f, lo);
    mesh.Vertices[40 + i] = MixtureVertex(lo, hi, 0.0f);
    mesh.Vertices[80 + i] = MixtureVertex(0.0f, lo, hi);
  }
}

// The transformed colour brightened so that its largest channel is 255, negatives cut to 0.
ViewVertex SimulatedVertex(const Matrix3& m, const float rgb[3]) {
  double in[3] = {rgb[0], rgb[1], rgb[2]};
  double out[3];
  for (int r = 0; r < 3; ++r) {
    out[r] = m.At(r, 0) * in[0] + m.At(r, 1) * in[1] + m.At(r, 2) * in[2];
  }
  double n = std::max(out[0], std::max(out[1], out[2]));
  if (!(n > 0.0)) {
    // Nothing left to brighten: show black at the white point rather than divide by zero.
    PlotPoint p = PlotMixture(255.0f, 255.0f, 255.0f);
    return {p.X, p.Y, 0.0f, OpaqueColor(0, 0, 0)};
  }
  float scaled[3];
  for (int r = 0; r < 3; ++r) scaled[r] = static_cast<float>(std::max(0.0, out[r] * 255.0 / n));
  return MixtureVertex(scaled[0], scaled[1], scaled[2]);
}

int32_t BuildLocus(ViewMesh& mesh) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  mesh.VertexBuffer = CreateVertexBuffer(view.Device, LocusBufferBytes, BufferPool::Managed);
  view.LabelCount = 24;
  for (int j = 0; j < view.LabelCount; ++j) view.LabelWavelength[j] = LabelWavelengths[j];
  int v = 0;
  for (int w = 360; w < 760; ++w) {
    int i = w - 360;
    PlotPoint p = PlotXYZ(view.CmfX.V[i], view.CmfY.V[i], view.CmfZ.V[i]);
    mesh.Vertices[v] = {p.X, p.Y, 0.0f, LocusColor};
    for (int j = 0; j < view.LabelCount; ++j) {
      if (view.LabelWavelength[j] != w || v == 0) continue;
      // A tick at right angles on the left of the direction of travel: the outside.
      float dx = mesh.Vertices[v].X - mesh.Vertices[v - 1].X;
      float dy = mesh.Vertices[v].Y - mesh.Vertices[v - 1].Y;
      float length = std::sqrt(dx * dx + dy * dy);
      float ex = mesh.Vertices[v].X, ey = mesh.Vertices[v].Y;
      if (length > 0.0f) {
        ex += -dy * TickLength / length;
        ey += dx * TickLength / length;
      }
      mesh.Vertices[v + 1] = {ex, ey, 0.0f, LocusColor};
      view.LabelX[j] = ex;
      view.LabelY[j] = ey;
      view.LabelSide[j] = dy;
      view.LabelText[j] = std::to_string(w);
      mesh.Vertices[v + 2] = mesh.Vertices[v];
      v += 2;
    }
    v += 1;
  }
  WriteVertexBuffer(mesh.VertexBuffer, mesh.Vertices, static_cast<uint32_t>(v) * 16);
  return FinishMesh(mesh, ViewChromaticity, LineStrip, static_cast<uint32_t>(v - 1), 0, false);
}

int32_t BuildFill(ViewMesh& mesh) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  mesh.VertexBuffer = CreateVertexBuffer(view.Device, FillBytes, BufferPool::Managed);
  for (int g = 0; g < 3; ++g) {
    for (int a = 0; a < 20; ++a) {
      for (int b = 0; b < 20; ++b) {
        float rgb[3];
        FillColor(g, a, b, rgb);
        mesh.Vertices[400 * g + 20 * a + b] = MixtureVertex(rgb[0], rgb[1], rgb[2]);
      }
    }
  }
  WriteVertexBuffer(mesh.VertexBuffer, mesh.Vertices, FillBytes);
  static uint16_t indices[FillIndices];
  int k = 0;
  for (int g = 0; g < 3; ++g) {
    for (int r = 1; r < 20; ++r) {
      for (int c = 0; c < 19; ++c) {
        int n = 400 * g + 20 * r + c;
        const int triangles[6] = {n - 20, n - 19, n, n - 19, n + 1, n};
        for (int t : triangles) indices[k++] = static_cast<uint16_t>(t);
      }
    }
  }
  mesh.IndexBuffer = CreateIndexBuffer(view.Device, FillIndexBufferBytes, BufferPool::Default);
  WriteIndexBuffer(mesh.IndexBuffer, indices, sizeof(indices));
  return FinishMesh(mesh, ViewChromaticity, IndexedTriangleList, FillVertices, FillIndices / 3,
                    true);
}

int32_t BuildOutlineMesh(ViewMesh& mesh) {
  mesh.VertexBuffer = CreateVertexBuffer(ColorSpaceView.Device, OutlineBytes, BufferPool::Managed);
  BuildOutline(mesh);
  WriteVertexBuffer(mesh.VertexBuffer, mesh.Vertices, OutlineBytes);
  return FinishMesh(mesh, ViewChromaticity, LineStrip, OutlineVertices - 1, 0, false);
}

}  // namespace

void BuildChromaticity() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (view.MeshCount + 4 > MaxMeshes) return;
  FillCieXBar(view.CmfX);
  FillCieYBar(view.CmfY);
  FillCieZBar(view.CmfZ);
  FillGaussianSpectrum(view.PrimarySpectrumR, 1.0, 620.0, 24.0);
  FillGaussianSpectrum(view.PrimarySpectrumG, 1.0, 548.0, 24.0);
  FillGaussianSpectrum(view.PrimarySpectrumB, 1.0, 462.0, 24.0);
  const Spectrum* primaries[3] = {&view.PrimarySpectrumR, &view.PrimarySpectrumG,
                                  &view.PrimarySpectrumB};
  for (int p = 0; p < 3; ++p) {
    view.PrimaryXYZ[p] = {SpectralDot(view.CmfX, *primaries[p]),
                          SpectralDot(view.CmfY, *primaries[p]),
                          SpectralDot(view.CmfZ, *primaries[p])};
  }
  ViewMeshSlots& slots = view.Slots;
  slots.Locus = BuildLocus(view.Meshes[view.MeshCount]);
  slots.ReferenceGamut = BuildOutlineMesh(view.Meshes[view.MeshCount]);
  slots.SimulatedFill = BuildFill(view.Meshes[view.MeshCount]);
  slots.SimulatedGamut = BuildOutlineMesh(view.Meshes[view.MeshCount]);
}

void UpdateChromaticity(const Matrix3& m) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (view.Slots.SimulatedFill < 0 || view.Slots.SimulatedGamut < 0) return;
  ViewMesh& fill = view.Meshes[view.Slots.SimulatedFill];
  for (int g = 0; g < 3; ++g) {
    for (int a = 0; a < 20; ++a) {
      for (int b = 0; b < 20; ++b) {
        float rgb[3];
        FillColor(g, a, b, rgb);
        fill.Vertices[400 * g + 20 * a + b] = SimulatedVertex(m, rgb);
      }
    }
  }
  WriteVertexBuffer(fill.VertexBuffer, fill.Vertices, FillBytes);
  ViewMesh& outline = view.Meshes[view.Slots.SimulatedGamut];
  for (int i = 0; i < OutlineVertices; ++i) {
    float rgb[3];
    OutlineColor(i, rgb);
    outline.Vertices[i] = SimulatedVertex(m, rgb);
  }
  WriteVertexBuffer(outline.VertexBuffer, outline.Vertices, OutlineBytes);
}

void DrawChromaticityLabels() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  int32_t count = std::min(view.LabelCount, MaxLabels);
  for (int j = 0; j < count; ++j) {
    PixelPoint p = ProjectAnchor(view.LabelX[j], view.LabelY[j], ViewLength(10));
    if (j == TopLabel) {
      p.Y -= ViewLength(13);
    } else if (view.LabelSide[j] > 0.0f) {
      p.X -= ViewLength(12);
      p.Y -= ViewLength(5);
    } else {
      p.X += ViewLength(14);
      p.Y -= ViewLength(10);
    }
    DrawFontText(view.SmallFont, view.LabelText[j],
                 LabelRect(view.SmallFont, view.LabelText[j], p, ViewLength(100), ViewLength(50)),
                 LocusColor);
  }
}
