#pragma once

// The software magnifier that serves the lens when Magnification.dll is missing
// (StandInRenderer in lens_renderer.h): its counters and timing, for the lens tests.
// Everyone else goes through magnification.h.

#include <windows.h>

#include <cstdint>

#include "transform/color_effect.h"

// Counters of the work the stand-in has done, so tests can see what a call cost without
// timing it. Reset with LensStandInStats = {}.
struct LensStandInStatsRecord {
  int64_t Refreshes = 0;       // throttled refresh steps that ran
  int64_t FullGrabs = 0;       // whole-screen grabs (first show, jumps, resizes)
  int64_t PixelsGrabbed = 0;   // screen pixels copied into the cache
  int64_t FramesComputed = 0;  // lens images built (copy, cursor, matrix)
  int64_t FailedReads = 0;     // reads of the screen itself that failed (the last one stays)
};

extern LensStandInStatsRecord LensStandInStats;

// Timing of the stand-in, in seconds. The refresh runs at most once per FrameSeconds and
// reads the screen every frame while a lens moves, every IdleGrabSeconds otherwise. An
// area an own window has left is not read back for ExposeSeconds, so the window below
// has repainted it and the cache never takes in the lens's own (already coloured) pixels.
struct LensStandInTimingRecord {
  double FrameSeconds = 1.0 / 60.0;
  double ExposeSeconds = 0.1;
  double MovingSeconds = 0.25;   // a lens moved this recently is moving
  double IdleGrabSeconds = 0.1;  // how often the screen is read around a still lens
  double IdleWakeSeconds = 0.5;  // how often it is read when no message comes at all
  int BandMargin = 64;           // pixels around the lens read at each grab
  int SweepRows = 64;            // rows of the rest of the screen read at each grab
};

extern LensStandInTimingRecord LensStandInTiming;

// The cache's colour at a screen point (0xRRGGBB): what lies beneath the program's windows
// as last seen; false off the cache.
bool StandInCacheColorAt(POINT point, uint32_t* rgb);
