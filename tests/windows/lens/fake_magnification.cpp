// A stand-in Magnification.dll that records what it is handed, so the lens tests can check
// the run-time loading and the data passed to the real API. Built without
// MagSetColorEffect when FAKE_MAGNIFICATION_PARTIAL is defined, without
// MagSetFullscreenColorEffect (as on Windows 7) when FAKE_MAGNIFICATION_NO_FULLSCREEN is; with
// FAKE_MAGNIFICATION_WINE_BUILTIN it is Wine's own DLL as the program meets it (the build
// marks its DOS header as Wine's builtin DLLs are marked): every export is there, and
// MagInitialize ends the process, as Wine's unimplemented stub does.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/windows/lens/fake_magnification.h"

namespace {

FakeMagnificationLog Log;
BOOL InitializeResult = TRUE;
HINSTANCE Module = nullptr;
volatile LONG Paints = 0;
volatile LONG MouseMessages = 0;
// Guards Log.Source, which the lens tests read from a second thread.
CRITICAL_SECTION SourceLock;

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    InterlockedIncrement(&Paints);
    return 0;
  }
  // Nothing documents the real control's answers to the mouse: this one takes it, as a
  // plain child window does, and lets nothing through to its parent.
  if (message == WM_NCHITTEST) return HTCLIENT;
  if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
      (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK)) {
    InterlockedIncrement(&MouseMessages);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

FakeMagnificationControl* ControlRecord(HWND window) {
  for (int i = 0; i < Log.ControlCount; ++i) {
    if (Log.Controls[i].Window == window) return &Log.Controls[i];
  }
  if (Log.ControlCount == FakeMagnificationMaxControls) return nullptr;
  FakeMagnificationControl* record = &Log.Controls[Log.ControlCount++];
  *record = {};
  record->Window = window;
  return record;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Module = instance;
    InitializeCriticalSection(&SourceLock);
  } else if (reason == DLL_PROCESS_DETACH) {
    DeleteCriticalSection(&SourceLock);
  }
  return TRUE;
}

__declspec(dllexport) LONG FakeMagnificationPaints() {
  return InterlockedCompareExchange(&Paints, 0, 0);
}

__declspec(dllexport) LONG FakeMagnificationMouseMessages() {
  return InterlockedCompareExchange(&MouseMessages, 0, 0);
}

__declspec(dllexport) RECT FakeMagnificationSource() {
  EnterCriticalSection(&SourceLock);
  const RECT source = Log.Source;
  LeaveCriticalSection(&SourceLock);
  return source;
}

__declspec(dllexport) FakeMagnificationLog* FakeMagnificationGetLog() { return &Log; }

__declspec(dllexport) void FakeMagnificationSetInitializeResult(BOOL result) {
  InitializeResult = result;
}

__declspec(dllexport) BOOL WINAPI MagInitialize() {
  ++Log.Initialize;
#ifdef FAKE_MAGNIFICATION_WINE_BUILTIN
  static const char Told[] =
      "fake Magnification.dll: call to unimplemented function MagInitialize of a Wine builtin "
      "DLL, aborting\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), Told, sizeof Told - 1, &written, nullptr);
  TerminateProcess(GetCurrentProcess(), FakeMagnificationStubExitCode);
#endif
  if (InitializeResult) {
    // A control that renders only when it is painted, like the real one.
    WNDCLASSEXA c = {};
    c.cbSize = sizeof(c);
    c.style = CS_GLOBALCLASS;
    c.lpfnWndProc = ControlProc;
    c.hInstance = Module;
    c.lpszClassName = "Magnifier";
    RegisterClassExA(&c);
  }
  return InitializeResult;
}

__declspec(dllexport) BOOL WINAPI MagUninitialize() {
  ++Log.Uninitialize;
  UnregisterClassA("Magnifier", Module);
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI MagSetWindowSource(HWND window, RECT source) {
  ++Log.SetWindowSource;
  Log.Window = window;
  GetClientRect(window, &Log.ControlClient);
  EnterCriticalSection(&SourceLock);
  Log.Source = source;
  LeaveCriticalSection(&SourceLock);
  if (FakeMagnificationControl* record = ControlRecord(window)) {
    record->Source = source;
    record->ControlClient = Log.ControlClient;
  }
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI MagSetWindowTransform(HWND window, float* transform) {
  ++Log.SetWindowTransform;
  Log.Window = window;
  std::memcpy(Log.Transform, transform, sizeof Log.Transform);
  return TRUE;
}

#ifndef FAKE_MAGNIFICATION_PARTIAL
__declspec(dllexport) BOOL WINAPI MagSetColorEffect(HWND window, float* effect) {
  ++Log.SetColorEffect;
  Log.Window = window;
  std::memcpy(Log.Effect, effect, sizeof Log.Effect);
  if (FakeMagnificationControl* record = ControlRecord(window)) {
    record->HasEffect = true;
    std::memcpy(record->Effect, effect, sizeof record->Effect);
  }
  return TRUE;
}
#endif

#if !defined(FAKE_MAGNIFICATION_PARTIAL) && !defined(FAKE_MAGNIFICATION_NO_FULLSCREEN)
__declspec(dllexport) BOOL WINAPI MagSetFullscreenColorEffect(float* effect) {
  ++Log.SetFullscreenColorEffect;
  std::memcpy(Log.FullscreenEffect, effect, sizeof Log.FullscreenEffect);
  char path[MAX_PATH] = {};
  if (GetEnvironmentVariableA(FakeMagnificationFullscreenLogVariable, path, sizeof path) == 0) {
    return TRUE;
  }
  char line[25 * 16 + 2] = {};
  int used = 0;
  for (int i = 0; i < 25; ++i) {
    used += std::snprintf(line + used, sizeof line - used, i == 0 ? "%g" : " %g",
                          static_cast<double>(effect[i]));
  }
  used += std::snprintf(line + used, sizeof line - used, "\n");
  // Appended and written through at once: the process may be killed right after.
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(used), &written, nullptr);
    CloseHandle(file);
  }
  return TRUE;
}
#endif

}  // extern "C"
