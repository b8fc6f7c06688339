#include "shell/session_watch.h"

#include "shell/system_dlls.h"

namespace {

typedef BOOL(WINAPI* WtsRegisterProc)(HWND, DWORD);
typedef BOOL(WINAPI* WtsUnregisterProc)(HWND);

// Documented values that the installed headers may lack.
constexpr DWORD NotifyForThisSession = 0;
constexpr WPARAM ConsoleConnect = 0x1;
constexpr WPARAM RemoteConnect = 0x3;

struct SessionWatchRecord {
  HWND Window = nullptr;
  bool Registered = false;
  void (*Connected)() = nullptr;
};

SessionWatchRecord Watch;

LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WTSSESSION_CHANGE) {
    if ((wParam == ConsoleConnect || wParam == RemoteConnect) && Watch.Connected != nullptr) {
      Watch.Connected();
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool SystemRemoteSession() { return GetSystemMetrics(SM_REMOTESESSION) != 0; }

bool StartSessionWatch(void (*connected)()) {
  StopSessionWatch();
  Watch.Connected = connected;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WatchProc;
  wc.hInstance = instance;
  wc.lpszClassName = LENS_SESSION_WATCH_CLASS;
  RegisterClassA(&wc);
  // Session notifications go to windows the system can address, not message-only ones.
  Watch.Window = CreateWindowExA(WS_EX_TOOLWINDOW, LENS_SESSION_WATCH_CLASS, "", WS_POPUP, 0, 0, 0,
                                 0, nullptr, nullptr, instance, nullptr);
  if (Watch.Window == nullptr) return false;
  Watch.Registered = RegisterSessionNotifications(Watch.Window);
  return Watch.Registered;
}

void StopSessionWatch() {
  if (Watch.Registered) UnregisterSessionNotifications(Watch.Window);
  if (Watch.Window != nullptr) {
    DestroyWindow(Watch.Window);
    UnregisterClassA(LENS_SESSION_WATCH_CLASS, GetModuleHandleA(nullptr));
  }
  Watch = {};
}

bool RegisterSessionNotifications(HWND window) {
  static const auto reg =
      SystemProc<WtsRegisterProc>("wtsapi32.dll", "WTSRegisterSessionNotification");
  static const auto unreg =
      SystemProc<WtsUnregisterProc>("wtsapi32.dll", "WTSUnRegisterSessionNotification");
  return reg != nullptr && unreg != nullptr && reg(window, NotifyForThisSession);
}

void UnregisterSessionNotifications(HWND window) {
  static const auto unreg =
      SystemProc<WtsUnregisterProc>("wtsapi32.dll", "WTSUnRegisterSessionNotification");
  if (unreg != nullptr) unreg(window);
}
