#pragma once

// Names the windows are known by: class names, fixed captions and the magnifier control's
// class and style. Below every other shell file, so that any of them may name a window.

// Class names of the main window and of the status and colour-space windows.
constexpr const char* MainClassName = "WindowClassKWP";
constexpr const char* SecondClassName = "WindowClassKWP2";
constexpr const char* MainWindowCaption = "Help: Right-click to select; Tab to toggle on/off";
constexpr const char* StatusWindowCaption = "Hit Transparent, Press H to exit";
constexpr const char* ColorSpaceWindowCaption = "Color Space";
// The caption of the program's message boxes.
constexpr const char* ProgramName = "Chromavue";

// What screen readers call the lens's view (the magnifier control inside the main window,
// and the untransformed half of before/after).
constexpr const char* LensControlCaption = "Chromavue lens view";
constexpr const char* LensBeforeControlCaption = "Chromavue lens view, before the transform";

// Class name and style of the magnifier control (WC_MAGNIFIERA, MS_SHOWMAGNIFIEDCURSOR).
#define LENS_MAGNIFIER_CLASS "Magnifier"
#define LENS_MS_SHOWMAGNIFIEDCURSOR 0x0001L
