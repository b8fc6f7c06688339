#include "tests/windows/lens/lens_program.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "rules/command_ids.h"
#include "shell/magnification.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/topmost.h"
#include "tests/windows/lens/patch_helper.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"

void RunLoopObserved(LensPath path, const std::function<void()>& observe) {
  ShellState = {};
  ResetTransformSession();
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  ShellState.WindowRect = {(w - 500) / 2, (h - 400) / 2, (w + 500) / 2, (h + 400) / 2};
  ASSERT_TRUE(LensInitialize());
  ASSERT_EQ(LensUsesStandIn(), path == LensPath::StandIn);
  StartTransformSession();
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  const DWORD loopThread = GetCurrentThreadId();
  std::thread observer([&] {
    observe();
    PostThreadMessageA(loopThread, WM_QUIT, 0, 0);
  });
  EXPECT_EQ(RunMessageLoop(), 0);
  observer.join();
  DestroyShellWindows();
  ShellState = {};
  ResetTransformSession();
}

void StartTransformRecords() { StartTransformSession(); }

ColorEffectMatrix ShownColorEffect() { return Session().Effect; }

namespace {

// Is `above` higher than `window` in the z-order?
bool StandsAbove(HWND above, HWND window) {
  for (HWND w = GetWindow(window, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV)) {
    if (w == above) return true;
  }
  return false;
}

// What became of a lens that another program's top-most popup covered for a second.
struct CoveredLens {
  bool Started = false;
  bool CoveredAtFirst = false;
  bool OnTopAfter = false;
  bool Activated = false;
  // Our own windows that stood above the lens (the colour-space window, the status
  // window) and no longer do.
  int OwnPushedBelow = 0;
};

// From a thread other than the lens's: puts another process's top-most popup over the
// lens, near its top-left corner, and looks again a second later.
CoveredLens CoverWithOtherProgramsPopup(HWND lens, const std::vector<HWND>& own) {
  CoveredLens seen;
  RECT r;
  GetWindowRect(lens, &r);
  std::vector<HWND> ownAbove;
  for (HWND w : own) {
    if (w != nullptr && IsWindowVisible(w) && StandsAbove(w, lens)) ownAbove.push_back(w);
  }
  PROCESS_INFORMATION process;
  const HWND popup = StartPatchHelper(r.left + 40, r.top + 40, true, &process);
  seen.Started = popup != nullptr;
  if (popup != nullptr) {
    const HWND foreground = GetForegroundWindow();
    seen.CoveredAtFirst = StandsAbove(popup, lens);
    // Stays on top until asked again: a test that polls would miss a lens that fights. The
    // lens may have come back before the first look (a loaded machine, the other process
    // slow to show its popup): put the popup above it again, a few times at most.
    for (int tries = 0; tries < 20 && !seen.CoveredAtFirst; ++tries) {
      if (tries > 0) Sleep(25);
      SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      seen.CoveredAtFirst = StandsAbove(popup, lens);
    }
    Sleep(1000);
    seen.OnTopAfter = StandsAbove(lens, popup);
    seen.Activated = GetForegroundWindow() != foreground && GetForegroundWindow() == lens;
    for (HWND w : ownAbove) {
      if (!StandsAbove(w, lens)) ++seen.OwnPushedBelow;
    }
  }
  StopPatchHelper(popup, &process);
  return seen;
}

}  // namespace

void ExpectCoveredLensComesBackOnTop(LensPath path) {
  struct Case {
    const char* Name;
    int32_t Command;  // 0: none; no custom transforms, so the offset is the identifier
    bool Transparent;
    // Under Wine 8 the lens ends up above our status and colour-space windows again in
    // the transparent modes, though it is raised before them.
    bool OwnChecked;
  };
  const Case cases[] = {{"framed", 0, false, true},
                        {"hit-transparent", CommandOffset::HitTransparent, true, false},
                        {"full screen", CommandOffset::FullScreen, true, false}};
  for (const Case& c : cases) {
    CoveredLens seen;
    bool inMode = false;
    RunLoopObserved(path, [&] {
      Sleep(300);
      const HWND main = ShellState.MainWindow;
      if (c.Command != 0) PostMessageA(main, WM_COMMAND, static_cast<WPARAM>(c.Command), 0);
      Sleep(300);
      const bool transparent = (GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
      inMode = transparent == c.Transparent;
      seen =
          CoverWithOtherProgramsPopup(main, {ShellState.StatusWindow, ShellState.ColorSpaceWindow});
    });
    LensUninitialize();
    EXPECT_TRUE(inMode) << c.Name;
    ASSERT_TRUE(seen.Started) << c.Name << ": could not start " << PatchHelperPath();
    EXPECT_TRUE(seen.CoveredAtFirst) << c.Name << ": the popup must start above the lens";
    EXPECT_TRUE(seen.OnTopAfter) << c.Name << ": a second later the lens stands above it";
    EXPECT_FALSE(seen.Activated) << c.Name << ": the lens never takes the focus to get there";
    if (c.OwnChecked) {
      EXPECT_EQ(seen.OwnPushedBelow, 0) << c.Name << ": our own windows stay above the lens";
    }
  }
}

namespace {

DWORD CloakedProcess = 0;

// DWM as it treats the shell's cloaked windows: every window of one process is cloaked.
bool CloakedInOneProcess(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == CloakedProcess;
}

BOOL WINAPI MoveNothing(HWND, HWND, int, int, int, int, UINT) { return TRUE; }

// The menu window (#32768) of one process, when it shows.
HWND MenuOf(DWORD process) {
  struct Search {
    DWORD Process;
    HWND Found;
  } search = {process, nullptr};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        if (owner != s->Process || lstrcmpA(name, "#32768") != 0 || !IsWindowVisible(w)) {
          return TRUE;
        }
        s->Found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

}  // namespace

void ExpectPoliteOnTop(LensPath path) {
  struct Case {
    const char* Name;
    const char* Kind;     // of the other program's window (patch_window.cpp)
    int32_t Command;      // 0: framed, as at start
    bool Cloaked;         // DWM cloaks the other program's windows
    bool MovesNothing;    // SetWindowPos leaves the order as it was
    bool LensOnTopAfter;  // after three seconds
    int MostClimbsInLastSecond;
  };
  const Case cases[] = {
      {"cloaked window", "topmost", 0, true, false, false, 0},
      {"menu over a framed lens", "menu", 0, false, false, false, 0},
      {"menu over a hit-transparent lens", "menu", CommandOffset::HitTransparent, false, false,
       true, 1},
      {"window that reclaims the top", "reclaim", 0, false, false, false, 0},
      {"order left unchanged", "topmost", 0, false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetKeepOnTop();
    const KeepOnTopCalls system = KeepOnTopSystem;
    if (c.Cloaked) KeepOnTopSystem.IsCloaked = CloakedInOneProcess;
    if (c.MovesNothing) KeepOnTopSystem.SetWindowPos = MoveNothing;
    bool started = false, coveredAtFirst = false, onTopAfter = false;
    int climbs = 0, climbsInLastSecond = 0;
    RunLoopObserved(path, [&] {
      Sleep(300);
      const HWND main = ShellState.MainWindow;
      if (c.Command != 0) PostMessageA(main, WM_COMMAND, static_cast<WPARAM>(c.Command), 0);
      Sleep(300);
      RECT r;
      GetWindowRect(main, &r);
      PROCESS_INFORMATION process;
      const HWND patches = StartPatchHelper(r.left + 40, r.top + 40, c.Kind, &process);
      CloakedProcess = process.dwProcessId;
      HWND other = patches;
      if (std::string(c.Kind) == "menu") {
        other = nullptr;
        for (int i = 0; i < 100 && other == nullptr; ++i) {
          other = MenuOf(process.dwProcessId);
          if (other == nullptr) Sleep(20);
        }
      }
      started = other != nullptr;
      if (started) {
        coveredAtFirst = StandsAbove(other, main);
        Sleep(2000);
        const int before = KeepOnTopClimbs();
        Sleep(1000);
        climbs = KeepOnTopClimbs();
        climbsInLastSecond = climbs - before;
        onTopAfter = StandsAbove(main, other);
      }
      StopPatchHelper(patches, &process);
    });
    LensUninitialize();
    KeepOnTopSystem = system;
    ASSERT_TRUE(started) << "could not start " << PatchHelperPath();
    EXPECT_TRUE(coveredAtFirst) << "the other program's window starts above the lens";
    EXPECT_EQ(onTopAfter, c.LensOnTopAfter);
    EXPECT_LE(climbsInLastSecond, c.MostClimbsInLastSecond) << climbs << " climbs in all";
  }
}

void ExpectContextMenuOpensWhereAsked() {
  struct Case {
    const char* Name;
    UINT Message;
    WPARAM WParam;
    bool AtPointer;  // else at the lens's centre
  };
  const Case cases[] = {
      {"WM_CONTEXTMENU at the pointer", WM_CONTEXTMENU, 0, true},
      {"WM_CONTEXTMENU from the keyboard", WM_CONTEXTMENU, 0, false},
      {"the Menu key", WM_KEYUP, VK_APPS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    POINT expected = {0, 0};
    RECT menu = {0, 0, 0, 0};
    bool opened = false, closed = false;
    RunLoopObserved(LensPath::StandIn, [&] {
      Sleep(300);
      const HWND main = ShellState.MainWindow;
      RECT r;
      GetWindowRect(main, &r);
      LPARAM lParam = 0;
      if (c.Message == WM_CONTEXTMENU && c.AtPointer) {
        expected = {r.left + 30, r.top + 50};
        lParam = MAKELPARAM(expected.x, expected.y);
      } else {
        expected = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        lParam = c.Message == WM_CONTEXTMENU ? -1 : 1;
      }
      const WPARAM wParam = c.Message == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(main) : c.WParam;
      PostMessageA(main, c.Message, wParam, lParam);
      HWND shown = nullptr;
      for (int i = 0; i < 100 && shown == nullptr; ++i) {
        shown = MenuOf(GetCurrentProcessId());
        if (shown == nullptr) Sleep(20);
      }
      opened = shown != nullptr;
      if (opened) GetWindowRect(shown, &menu);
      SendMessageTimeoutA(main, WM_CANCELMODE, 0, 0, SMTO_NORMAL, 2000, nullptr);
      for (int i = 0; i < 100 && MenuOf(GetCurrentProcessId()) != nullptr; ++i) Sleep(20);
      closed = MenuOf(GetCurrentProcessId()) == nullptr;
    });
    LensUninitialize();
    ASSERT_TRUE(opened) << "no menu";
    EXPECT_TRUE(closed);
    EXPECT_NEAR(menu.left, expected.x, 2);
    EXPECT_NEAR(menu.top, expected.y, 2);
  }
}
