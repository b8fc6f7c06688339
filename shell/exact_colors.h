#pragma once

// Exact colours (key X): the lens applies the transform in linear light through the
// program's own renderer, as chromavue-sim --linear does, instead of on the screen's
// encoded values through the Magnification API or the stand-in.

// Switches the mode and makes the lens's control anew for the renderer that serves it;
// the menu item's check mark follows. Before the windows exist only the setting changes.
// On a monitor with advanced colour (HDR) on, the lens keeps screen values and its title
// says so.
void SetExactColors(bool on);
// After the lens may have moved: on another monitor, or after a display change, whether
// exact colours can be computed is looked at again.
void FollowExactColorsMonitor();
// What the lens's title adds while exact colours are on but cannot serve.
const char* ExactColorsTitleNote();
void ToggleExactColors();

// After the windows and menus exist: the stored mode goes on the lens and the menu.
void ApplyStoredExactColors();
