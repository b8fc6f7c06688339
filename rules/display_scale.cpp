#include "rules/display_scale.h"

#include <algorithm>

namespace {

int32_t RoundedRatio(int64_t numerator, int64_t denominator) {
  const int64_t half = denominator / 2;
  const int64_t q =
      numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

uint32_t UsableDpi(uint32_t dpi) {
  if (dpi == 0) return DefaultDpi;
  return std::clamp(dpi, MinimumDpi, MaximumDpi);
}

int32_t ScaleLength(int32_t length, uint32_t dpi) { return RescaleLength(length, DefaultDpi, dpi); }

int32_t RescaleLength(int32_t length, uint32_t fromDpi, uint32_t toDpi) {
  return RoundedRatio(int64_t{length} * UsableDpi(toDpi), UsableDpi(fromDpi));
}

ScaledSize ScaleSize(ScaledSize size, uint32_t dpi) {
  return {ScaleLength(size.Width, dpi), ScaleLength(size.Height, dpi)};
}

bool SuggestedRectangleIsUsable(const ScreenRect& r, const MonitorList& monitors) {
  const ScreenRect screen = VirtualScreenBounds(monitors);
  if (screen.Empty()) return false;
  const int64_t width = int64_t{r.Right} - r.Left;
  const int64_t height = int64_t{r.Bottom} - r.Top;
  const int64_t limit = 4 * int64_t{std::max(screen.Width(), screen.Height())};
  if (width <= 0 || height <= 0 || width > limit || height > limit) return false;
  return !Intersection(r, screen).Empty();
}

ScaledSize DockedSizeAtLensDpi(ScaledSize current, uint32_t currentDpi, uint32_t lensDpi) {
  return {RescaleLength(current.Width, currentDpi, lensDpi),
          RescaleLength(current.Height, currentDpi, lensDpi)};
}

DpiPlacement PlaceAfterDpiChange(const MonitorList& monitors, const DpiChange& change) {
  DpiPlacement p;
  if (!SuggestedRectangleIsUsable(change.Suggested, monitors)) return p;
  p.Apply = true;
  if (!change.Docked) {
    p.Rect = change.Suggested;
    p.Dpi = UsableDpi(change.NewDpi);
    return p;
  }
  p.Dpi = UsableDpi(change.LensDpi);
  const ScaledSize size = DockedSizeAtLensDpi({change.Current.Width(), change.Current.Height()},
                                              change.CurrentDpi, p.Dpi);
  p.Rect = DockedRectangle(monitors, change.Lens, size.Width, size.Height);
  return p;
}
