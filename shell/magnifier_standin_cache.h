#pragma once

// What the program's own renderer asks of the stand-in, whose control, screen cache and
// clock it shares; the stand-in's record stays inside the magnifier_standin*.cpp files.

#include <windows.h>

// The stand-in class's window procedure, which the own class wraps.
LRESULT CALLBACK StandInControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The control's last image as a new device-dependent bitmap, or nullptr.
HBITMAP CopyControlFrame(HWND window);

// Starts the stand-in's clock unless it already runs (the stand-in serving the lens).
void StandInEnsureClock();

// Whether the screen cache holds an image yet.
bool StandInCacheFilled();

// The own renderer's controls read the screen itself at every paint (true) or read the
// cache.
void StandInMarkExactFromScreen(bool fromScreen);

// The control paints through the linear-light kernel.
void StandInMarkControlExact(HWND control);

// The control's whole image is built again, at its window's place looked up afresh.
void StandInRebuildControl(HWND control);

// Frees every control's image and the cache, and forgets the stand-in's state.
void StandInReleaseCache();

// The system reported a change on the screen: lenses reading it themselves read it again.
void StandInNoteScreenChange();
