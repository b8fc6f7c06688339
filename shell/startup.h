#pragma once

// Start-up, main loop and shutdown of the program, in pieces that the Windows tests can run
// without the message loop.

#include <windows.h>

#include "shell/window_names.h"

constexpr int IconResourceId = 101;

// One lens per session: a second start posts this registered message to the first's main
// window and ends; the first then comes forward (BringLensForward).
UINT LensForwardMessage();
void BringLensForward();

// The whole program: WinMain's body. Returns the exit code. A second start in the session
// brings the first lens forward and returns 0.
int RunChromavue(HINSTANCE instance, const char* commandLine, int show);

// Everything from the class registration to the first show, on the settings already
// loaded (WindowRect, the session's settings, ColorSpaceShown, ViewId): registers the two
// classes, creates the four windows, initialises ColorSpaceView, applies the first
// transform, builds the menus and shows the windows with show. Needs LensInitialize
// first. False when a window could not be created.
bool CreateShellWindows(HINSTANCE instance, int show);

// The main loop's work after every dispatched message: aim the lens, let the stand-in lens
// refresh, and draw one frame of the colour-space window while it is shown. After a
// WM_PAINT the lens is aimed but not invalidated again: that repaint would bring the next
// WM_PAINT at once, and the endless paints would starve the timers (which come only when
// no paint is due) and keep the processor busy.
// `window`, when known, is the message's: the colour-space frame is drawn again after a
// timer or a paint of another window only when what it shows changed.
void AfterMessage(UINT message, HWND window = nullptr);

// The main loop until WM_QUIT (its wParam is returned): every message is dispatched and
// followed by AfterMessage. While it runs, the lens refresh of lens_refresh.h keeps a
// still lens on the real Magnification API live; the stand-in refreshes itself.
int RunMessageLoop();

// For tests: destroys the windows and menus, unregisters the classes, releases the
// colour-space device and clears the handles, leaving the settings records as they are.
void DestroyShellWindows();
