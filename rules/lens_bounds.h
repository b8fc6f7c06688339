#pragma once

// How large and where the lens window may be, whatever its frame: the program copies and
// filters the lens's whole area, so a lens larger than the screen costs memory for
// pixels nobody sees (16000x16000 made a copy of 3.2 GB).

#include "rules/monitor_geometry.h"

// The lens no larger than the virtual screen and not wholly off it; where it is already
// so, unchanged. A lens partly off the screen stays where it is, as a framed window may.
ScreenRect KeepLensInVirtualScreen(const ScreenRect& lens, const MonitorList& monitors);

// True for a lens no larger than the system's smallest window (minWidth x minHeight):
// where the system puts windows while the screen has no output at all (112x27).
bool IsShrunkLens(const ScreenRect& lens, int32_t minWidth, int32_t minHeight);
