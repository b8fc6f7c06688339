#pragma once

// The program beyond the lens: the whole desktop through the lens's matrix
// (MagSetFullscreenColorEffect, applied by the compositor to every monitor), the lens shown
// or hidden, Exit, the global hotkeys and the notification icon, and the ways out that must
// leave the desktop unfiltered.

#include <windows.h>

#include <string>

#include "rules/command_table.h"

struct LensTransform;

// What W says where the call is missing (Windows 7, Wine).
constexpr const char* WholeDesktopMissingText = "Whole desktop needs Windows 8 or later";
// What the lens's modes that the compositor cannot do say while the desktop is filtered.
constexpr const char* ExactColorsRefusedText =
    "Exact colours cannot work while the whole desktop is filtered";
constexpr const char* BeforeAfterRefusedText =
    "Before and after cannot work while the whole desktop is filtered";
constexpr const char* HighlightRefusedText =
    "Highlight cannot work while the whole desktop is filtered";

// Turns the whole desktop's filter on (the lens's matrix; the lens hidden, the modes the
// compositor cannot do ended) or off (the identity; the lens back). Where the call is
// missing, says so in the title and changes nothing. Stored as ShellState.WholeDesktop.
void SetWholeDesktop(bool on);
void ToggleWholeDesktop();
// The compositor applies the lens's matrix now.
bool WholeDesktopShown();

// The lens shown or hidden; showing it leaves the whole desktop first.
void ToggleLensShown();
bool LensShown();

// After every command: the window modes (frame, full screen, hit-transparent) show the lens
// and its status window; while the lens is hidden they stay hidden (the modes change).
void KeepLensHidden();

// Exit: the settings saved, the program ended (as closing the lens).
void ExitProgram();

// True, and says so, for a command the compositor cannot do while the desktop is filtered.
bool RefusedOverWholeDesktop(CommandKind kind);

// From ShowTransform, for every value it shows: the desktop follows the matrix, the icon's
// tooltip the title.
void WholeDesktopFollows(const LensTransform& transform);

// A notice in the lens's title (until the next title) and, where the icon is, as its balloon.
void ShowDesktopNotice(const std::string& text);

// Once the windows exist (the program, not the tests of the windows alone): the safety nets
// that set the identity on a console event or a crash, the notification icon, the
// hotkeys, the stored whole desktop.
void StartBeyondTheLens();

// The main window's messages for all this (the hotkeys, the icon, the session's end, the
// window going); true when handled, with *result the answer.
bool BeyondTheLensMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
