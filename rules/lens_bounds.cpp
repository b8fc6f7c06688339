/*
 * Cuts the lens down to the virtual screen's size from its top-left corner, and moves it only if
 * it was cut or shares no pixel with the screen.
 */
#include "rules/lens_bounds.h"

#include <algorithm>

ScreenRect KeepLensInVirtualScreen(const ScreenRect& lens, const MonitorList& monitors) {
  if (monitors.empty()) return lens;
  const ScreenRect screen = VirtualScreenBounds(monitors);
  ScreenRect r = lens;
  const int32_t width = std::min(lens.Width(), screen.Width());
  const int32_t height = std::min(lens.Height(), screen.Height());
  r.Right = r.Left + width;
  r.Bottom = r.Top + height;
  if (!Intersection(r, screen).Empty() && width == lens.Width() && height == lens.Height()) {
    return r;
  }
  // Shrunk or lost: inside the screen, as near its old place as it fits.
  const int32_t left = std::clamp(r.Left, screen.Left, screen.Right - width);
  // The height was capped at the screen's, so the upper limit never falls below the lower one, as
  // std::clamp requires.
  const int32_t top = std::clamp(r.Top, screen.Top, screen.Bottom - height);
  return {left, top, left + width, top + height};
}

bool IsShrunkLens(const ScreenRect& lens, int32_t minWidth, int32_t minHeight) {
  return lens.Width() <= minWidth && lens.Height() <= minHeight;
}
