#pragma once

// One way of putting the filtered screen into the magnifier control. magnification.cpp
// picks the first of the API and the stand-in that loads, once, at LensInitialize, and
// every Lens* call goes to it; exact colours hand the lens to the program's own renderer
// (capture, linear-light kernel, paint) until they are switched off.

#include <windows.h>

#include "transform/color_effect.h"

struct LensRenderer {
  // Whether it can serve on this system at all (its DLL and functions are there); called
  // once, before Initialize.
  bool (*Load)();
  // Registers the "Magnifier" class; false ends the program.
  bool (*Initialize)();
  void (*Uninitialize)();
  void (*SetWindowTransformIdentity)(HWND control);
  void (*SetWindowSource)(HWND control, RECT source);
  void (*SetColorEffect)(HWND control, const ColorEffectMatrix& effect);
  // While the main window is still hidden, before its first show.
  void (*PrepareFirstShow)();
  // After every message the main loop dispatches.
  void (*AfterMessage)();
  // The window class of its control.
  const char* ControlClass;
  // Once a new control of ControlClass exists and shows (the own renderer learns there how
  // it can read the screen).
  void (*ControlReady)(HWND control);
  // The image the control shows, cursor as drawn, as a new device-dependent bitmap;
  // nullptr where the renderer keeps no image of its own (the API's control).
  HBITMAP (*CopyFrame)(HWND control);

  // What it can do: callers ask these, never which renderer serves.

  // The matrix applies to the screen's encoded values; false: in linear light (exact
  // colours).
  bool ServesScreenValues = true;
  // The lens copy takes CopyFrame's image rather than a capture of the lens's place: its
  // windows may be left out of captures, and its image is exactly what the lens shows.
  bool CopyTakesFrame = false;
  // Its paint holds the pixels, so the highlight pass can run on them.
  bool CanHighlight = false;
  // What lies beneath the program's windows comes from the stand-in's screen cache.
  bool ReadsThroughCache = false;
  // The program's windows are left out of screen captures while it serves, and it reads
  // the screen itself.
  bool ExcludesItselfFromCapture = false;
  // False when the control renders only when invalidated, so the program must refresh it
  // at the display's rate; true when the renderer keeps it live by itself.
  bool RefreshesItself = false;
};

extern const LensRenderer MagnificationApiRenderer;  // the Magnification API
extern const LensRenderer StandInRenderer;           // the software stand-in
// The program's own renderer, reading the screen directly (its windows excluded from
// capture) or through the stand-in's cache where that exclusion does not work.
extern const LensRenderer OwnScreenRenderer;
extern const LensRenderer OwnCacheRenderer;
// Registers the own renderer's class and readies the cache (on the first switch to it).
bool OwnRendererInitialize();
// Undoes OwnRendererInitialize; `keepCache` when the stand-in serves the lens after it.
void OwnRendererUninitialize(bool keepCache);
// Which of the two own tables the capture probe chose for the control.
const LensRenderer* OwnRendererFor(HWND control);
