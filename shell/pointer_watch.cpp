#include "shell/pointer_watch.h"

namespace {

struct WatchRecord {
  HANDLE Thread = nullptr;
  HANDLE Stop = nullptr;
  HWND Window = nullptr;
  UINT_PTR Id = 0;
  UINT IntervalMs = 15;
  volatile LONG Posts = 0;
};

WatchRecord Watch;

DWORD WINAPI WatchThread(void*) {
  POINT last = {0, 0};
  bool known = GetCursorPos(&last) != FALSE;
  while (WaitForSingleObject(Watch.Stop, Watch.IntervalMs) == WAIT_TIMEOUT) {
    POINT now;
    if (!GetCursorPos(&now)) continue;
    if (known && now.x == last.x && now.y == last.y) continue;
    last = now;
    known = true;
    if (PostMessageA(Watch.Window, WM_TIMER, Watch.Id, 0)) InterlockedIncrement(&Watch.Posts);
  }
  return 0;
}

}  // namespace

bool StartPointerWatch(HWND window, UINT_PTR id, UINT intervalMs) {
  StopPointerWatch();
  Watch.Stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (Watch.Stop == nullptr) return false;
  Watch.Window = window;
  Watch.Id = id;
  Watch.IntervalMs = intervalMs > 0 ? intervalMs : 1;
  Watch.Thread = CreateThread(nullptr, 0, WatchThread, nullptr, 0, nullptr);
  if (Watch.Thread == nullptr) {
    CloseHandle(Watch.Stop);
    Watch.Stop = nullptr;
    return false;
  }
  return true;
}

void StopPointerWatch() {
  if (Watch.Thread != nullptr) {
    SetEvent(Watch.Stop);
    WaitForSingleObject(Watch.Thread, INFINITE);
    CloseHandle(Watch.Thread);
  }
  if (Watch.Stop != nullptr) CloseHandle(Watch.Stop);
  const LONG posts = Watch.Posts;
  Watch = {};
  Watch.Posts = posts;
}

bool PointerWatchRunning() { return Watch.Thread != nullptr; }

LONG PointerWatchPosts() { return Watch.Posts; }
