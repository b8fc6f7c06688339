#pragma once

// Where the lens looks and how it is divided in its viewing modes: following the mouse
// (an area of the lens's size around the pointer) and before and after (the unchanged
// left half, a divider, the transformed right half). Portable, so the rules are tested
// without a screen.

#include "rules/monitor_geometry.h"

// The area the lens shows while it follows the mouse: the lens's size centred on the
// pointer, moved (never shrunk, unless larger than it) into the virtual screen, so that
// it shows a full image on every monitor. With the pointer over the lens itself the area
// stays where it was (`last`), or, with none yet, is the lens's own place: the lens never
// looks at itself.
ScreenRect FollowMouseArea(const ScreenRect& lens, ScreenPoint pointer,
                           const ScreenRect& virtualScreen, const ScreenRect* last);

// The before-and-after split of an area: Before (left) shows it unchanged, After (right)
// transformed, with a one-pixel Divider between. An area under three pixels wide has no
// room for the halves: all of it is After.
struct LensSplit {
  ScreenRect Before;
  ScreenRect Divider;
  ScreenRect After;
};

LensSplit SplitBeforeAfter(const ScreenRect& area);
