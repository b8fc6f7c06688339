#pragma once

// Wakes a window when the pointer moves. A thread looks at the pointer every few
// milliseconds and posts WM_TIMER with the given id to the window only when the pointer
// moved since it last looked, so a still pointer costs the window's thread nothing: every
// message the main loop dispatches is followed by a lens update and a "Color Space" frame,
// which a plain timer would ask for about 65 times a second.

#include <windows.h>

// Replaces a watch already running.
bool StartPointerWatch(HWND window, UINT_PTR id, UINT intervalMs);
void StopPointerWatch();
bool PointerWatchRunning();

// How often the watch found the pointer moved and posted (for the tests).
LONG PointerWatchPosts();
