// A stand-in Magnification.dll that records what it is handed, so the lens tests can check
// the run-time loading and the data passed to the real API. Built without
// MagSetColorEffect when FAKE_MAGNIFICATION_PARTIAL is defined.
#include <windows.h>

#include <cstring>

#include "tests/windows/lens/fake_magnification.h"

namespace {

FakeMagnificationLog Log;
BOOL InitializeResult = TRUE;

}  // namespace

extern "C" {

__declspec(dllexport) FakeMagnificationLog* FakeMagnificationGetLog() { return &Log; }

__declspec(dllexport) void FakeMagnificationSetInitializeResult(BOOL result) {
  InitializeResult = result;
}

__declspec(dllexport) BOOL WINAPI MagInitialize() {
  ++Log.Initialize;
  return InitializeResult;
}

__declspec(dllexport) BOOL WINAPI MagUninitialize() {
  ++Log.Uninitialize;
  return TRUE;
}

__declspec(dllexport) BOOL WINAPI MagSetWindowSource(HWND window, RECT source) {
  ++Log.SetWindowSource;
  Log.Window = window;
  Log.Source = source;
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
  return TRUE;
}
#endif

}  // extern "C"
