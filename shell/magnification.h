#pragma once

// The Magnification API operations the lens rests on, served by one renderer chosen at
// LensInitialize (lens_renderer.h): Magnification.dll, loaded at run time, or when it or
// one of its functions is missing, or it is Wine's own, a software stand-in that registers the
// "Magnifier" class itself and keeps the same contract: the control shows, at scale 1,
// the screen under its source rectangle, cursor included, through ColorEffect.

#include <windows.h>

#include <cstdint>

#include "shell/window_names.h"
#include "transform/color_effect.h"

// MagInitialize's result when the DLL exists (false: the program returns 0); the stand-in
// registers the "Magnifier" class and returns true.
bool LensInitialize();

// What the user is told when LensInitialize fails.
constexpr const char* LensInitializeFailedText =
    "The lens could not be started: the Windows Magnification API refused to initialise "
    "(MagInitialize failed). Chromavue will close.";

// MagUninitialize, or the stand-in's release of its class and screen cache.
void LensUninitialize();

// True when the software stand-in serves the lens.
bool LensUsesStandIn();

// Exact colours: true hands the lens to the program's own renderer (screen capture, the
// linear-light pixel kernel, its own paint), false back to the renderer LensInitialize
// chose. Each serves a control of its own class: the caller destroys the control before,
// creates one of LensControlClass() after, and calls LensControlReady once it shows.
// False when nothing changed.
bool LensUseOwnRenderer(bool on);
bool LensUsesOwnRenderer();
// The own renderer reads the screen itself, its windows excluded from capture (false: it
// reads through the stand-in's screen cache, or another renderer serves).
bool LensReadsScreenDirectly();
// The class of the control the serving renderer draws.
const char* LensControlClass();
// The new control exists and shows: the own renderer checks here, by drawing a known
// pattern and capturing it, whether the screen can be read with its windows left out.
void LensControlReady(HWND control);
// The own renderer's probe decided later, on its timer: the table it chose serves now.
void LensOwnRendererChanged();
// Whether the lens copy takes the serving renderer's own image (LensCopyFrame) rather than
// a capture of the lens's place (the own renderer: its windows may be left out of captures).
bool LensCopyTakesFrame();
// That image as a new bitmap; nullptr from a renderer whose copy does not take it.
HBITMAP LensCopyFrame(HWND control);
// The serving renderer's paint holds the pixels, so the highlight pass can run.
bool LensCanHighlightPixels();

// False when the control renders only when invalidated, so the program refreshes it at
// the display's rate (the real API); true when the renderer keeps it live by itself.
bool LensRefreshesItself();

// MagSetWindowTransform with the identity: scale 1, no offset.
void LensSetWindowTransformIdentity(HWND control);

// MagSetWindowSource: the screen rectangle the control shows from its next repaint.
void LensSetWindowSource(HWND control, RECT source);

// MagSetColorEffect: every pixel the control shows goes through this matrix from now on.
void LensSetColorEffect(HWND control, const ColorEffectMatrix& effect);

// Stand-in: fills the screen cache while the main window is still hidden, so the first
// frame shows what lies under it. No-op with the real API.
void LensPrepareFirstShow();

// The colour of the screen at a point, as it is beneath the program's own windows where
// the renderer knows it (the stand-in's cache), else as the screen shows it; black off
// the screen.
bool LensScreenColorAt(POINT point, uint32_t* rgb);

// Stand-in: runs after every dispatched message; refreshes the uncovered parts of the
// cache near the lens (at most once per display frame) and repaints the control when
// the image changed. No-op with the real API.
void LensAfterMessage();
