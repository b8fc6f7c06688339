#pragma once

// The program's manifest declares PerMonitorV2; the test executables and the patch helper
// have none, so each says so itself before its first window. Otherwise, at a scaling other
// than 100 %, the system would stretch their windows and scale their coordinates as those of
// a program unaware of DPI (Windows does; so does Wine 10, not Wine 8).

#include <windows.h>

inline void BecomePerMonitorAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  auto set = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set != nullptr) set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)));
}
