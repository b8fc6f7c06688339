#pragma once

// The lens's viewing modes, beside whatever transform it applies: M follows the mouse (the
// lens stays put and shows the area of its size around the pointer), V shows before and
// after (the left half unchanged through a second magnifier control with the identity,
// the right half transformed, a one-pixel divider between), Z highlights the colour under
// the pointer (similar pixels keep what the lens shows, the others grey; the wheel sets
// how similar). Each key turns its mode on and off again; none is stored.

#include <windows.h>

#include <string>

#include "transform/color_highlight.h"

struct LensViewModesRecord {
  bool FollowMouse = false;
  bool BeforeAfter = false;
  bool Highlight = false;
  // The follow-the-mouse area last shown (screen coordinates).
  bool AreaKnown = false;
  RECT Area = {0, 0, 0, 0};
  // Before and after: the second control and the divider (children of the main window),
  // and the whole lens area they and the main control share (main window client
  // coordinates). AfterPlace is where the main control was last put, so that a control
  // the program has since refitted to the whole area is recognised.
  HWND BeforeControl = nullptr;
  HWND Divider = nullptr;
  RECT Whole = {0, 0, 0, 0};
  RECT AfterPlace = {0, 0, 0, 0};
  // The transform's own title, which the modes' notes follow.
  std::string TransformTitle;
};

extern LensViewModesRecord LensViewModes;

// The pick and the threshold of the highlight, with its per-colour cache.
extern ColorHighlightRecord LensHighlight;

void ToggleFollowMouse();
// Another renderer serves the lens (exact colours on or off): follow mode's wake-ups suit it.
void FollowModeRendererChanged();
void ToggleBeforeAfter();
void ToggleHighlightColor();

// Every mode off and its windows gone (the main window is going, or a test resets).
void EndLensViewModes();

// AimLens's last step: hands the controls their sources. `source` is what the main control
// would show without the modes (the screen under it).
void AimLensControls(RECT source);

// UpdateLens's repaint, for the controls of the modes: never from AimLens, which runs
// after every paint, so a paint would bring the next one.
void InvalidateLensModeControls();

// A wheel notch while the highlight is on moves its threshold, not the severity; false
// when the highlight is off.
bool HighlightWheelStep(bool up);

// Puts a transform's title on the main window, with the notes of the modes that are on.
void ShowLensTitle(const std::string& transformTitle);
// The title for a transform's title with the modes as they are now.
std::string LensModesTitle(const std::string& transformTitle);

// For the renderers that have the pixels (the stand-in, the program's own): the highlight
// record when the highlight is on and the control is the one it is applied to, else
// nullptr. The pass (transform/colour_highlight.h) runs on the frame after the matrix,
// with the screen's pixels before it as its source.
ColorHighlightRecord* LensHighlightFor(HWND control);

// Whether the running renderer can highlight (it has the pixels): the stand-in.
bool LensCanHighlight();

// The timer that keeps the lens aimed at a moving pointer when no message would come.
constexpr UINT_PTR FollowMouseTimerId = 0x4D4D;
constexpr UINT FollowMouseTimerMs = 15;
