#pragma once

// The program's own lens renderer (OwnScreenRenderer and OwnCacheRenderer in
// lens_renderer.h): how it reaches the system for the capture exclusion and its probe, so
// tests can stand in for a system that does or does not leave the windows out.

#include <windows.h>

#include <cstdint>
#include <vector>

// The class of its control.
#define LENS_OWN_CLASS "ChromavueExactLens"
// The probe's timer on the control.
constexpr UINT_PTR OwnProbeTimerId = 0x5052;

struct OwnCaptureSystem {
  // Windows 10 2004 (build 19041) or later: before it, WDA_EXCLUDEFROMCAPTURE blacks the
  // window out of a capture rather than leaving it out.
  bool (*ExclusionAvailable)();
  // SetWindowDisplayAffinity, loaded at run time; false where user32 lacks it or refuses.
  bool (*SetAffinity)(HWND window, DWORD affinity);
  // The screen in `area` as 0xRRGGBB, row by row, once the last drawing has reached it;
  // false when it could not be read.
  bool (*Capture)(const RECT& area, std::vector<uint32_t>& pixels);
  // A remote session (SM_REMOTESESSION): there a window left out of captures shows black or
  // not at all to the person looking, so the lens is never excluded.
  bool (*RemoteSession)();
  // Desktop composition is on (always from Windows 8): the screen DC then holds layered
  // windows without CAPTUREBLT.
  bool (*CompositionOn)();
  // BitBlt of the screen DC at (x, y) into `target` at (at.x, at.y) with `rop`; false when
  // it failed (the target is then as before).
  bool (*ReadScreen)(HDC target, POINT at, const RECT& screen, DWORD rop);
};

// What the renderer uses; tests replace members and put SystemCapture back.
extern OwnCaptureSystem OwnCapture;
extern const OwnCaptureSystem SystemCapture;

// The affinity values (documented; not every header has the second).
constexpr DWORD LensAffinityNone = 0x00000000;
constexpr DWORD LensAffinityExcludeFromCapture = 0x00000011;

// The last probe's outcome. It runs on a timer, a capture a frame apart, while the lens
// reads through the cache.
struct OwnProbeRecord {
  bool Running = false;      // the probe has not decided yet
  bool Ran = false;          // the pattern was drawn and captured at least once
  bool ControlSeen = false;  // a capture before the exclusion showed the pattern
  bool PatternSeen = false;  // the pattern stayed in the captures after it: it does not work
  bool Refused = false;      // the system refused the exclusion
  bool Remote = false;       // a remote session: no exclusion was tried
  RECT Area = {0, 0, 0, 0};  // where the pattern was, on the screen
};

extern OwnProbeRecord OwnProbe;

// The linear-light kernel in place on a frame, split into bands of rows on a few threads
// when the frame is large: one thread takes about 9 ms a 1920 x 1080 frame and 33 ms a
// 3840 x 2160 one, where a 60 Hz display gives 16.7 ms for capture, kernel and paint.
void ApplyExactKernel(const float m[5][5], uint8_t* first, size_t stride, int width, int height);

// Frames of at least this many pixels are split; at most this many threads share one.
constexpr int64_t ExactBandPixels = 100000;
constexpr int ExactMaxThreads = 4;
