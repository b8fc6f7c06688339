#pragma once

// ColorSpaceView: the renderer of the "Color Space" window. Its mesh table, camera and label
// positions are plain data; the device is reached only through render_device.h.

#include <cstdint>
#include <string>

#include "color_space/matrix4.h"
#include "color_space/render_device.h"
#include "rules/command_ids.h"
#include "rules/display_scale.h"
#include "vision_model/matrix3.h"
#include "vision_model/spectrum.h"

struct VisionModelRecord;

// View identifiers: the command identifiers that select the views.
constexpr uint32_t ViewCurves = ViewCurvesId;
constexpr uint32_t ViewCube = ViewCubeId;
constexpr uint32_t ViewChromaticity = ViewChromaticityId;
constexpr uint32_t ViewHelp = ViewHelpId;
constexpr uint32_t ViewReferenceCurves = ViewReferenceCurvesId;

constexpr int32_t MaxMeshes = 100;
constexpr int32_t MaxMeshVertices = 2000;
constexpr int32_t MaxLabels = 50;
// Font heights at 100 %: the overlay and help text, the axis and wavelength labels.
constexpr int32_t LargeFontHeight = 16;
constexpr int32_t SmallFontHeight = 14;

// Mouse key-state bits of WM_MOUSEMOVE's wParam.
constexpr uint32_t MouseLeftButton = 0x1;   // MK_LBUTTON
constexpr uint32_t MouseRightButton = 0x2;  // MK_RBUTTON
constexpr uint32_t MouseShift = 0x4;        // MK_SHIFT

// Layout of the flexible vertex format XYZ | DIFFUSE: 16 bytes.
struct ViewVertex {
  float X = 0.0f, Y = 0.0f, Z = 0.0f;
  uint32_t Color = 0;  // D3DCOLOR: alpha, red, green, blue from the most significant byte
};
static_assert(sizeof(ViewVertex) == 16, "ViewVertex must match FVF 0x42");

enum PrimitiveKind : uint32_t {
  IndexedTriangleList = 0,
  IndexedLineList = 1,
  LineStrip = 2,
  LineList = 3,
  TriangleList = 4,
};

struct ViewMesh {
  Matrix4 World;
  float Position[3] = {};
  float Rotation[3] = {};
  uint32_t ViewId = 0;
  uint32_t Count = 0;  // vertices for the indexed kinds, primitives otherwise
  uint32_t Kind = 0;
  uint32_t IndexedPrimitiveCount = 0;
  ViewVertex Vertices[MaxMeshVertices];
  bool OwnsIndexBuffer = false;
  RenderVertexBuffer* VertexBuffer = nullptr;
  RenderIndexBuffer* IndexBuffer = nullptr;
};

// The three cone curves one BuildCurves call made, as slots of the mesh table.
struct ConeCurveSlots {
  int32_t S = -1, L = -1, M = -1;
};

// Where each builder put its meshes, so that the later updates find them whatever else was
// built before; -1 until built.
struct ViewMeshSlots {
  int32_t CubeFaces = -1;  // recoloured by RecolorCube
  int32_t CubeEdges = -1;
  ConeCurveSlots ReferenceCurves;  // the normal observer, drawn grey under the others
  int32_t CurveAxis = -1;
  ConeCurveSlots ObserverCurves;  // moved by UpdateCurves
  int32_t Locus = -1;
  int32_t ReferenceGamut = -1;
  int32_t SimulatedFill = -1;   // recoloured by UpdateChromaticity
  int32_t SimulatedGamut = -1;  // likewise
};

struct PrimaryTristimulus {
  double X = 0.0, Y = 0.0, Z = 0.0;
};

struct ColorSpaceViewRecord {
  void* Window = nullptr;  // HWND of the colour-space window
  std::string OverlayText;
  RenderDirect3D* Direct3D = nullptr;
  RenderDevice* Device = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t ViewId = 0;
  Spectrum ConeL;
  Spectrum ConeM;
  Spectrum ConeS;
  Spectrum Transmittance;
  Spectrum CmfX;
  Spectrum CmfY;
  Spectrum CmfZ;
  Spectrum PrimarySpectrumR;
  Spectrum PrimarySpectrumG;
  Spectrum PrimarySpectrumB;
  PrimaryTristimulus PrimaryXYZ[3];  // red, green, blue
  int32_t LabelCount = 0;
  int32_t LabelWavelength[MaxLabels] = {};
  float LabelX[MaxLabels] = {};
  float LabelY[MaxLabels] = {};
  float LabelSide[MaxLabels] = {};
  std::string LabelText[MaxLabels];
  Matrix4 View;
  Matrix4 HomeView;
  RenderFont* LargeFont = nullptr;
  RenderFont* SmallFont = nullptr;
  // The help text's font where it would not fit the view in LargeFont (a wider face than
  // asked for, a small window): the same font at the largest height at which it does. Null
  // while LargeFont fits.
  RenderFont* HelpFont = nullptr;
  bool AxisLockArmed = false;
  bool AxisLockHorizontal = false;
  int32_t LastMouseX = 0;
  int32_t LastMouseY = 0;
  int32_t MeshCount = 0;
  ViewMesh Meshes[MaxMeshes];
  ViewMeshSlots Slots;
  // OverlayText as last drawn: shortened with "..." where it is wider than the view. Made
  // again when the text or the fonts change.
  std::string OverlayFittedFrom;
  std::string OverlayFitted;
  bool OverlayFittedValid = false;
  // The scaling the text and its places are drawn at; the meshes follow the window's size.
  uint32_t Dpi = DefaultDpi;
  // Called whenever an Initialise for a window is left without a device, so that the shell
  // can try again later (RetryDevice) rather than only at the next resize.
  void (*DeviceMissing)() = nullptr;

  // The last simulation handed to ApplyTransform, so that a rebuild after a lost device
  // shows it again.
  bool HasAppliedModel = false;
  Matrix3 AppliedSimulationMatrix;
  int32_t AppliedDeficiencyType = 0;
  double AppliedDeficiencySeverity = 0.0;
};

// The single instance. It is large (the mesh table holds 200 000 vertices): never copy it
// onto the stack.
extern ColorSpaceViewRecord ColorSpaceView;

// --- Operations the shell calls -------------------------------------------------------

// Builds the device, the fonts and all meshes for window (an HWND) at width x height.
// Without Direct3D the meshes are still built and the window stays blank.
void Initialise(void* window, int32_t width, int32_t height, bool resetCamera);

// Releases every Direct3D object and initialises again at the new size, keeping the camera.
// Does nothing when width or height is below 10.
void Reinitialise(int32_t width, int32_t height);

// Without a device for the window: builds everything again, keeping the camera and showing
// the last simulation. True when a device exists afterwards, or there is no window to
// draw in.
bool RetryDevice();

// Draws the text at dpi from now on (the monitor's scaling changed); rebuilds the fonts,
// keeping the camera and the last simulation, when it differs from the scaling in use.
void ScaleView(uint32_t dpi);

// Draws one frame of ViewId (the shell sets ViewId and OverlayText first).
void RenderFrame();

// Lets the views follow the model's SimulationMatrix, DeficiencyType and DeficiencySeverity.
void ApplyTransform(const VisionModelRecord& model);

// WM_LBUTTONDOWN in view 703: arms the axis lock and remembers the position.
void BeginRotation(int32_t x, int32_t y);

// WM_MOUSEMOVE in view 703: keyFlags is the message's wParam (MK_* bits).
void RotateByMouse(uint32_t keyFlags, int32_t x, int32_t y);

// --- Internal steps, exposed for the view builders and the tests -----------------------

// A length laid out at 100 %, at the view's scaling.
int32_t ViewLength(int32_t length);

void ComposeWorld(ViewMesh& mesh);
// Every builder's last step: the mesh sits at the origin unturned, draws count (vertices for
// the indexed kinds, primitives otherwise) in viewId, and takes the next slot, which it
// returns for the builder to keep.
int32_t FinishMesh(ViewMesh& mesh, uint32_t viewId, PrimitiveKind kind, uint32_t count,
                   uint32_t indexedPrimitives, bool ownsIndexBuffer);
void SetupCamera(bool resetCamera);

struct PixelPoint {
  int32_t X = 0;
  int32_t Y = 0;
};
// A world point (x, y, 0) of the curve and diagram meshes as a window pixel, by the
// device's current view and projection transforms and viewport.
PixelPoint ProjectAnchor(float x, float y, int32_t horizontalShift);

// Releases every Direct3D object the view holds and clears the references.
void ReleaseDeviceObjects();

// Where a label drawn from the top-left corner at goes: a box of at least boxWidth x
// boxHeight, as large as the text measures, moved back inside the view where the measured
// text would cross one of its edges.
RenderRect LabelRect(RenderFont* font, const std::string& text, PixelPoint at, int32_t boxWidth,
                     int32_t boxHeight);

// D3DCOLOR of an opaque colour.
constexpr uint32_t OpaqueColor(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// RGB cube (view 703).
void BuildCube();
void RecolorCube(const Matrix3& simulation);

// Photoreceptor response curves (views 702 and 706).
void BuildCurves(bool normal);
void UpdateCurves(int32_t deficiencyType, double deficiencySeverity);
void DrawCurveLabels();

// Chromaticity diagram (view 704).
void BuildChromaticity();
void UpdateChromaticity(const Matrix3& simulation);
void DrawChromaticityLabels();

// Help (view 705).
constexpr int32_t HelpLineCount = 20;
struct HelpLine {
  const char* Text;
  int32_t X;
  uint32_t Color;
  int32_t Gap;
};
extern const HelpLine HelpLines[HelpLineCount];
// The lowest line height of the help text, at 100 %, before it is no longer readable: a
// view too small even for that draws at this height and clips.
constexpr int32_t MinimumHelpFontHeight = 8;
// After the fonts are made: HelpFont for the view's size, when LargeFont does not fit.
void FitHelpFont();
// The font the help text is drawn with.
RenderFont* HelpTextFont();
void DrawHelpText();

// Puts the record back to its start state in place (it is too large for a temporary).
// Releases nothing: call ReleaseDeviceObjects first if a device exists.
void ResetColorSpaceView();
