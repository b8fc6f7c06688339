#pragma once

// The global hotkeys (RegisterHotKey, MOD_NOREPEAT), from the stored settings: the whole
// desktop on and off (Win+Alt+W), the lens shown or hidden (Win+Alt+L). A hotkey another
// program holds, or one the program refuses (hotkey_setting.h), is reported once; the
// others still work.

#include <windows.h>

constexpr int WholeDesktopHotkeyId = 0x5744;
constexpr int ShowLensHotkeyId = 0x5745;

// Registers both for the window; returns how many were registered.
int RegisterDesktopHotkeys(HWND window);
void UnregisterDesktopHotkeys(HWND window);

// WM_HOTKEY: true when it was one of ours.
bool DesktopHotkeyMessage(WPARAM id);
