#include <algorithm>
#include <string>

#include "color_space/color_space_view.h"
#include "vision_model/cone_model.h"

namespace {

constexpr int CurveSamples = 400;  // 360 to 759 nm; 760 nm is not plotted
constexpr uint32_t CurveBytes = CurveSamples * sizeof(ViewVertex);
constexpr uint32_t CurveBlue = OpaqueColor(0, 0, 255);
constexpr uint32_t CurveRed = OpaqueColor(255, 0, 0);
constexpr uint32_t CurveGreen = OpaqueColor(0, 255, 0);
constexpr uint32_t ReferenceCurveColor = OpaqueColor(140, 160, 180);
constexpr uint32_t AxisColor = OpaqueColor(180, 180, 180);
constexpr double FullShiftLM = NormalPeakL - NormalPeakM;  // 28.6 nm
constexpr double FullShiftS = NormalPeakM - NormalPeakS;   // 109.6 nm

void ComputeConeSpectra(double peakS, double peakM, double peakL) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  FillConeSpectrum(view.ConeS, peakS, PhotopigmentDensity, view.Transmittance);
  FillConeSpectrum(view.ConeM, peakM, PhotopigmentDensity, view.Transmittance);
  FillConeSpectrum(view.ConeL, peakL, PhotopigmentDensity, view.Transmittance);
}

ViewVertex CurvePoint(int i, double sensitivity, uint32_t color) {
  float x = static_cast<float>(i) / 100.0f - 2.0f;
  float y = 2.0f * static_cast<float>(sensitivity) - 0.8f;
  return {x, y, 0.0f, color};
}

void PlotCurve(ViewMesh& mesh, const Spectrum& cone, uint32_t color) {
  for (int i = 0; i < CurveSamples; ++i) mesh.Vertices[i] = CurvePoint(i, cone.V[i], color);
}

int32_t BuildAxis() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  ViewMesh& mesh = view.Meshes[view.MeshCount];
  constexpr uint32_t bytes = 16 * sizeof(ViewVertex);
  mesh.VertexBuffer = CreateVertexBuffer(view.Device, bytes, BufferPool::Managed);
  mesh.Vertices[0] = {-2.0f, -0.9f, 0.0f, AxisColor};
  mesh.Vertices[1] = {2.0f, -0.9f, 0.0f, AxisColor};
  for (int t = 0; t < 7; ++t) {
    float x = static_cast<float>(400 + 50 * t - 560) / 100.0f;
    mesh.Vertices[2 + 2 * t] = {x, -0.9f, 0.0f, AxisColor};
    mesh.Vertices[3 + 2 * t] = {x, -0.95f, 0.0f, AxisColor};
  }
  WriteVertexBuffer(mesh.VertexBuffer, mesh.Vertices, bytes);
  return FinishMesh(mesh, ViewCurves, LineList, 8, 0, false);
}

}  // namespace

void BuildCurves(bool normal) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  int n = view.MeshCount;
  if (n + 4 > MaxMeshes) return;
  for (int k = 0; k < 3; ++k) {
    view.Meshes[n + k].VertexBuffer =
        CreateVertexBuffer(view.Device, CurveBytes, BufferPool::Managed);
  }
  FillOcularTransmittance(view.Transmittance);
  // Both calls plot the normal observer; only UpdateCurves moves the second set.
  ComputeConeSpectra(NormalPeakS, NormalPeakM, NormalPeakL);
  PlotCurve(view.Meshes[n + 1], view.ConeL, normal ? CurveRed : ReferenceCurveColor);
  PlotCurve(view.Meshes[n + 2], view.ConeM, normal ? CurveGreen : ReferenceCurveColor);
  PlotCurve(view.Meshes[n], view.ConeS, normal ? CurveBlue : ReferenceCurveColor);
  int32_t slots[3] = {};
  for (int k = 0; k < 3; ++k) {
    ViewMesh& mesh = view.Meshes[n + k];
    WriteVertexBuffer(mesh.VertexBuffer, mesh.Vertices, CurveBytes);
    slots[k] = FinishMesh(mesh, normal ? ViewCurves : ViewReferenceCurves, LineStrip,
                          CurveSamples - 1, 0, false);
  }
  (normal ? view.Slots.ObserverCurves : view.Slots.ReferenceCurves) = {slots[0], slots[1],
                                                                       slots[2]};
  if (!normal) view.Slots.CurveAxis = BuildAxis();
}

void UpdateCurves(int32_t deficiencyType, double deficiencySeverity) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  FillOcularTransmittance(view.Transmittance);
  double peakS = NormalPeakS, peakM = NormalPeakM, peakL = NormalPeakL;
  double s = std::min(deficiencySeverity, 1.0);
  switch (deficiencyType) {
    case 1:
      peakL = NormalPeakL - s * FullShiftLM;
      break;
    case 2:
      peakM = NormalPeakM + s * FullShiftLM;
      break;
    case 3:
      peakS = NormalPeakS + s * FullShiftS;
      break;
    default:
      break;
  }
  ComputeConeSpectra(peakS, peakM, peakL);
  const ConeCurveSlots& curves = view.Slots.ObserverCurves;
  if (curves.S < 0 || curves.L < 0 || curves.M < 0) return;
  PlotCurve(view.Meshes[curves.L], view.ConeL, CurveRed);
  PlotCurve(view.Meshes[curves.M], view.ConeM, CurveGreen);
  PlotCurve(view.Meshes[curves.S], view.ConeS, CurveBlue);
  for (int32_t slot : {curves.M, curves.L, curves.S}) {
    WriteVertexBuffer(view.Meshes[slot].VertexBuffer, view.Meshes[slot].Vertices, CurveBytes);
  }
}

void DrawCurveLabels() {
  for (int k = 40; k < 350; k += 50) {
    int wavelength = 360 + k;
    PixelPoint p = ProjectAnchor(static_cast<float>(k) / 100.0f - 2.0f, -1.0f, ViewLength(8));
    std::string text = std::to_string(wavelength);
    if (wavelength == 700) text += "nm";
    RenderFont* font = ColorSpaceView.SmallFont;
    DrawFontText(font, text, LabelRect(font, text, p, ViewLength(100), ViewLength(50)), AxisColor);
  }
}
