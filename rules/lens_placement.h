#pragma once

// Where the lens opens at start: where it was at the last exit, if that place is still on
// the desktop. Monitors come and go between runs (a laptop leaves its dock), and the
// stored values may hold anything.

#include "rules/monitor_geometry.h"
#include "rules/settings_codec.h"

// Smallest side of a restored lens, and how much of it must lie on a present monitor for
// it to count as there (enough to take hold of it).
constexpr int32_t MinRestoredLensSide = 32;
constexpr int32_t MinVisibleLensPart = 32;

// The stored rectangle when it is complete and on a present monitor, with its size kept
// between MinRestoredLensSide and the virtual screen's; the same size centred on the
// primary monitor (and no larger than it) when it lies on none; `start` when nothing
// complete was stored or there are no monitors.
ScreenRect RestoredLensRectangle(const MonitorList& monitors, const StoredLensRectangle& stored,
                                 const ScreenRect& start);
