#pragma once

// What the stand-in's files share: its controls, its screen cache and its clock. Only
// the magnifier_standin*.cpp files include this.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "rules/standin_schedule.h"
#include "shell/magnifier_standin.h"
#include "shell/magnifier_standin_buffers.h"
#include "shell/magnifier_standin_cache.h"
#include "shell/magnifier_standin_cursor.h"

// One magnifier control of the stand-in class.
struct LensControl {
  HWND Window = nullptr;
  RECT Source = {0, 0, 0, 0};
  ColorEffectMatrix Effect;
  PixelBuffer Frame;          // the last image shown: cache part, cursor, then the matrix
  PixelBuffer Beneath;        // read from the screen itself: the last read of the source
  bool FrameStale = true;     // the whole image must be built again
  RECT Dirty = {0, 0, 0, 0};  // or only this part of it (frame coordinates)
  int64_t LastBlit = 0;
  int64_t LastBuild = 0;
  RECT RootRect = {0, 0, 0, 0};
  bool RootKnown = false;
  // A control of the own renderer: the matrix applies in linear light.
  bool Exact = false;
  int64_t ReadAtChanges = 0;  // StandIn.ScreenChanges at its last read of the screen itself
};

struct StandInRecord {
  bool ClassRegistered = false;
  PixelBuffer Cache;           // the virtual screen as last seen where nothing of ours covered it
  POINT CacheOrigin = {0, 0};  // the virtual screen's top-left corner (negative left of or
                               // above the primary monitor)
  std::vector<LensControl> Controls;
  std::vector<CoveredArea> Covered;
  std::vector<RECT> OwnRects;  // our visible top-level windows at the last look
  GrabTimes Times;
  POINT MessagePos = {0, 0};
  int64_t Frequency = 1;
  int SweepRow = 0;
  CursorState Cursor;
  bool TimerArmed = false;
  int64_t TimerDue = 0;
  // The own renderer's controls read the screen itself at every paint, not the cache.
  bool ExactFromScreen = false;
  // Changes on the screen the system reported (window events), counted.
  int64_t ScreenChanges = 0;
};

extern StandInRecord StandIn;

int64_t StandInNow();
// LensStandInTiming in ticks of StandInNow.
StandInSchedule StandInTicks();
int64_t SecondsToTicks(double seconds);

LensControl* FindControl(HWND window);
// The cache's place on the screen.
RECT CacheRect();

// Wakes the stand-in when delayed work falls due and no message would come first.
void ArmTimer(int64_t now);
// Arms the one wake-up timer for `due`, unless it is already set to go off no later.
void SetRefreshTimer(int64_t due, int64_t now);
constexpr UINT_PTR RefreshTimerId = 1;

// The stand-in class's registration (its window procedure: magnifier_standin_cache.h).
bool RegisterMagnifierClass();
void UnregisterMagnifierClass();

// The program's visible top-level windows.
std::vector<RECT> OwnWindowRects();
// The rectangles a region is made of.
std::vector<RECT> StandInRegionRects(HRGN region);

// Starts the stand-in's clock; the monitors are asked for afresh.
void StartStandInClock();
