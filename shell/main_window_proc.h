#pragma once

#include <windows.h>

#include <string>

// The one window procedure of both window classes: the main window, the status window and
// the colour-space window. Keys, wheel, mouse and menu commands change TransformSettings or
// ShellState and then make the change visible.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The page the Help menu's "User Guide (Website)" item opens.
constexpr const char* UserGuideAddress = "https://github.com/chromavue/chromavue#using-chromavue";

// The user guide shipped beside the program, by file name.
constexpr const char* UserGuideFileName = "UserGuide.html";

// What the User Guide command opens: the guide beside the program when that file exists,
// else UserGuideAddress.
std::string UserGuideTarget();
