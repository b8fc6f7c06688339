#pragma once

// Keeping a top-most window above other programs' top-most windows, politely: the rules
// of rules/topmost_rules.h decide, this walks the z-order and moves the windows.

#include <windows.h>

// When a visible, uncloaked window of another process lies over `window` in the z-order
// and overlaps it, moves `window` to the top of the top-most band, then the program's own
// windows that stood above it back above it, in their order; never activates anything.
// A framed lens leaves other programs' menus, tooltips, drop-downs and IME windows above
// it; any lens leaves a window above it that took the top back several times in a short
// span, or that the climb did not get above (see ShouldClimbAbove). True when it moved
// something. Called at every refresh, it looks at most every KeepOnTopIntervalMs.
bool KeepWindowOnTop(HWND window);
constexpr DWORD KeepOnTopIntervalMs = 100;

// The system calls KeepWindowOnTop makes that tests replace: whether DWM cloaks a window
// (DwmGetWindowAttribute with DWMWA_CLOAKED, loaded at run time), and the move itself.
struct KeepOnTopCalls {
  bool (*IsCloaked)(HWND window);
  BOOL(WINAPI* SetWindowPos)(HWND, HWND, int, int, int, int, UINT);
};
extern KeepOnTopCalls KeepOnTopSystem;
// The calls of a Windows that has them.
bool IsWindowCloaked(HWND window);

// For tests: how many times the window climbed, and a fresh start (no fight, no wait).
int KeepOnTopClimbs();
void ResetKeepOnTop();
