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
