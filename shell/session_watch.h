#pragma once

// Whether the program runs in a remote session (Remote Desktop and the like), and a hidden
// window that hears when the session is connected anew, at the console or remotely: a
// window left out of captures shows black or not at all to a remote viewer.

#include <windows.h>

#define LENS_SESSION_WATCH_CLASS "ChromavueSessionWatch"

// GetSystemMetrics(SM_REMOTESESSION).
bool SystemRemoteSession();

// Calls `connected` on WTS_REMOTE_CONNECT and WTS_CONSOLE_CONNECT. False where the window
// or the registration cannot be made (the program then keeps what it learnt at the start).
bool StartSessionWatch(void (*connected)());
void StopSessionWatch();

// WTSRegisterSessionNotification for this session, loaded at run time (Wine may lack it):
// the window then receives WM_WTSSESSION_CHANGE. False where it cannot be had.
bool RegisterSessionNotifications(HWND window);
void UnregisterSessionNotifications(HWND window);
