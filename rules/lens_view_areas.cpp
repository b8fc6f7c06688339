/*
 * Computes the rectangles of the two viewing modes and keeps no state: the earlier area comes in
 * as `last`. The split yields strips that meet without gap or overlap.
 */
#include "rules/lens_view_areas.h"

namespace {

bool Contains(const ScreenRect& r, ScreenPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// The start of a span of `length` placed at `start`, moved within [low, high).
int32_t KeepWithin(int32_t start, int32_t length, int32_t low, int32_t high) {
  // Tested first because for a longer span high - length would lie below low.
  if (length >= high - low) return low;
  if (start < low) return low;
  if (start + length > high) return high - length;
  return start;
}

}  // namespace

ScreenRect FollowMouseArea(const ScreenRect& lens, ScreenPoint pointer,
                           const ScreenRect& virtualScreen, const ScreenRect* last) {
  if (Contains(lens, pointer)) return last != nullptr ? *last : lens;
  const int32_t w = lens.Width(), h = lens.Height();
  ScreenRect area;
  area.Left = pointer.X - w / 2;
  area.Top = pointer.Y - h / 2;
  // An empty virtual screen sets no limits, so the area stays centred on the pointer.
  if (!virtualScreen.Empty()) {
    area.Left = KeepWithin(area.Left, w, virtualScreen.Left, virtualScreen.Right);
    area.Top = KeepWithin(area.Top, h, virtualScreen.Top, virtualScreen.Bottom);
  }
  area.Right = area.Left + w;
  area.Bottom = area.Top + h;
  return area;
}

LensSplit SplitBeforeAfter(const ScreenRect& area) {
  LensSplit split;
  if (area.Width() < 3) {
    split.Before = {area.Left, area.Top, area.Left, area.Bottom};
    split.Divider = split.Before;
    split.After = area;
    return split;
  }
  // A width of 101 from 0 gives middle 50: Before is 0 to 50, After 51 to 101. An even width
  // leaves Before one pixel wider than After.
  const int32_t middle = area.Left + area.Width() / 2;
  split.Before = {area.Left, area.Top, middle, area.Bottom};
  split.Divider = {middle, area.Top, middle + 1, area.Bottom};
  split.After = {middle + 1, area.Top, area.Right, area.Bottom};
  return split;
}
