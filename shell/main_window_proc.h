#pragma once

#include <windows.h>

// The window procedures: one for the main window's class, and one each for the status
// and the colour-space window. Keys and menu commands go to the table of commands (keys.h,
// commands.h); the mouse drags, turns the cube and opens the menu here.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ColorSpaceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The status and colour-space windows share a class, by whose name other programs know
// them, but not a procedure: each is created with its own procedure as the creation
// parameter, and this, the class's procedure, hands the window over to it at WM_NCCREATE.
LRESULT CALLBACK SecondClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
