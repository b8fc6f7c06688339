// The colour-space window driven through the shell's own handlers: the mouse turns the
// cube, and a new client size rebuilds the device without losing the turn or the
// simulation the views show.

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "color_space/color_space_view.h"
#include "shell/color_space_device.h"
#include "shell/startup.h"
#include "tests/windows/shell/shell_fixture.h"

namespace {

bool SameMatrix(const Matrix4& a, const Matrix4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

::testing::AssertionResult NearMatrix(const Matrix4& a, const Matrix4& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float d = a.M[r][c] - b.M[r][c];
      if (d > 1e-5f || d < -1e-5f) {
        return ::testing::AssertionFailure()
               << "element " << r << "," << c << ": " << a.M[r][c] << " vs " << b.M[r][c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
  HWND w = ShellState.ColorSpaceWindow;
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(fromX, fromY));
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((fromX + toX) / 2, (fromY + toY) / 2));
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(toX, toY));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(toX, toY));
}

std::vector<uint32_t> CubeColors() {
  std::vector<uint32_t> colors;
  const ViewMesh& solid = ColorSpaceView.Meshes[ColorSpaceView.Slots.CubeFaces];
  for (uint32_t i = 0; i < solid.Count; ++i) colors.push_back(solid.Vertices[i].Color);
  return colors;
}

TEST_F(ShellWindows, ALeftButtonDragTurnsTheCubeOnlyInTheCubeView) {
  const Matrix4 home = ColorSpaceView.HomeView;
  const Matrix4 start = ColorSpaceView.View;

  // Help, curves and diagram ignore the mouse.
  for (WPARAM key : {WPARAM{'E'}, WPARAM{'C'}}) {
    Key(key);
    Drag(100, 100, 160, 130);
    EXPECT_TRUE(SameMatrix(ColorSpaceView.View, start)) << static_cast<char>(key);
  }
  Key('R');
  ASSERT_EQ(ShellState.ViewId, 703);
  // Moving without a button only tracks the pointer.
  SendMessageA(ShellState.ColorSpaceWindow, WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
  EXPECT_TRUE(SameMatrix(ColorSpaceView.View, start));
  Drag(100, 100, 160, 130);
  EXPECT_FALSE(SameMatrix(ColorSpaceView.View, start));
  EXPECT_EQ(ColorSpaceView.LastMouseX, 160);
  EXPECT_EQ(ColorSpaceView.LastMouseY, 130);
  EXPECT_TRUE(SameMatrix(ColorSpaceView.HomeView, home));
}

TEST_F(ShellWindows, ResizingRebuildsTheDeviceAtTheNewSizeAndKeepsTheCamera) {
  Key('D');
  Key('R');
  Drag(100, 100, 170, 60);
  const Matrix4 turned = ColorSpaceView.View;
  const Matrix4 home = ColorSpaceView.HomeView;
  const std::vector<uint32_t> simulated = CubeColors();
  const bool hasDevice = ColorSpaceView.Device != nullptr;
  const int32_t width = ColorSpaceView.Width, height = ColorSpaceView.Height;

  // Resizing the main window moves the docked colour-space window, whose own size (and so
  // the device) stays as it is.
  ASSERT_TRUE(ShellState.ColorSpaceDocked);
  RenderDevice* device = ColorSpaceView.Device;
  RECT main = Outer(ShellState.MainWindow);
  MoveWindow(ShellState.MainWindow, main.left, main.top, 560, 430, TRUE);
  main = Outer(ShellState.MainWindow);
  EXPECT_EQ(Outer(ShellState.ColorSpaceWindow).left, main.right + 4);
  EXPECT_EQ(Outer(ShellState.ColorSpaceWindow).top, main.top);
  EXPECT_EQ(ColorSpaceView.Width, width);
  EXPECT_EQ(ColorSpaceView.Height, height);
  EXPECT_EQ(ColorSpaceView.Device, device);

  // A new client size of the colour-space window (the user dragging its border) rebuilds
  // the renderer at that size.
  const RECT cs = Outer(ShellState.ColorSpaceWindow);
  MoveWindow(ShellState.ColorSpaceWindow, cs.left, cs.top, 520, 300, TRUE);
  RECT client;
  GetClientRect(ShellState.ColorSpaceWindow, &client);
  ASSERT_NE(client.right, width);
  EXPECT_EQ(ColorSpaceView.Width, client.right);
  EXPECT_EQ(ColorSpaceView.Height, client.bottom);
  EXPECT_EQ(ShellState.ColorSpaceClientWidth, client.right);
  EXPECT_EQ(ShellState.ColorSpaceClientHeight, client.bottom);
  EXPECT_TRUE(ShellState.ColorSpaceDocked);
  EXPECT_TRUE(SameMatrix(ColorSpaceView.View, turned));
  EXPECT_TRUE(SameMatrix(ColorSpaceView.HomeView, home));
  // The rebuilt meshes show the current simulation again, not the untransformed cube.
  EXPECT_EQ(CubeColors(), simulated);
  EXPECT_EQ(ColorSpaceView.MeshCount, 13);

  if (!hasDevice) GTEST_SKIP() << "no Direct3D device under this Wine";
  ASSERT_NE(ColorSpaceView.Device, nullptr);
  const float aspect = static_cast<float>(client.right) / static_cast<float>(client.bottom);
  EXPECT_TRUE(NearMatrix(GetTransform(ColorSpaceView.Device, TransformSlot::Projection),
                         Matrix4PerspectiveFovLH(0.5235988f, aspect, 1.0f, 100.0f)));
  // The main loop's next frame fills a back buffer of the new size with the cube.
  SetFrameCapture(ColorSpaceView.Device, true);
  AfterMessage(WM_NULL);
  std::vector<uint32_t> pixels;
  int32_t frameWidth = 0, frameHeight = 0;
  ASSERT_TRUE(ReadCapturedFrame(ColorSpaceView.Device, &pixels, &frameWidth, &frameHeight));
  EXPECT_EQ(frameWidth, client.right);
  EXPECT_EQ(frameHeight, client.bottom);
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x506478u);  // background (80, 100, 120)
  const uint32_t centre =
      pixels[static_cast<size_t>(frameHeight / 2) * frameWidth + frameWidth / 2];
  EXPECT_NE(centre & 0xFFFFFF, 0x506478u);
}

}  // namespace

// The colour-space window left without a device does not wait for a resize: the retry
// timer builds a device again and then stops.
TEST_F(ShellWindows, AMissingDeviceIsRetriedOnATimer) {
  ASSERT_NE(ColorSpaceView.Device, nullptr);
  ReleaseDeviceObjects();
  ASSERT_NE(ColorSpaceView.DeviceMissing, nullptr);
  ColorSpaceView.DeviceMissing();
  const DWORD end = GetTickCount() + 3 * DeviceRetryMs;
  while (ColorSpaceView.Device == nullptr && static_cast<int32_t>(GetTickCount() - end) < 0) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  EXPECT_NE(ColorSpaceView.Device, nullptr);
  EXPECT_EQ(ColorSpaceView.MeshCount, 13);
  // Stopped once it succeeded: there is no timer left to kill.
  EXPECT_FALSE(KillTimer(ShellState.ColorSpaceWindow, DeviceRetryTimerId));
}

// Timers and paints of other windows come many times a second (the lens's own wake-ups,
// follow mode's pointer watch); the colour-space frame, a Direct3D draw, is made again
// after them only when what it shows changed. Any other message, or its own paint, draws.
TEST_F(ShellWindows, TheColorSpaceFrameIsDrawnAgainOnlyWhenItsContentChanged) {
  ASSERT_TRUE(ShellState.ColorSpaceShown && ShellState.ColorSpaceReady);
  AfterMessage(WM_NULL);
  char caption[200] = {};
  GetWindowTextA(ShellState.MainWindow, caption, sizeof caption);
  const struct {
    const char* Name;
    UINT Message;
    HWND Window;
    bool Draws;
  } cases[] = {
      {"a timer", WM_TIMER, nullptr, false},
      {"the lens's paint", WM_PAINT, ShellState.MagnifierControl, false},
      {"its own paint", WM_PAINT, ShellState.ColorSpaceWindow, true},
      {"a paint of unknown origin", WM_PAINT, nullptr, true},
      {"a key", WM_KEYDOWN, ShellState.MainWindow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ColorSpaceView.OverlayText = "not drawn";
    AfterMessage(c.Message, c.Window);
    EXPECT_EQ(ColorSpaceView.OverlayText, c.Draws ? std::string(caption) : "not drawn");
  }
  // A new title (a new transform) is drawn after a timer too.
  SetWindowTextA(ShellState.MainWindow, "another title");
  ColorSpaceView.OverlayText = "not drawn";
  AfterMessage(WM_TIMER);
  EXPECT_EQ(ColorSpaceView.OverlayText, "another title");
}
