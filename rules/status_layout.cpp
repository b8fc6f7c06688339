#include "rules/status_layout.h"

#include <algorithm>

ScaledSize StatusWindowSizeFor(ScaledSize least, const ScaledSize (&lines)[StatusLineCount],
                               ScaledSize frame, uint32_t dpi, int32_t maximumWidth) {
  int32_t right = 0, bottom = 0;
  for (int i = 0; i < StatusLineCount; ++i) {
    right = std::max(right, ScaleLength(StatusLinePlaces96[i].X, dpi) + lines[i].Width);
    bottom = std::max(bottom, ScaleLength(StatusLinePlaces96[i].Y, dpi) + lines[i].Height);
  }
  const int32_t margin = ScaleLength(StatusMargin96, dpi);
  ScaledSize size = {std::max(least.Width, right + margin + frame.Width),
                     std::max(least.Height, bottom + margin + frame.Height)};
  if (maximumWidth > 0) size.Width = std::max(least.Width, std::min(size.Width, maximumWidth));
  return size;
}
