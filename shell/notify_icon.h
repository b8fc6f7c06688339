#pragma once

// The notification-area icon: added when the program starts (NOTIFYICON_VERSION_4), added
// again when Explorer restarts ("TaskbarCreated"), removed when the main window goes. Its
// menu is the lens's own with "Show Lens" and "Whole Desktop" above it; its tooltip is the
// current transform's title.

#include <windows.h>

#include <string>

// The callback message the icon sends the main window.
constexpr UINT NotifyIconMessage = WM_APP + 0x4E;
constexpr UINT NotifyIconId = 1;

// Adds the icon to the main window (again, after Explorer restarted); false where the shell
// refused it (no notification area).
bool AddNotifyIcon(HWND window);
void RemoveNotifyIcon();
bool NotifyIconShown();

// The tooltip the icon has (or will have, when added).
const std::string& NotifyIconTip();
// The tooltip (cut to what the notification area holds).
void SetNotifyIconTip(const std::string& tip);
// A balloon from the icon; false when there is no icon to show it.
bool ShowNotifyIconBalloon(const std::string& text);

// The icon's messages and "TaskbarCreated" for the main window; true when it was one.
bool NotifyIconWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The icon's items put above the lens's menu (how many returned), and taken out again.
UINT AddNotifyIconItems(HMENU menu);
void RemoveNotifyIconItems(HMENU menu, UINT count);

// The icon's menu at a point of the screen: the command chosen is run once the menu closes.
void ShowNotifyIconMenu(HWND window, POINT at);
