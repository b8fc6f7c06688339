#pragma once

// When the software lens reads the screen and when it wakes. Times are in ticks of one
// clock (the performance counter on Windows); the platform side measures and acts, these
// rules decide, so the schedule is tested natively.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules/monitor_geometry.h"

// The stand-in's timing, in ticks.
struct StandInSchedule {
  int64_t Frame = 0;     // refreshes at most this often
  int64_t Expose = 0;    // an area an own window left is not read for this long
  int64_t Moving = 0;    // a lens moved this recently is moving
  int64_t IdleGrab = 0;  // how often the screen is read around a still lens
  int64_t IdleWake = 0;  // how often it is read when no message comes at all
};

// An area one of the program's windows covers or lately covered.
struct CoveredArea {
  ScreenRect Rect;
  int64_t LeftAt = 0;  // when first seen free again; 0 while still covered
};

// More areas than this are merged into their bounding box.
constexpr size_t MaxCoveredAreas = 64;

// Takes in what the program's windows cover at `now`: areas still covered stay, areas
// seen free for the first time start their expiry, expired ones go, new ones are added.
void RecordCovered(std::vector<CoveredArea>& covered, const std::vector<ScreenRect>& own,
                   int64_t now, int64_t expose);

// A move of the lens's window from `before` to `after` that the band read around it
// cannot follow: a resize, or a step of more than `margin` pixels either way.
bool IsJump(const ScreenRect& before, const ScreenRect& after, int32_t margin);

// What the stand-in knows of its last reads.
struct GrabTimes {
  bool FullPending = false;  // the whole screen is to be read at FullDue
  int64_t FullDue = 0;
  int64_t LastMove = 0;  // when a lens last moved
  int64_t LastGrab = 0;
  int64_t LastRefresh = 0;
  bool Refreshed = false;  // LastRefresh holds a refresh
};

enum class GrabKind { None, Band, Full };

// Whether a refresh at `now` reads the screen, and how much of it.
GrabKind GrabDue(const GrabTimes& times, const StandInSchedule& schedule, int64_t now);

// True when a refresh may run at `now`: the first, or a frame after the last.
bool RefreshDue(const GrabTimes& times, const StandInSchedule& schedule, int64_t now);

// When the stand-in must wake even without a message: a pending full read, an area whose
// expiry ends, or the idle look; never sooner than a frame after the last refresh.
int64_t NextWake(const GrabTimes& times, const std::vector<CoveredArea>& covered,
                 const StandInSchedule& schedule);
