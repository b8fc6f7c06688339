#pragma once

// The lens's refresh at the display's rate, for a renderer whose control renders only
// when invalidated (the real Magnification API). The main loop waits on the clock
// itself; inside a dispatch the clock posts to a hidden window of its own instead, so
// every modal loop (the popup menu, a held caption, the system menu) refreshes too. It stops while
// the session is locked, the display is off, or the lens is hidden or minimised, and resumes after.
// On every refresh the lens is put back above other programs' top-most windows.

#include <windows.h>

constexpr const char* LensRefreshClass = "ChromavueLensRefresh";

enum class LensClock {
  None,            // not started, or the renderer refreshes itself
  HighResolution,  // a high-resolution waitable timer on a thread of its own
  UserTimer,       // SetTimer on the refresh window, where Windows has no such timer
};

// For tests: false makes StartLensRefresh take SetTimer, as on Windows before 10 1803.
extern bool LensRefreshHighResolutionAllowed;

// The system calls the refresh makes that tests replace: a monitor's refresh rate in Hz
// (0 or 1: the hardware's default), and the post of a tick into a modal loop.
struct LensRefreshCalls {
  DWORD (*RefreshHz)(HMONITOR monitor);
  BOOL(WINAPI* PostMessage)(HWND, UINT, WPARAM, LPARAM);
};
extern LensRefreshCalls LensRefreshSystem;

// After the main window exists; false when the refresh window could not be made.
bool StartLensRefresh();
void StopLensRefresh();
// StartLensRefresh again once it has run: another renderer serves the lens now.
void RestartLensRefresh();

// After every message the main loop dispatches: the clock resumes once the lens is shown
// again (a hidden or minimised lens stops it at its next tick).
void FollowLensVisibility();

// Around each DispatchMessage of the main loop: a modal loop may start inside it, and
// then the clock's ticks must come as messages.
void BeginLensDispatch();
void EndLensDispatch();

// The main loop's wait when no message is there: until one comes, refreshing the lens at
// each tick of the clock meanwhile.
void WaitForMessageOrRefresh();

// True for a message the refresh window gets: the loop's own per-message work (aiming,
// a colour-space frame) is not for it.
bool IsLensRefreshMessage(const MSG& message);

LensClock LensRefreshClock();
// Whether the clock runs now.
bool LensRefreshRunning();
// The refresh period of the monitor that holds the lens, in milliseconds: taken at start,
// again on WM_DISPLAYCHANGE and when the lens has moved to another monitor.
double LensRefreshPeriodMs();
// Looks whether the lens has moved to another monitor (at most every quarter second) and
// takes that monitor's period; the clock's ticks look by themselves.
void FollowLensMonitor();
