#pragma once

// What the fake Magnification.dll of the lens tests records.

#include <windows.h>

// What one control was last handed.
struct FakeMagnificationControl {
  HWND Window = nullptr;
  RECT Source = {0, 0, 0, 0};
  RECT ControlClient = {0, 0, 0, 0};
  bool HasEffect = false;
  float Effect[5][5] = {};
};

constexpr int FakeMagnificationMaxControls = 8;

// The exit code of a process that called the Wine-builtin variant's MagInitialize.
constexpr UINT FakeMagnificationStubExitCode = 0x57;

struct FakeMagnificationLog {
  int Initialize = 0;
  int Uninitialize = 0;
  int SetWindowSource = 0;
  int SetWindowTransform = 0;
  int SetColorEffect = 0;
  int SetFullscreenColorEffect = 0;
  HWND Window = nullptr;
  RECT Source = {0, 0, 0, 0};
  // The control's client area when the last source came: the two sizes must match, or
  // the real control scales the image.
  RECT ControlClient = {0, 0, 0, 0};
  float Transform[3][3] = {};
  float Effect[5][5] = {};
  // The last matrix MagSetFullscreenColorEffect was handed.
  float FullscreenEffect[5][5] = {};
  // Per control, in the order they were first seen (at most the first eight).
  int ControlCount = 0;
  FakeMagnificationControl Controls[FakeMagnificationMaxControls];
};

typedef FakeMagnificationLog* (*FakeMagnificationGetLogProc)();
// Safe from any thread: how often a "Magnifier" control (the class MagInitialize
// registers, as the real DLL does) was painted, and the last source rectangle.
typedef LONG (*FakeMagnificationPaintsProc)();
typedef RECT (*FakeMagnificationSourceProc)();
typedef void (*FakeMagnificationSetInitializeResultProc)(BOOL);
// How many mouse messages (client and non-client) reached a control's own procedure: the
// fake's control takes the mouse as a plain child window does.
typedef LONG (*FakeMagnificationMouseMessagesProc)();

// Where MagSetFullscreenColorEffect also writes each matrix it is handed, one line of 25
// numbers (row by row) a call, so that a test reads what a process of its own, even one
// that was killed, last handed it: the file the variable names, when it is set.
constexpr const char* FakeMagnificationFullscreenLogVariable = "FAKE_MAGNIFICATION_FULLSCREEN_LOG";
