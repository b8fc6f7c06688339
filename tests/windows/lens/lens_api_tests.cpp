// The lens against a Magnification.dll in System32 (a recording fake): the functions are
// found at run time and handed the data in the platform's layouts. Built three times: with
// a complete DLL; with one that lacks MagSetColorEffect, and with one marked as Wine's own
// DLL, where the stand-in must take over.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/clipboard.h"
#include "rules/command_ids.h"
#include "shell/lens.h"
#include "shell/lens_refresh.h"
#include "shell/lens_view_modes.h"
#include "shell/lens_window.h"
#include "shell/monitors.h"
#include "shell/magnification.h"
#include "shell/magnifier_standin.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/system_dlls.h"
#include "transform/transform_settings.h"
#include "tests/windows/lens/fake_in_system32.h"
#include "tests/windows/lens/fake_magnification.h"
#include "tests/windows/lens/lens_program.h"
#include "tests/windows/transform_session.h"

namespace {

const ::testing::Environment* const FakeEnvironment =
    ::testing::AddGlobalTestEnvironment(new FakeInSystem32);

template <typename T>
T Proc(HMODULE dll, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

class LensApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same module the lens loads: this reference keeps it, and its log, alive.
    Dll = LoadLibraryExA("Magnification.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(Dll, nullptr) << "the fake Magnification.dll must be in System32";
    auto getLog = Proc<FakeMagnificationGetLogProc>(Dll, "FakeMagnificationGetLog");
    SetResult =
        Proc<FakeMagnificationSetInitializeResultProc>(Dll, "FakeMagnificationSetInitializeResult");
    ASSERT_NE(getLog, nullptr);
    ASSERT_NE(SetResult, nullptr);
    Log = getLog();
    *Log = {};
    SetResult(TRUE);
  }
  void TearDown() override {
    LensUninitialize();
    FreeLibrary(Dll);
  }
  HMODULE Dll = nullptr;
  FakeMagnificationLog* Log = nullptr;
  FakeMagnificationSetInitializeResultProc SetResult = nullptr;
};

#if defined(FAKE_MAGNIFICATION_WINE_BUILTIN)

// Wine's own magnification.dll exports every function and its MagInitialize aborts the
// process: the lens takes it for no DLL, and a whole start runs on the stand-in without a
// call into it. Wine 10's loader puts its own builtin in place of the marked fake; under
// Wine 8 (and Windows) the fake is the module the lens meets, and a call to its
// MagInitialize ends the test.
TEST(LensOnWineBuiltinDll, TheStandInServesAndNothingReachesTheDll) {
  HMODULE dll = LoadLibraryExA("Magnification.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(dll, nullptr);
  EXPECT_TRUE(IsWineBuiltinModule(dll)) << "the marker in the loaded image";
  EXPECT_NE(GetProcAddress(dll, "MagInitialize"), nullptr) << "every export is there";
  auto getLog = Proc<FakeMagnificationGetLogProc>(dll, "FakeMagnificationGetLog");
  FakeMagnificationLog* log = getLog != nullptr ? getLog() : nullptr;
  if (log == nullptr) std::printf("Wine's own magnification.dll stands in for the fake\n");

  ShellState = {};
  ResetTransformSession();
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  ShellState.WindowRect = {(w - 500) / 2, (h - 400) / 2, (w + 500) / 2, (h + 400) / 2};
  ASSERT_TRUE(LensInitialize());
  EXPECT_TRUE(LensUsesStandIn());
  StartTransformSession();
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  char name[64] = {};
  GetClassNameA(ShellState.MagnifierControl, name, sizeof name);
  EXPECT_STREQ(name, LENS_MAGNIFIER_CLASS);
  WNDCLASSEXA c = {};
  c.cbSize = sizeof c;
  EXPECT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), LENS_MAGNIFIER_CLASS, &c))
      << "the stand-in's own class, not one the DLL registered";
  UpdateLens();
  LensAfterMessage();
  DestroyShellWindows();
  LensUninitialize();
  ShellState = {};
  ResetTransformSession();
  if (log != nullptr) {
    EXPECT_EQ(log->Initialize + log->Uninitialize + log->SetWindowSource + log->SetWindowTransform +
                  log->SetColorEffect,
              0);
  }
  FreeLibrary(dll);
}

#elif !defined(FAKE_MAGNIFICATION_PARTIAL)

TEST_F(LensApiTest, HandsEveryCallToTheDll) {
  ASSERT_TRUE(LensInitialize());
  EXPECT_FALSE(LensUsesStandIn());
  EXPECT_EQ(Log->Initialize, 1);
  HWND control = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));

  LensSetWindowTransformIdentity(control);
  EXPECT_EQ(Log->SetWindowTransform, 1);
  EXPECT_EQ(Log->Window, control);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(Log->Transform[i][j], i == j ? 1.0f : 0.0f);
  }

  const RECT source = {-5, 17, 640, 480};
  LensSetWindowSource(control, source);
  EXPECT_EQ(Log->SetWindowSource, 1);
  EXPECT_TRUE(EqualRect(&Log->Source, &source));

  ColorEffectMatrix effect;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) effect.M[i][j] = static_cast<float>(i * 10 + j) + 0.5f;
  }
  LensSetColorEffect(control, effect);
  EXPECT_EQ(Log->SetColorEffect, 1);
  EXPECT_EQ(std::memcmp(Log->Effect, effect.M, sizeof effect.M), 0)
      << "the matrix goes over element by element, row i column j";

  // The stand-in's steps do nothing with the real API.
  LensPrepareFirstShow();
  LensAfterMessage();
  EXPECT_EQ(Log->SetWindowSource + Log->SetColorEffect + Log->SetWindowTransform, 3);

  LensUninitialize();
  EXPECT_EQ(Log->Uninitialize, 1);
  // After uninitialising nothing reaches the DLL any more.
  LensSetColorEffect(control, effect);
  EXPECT_EQ(Log->SetColorEffect, 1);
}

std::string Title(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

// What the second thread of the live-lens test saw while the program's own loop ran.
struct LiveLensObservation {
  double PaintsPerSecond = 0;
  RECT SourceBefore = {}, SourceAfter = {};
  std::string TitleBefore, TitleWhileCopied, TitleAfter;
  double TitleBackAfterMs = -1;
};

// Driven from a second thread, so that nothing reaches the loop but what the program
// itself makes: reading a title is a sent message, which the loop never sees.
LiveLensObservation ObserveLiveLens(HMODULE dll) {
  auto paints = Proc<FakeMagnificationPaintsProc>(dll, "FakeMagnificationPaints");
  auto source = Proc<FakeMagnificationSourceProc>(dll, "FakeMagnificationSource");
  const HWND main = ShellState.MainWindow;
  LiveLensObservation seen;
  Sleep(300);
  const LONG paintsBefore = paints();
  const DWORD start = GetTickCount();
  Sleep(1000);
  seen.PaintsPerSecond = (paints() - paintsBefore) * 1000.0 / (GetTickCount() - start);

  seen.SourceBefore = source();
  PostMessageA(main, WM_KEYDOWN, VK_RIGHT, 0);
  Sleep(300);
  seen.SourceAfter = source();

  seen.TitleBefore = Title(main);
  PostMessageA(main, WM_COMMAND, CommandOffset::CopyToClipboard,
               0);  // no custom transforms: n is 0
  const DWORD copied = GetTickCount();
  Sleep(500);
  seen.TitleWhileCopied = Title(main);
  while (GetTickCount() - copied < 10000) {
    if (Title(main) == seen.TitleBefore) {
      seen.TitleBackAfterMs = GetTickCount() - copied;
      break;
    }
    Sleep(50);
  }
  seen.TitleAfter = Title(main);
  return seen;
}

// The real magnifier control renders only when invalidated: the loop must keep a still
// lens live by itself, keep aiming it, and leave the clipboard's timer working; on the
// high-resolution timer and on SetTimer alike.
TEST_F(LensApiTest, StillLensRepaintsAtDisplayRateThroughTheLoop) {
  struct Case {
    const char* Name;
    bool HighResolution;
    LensClock Clock;
    double MinimumPaintsPerSecond;
  };
  // SetTimer is as coarse as the system's timer (15.6 ms on Windows): at least every
  // other frame.
  const Case cases[] = {{"high-resolution timer", true, LensClock::HighResolution, 50.0},
                        {"SetTimer", false, LensClock::UserTimer, 30.0}};
  for (const Case& c : cases) {
    LensRefreshHighResolutionAllowed = c.HighResolution;
    LiveLensObservation seen;
    LensClock clock = LensClock::None;
    RunLoopObserved(LensPath::RealApi, [&] {
      Sleep(200);
      clock = LensRefreshClock();
      seen = ObserveLiveLens(Dll);
    });
    LensRefreshHighResolutionAllowed = true;
    LensUninitialize();
    *Log = {};

    EXPECT_EQ(static_cast<int>(clock), static_cast<int>(c.Clock)) << c.Name;
    EXPECT_GE(seen.PaintsPerSecond, c.MinimumPaintsPerSecond)
        << c.Name << ": with no input the lens must still repaint";
    EXPECT_EQ(seen.SourceAfter.left, seen.SourceBefore.left + 1)
        << c.Name << ": the arrow key moved the lens";
    EXPECT_EQ(seen.SourceAfter.top, seen.SourceBefore.top) << c.Name;
    EXPECT_EQ(seen.TitleWhileCopied, CopiedTitle) << c.Name;
    EXPECT_EQ(seen.TitleAfter, seen.TitleBefore) << c.Name;
    EXPECT_GE(seen.TitleBackAfterMs, ClipboardTimerMs - 100.0) << c.Name;
  }
}

LONG PaintsOver(FakeMagnificationPaintsProc paints, DWORD ms) {
  const LONG before = paints();
  Sleep(ms);
  return paints() - before;
}

HWND VisibleMenu() {
  HWND menu = FindWindowA("#32768", nullptr);
  return menu != nullptr && IsWindowVisible(menu) ? menu : nullptr;
}

// A modal loop (here the popup menu, opened by a right click on the control, which takes
// the mouse itself) still dispatches the refresh.
TEST_F(LensApiTest, PaintsContinueWhileThePopupMenuIsOpen) {
  auto paints = Proc<FakeMagnificationPaintsProc>(Dll, "FakeMagnificationPaints");
  bool opened = false;
  LONG paintsWhileOpen = 0;
  RunLoopObserved(LensPath::RealApi, [&] {
    Sleep(300);
    PostMessageA(ShellState.MagnifierControl, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    for (int i = 0; i < 100 && VisibleMenu() == nullptr; ++i) Sleep(20);
    opened = VisibleMenu() != nullptr;
    paintsWhileOpen = PaintsOver(paints, 500);
    SendMessageTimeoutA(ShellState.MainWindow, WM_CANCELMODE, 0, 0, SMTO_NORMAL, 2000, nullptr);
    for (int i = 0; i < 100 && VisibleMenu() != nullptr; ++i) Sleep(20);
  });
  EXPECT_TRUE(opened) << "a right click on the control opens the lens's menu";
  EXPECT_GE(paintsWhileOpen, 20) << "half a second at the display's rate";
}

// A full queue refuses the clock's posts: the next tick posts again, and the modal loop
// still refreshes once the queue takes them.
LONG RefusedPosts = 0;
BOOL WINAPI RefuseTheFirstPosts(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (InterlockedIncrement(&RefusedPosts) <= 3) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  return PostMessageA(window, message, wParam, lParam);
}

TEST_F(LensApiTest, PaintsContinueInAModalLoopAfterRefusedPosts) {
  auto paints = Proc<FakeMagnificationPaintsProc>(Dll, "FakeMagnificationPaints");
  const LensRefreshCalls system = LensRefreshSystem;
  RefusedPosts = 0;
  LensRefreshSystem.PostMessage = RefuseTheFirstPosts;
  bool opened = false;
  LONG paintsWhileOpen = 0;
  RunLoopObserved(LensPath::RealApi, [&] {
    Sleep(300);
    PostMessageA(ShellState.MagnifierControl, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    for (int i = 0; i < 100 && VisibleMenu() == nullptr; ++i) Sleep(20);
    opened = VisibleMenu() != nullptr;
    Sleep(200);  // the refused posts come first
    paintsWhileOpen = PaintsOver(paints, 500);
    SendMessageTimeoutA(ShellState.MainWindow, WM_CANCELMODE, 0, 0, SMTO_NORMAL, 2000, nullptr);
    for (int i = 0; i < 100 && VisibleMenu() != nullptr; ++i) Sleep(20);
  });
  LensRefreshSystem = system;
  EXPECT_TRUE(opened);
  EXPECT_GT(RefusedPosts, 3) << "the clock posted again after the refusals";
  EXPECT_GE(paintsWhileOpen, 20) << "half a second at the display's rate";
}

// Each pause posted to the refresh window as the system sends it, or the lens minimised
// or hidden: no paint until it ends, and the clock stopped meanwhile.
TEST_F(LensApiTest, NoPaintsWhileTheSessionIsLockedTheDisplayOffOrTheLensAway) {
  auto paints = Proc<FakeMagnificationPaintsProc>(Dll, "FakeMagnificationPaints");
  struct DisplayState {
    POWERBROADCAST_SETTING Setting;
    BYTE Rest[3];
  };
  static DisplayState off = {}, on = {};
  const GUID display = {
      0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
  off.Setting.PowerSetting = on.Setting.PowerSetting = display;
  off.Setting.DataLength = on.Setting.DataLength = sizeof(DWORD);
  const DWORD offValue = 0, onValue = 1;
  std::memcpy(off.Setting.Data, &offValue, sizeof offValue);
  std::memcpy(on.Setting.Data, &onValue, sizeof onValue);
  struct Case {
    const char* Name;
    UINT Message;  // 0: ShowWindowAsync with the two show commands in PauseW and ResumeW
    WPARAM PauseW, ResumeW;
    LPARAM PauseL, ResumeL;
  };
  const Case cases[] = {
      {"session locked", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, WTS_SESSION_UNLOCK, 0, 0},
      {"display off", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, PBT_POWERSETTINGCHANGE,
       reinterpret_cast<LPARAM>(&off), reinterpret_cast<LPARAM>(&on)},
      {"minimised", 0, SW_SHOWMINNOACTIVE, SW_SHOWNOACTIVATE, 0, 0},
      {"hidden", 0, SW_HIDE, SW_SHOWNA, 0, 0},
  };
  constexpr size_t Cases = sizeof cases / sizeof cases[0];
  struct Seen {
    LONG Before = 0, During = 0, After = 0;
    bool Stopped = false;
  };
  Seen seen[Cases];
  RunLoopObserved(LensPath::RealApi, [&] {
    Sleep(300);  // the loop makes the refresh window when it starts
    const HWND refresh = FindWindowA(LensRefreshClass, nullptr);
    const HWND main = ShellState.MainWindow;
    for (size_t i = 0; i < Cases; ++i) {
      const Case& c = cases[i];
      seen[i].Before = PaintsOver(paints, 300);
      if (c.Message != 0) {
        PostMessageA(refresh, c.Message, c.PauseW, c.PauseL);
      } else {
        ShowWindowAsync(main, static_cast<int>(c.PauseW));
      }
      Sleep(150);
      seen[i].Stopped = !LensRefreshRunning();
      seen[i].During = PaintsOver(paints, 500);
      if (c.Message != 0) {
        PostMessageA(refresh, c.Message, c.ResumeW, c.ResumeL);
      } else {
        ShowWindowAsync(main, static_cast<int>(c.ResumeW));
      }
      Sleep(150);
      seen[i].After = PaintsOver(paints, 300);
    }
  });
  for (size_t i = 0; i < Cases; ++i) {
    EXPECT_GE(seen[i].Before, 10) << cases[i].Name;
    EXPECT_TRUE(seen[i].Stopped) << cases[i].Name;
    EXPECT_EQ(seen[i].During, 0) << cases[i].Name;
    EXPECT_GE(seen[i].After, 10) << cases[i].Name << ": refreshing again after";
  }
}

// Another program's top-most popup over the lens: within a second the lens stands above
// it again, never activated, in every window mode.
TEST_F(LensApiTest, ALensCoveredByAnotherProgramsTopMostWindowComesBackOnTop) {
  ExpectCoveredLensComesBackOnTop(LensPath::RealApi);
}

// The shell made as at start, without the loop.
class LensShellTest : public LensApiTest {
 protected:
  void SetUp() override {
    LensApiTest::SetUp();
    ShellState = {};
    ResetTransformSession();
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    ShellState.WindowRect = {(w - 492) / 2, (h - 373) / 2, (w + 492) / 2, (h + 373) / 2};
    ASSERT_TRUE(LensInitialize());
    StartTransformSession();
    ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  }
  void TearDown() override {
    DestroyShellWindows();
    ShellState = {};
    ResetTransformSession();
    LensApiTest::TearDown();
  }
};

RECT ControlOnScreen() {
  RECT r;
  GetClientRect(ShellState.MagnifierControl, &r);
  MapWindowPoints(ShellState.MagnifierControl, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The source is the control's own client area on the screen, in every window mode: the
// real control scales a source of another size to fit, and blurs it.
TEST_F(LensShellTest, SourceIsExactlyTheControlsClientArea) {
  struct Step {
    const char* Name;
    void (*Do)();
  };
  const Step steps[] = {
      {"at start", [] {}},
      {"resized", [] { MoveWindow(ShellState.MainWindow, 120, 90, 333, 222, TRUE); }},
      {"frame hidden", [] { ToggleFrame(); }},
      {"frame shown", [] { ToggleFrame(); }},
      {"maximised", [] { ShowWindow(ShellState.MainWindow, SW_MAXIMIZE); }},
      {"restored", [] { ShowWindow(ShellState.MainWindow, SW_RESTORE); }},
      {"full screen", [] { EnterFullScreen(); }},
      {"back from full screen", [] { LeaveFullScreen(); }},
  };
  for (const Step& step : steps) {
    step.Do();
    UpdateLens();
    EXPECT_EQ(Log->Window, ShellState.MagnifierControl) << step.Name;
    EXPECT_EQ(Text(Log->Source), Text(ControlOnScreen())) << step.Name;
    EXPECT_EQ(Log->Source.right - Log->Source.left, Log->ControlClient.right) << step.Name;
    EXPECT_EQ(Log->Source.bottom - Log->Source.top, Log->ControlClient.bottom) << step.Name;
  }
}

// The fake's control takes the mouse as a plain child does; the lens still gets it.
TEST_F(LensShellTest, MouseOverAControlThatTakesItReachesTheLens) {
  const HWND control = ShellState.MagnifierControl;
  EXPECT_EQ(SendMessageA(control, WM_NCHITTEST, 0, 0), HTTRANSPARENT)
      << "hit tests fall through to the main window";

  RECT before, after;
  GetWindowRect(ShellState.MainWindow, &before);
  // What the control would get with the mouse: a drag of (30, 20) from (10, 10).
  SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageA(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 30));
  SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
  GetWindowRect(ShellState.MainWindow, &after);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  EXPECT_FALSE(ShellState.Dragging);

  const int effects = Log->SetColorEffect;
  POINT centre = {50, 50};
  ClientToScreen(control, &centre);
  SendMessageA(control, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(centre.x, centre.y));
  EXPECT_GT(Log->SetColorEffect, effects) << "the wheel steps the transform";

  auto mouse = Proc<FakeMagnificationMouseMessagesProc>(Dll, "FakeMagnificationMouseMessages");
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse(), 0) << "none of it stopped at the control";
}

// Exact colours over the real API: the program's own renderer takes the lens (the API
// cannot apply a matrix in linear light), its cache read once beneath the briefly hidden
// lens, since under Wine the windows cannot be left out of a capture; X again hands the
// lens back to the API, which then gets every matrix as before.
TEST_F(LensShellTest, ExactColorsTakeTheLensFromTheApiAndGiveItBack) {
  LensStandInStats = {};
  const int effects = Log->SetColorEffect;
  SendMessageA(ShellState.MainWindow, WM_KEYDOWN, 'X', 0);
  ASSERT_TRUE(LensUsesOwnRenderer());
  const HWND own = ShellState.MagnifierControl;
  char name[64] = {};
  GetClassNameA(own, name, sizeof name);
  EXPECT_STREQ(name, "ChromavueExactLens");
  EXPECT_TRUE(IsWindowVisible(ShellState.MainWindow)) << "shown again after the cache was read";
  EXPECT_GE(LensStandInStats.FullGrabs, 1);
  SendMessageA(own, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(Log->SetColorEffect, effects) << "no matrix goes to the API meanwhile";
  for (int i = 0; i < 20 && LensStandInStats.FramesComputed == 0; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    LensAfterMessage();
    Sleep(10);
  }
  EXPECT_GT(LensStandInStats.FramesComputed, 0);
  HBITMAP frame = LensCopyFrame(own);
  EXPECT_NE(frame, nullptr);
  if (frame != nullptr) DeleteObject(frame);

  SendMessageA(ShellState.MainWindow, WM_KEYDOWN, 'X', 0);
  EXPECT_FALSE(LensUsesOwnRenderer());
  EXPECT_FALSE(LensUsesStandIn());
  EXPECT_FALSE(IsWindow(own));
  GetClassNameA(ShellState.MagnifierControl, name, sizeof name);
  EXPECT_STREQ(name, "Magnifier");
  EXPECT_EQ(Log->Window, ShellState.MagnifierControl);
  EXPECT_EQ(Text(Log->Source), Text(ControlOnScreen()));
  const int back = Log->SetColorEffect;
  EXPECT_GT(back, effects) << "the new control gets the matrix";
  SendMessageA(ShellState.MagnifierControl, WM_MOUSEWHEEL,
               MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA)), 0);
  EXPECT_GT(Log->SetColorEffect, back);
  EXPECT_EQ(LensCopyFrame(ShellState.MagnifierControl), nullptr);
}

const FakeMagnificationControl* ControlLog(const FakeMagnificationLog* log, HWND window) {
  for (int i = 0; i < log->ControlCount; ++i) {
    if (log->Controls[i].Window == window) return &log->Controls[i];
  }
  return nullptr;
}

void PressKey(WPARAM key) { SendMessageA(ShellState.MainWindow, WM_KEYDOWN, key, 0); }

// V on the real API: a second magnifier control with the identity shows the left half, the
// lens's own the right half through the transform, each exactly its own size (never
// scaled), a pixel apart; V again leaves one control showing the whole lens.
TEST_F(LensShellTest, BeforeAndAfterIsASecondControlWithTheIdentity) {
  PressKey('I');
  const RECT whole = ControlOnScreen();
  const int w = whole.right - whole.left;
  PressKey('V');
  UpdateLens();
  const HWND beforeWindow = LensViewModes.BeforeControl;
  ASSERT_NE(beforeWindow, nullptr);
  const FakeMagnificationControl* before = ControlLog(Log, beforeWindow);
  const FakeMagnificationControl* after = ControlLog(Log, ShellState.MagnifierControl);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  ASSERT_TRUE(before->HasEffect);
  const ColorEffectMatrix identity;
  EXPECT_EQ(std::memcmp(before->Effect, identity.M, sizeof identity.M), 0);
  EXPECT_EQ(std::memcmp(after->Effect, Session().Effect.M, sizeof Session().Effect.M), 0);
  EXPECT_EQ(after->Effect[0][0], -1.0f) << "inverted";
  EXPECT_EQ(Text(before->Source), Text({whole.left, whole.top, whole.left + w / 2, whole.bottom}));
  EXPECT_EQ(Text(after->Source),
            Text({whole.left + w / 2 + 1, whole.top, whole.right, whole.bottom}));
  for (const FakeMagnificationControl* c : {before, after}) {
    EXPECT_EQ(c->Source.right - c->Source.left, c->ControlClient.right);
    EXPECT_EQ(c->Source.bottom - c->Source.top, c->ControlClient.bottom);
  }
  for (HWND child : {beforeWindow, LensViewModes.Divider}) {
    EXPECT_EQ(SendMessageA(child, WM_NCHITTEST, 0, 0), HTTRANSPARENT)
        << "the mouse reaches the lens";
  }
  // A change of transform reaches the lens's control, never the unchanged half.
  PressKey('G');
  EXPECT_EQ(std::memcmp(before->Effect, identity.M, sizeof identity.M), 0);
  EXPECT_EQ(std::memcmp(after->Effect, Session().Effect.M, sizeof Session().Effect.M), 0);

  PressKey('V');
  UpdateLens();
  EXPECT_EQ(LensViewModes.BeforeControl, nullptr);
  EXPECT_FALSE(IsWindow(beforeWindow));
  EXPECT_EQ(Text(Log->Source), Text(whole));
  EXPECT_EQ(Log->Window, ShellState.MagnifierControl);
}

// M on the real API: the source is the lens's size around the pointer, kept while the
// pointer is over the lens; M again aims it beneath the lens. Z has no pixels here and
// says so in the title.
TEST_F(LensShellTest, FollowTheMouseAimsTheSourceAtThePointer) {
  const RECT lens = ControlOnScreen();
  const int w = lens.right - lens.left, h = lens.bottom - lens.top;
  PressKey('M');
  SetCursorPos(300, 280);
  UpdateLens();
  const RECT around = {300 - w / 2, 280 - h / 2, 300 - w / 2 + w, 280 - h / 2 + h};
  EXPECT_EQ(Text(Log->Source), Text(around));
  SetCursorPos(lens.left + 5, lens.top + 5);
  UpdateLens();
  EXPECT_EQ(Text(Log->Source), Text(around)) << "over the lens: where it was";

  PressKey('Z');
  EXPECT_NE(Title(ShellState.MainWindow).find("Highlight needs exact colours (X)"),
            std::string::npos)
      << Title(ShellState.MainWindow);
  PressKey('Z');

  PressKey('M');
  UpdateLens();
  EXPECT_EQ(Text(Log->Source), Text(lens));
  EXPECT_EQ(Title(ShellState.MainWindow).find("Follow Mouse"), std::string::npos)
      << Title(ShellState.MainWindow);
}

// A lens the screen's loss of every output shrank (112x27 under Wine) returns to its last
// size once the layout changes again; one the user made small on purpose does not move,
// and a lens larger than the screen, frame hidden, is cut to it.
TEST_F(LensShellTest, TheLensKeepsAUsableSizeWithinTheScreen) {
  const HWND main = ShellState.MainWindow;
  MoveWindow(main, 100, 80, 500, 400, TRUE);
  UpdateLens();
  const int minW = GetSystemMetrics(SM_CXMINTRACK), minH = GetSystemMetrics(SM_CYMINTRACK);

  SetWindowPos(main, nullptr, 100, 80, minW, minH, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateLens();
  RECT r;
  GetWindowRect(main, &r);
  EXPECT_EQ(Text(r), Text({100, 80, 100 + minW, 80 + minH})) << "no layout change: left alone";

  MoveWindow(main, 100, 80, 500, 400, TRUE);
  UpdateLens();
  SetWindowPos(main, nullptr, 0, 0, minW, minH, SWP_NOZORDER | SWP_NOACTIVATE);
  ForgetMonitors();  // what WM_DISPLAYCHANGE does once the outputs are back
  UpdateLens();
  GetWindowRect(main, &r);
  EXPECT_EQ(Text(r), Text({100, 80, 600, 480})) << "back to its last usable rectangle";

  ToggleFrame();
  SetWindowPos(main, nullptr, 0, 0, 16000, 16000, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateLens();
  GetWindowRect(main, &r);
  EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_LE(r.bottom - r.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_LE(Log->ControlClient.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_LE(Log->ControlClient.bottom, GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

struct DwmCall {
  HWND Window;
  DWORD Attribute;
  DWORD Value;
};
std::vector<DwmCall> DwmCalls;
HRESULT DwmResult = S_OK;

HRESULT WINAPI RecordDwmAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  DWORD v = 0;
  std::memcpy(&v, value, size < sizeof v ? size : sizeof v);
  DwmCalls.push_back({window, attribute, v});
  // Windows 10 refuses the corner preference; the peek attribute must still be asked for.
  return attribute == 33 ? DwmResult : S_OK;
}

TEST(LensWindowAttributes, SquareCornersAndNoPeekWhateverDwmAnswers) {
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
  for (HRESULT result : {S_OK, E_INVALIDARG}) {
    DwmCalls.clear();
    DwmResult = result;
    ApplyLensWindowAttributes(window, RecordDwmAttribute);
    ASSERT_EQ(DwmCalls.size(), 2u);
    EXPECT_EQ(DwmCalls[0].Window, window);
    EXPECT_EQ(DwmCalls[0].Attribute, 33u);  // DWMWA_WINDOW_CORNER_PREFERENCE
    EXPECT_EQ(DwmCalls[0].Value, 1u);       // DWMWCP_DONOTROUND
    EXPECT_EQ(DwmCalls[1].Attribute, 12u);  // DWMWA_EXCLUDED_FROM_PEEK
    EXPECT_EQ(DwmCalls[1].Value, 1u);
  }
  // Without dwmapi nothing is called and nothing fails.
  ApplyLensWindowAttributes(window, nullptr);
  ApplyLensWindowAttributes(window, LoadDwmSetWindowAttribute());
}

TEST_F(LensApiTest, FailedMagInitializeIsReported) {
  SetResult(FALSE);
  EXPECT_FALSE(LensInitialize());
  EXPECT_FALSE(LensUsesStandIn());
  EXPECT_EQ(Log->Initialize, 1);
  LensSetColorEffect(nullptr, ColorEffectMatrix{});
  EXPECT_EQ(Log->SetColorEffect, 0);
}

TEST_F(LensApiTest, FailedMagInitializeEndsTheProgramBeforeAnythingElse) {
  SetResult(FALSE);
  ResetTransformSession();
  // The user is told, in a message box the program waits on: read it and close it.
  std::string told;
  volatile bool running = true;
  std::thread reader([&] {
    while (running) {
      HWND box = FindWindowA("#32770", ProgramName);
      if (box != nullptr) {
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        told = text;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(20);
    }
  });
  EXPECT_EQ(RunChromavue(GetModuleHandleA(nullptr), "st", SW_SHOWNORMAL), 0);
  running = false;
  reader.join();
  EXPECT_EQ(told, LensInitializeFailedText);
  EXPECT_EQ(Log->Initialize, 1);
  EXPECT_EQ(Log->Uninitialize, 0);
  // Not even the option letters were read, and no class or window exists.
  EXPECT_FALSE(Session().Settings.ShowSimulationOption);
  EXPECT_FALSE(Session().Settings.TritanEnabled);
  WNDCLASSEXA c = {};
  c.cbSize = sizeof(c);
  EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA(nullptr), "WindowClassKWP", &c));
  EXPECT_FALSE(GetClassInfoExA(GetModuleHandleA(nullptr), "WindowClassKWP2", &c));
  EXPECT_EQ(FindWindowA("WindowClassKWP", nullptr), nullptr);
}

#else

TEST_F(LensApiTest, DllWithoutAFunctionFallsBackToStandIn) {
  ASSERT_TRUE(LensInitialize());
  EXPECT_TRUE(LensUsesStandIn());
  EXPECT_EQ(Log->Initialize, 0) << "an incomplete DLL is not used at all";
  HWND control = CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "MagnifierWindow", WS_POPUP, 0, 0, 10, 10,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(control, nullptr);
  LensSetWindowSource(control, RECT{0, 0, 10, 10});
  LensSetWindowTransformIdentity(control);
  EXPECT_EQ(Log->SetWindowSource + Log->SetWindowTransform, 0);
  DestroyWindow(control);
}

#endif

}  // namespace
