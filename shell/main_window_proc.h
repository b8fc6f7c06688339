#pragma once

#include <windows.h>

// The one window procedure of both window classes: the main window, the status window and
// the colour-space window. Keys, wheel, mouse and menu commands change TransformSettings or
// ShellState and then make the change visible.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The page the Help menu's "User Guide (Website)" item opens.
constexpr const char* UserGuideAddress = "https://github.com/chromavue/chromavue#using-chromavue";
