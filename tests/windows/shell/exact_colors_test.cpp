// Key X and its menu item: the lens's control is made anew for the program's own renderer
// and back, the title keeps the transform's name, the check mark follows, and the copy
// takes the renderer's image.
#include <windows.h>

#include <string>
#include <vector>

#include "shell/clipboard.h"
#include "rules/command_ids.h"
#include "shell/lens.h"
#include "shell/magnification.h"
#include "shell/own_renderer.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"

namespace {

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

bool Checked() {
  return (GetMenuState(ShellState.Menus.ViewOptionsMenu, ExactColorsId, MF_BYCOMMAND) &
          MF_CHECKED) != 0;
}

void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      LensAfterMessage();
    }
    LensAfterMessage();
    Sleep(5);
  } while (static_cast<int32_t>(GetTickCount() - end) < 0);
}

// The lens's client area as the clipboard's CF_DIB holds it, 0xRRGGBB row by row from the
// top; empty when there is none.
std::vector<uint32_t> ClipboardPixels(int* width, int* height) {
  std::vector<uint32_t> pixels;
  if (!OpenClipboard(nullptr)) return pixels;
  HANDLE data = GetClipboardData(CF_DIB);
  const auto* info = data != nullptr ? static_cast<const BITMAPINFO*>(GlobalLock(data)) : nullptr;
  if (info != nullptr) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT,
                                    reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize,
                                    info, DIB_RGB_COLORS);
    *width = info->bmiHeader.biWidth;
    *height = info->bmiHeader.biHeight;
    BITMAPINFO out = {};
    out.bmiHeader.biSize = sizeof out.bmiHeader;
    out.bmiHeader.biWidth = *width;
    out.bmiHeader.biHeight = -*height;
    out.bmiHeader.biPlanes = 1;
    out.bmiHeader.biBitCount = 32;
    pixels.resize(static_cast<size_t>(*width) * *height);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(*height), pixels.data(), &out, DIB_RGB_COLORS);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return pixels;
}

}  // namespace

TEST_F(ShellWindows, XSwitchesTheLensToLinearLightAndBack) {
  EXPECT_FALSE(ShellState.ExactColors);
  EXPECT_FALSE(Checked());
  EXPECT_EQ(ClassOf(ShellState.MagnifierControl), LENS_MAGNIFIER_CLASS);
  Key('P');
  const std::string title = Title(ShellState.MainWindow);
  // By key, then by the menu's command; the same again switches it off.
  for (bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "key X" : "menu item");
    const auto press = [byKey] {
      if (byKey) {
        Key('X');
      } else {
        Command(ExactColorsId);
      }
    };
    press();
    EXPECT_TRUE(ShellState.ExactColors);
    EXPECT_TRUE(LensUsesOwnRenderer());
    EXPECT_TRUE(Checked());
    HWND control = ShellState.MagnifierControl;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), LENS_OWN_CLASS);
    EXPECT_EQ(GetParent(control), ShellState.MainWindow);
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_NE(Style(control) & LENS_MS_SHOWMAGNIFIEDCURSOR, 0);
    // The control fills the client area, and the mouse still goes to the lens's window.
    RECT client = {}, lens = {};
    GetClientRect(ShellState.MainWindow, &client);
    GetClientRect(control, &lens);
    EXPECT_TRUE(SameRect(lens, client));
    EXPECT_EQ(Send(control, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    // Under Wine the program's windows are in every capture: the cache serves.
    EXPECT_FALSE(LensReadsScreenDirectly());
    // The title says so, as it does for the viewing modes.
    EXPECT_EQ(Title(ShellState.MainWindow), title + " - Exact Colours");
    // Other keys act as before, on the new control.
    Key('D');
    EXPECT_EQ(Session().Settings.Mode, Deutan);
    EXPECT_NE(Title(ShellState.MainWindow), title);
    Key('P');
    EXPECT_EQ(Title(ShellState.MainWindow), title + " - Exact Colours");
    EXPECT_EQ(ShellState.MagnifierControl, control);

    press();
    EXPECT_FALSE(ShellState.ExactColors);
    EXPECT_FALSE(LensUsesOwnRenderer());
    EXPECT_TRUE(LensUsesStandIn());
    EXPECT_FALSE(Checked());
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(ClassOf(ShellState.MagnifierControl), LENS_MAGNIFIER_CLASS);
    EXPECT_EQ(Title(ShellState.MainWindow), title);
  }
}

// With exact colours the copy is the renderer's image of the lens, as the screen shows it.
TEST_F(ShellWindows, CopyInExactColorsTakesTheRenderersImage) {
  Key('X');
  ASSERT_TRUE(LensUsesOwnRenderer());
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  Pump(300);
  Command(static_cast<int>(Session().CustomTransforms.size()) + CommandOffset::CopyToClipboard);
  EXPECT_EQ(Title(ShellState.MainWindow), CopiedTitle);
  int width = 0, height = 0;
  const std::vector<uint32_t> copied = ClipboardPixels(&width, &height);
  RECT client = {};
  GetClientRect(ShellState.MagnifierControl, &client);
  ASSERT_EQ(width, client.right);
  ASSERT_EQ(height, client.bottom);
  // The image on the clipboard is the one the renderer keeps: bottom-up DIB rows read back
  // top-down here, so compare with a fresh copy of that image.
  HBITMAP frame = LensCopyFrame(ShellState.MagnifierControl);
  ASSERT_NE(frame, nullptr);
  std::vector<uint32_t> kept(static_cast<size_t>(width) * height);
  BITMAPINFO out = {};
  out.bmiHeader.biSize = sizeof out.bmiHeader;
  out.bmiHeader.biWidth = width;
  out.bmiHeader.biHeight = -height;
  out.bmiHeader.biPlanes = 1;
  out.bmiHeader.biBitCount = 32;
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, frame, 0, static_cast<UINT>(height), kept.data(), &out, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(frame);
  for (uint32_t& p : kept) p &= 0xFFFFFF;
  int differing = 0;
  for (size_t i = 0; i < kept.size(); ++i) differing += kept[i] != copied[i];
  EXPECT_EQ(differing, 0);
  Key('X');
}
