#pragma once

// The monitors as the system reports them, for the rules of rules/monitor_geometry.h.

#include <windows.h>

#include "rules/monitor_geometry.h"

// The monitors as last asked for: asking costs a round trip to the display server, and the
// lens asks after every message while maximised.
const MonitorList& CurrentMonitors();
// The layout or a work area changed: the next CurrentMonitors asks again.
void ForgetMonitors();
// Counts ForgetMonitors: a change means the screen may have changed since.
unsigned MonitorsGeneration();

inline ScreenRect ToScreenRect(const RECT& r) {
  return {static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
          static_cast<int32_t>(r.bottom)};
}

inline RECT ToRect(const ScreenRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }
