#pragma once

// What the program draws itself (the status and colour-space windows, their text) is laid out
// for 96 DPI and drawn at the monitor's scaling; the lens works in physical pixels and never
// comes here. These rules know nothing of the platform and are tested natively.

#include <cstdint>

#include "rules/monitor_geometry.h"

constexpr uint32_t DefaultDpi = 96;  // 100 %
constexpr uint32_t MinimumDpi = 48;
constexpr uint32_t MaximumDpi = 960;  // 1000 %, beyond anything Windows offers

// A DPI the arithmetic can trust: 0 (not known) is 96, anything else is held to the range
// above, so that a forged or garbled value cannot make a window of no or of huge size.
uint32_t UsableDpi(uint32_t dpi);

// A length laid out at 96 DPI, at dpi, rounded to the nearest pixel (halves away from zero).
int32_t ScaleLength(int32_t length, uint32_t dpi);
// A length laid out at fromDpi, at toDpi.
int32_t RescaleLength(int32_t length, uint32_t fromDpi, uint32_t toDpi);

struct ScaledSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const ScaledSize& o) const { return Width == o.Width && Height == o.Height; }
};
ScaledSize ScaleSize(ScaledSize size, uint32_t dpi);

// Outer sizes at 100 %.
constexpr ScaledSize StatusWindowSize96 = {400, 120};
constexpr ScaledSize ColorSpaceWindowSize96 = {400, 400};

// WM_DPICHANGED's suggested rectangle is taken only when it could be a window on this
// desktop: not empty, no side longer than four times the virtual screen's longer side, and
// touching the virtual screen. Extreme coordinates do not overflow.
bool SuggestedRectangleIsUsable(const ScreenRect& suggested, const MonitorList& monitors);

struct DpiChange {
  ScreenRect Current;                // the window's outer rectangle now
  uint32_t CurrentDpi = DefaultDpi;  // the scaling its contents are laid out for
  ScreenRect Suggested;              // WM_DPICHANGED's
  uint32_t NewDpi = DefaultDpi;      // WM_DPICHANGED's
  bool Docked = false;               // the colour-space window beside the lens
  ScreenRect Lens;                   // the lens's outer rectangle
  uint32_t LensDpi = DefaultDpi;
};

struct DpiPlacement {
  bool Apply = false;  // false: ignore the message, change nothing
  ScreenRect Rect;
  uint32_t Dpi = DefaultDpi;  // the scaling to lay the contents out for
};

// Where a secondary window goes when the system reports a new scaling for it. A free window
// takes the suggested rectangle and scaling. A docked window follows the lens instead: the
// lens's scaling, its own size carried over to it, its place beside the lens. That choice
// does not depend on which monitor holds most of the docked window, so a docked window that
// straddles two monitors of different scaling cannot flip between them.
DpiPlacement PlaceAfterDpiChange(const MonitorList& monitors, const DpiChange& change);

// The docked colour-space window's outer size when the lens is at lensDpi: its size now,
// laid out for currentDpi, carried over.
ScaledSize DockedSizeAtLensDpi(ScaledSize current, uint32_t currentDpi, uint32_t lensDpi);
