#pragma once

// When the lens climbs back above other programs' top-most windows, and when it leaves
// them be. Portable: the shell walks the z-order and hands the windows above the lens here.

#include <cstdint>
#include <vector>

// What a window of another program is, by its class: the transient ones (menus,
// tooltips, drop-down lists, IME windows) are there for a moment and want the mouse.
enum class WindowRole { Ordinary, Menu, Tooltip, DropDown, Ime };
WindowRole RoleOfWindowClass(const char* className);

// One window above the lens in the z-order.
struct WindowAbove {
  uint64_t Id = 0;  // the window handle, as a number
  bool Visible = false;
  bool Cloaked = false;  // DWM keeps it from the screen though it is "visible"
  bool Own = false;      // one of the program's own windows
  bool Overlaps = false;
  WindowRole Role = WindowRole::Ordinary;
};

enum class LensStacking {
  Framed,          // a window among others: other programs' menus and tooltips go above it
  HitTransparent,  // the mouse passes through it: stays above everything it can
  FullScreen,      // covers the screen: stays above everything it can
};

// The fight with one window that keeps taking the top back, or that the system keeps
// above the lens (a band above HWND_TOPMOST: Start, Task Manager, uiAccess windows).
struct TopMostFight {
  uint64_t Rival = 0;  // the window the lens last climbed above; 0: none
  bool Climbed = false;
  int Reclaims = 0;  // times the rival covered the lens again since FirstReclaimMs
  uint32_t FirstReclaimMs = 0;
  bool Yielded = false;  // the lens leaves the rival above it
  uint32_t YieldedAtMs = 0;
};

// A rival that took the top back this many times within FightSpanMs is left above the
// lens for YieldMs (or until it no longer covers the lens), then fought once more.
constexpr int MaxReclaims = 3;
constexpr uint32_t FightSpanMs = 5000;
constexpr uint32_t YieldMs = 30000;

// Whether the lens should climb to the top of the top-most band now, given the windows
// above it (top first); updates the fight.
bool ShouldClimbAbove(const std::vector<WindowAbove>& above, LensStacking stacking,
                      TopMostFight& fight, uint32_t nowMs);

// After the climb: orderChanged false when the system left the lens below the rival
// (SetWindowPos failed, or a band above HWND_TOPMOST); the lens then stops trying.
void NoteClimb(TopMostFight& fight, bool orderChanged, uint32_t nowMs);
