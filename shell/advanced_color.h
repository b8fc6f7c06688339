#pragma once

// Advanced colour (HDR) per monitor. With it on, GDI reads of the
// screen come back tone-mapped (washed out or over-exposed), so linear light computed from
// them would be wrong: exact colours then fall back to screen values.

#include <windows.h>

// How the program asks the system, so tests can stand in for it.
struct AdvancedColorSystem {
  // DisplayConfigGetDeviceInfo with DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO for the
  // display target that shows `monitor`: ERROR_SUCCESS with `info` filled in, or the error
  // (the function missing, as in older Wines and Windows before 10 1709, or no such target).
  LONG (*Query)(HMONITOR monitor, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO* info);
};

extern AdvancedColorSystem AdvancedColor;
extern const AdvancedColorSystem SystemAdvancedColor;

// Advanced colour is supported and on (and not forced off) for the monitor; false when the
// query fails.
bool MonitorAdvancedColorOn(HMONITOR monitor);
