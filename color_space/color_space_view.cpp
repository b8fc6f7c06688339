#include "color_space/color_space_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vision_model/vision_model.h"

ColorSpaceViewRecord ColorSpaceView;

namespace {

constexpr float VerticalFieldOfView = 0.5235988f;  // pi / 6
constexpr float NearPlane = 1.0f;
constexpr float FarPlane = 100.0f;
constexpr uint32_t BackgroundColor = OpaqueColor(80, 100, 120);
constexpr uint32_t ShadowColor = OpaqueColor(0, 0, 0);
constexpr uint32_t OverlayColor = OpaqueColor(255, 255, 255);
constexpr int32_t OverlayLeft = 12;
constexpr int32_t OverlayRight = 412;
constexpr int32_t OverlayMargin = 6;  // kept free right of the text, as for the help lines
constexpr const char* Ellipsis = "...";

// Drops a COM reference until the object is gone, whatever else still counted it.
template <typename Handle>
void ReleaseFully(Handle*& handle, uint32_t (*release)(Handle*)) {
  if (!handle) return;
  while (release(handle) > 0) {
  }
  handle = nullptr;
}

void DrawMesh(const ViewMesh& mesh) {
  RenderDevice* device = ColorSpaceView.Device;
  SetTransform(device, TransformSlot::World, mesh.World);
  SetStreamSource(device, mesh.VertexBuffer, sizeof(ViewVertex));
  switch (mesh.Kind) {
    case IndexedTriangleList:
    case IndexedLineList:
      SetIndices(device, mesh.IndexBuffer);
      DrawIndexedPrimitive(
          device,
          mesh.Kind == IndexedTriangleList ? PrimitiveType::TriangleList : PrimitiveType::LineList,
          0, 0, mesh.Count, 0, mesh.IndexedPrimitiveCount);
      break;
    case LineStrip:
      SetIndices(device, nullptr);
      DrawPrimitive(device, PrimitiveType::LineStrip, 0, mesh.Count);
      break;
    case LineList:
      SetIndices(device, nullptr);
      DrawPrimitive(device, PrimitiveType::LineList, 0, mesh.Count);
      break;
    case TriangleList:
      SetIndices(device, nullptr);
      DrawPrimitive(device, PrimitiveType::TriangleList, 0, mesh.Count);
      break;
    default:
      break;
  }
}

// Each update finds its meshes through the slots its builder kept and skips what is not built.
void ApplyStoredModel() {
  if (!ColorSpaceView.HasAppliedModel) return;
  RecolorCube(ColorSpaceView.AppliedSimulationMatrix);
  UpdateCurves(ColorSpaceView.AppliedDeficiencyType, ColorSpaceView.AppliedDeficiencySeverity);
  UpdateChromaticity(ColorSpaceView.AppliedSimulationMatrix);
}

// The overlay (the lens's title, which a custom transform's name can make long) as fits
// between its left edge and the view's: the longest start of it that fits with "..." after
// it. Measured once per text and fonts, not at every frame.
const std::string& FittedOverlay() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (view.OverlayFittedValid && view.OverlayFittedFrom == view.OverlayText) {
    return view.OverlayFitted;
  }
  view.OverlayFittedValid = true;
  view.OverlayFittedFrom = view.OverlayText;
  view.OverlayFitted = view.OverlayText;
  const int32_t room = std::min(view.Width, ViewLength(OverlayRight)) - ViewLength(OverlayLeft) -
                       ViewLength(OverlayMargin);
  auto fits = [&](const std::string& text) {
    return MeasureFontText(view.LargeFont, text).Width <= room;
  };
  // A text the font cannot measure (no font) is drawn as it is.
  const int32_t width = MeasureFontText(view.LargeFont, view.OverlayText).Width;
  if (width == 0 || width <= room) return view.OverlayFitted;
  // The widths of the starts grow with their length: the longest that fits by halving.
  size_t low = 0, high = view.OverlayText.size();
  while (low < high) {
    const size_t middle = (low + high + 1) / 2;
    if (fits(view.OverlayText.substr(0, middle) + Ellipsis)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  std::string start = view.OverlayText.substr(0, low);
  while (!start.empty() && start.back() == ' ') start.pop_back();
  view.OverlayFitted = start + Ellipsis;
  return view.OverlayFitted;
}

// A lost device that can be reset is rebuilt from scratch, as a resize does, keeping the
// camera and showing the last simulation again.
void RebuildLostDevice() {
  ReleaseDeviceObjects();
  Initialise(ColorSpaceView.Window, ColorSpaceView.Width, ColorSpaceView.Height, false);
  ApplyStoredModel();
}

}  // namespace

int32_t ViewLength(int32_t length) { return ScaleLength(length, ColorSpaceView.Dpi); }

void ResetColorSpaceView() {
  ColorSpaceView.~ColorSpaceViewRecord();
  new (&ColorSpaceView) ColorSpaceViewRecord();
}

void ComposeWorld(ViewMesh& mesh) {
  mesh.World = Matrix4Translation(mesh.Position[0], mesh.Position[1], mesh.Position[2]);
  if (mesh.Rotation[0] != 0.0f || mesh.Rotation[1] != 0.0f || mesh.Rotation[2] != 0.0f) {
    mesh.World = Matrix4Multiply(
        Matrix4Multiply(
            Matrix4Multiply(Matrix4RotationX(mesh.Rotation[0]), Matrix4RotationY(mesh.Rotation[1])),
            Matrix4RotationZ(mesh.Rotation[2])),
        mesh.World);
  }
}

int32_t FinishMesh(ViewMesh& mesh, uint32_t viewId, PrimitiveKind kind, uint32_t count,
                   uint32_t indexedPrimitives, bool ownsIndexBuffer) {
  std::memset(mesh.Position, 0, sizeof(mesh.Position));
  std::memset(mesh.Rotation, 0, sizeof(mesh.Rotation));
  ComposeWorld(mesh);
  mesh.ViewId = viewId;
  mesh.Kind = kind;
  mesh.Count = count;
  mesh.IndexedPrimitiveCount = indexedPrimitives;
  mesh.OwnsIndexBuffer = ownsIndexBuffer;
  return ColorSpaceView.MeshCount++;
}

void SetupCamera(bool resetCamera) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (resetCamera) {
    view.View = Matrix4LookAtLH({0.0f, 0.0f, -5.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    SetTransform(view.Device, TransformSlot::View, view.View);
    float scale = 4.0f / 5.5f;
    view.View = Matrix4Multiply(Matrix4Scaling(scale, scale, scale), view.View);
  }
  // A window not yet laid out (zero width or height) would make the projection infinite.
  float aspect = view.Width > 0 && view.Height > 0
                     ? static_cast<float>(view.Width) / static_cast<float>(view.Height)
                     : 1.0f;
  SetTransform(view.Device, TransformSlot::Projection,
               Matrix4PerspectiveFovLH(VerticalFieldOfView, aspect, NearPlane, FarPlane));
}

void Initialise(void* window, int32_t width, int32_t height, bool resetCamera) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  // A second call without Reinitialise would otherwise leak the first device and its buffers.
  if (view.Direct3D || view.Device || view.LargeFont || view.SmallFont || view.HelpFont) {
    ReleaseDeviceObjects();
  }
  view.MeshCount = 0;
  view.Slots = ViewMeshSlots();
  view.Window = window;
  view.Width = width;
  view.Height = height;

  view.Direct3D = CreateDirect3D();
  view.Device =
      CreateRenderDevice(view.Direct3D, window, width, height, VertexProcessing::Hardware);
  if (!view.Device) {
    view.Device =
        CreateRenderDevice(view.Direct3D, window, width, height, VertexProcessing::Software);
  }

  SetPositionColorDeclaration(view.Device);
  SetRenderState(view.Device, RenderStateColorVertex, 1);
  SetRenderState(view.Device, RenderStateLighting, 0);
  SetRenderState(view.Device, RenderStateCullMode, CullNone);
  SetRenderState(view.Device, RenderStateZEnable, ZBufferTrue);

  view.LastMouseX = 0;
  view.LastMouseY = 0;

  SetupCamera(resetCamera);
  if (resetCamera) view.HomeView = view.View;

  view.LargeFont =
      CreateRenderFont(view.Device, ViewLength(LargeFontHeight), OutputPrecisionTrueTypeOnly);
  view.SmallFont =
      CreateRenderFont(view.Device, ViewLength(SmallFontHeight), OutputPrecisionDefault);
  FitHelpFont();
  view.OverlayFittedValid = false;

  BuildCube();
  BuildCurves(false);
  BuildCurves(true);
  BuildChromaticity();
  if (!view.Device && view.Window && view.DeviceMissing) view.DeviceMissing();
}

bool RetryDevice() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (view.Window == nullptr || view.Device != nullptr) return true;
  RebuildLostDevice();
  return view.Device != nullptr;
}

void ReleaseDeviceObjects() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  for (int32_t i = 0; i < view.MeshCount; ++i) {
    ViewMesh& mesh = view.Meshes[i];
    ReleaseVertexBuffer(mesh.VertexBuffer);
    if (mesh.OwnsIndexBuffer) ReleaseIndexBuffer(mesh.IndexBuffer);
    mesh.VertexBuffer = nullptr;
    mesh.IndexBuffer = nullptr;
  }
  view.MeshCount = 0;
  view.Slots = ViewMeshSlots();
  ReleaseFully(view.LargeFont, ReleaseFont);
  ReleaseFully(view.SmallFont, ReleaseFont);
  ReleaseFully(view.HelpFont, ReleaseFont);
  ReleaseFully(view.Device, ReleaseDevice);
  ReleaseFully(view.Direct3D, ReleaseDirect3D);
}

void Reinitialise(int32_t width, int32_t height) {
  if (width < 10 || height < 10) return;
  ReleaseDeviceObjects();
  Initialise(ColorSpaceView.Window, width, height, false);
}

void ScaleView(uint32_t dpi) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  dpi = UsableDpi(dpi);
  if (dpi == view.Dpi) return;
  view.Dpi = dpi;
  // Not yet initialised: the first Initialise takes the scaling.
  if (view.Window == nullptr) return;
  ReleaseDeviceObjects();
  Initialise(view.Window, view.Width, view.Height, false);
  ApplyStoredModel();
}

void ApplyTransform(const VisionModelRecord& model) {
  ColorSpaceViewRecord& view = ColorSpaceView;
  view.HasAppliedModel = true;
  view.AppliedSimulationMatrix = model.SimulationMatrix;
  view.AppliedDeficiencyType = model.DeficiencyType;
  view.AppliedDeficiencySeverity = model.DeficiencySeverity;
  ApplyStoredModel();
}

namespace {

// Truncation towards zero. A point the camera cannot project (w of 0: NaN or infinite) must
// not reach the integer conversion, and the label rectangles add to the result.
int32_t TruncatePixel(float value) {
  constexpr float limit = 1.0e6f;
  if (std::isnan(value)) return 0;
  if (value > limit) return static_cast<int32_t>(limit);
  if (value < -limit) return static_cast<int32_t>(-limit);
  return static_cast<int32_t>(value);
}

}  // namespace

RenderRect LabelRect(RenderFont* font, const std::string& text, PixelPoint at, int32_t boxWidth,
                     int32_t boxHeight) {
  const RenderTextSize size = MeasureFontText(font, text);
  const ColorSpaceViewRecord& view = ColorSpaceView;
  if (size.Width > 0 && size.Height > 0) {
    // The right or bottom edge first: a label larger than the view keeps its start in sight.
    if (at.X + size.Width > view.Width) at.X = view.Width - size.Width;
    if (at.Y + size.Height > view.Height) at.Y = view.Height - size.Height;
    at.X = std::max(at.X, 0);
    at.Y = std::max(at.Y, 0);
  }
  return {at.X, at.Y, at.X + std::max(boxWidth, size.Width),
          at.Y + std::max(boxHeight, size.Height)};
}

PixelPoint ProjectAnchor(float x, float y, int32_t horizontalShift) {
  RenderDevice* device = ColorSpaceView.Device;
  Matrix4 viewMatrix = GetTransform(device, TransformSlot::View);
  Matrix4 projection = GetTransform(device, TransformSlot::Projection);
  RenderViewport viewport = GetViewport(device);

  auto transform = [](Vector4 p, const Matrix4& m) {
    Vector4 q = Vec4Transform(p, m);
    return Vector4{q.X / q.W, q.Y / q.W, q.Z / q.W, 1.0f};
  };
  Vector4 p = transform({x, y, 0.0f, 1.0f}, Matrix4Identity());
  p = transform(p, viewMatrix);
  p = transform(p, projection);

  float width = static_cast<float>(viewport.Width);
  float height = static_cast<float>(viewport.Height);
  float px = width * p.X * 0.5f + static_cast<float>(viewport.X) +
             static_cast<float>(viewport.Width / 2) - static_cast<float>(horizontalShift);
  float py = static_cast<float>(viewport.Y) - height * p.Y * 0.5f +
             static_cast<float>(viewport.Height / 2);
  return {TruncatePixel(px), TruncatePixel(py)};
}

void RenderFrame() {
  ColorSpaceViewRecord& view = ColorSpaceView;
  if (!view.Device) return;  // no Direct3D: the window stays blank
  switch (TestCooperativeLevel(view.Device)) {
    case DeviceState::Ready:
      break;
    case DeviceState::Lost:
      return;  // not yet resettable; try again at the next frame
    case DeviceState::NeedsReset:
      RebuildLostDevice();
      if (!view.Device) return;
      break;
  }

  RenderDevice* device = view.Device;
  ClearTarget(device, BackgroundColor);
  ClearDepth(device, 1.0f);
  BeginScene(device);
  SetTransform(device, TransformSlot::View, view.ViewId == ViewCube ? view.View : view.HomeView);
  SetFVF(device, VertexFormatXyzDiffuse);
  for (int32_t i = 0; i < view.MeshCount; ++i) {
    if (view.Meshes[i].ViewId == view.ViewId) DrawMesh(view.Meshes[i]);
  }
  if (view.ViewId != ViewHelp) {
    const int32_t right = ViewLength(OverlayRight), bottom = ViewLength(210);
    const std::string& overlay = FittedOverlay();
    DrawFontText(view.LargeFont, overlay,
                 {ViewLength(OverlayLeft) + 1, ViewLength(10) + 1, right, bottom}, ShadowColor);
    DrawFontText(view.LargeFont, overlay, {ViewLength(OverlayLeft), ViewLength(10), right, bottom},
                 OverlayColor);
  }
  switch (view.ViewId) {
    case ViewCurves:
      DrawCurveLabels();
      break;
    case ViewChromaticity:
      DrawChromaticityLabels();
      break;
    case ViewHelp:
      DrawHelpText();
      break;
    default:
      break;
  }
  EndScene(device);
  // A failed Present (lost device) is caught by the cooperative-level test of the next frame.
  Present(device);
}
