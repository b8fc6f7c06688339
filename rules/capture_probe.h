#pragma once

// The pattern the lens draws to learn whether a screen capture leaves the program's windows
// out, and the test of a capture for it. Portable, so the rule is tested natively.

#include <cstdint>
#include <vector>

// The pattern's size in pixels: small enough to draw and read in well under a frame.
constexpr int CapturePatternSize = 32;

// Colour (0xRRGGBB) of the pattern at (x, y), 0 <= x, y < CapturePatternSize: 8 x 8 cells of
// saturated colours no desktop shows in that order.
uint32_t CapturePatternColor(int x, int y);

// True when a capture of the pattern's place (CapturePatternSize squared pixels, row by
// row, 0xRRGGBB) shows the pattern: most of its pixels within a few levels of it, as a
// capture at a reduced colour depth may give. An excluded window leaves whatever lies
// below, which matches the pattern in few pixels if any.
bool CaptureShowsPattern(const std::vector<uint32_t>& capture);

#include "rules/monitor_geometry.h"

// Where in the lens the pattern goes: the first of the lens's centre and the centres of its
// quarters whose square lies on the virtual screen and under none of the program's other
// windows (`ours`, screen coordinates), which would hide it whether or not the exclusion
// works. False when there is no such place.
bool ChooseProbeSpot(const ScreenRect& lens, const std::vector<ScreenRect>& ours,
                     const ScreenRect& virtualScreen, ScreenPoint* topLeft);

// The probe's course, one capture at a time (a timer spaces them a frame apart): the pattern
// must first be seen in a capture with the lens not yet excluded (the positive control: a
// capture that cannot see the lens cannot tell whether the exclusion works), then be absent
// from two captures in a row once it is. A stale frame or two after either step is allowed.
enum class ProbeStage { Control, Excluded, Works, Fails };

struct ProbeCourse {
  ProbeStage Stage = ProbeStage::Control;
  int Tries = 0;   // captures in this stage
  int Absent = 0;  // captures in a row without the pattern, once excluded
};

// Captures a stage may take before it counts as failed.
constexpr int ProbeTriesPerStage = 10;
// Captures in a row that must lack the pattern.
constexpr int ProbeAbsentNeeded = 2;

// The course after one capture: `captured` false (the read failed) ends it as failed.
// Moving from Control to Excluded is the moment the caller sets the exclusion.
ProbeCourse NextProbeStep(ProbeCourse course, bool captured, bool patternSeen);

// The raster operation for reading the screen: with desktop composition (always on from
// Windows 8) the screen DC holds layered windows already, and CAPTUREBLT only makes the
// cursor blink during repeated reads; without it, layered windows need CAPTUREBLT.
constexpr uint32_t ScreenReadSrcCopy = 0x00CC0020;
constexpr uint32_t ScreenReadCaptureBlt = 0x40000000;
uint32_t ScreenReadRop(bool compositionOn);

// Whether a lens that reads the screen itself reads it again at `now` (ticks) for a paint:
// at most once a frame (`frame`), and while the lens stands still only when the system
// reported a change on the screen since the last read or the last read is `maxAge` old,
// since much that changes (video, a caret's blink) reports nothing.
bool DirectReadDue(int64_t now, int64_t lastRead, bool changeReported, int64_t frame,
                   int64_t maxAge);
