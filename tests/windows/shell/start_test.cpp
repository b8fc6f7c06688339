#include <windows.h>

#include <cstring>

#include "color_space/color_space_view.h"
#include "shell/lens.h"
#include "shell/startup.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"

namespace {

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

TEST_F(ShellWindows, CreatesTheFourWindowsWithTheirClassesStylesAndCaptions) {
  const ShellStateRecord& s = ShellState;
  ASSERT_NE(s.MainWindow, nullptr);
  ASSERT_NE(s.MagnifierControl, nullptr);
  ASSERT_NE(s.StatusWindow, nullptr);
  ASSERT_NE(s.ColorSpaceWindow, nullptr);

  EXPECT_EQ(ClassOf(s.MainWindow), "WindowClassKWP");
  EXPECT_EQ(ClassOf(s.MagnifierControl), "Magnifier");
  EXPECT_EQ(ClassOf(s.StatusWindow), "WindowClassKWP2");
  EXPECT_EQ(ClassOf(s.ColorSpaceWindow), "WindowClassKWP2");

  EXPECT_EQ(Style(s.MainWindow) & ~WS_VISIBLE & ~WS_CLIPSIBLINGS, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(ExStyle(s.MainWindow) & (WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TRANSPARENT),
            WS_EX_LAYERED | WS_EX_TOPMOST);
  EXPECT_EQ(GetParent(s.MagnifierControl), s.MainWindow);
  EXPECT_EQ(Style(s.MagnifierControl) & (WS_CHILD | WS_VISIBLE | 0x0001),
            WS_CHILD | WS_VISIBLE | 0x0001);
  EXPECT_EQ(ExStyle(s.StatusWindow) & WS_EX_TOPMOST, WS_EX_TOPMOST);
  EXPECT_EQ(Style(s.StatusWindow) & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  EXPECT_EQ(Style(s.ColorSpaceWindow) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  BYTE alpha = 0;
  DWORD flags = 0;
  COLORREF key = 1;
  ASSERT_TRUE(GetLayeredWindowAttributes(s.MainWindow, &key, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));

  EXPECT_TRUE(Visible(s.MainWindow));
  EXPECT_FALSE(Visible(s.StatusWindow));
  EXPECT_TRUE(Visible(s.ColorSpaceWindow));
  EXPECT_EQ(Title(s.StatusWindow), "Hit Transparent, Press H to exit");
  EXPECT_EQ(Title(s.ColorSpaceWindow), "Color Space");
  // The title is the transform's, set by the second transform shown at start.
  EXPECT_NE(Title(s.MainWindow).find("Deuteranope"), std::string::npos) << Title(s.MainWindow);
  EXPECT_NE(Title(s.MainWindow).find("100% severity"), std::string::npos);
  EXPECT_NE(s.Menus.MainMenu, nullptr);
  EXPECT_TRUE(s.ColorSpaceReady);
}

TEST_F(ShellWindows, ClassesMagnifierCaptionAndDroppingAreAsRegistered) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (const char* name : {"WindowClassKWP", "WindowClassKWP2"}) {
    WNDCLASSEXA c = {};
    c.cbSize = sizeof(c);
    ASSERT_TRUE(GetClassInfoExA(instance, name, &c)) << name;
    EXPECT_EQ(c.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW)) << name;
    EXPECT_EQ(c.hCursor, LoadCursorA(nullptr, IDC_ARROW)) << name;
    EXPECT_EQ(c.hbrBackground, nullptr) << name;
    EXPECT_EQ(c.lpszMenuName, nullptr) << name;
  }
  // A name a screen reader can say, kept when X makes the control anew.
  EXPECT_EQ(Title(ShellState.MagnifierControl), "Chromavue lens view");
  Key('X');
  EXPECT_EQ(Title(ShellState.MagnifierControl), "Chromavue lens view");
  Key('X');
  // Dropping is enabled on the lens only.
  EXPECT_NE(ExStyle(ShellState.MainWindow) & WS_EX_ACCEPTFILES, 0);
  EXPECT_EQ(ExStyle(ShellState.StatusWindow) & WS_EX_ACCEPTFILES, 0);
  // The status window waits, hidden, at its creation rectangle.
  EXPECT_TRUE(SameRect(Outer(ShellState.StatusWindow), {0, 0, 400, 120}));
}

TEST_F(ShellWindows, FirstRunDocksTheHelpViewBesideACentredLens) {
  const RECT main = Outer(ShellState.MainWindow);
  EXPECT_TRUE(SameRect(main, StartRectangle()));
  EXPECT_EQ(ShellState.ViewId, 705);
  const RECT cs = Outer(ShellState.ColorSpaceWindow);
  EXPECT_EQ(cs.left, main.right + 4);
  EXPECT_EQ(cs.top, main.top);
  EXPECT_EQ(cs.right - cs.left, 400);
  EXPECT_EQ(cs.bottom - cs.top, 400);
  RECT client;
  GetClientRect(ShellState.ColorSpaceWindow, &client);
  EXPECT_EQ(ShellState.ColorSpaceClientWidth, client.right);
  EXPECT_EQ(ShellState.ColorSpaceClientHeight, client.bottom);
  EXPECT_EQ(ColorSpaceView.Width, client.right);
  EXPECT_EQ(ColorSpaceView.Height, client.bottom);

  // The magnifier fills the client area; the lens looks at the screen under it.
  RECT mainClient, magnifier;
  GetClientRect(ShellState.MainWindow, &mainClient);
  GetClientRect(ShellState.MagnifierControl, &magnifier);
  EXPECT_GE(magnifier.right, mainClient.right);
  EXPECT_GE(magnifier.bottom, mainClient.bottom);
  // Exactly the control's pixels, so the image is never scaled.
  POINT origin = {0, 0};
  ClientToScreen(ShellState.MainWindow, &origin);
  EXPECT_TRUE(SameRect(LensSourceRectangle(), {origin.x, origin.y, origin.x + magnifier.right,
                                               origin.y + magnifier.bottom}));
}

TEST_F(ShellWindows, MainLoopStepNamesTheViewAndHandsTheTitleToTheRenderer) {
  struct Case {
    int32_t View;
    const char* Caption;
  };
  const Case cases[] = {{702, "Photoreceptor Response Curves"},
                        {703, "RGB Cube"},
                        {704, "Chromaticity Diagram"},
                        {705, "Help"},
                        {706, "Help"}};  // no name: the caption stays as it was
  for (const Case& c : cases) {
    ShellState.ViewId = c.View;
    AfterMessage(WM_MOUSEMOVE);
    EXPECT_EQ(Title(ShellState.ColorSpaceWindow), c.Caption) << c.View;
    EXPECT_EQ(ColorSpaceView.ViewId, static_cast<uint32_t>(c.View));
    EXPECT_EQ(ColorSpaceView.OverlayText, Title(ShellState.MainWindow));
  }
}

TEST_F(ShellWindows, LensRepaintsAfterEveryMessageButAPaint) {
  // A paint must not schedule the next one: the paints would never end and timers (the
  // clipboard title's among them) would never come.
  RECT dirty;
  ValidateRect(ShellState.MagnifierControl, nullptr);
  AfterMessage(WM_PAINT);
  EXPECT_FALSE(GetUpdateRect(ShellState.MagnifierControl, &dirty, FALSE));
  for (UINT message : {WM_MOUSEMOVE, WM_KEYDOWN, WM_TIMER, WM_NULL}) {
    ValidateRect(ShellState.MagnifierControl, nullptr);
    AfterMessage(message);
    EXPECT_TRUE(GetUpdateRect(ShellState.MagnifierControl, &dirty, FALSE)) << message;
  }
  // The lens is aimed either way.
  MoveWindow(ShellState.MainWindow, 120, 70, 500, 400, FALSE);
  AfterMessage(WM_PAINT);
  EXPECT_TRUE(SameRect(ShellState.WindowRect, {120, 70, 620, 470}));
}

TEST_F(ShellWindows, TheClipboardTitleTimerFiresInTheMainLoop) {
  SetTimer(ShellState.MainWindow, 0, 50, nullptr);
  // Run the loop body until WM_TIMER arrives, at most two seconds.
  bool timer = false;
  const DWORD start = GetTickCount();
  MSG m;
  while (!timer && GetTickCount() - start < 2000) {
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    if (m.message == WM_TIMER && m.hwnd == ShellState.MainWindow) timer = true;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    AfterMessage(m.message);
  }
  KillTimer(ShellState.MainWindow, 0);
  EXPECT_TRUE(timer);
}

TEST_F(ShellWindows, UpdateLensFollowsTheMainWindow) {
  MoveWindow(ShellState.MainWindow, 101, 57, 501, 333, FALSE);
  UpdateLens();
  EXPECT_TRUE(SameRect(ShellState.WindowRect, {101, 57, 602, 390}));
  POINT origin = {0, 0};
  ClientToScreen(ShellState.MainWindow, &origin);
  RECT client;
  GetClientRect(ShellState.MainWindow, &client);
  // The client area on the screen, not up to the outer corner: that would scale it.
  EXPECT_TRUE(SameRect(LensSourceRectangle(),
                       {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom}));

  ShowWindow(ShellState.MainWindow, SW_MAXIMIZE);
  UpdateLens();
  // Maximised, the control covers the whole monitor from the client origin.
  const RECT source = LensSourceRectangle();
  ClientToScreen(ShellState.MainWindow, &(origin = {0, 0}));
  EXPECT_EQ(source.left, origin.x);
  EXPECT_EQ(source.top, origin.y);
  EXPECT_EQ(source.right - source.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(source.bottom - source.top, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(ShellWindows, ClosingTheSecondaryWindowsHidesThemAndKeepsTheProgram) {
  EXPECT_EQ(Send(ShellState.ColorSpaceWindow, WM_CLOSE), 0);
  EXPECT_FALSE(Visible(ShellState.ColorSpaceWindow));
  EXPECT_FALSE(ShellState.ColorSpaceShown);
  EXPECT_TRUE(IsWindow(ShellState.ColorSpaceWindow));

  Key('H');
  ASSERT_TRUE(Visible(ShellState.StatusWindow));
  EXPECT_EQ(Send(ShellState.StatusWindow, WM_CLOSE), 0);
  EXPECT_FALSE(Visible(ShellState.StatusWindow));
  EXPECT_TRUE(IsWindow(ShellState.StatusWindow));
  EXPECT_FALSE(ShellState.HitTransparent);
  EXPECT_EQ(ExStyle(ShellState.MainWindow) & WS_EX_TRANSPARENT, 0);

  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_TRUE(IsWindow(ShellState.MainWindow));
}

TEST_F(ShellWindows, ClosingTheMainWindowEndsTheLoopWithExitCodeZero) {
  Send(ShellState.MainWindow, WM_CLOSE);
  EXPECT_FALSE(IsWindow(ShellState.MainWindow));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0u);
  ShellState.MainWindow = nullptr;
  ShellState.MagnifierControl = nullptr;
}

class HiddenColorSpace : public ShellWindows {
 protected:
  void SetUp() override {
    ResetRecords();
    ShellState.ColorSpaceShown = false;  // the stored "ColorSpace" value 0
    CreateWindowsNow();
  }
};

TEST_F(HiddenColorSpace, StaysHiddenAndIsNotRendered) {
  EXPECT_FALSE(Visible(ShellState.ColorSpaceWindow));
  ColorSpaceView.OverlayText = "untouched";
  AfterMessage(WM_MOUSEMOVE);
  EXPECT_EQ(ColorSpaceView.OverlayText, "untouched");
  EXPECT_EQ(Title(ShellState.ColorSpaceWindow), "Color Space");
}

// Without the "Magnifier" class the lens control cannot be made: start-up stops there.
class NoMagnifierClass : public ShellWindows {
 protected:
  void SetUp() override {
    ResetRecords();
    StartTransformSession();
  }
};

TEST_F(NoMagnifierClass, StartStopsBeforeTheSecondaryWindows) {
  EXPECT_FALSE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  EXPECT_EQ(ShellState.MagnifierControl, nullptr);
  EXPECT_EQ(ShellState.StatusWindow, nullptr);
  EXPECT_EQ(ShellState.ColorSpaceWindow, nullptr);
  EXPECT_FALSE(ShellState.ColorSpaceReady);
  EXPECT_EQ(ShellState.Menus.MainMenu, nullptr);
}

// A stored custom selection is applied first and again after the menus exist.
class StartsInCustomMode : public ShellWindows {
 protected:
  void SetUp() override {
    ResetRecords();
    CustomTransform a;
    a.Name = "First";
    CustomTransform b;
    b.Name = "Second";
    SetCustomTransforms({a, b});
    EditTransformSettings([&](TransformSettingsRecord& s) {
      s.Mode = Custom;
      s.CustomIndex = 1;
    });
    CreateWindowsNow();
  }
};

TEST_F(StartsInCustomMode, ShowsTheStoredCustomTransform) {
  EXPECT_EQ(Session().Settings.Mode, Custom);
  EXPECT_EQ(Session().Settings.CustomIndex, 1);
  EXPECT_EQ(Title(ShellState.MainWindow), "Second");
}

TEST_F(ShellWindows, EarlyMessagesActOnNothingThatDoesNotExist) {
  // A second start-up's messages before the handles exist: nothing may touch a window.
  ShellStateRecord saved = ShellState;
  ShellState.MagnifierControl = nullptr;
  ShellState.ColorSpaceReady = false;
  UpdateLens();
  FitMagnifier();
  DockColorSpace();
  const RECT cs = Outer(saved.ColorSpaceWindow);
  Send(saved.MainWindow, WM_SIZE, 0, 0);
  EXPECT_TRUE(SameRect(Outer(saved.ColorSpaceWindow), cs));
  ShellState = saved;
}

}  // namespace
