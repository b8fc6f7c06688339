#pragma once

// The monitor's scaling for the windows the program draws itself: the status window and the
// colour-space window (the lens keeps its physical pixels). The rules are in
// rules/display_scale.h; this applies them to the real windows.

#include <windows.h>

#include <cstdint>

// GetDpiForWindow where user32 has it (Windows 10 1607 and later), else the screen's
// LOGPIXELSX; held to the usable range.
uint32_t WindowDpi(HWND window);

// Before the status and colour-space windows are made: both take the lens's scaling, and from
// now on a posted WM_DPICHANGED never reaches a window procedure of this thread.
void AdoptLensScaling(HWND lens);

// Outer sizes of the two windows at their scalings.
SIZE StatusWindowSize();
SIZE ColorSpaceWindowSize();

// A length of the status window's painting, laid out at 100 %, and the scaling it is at.
int StatusLength(int length);
uint32_t StatusWindowDpi();

// The status window is being centred on the lens: it takes the lens's scaling; returns its
// outer size there.
SIZE StatusWindowSizeAtLens();

// The docked colour-space window takes the lens's scaling (rebuilding its text when that
// changed); returns the outer size it has there, from its size now.
SIZE DockedColorSpaceSizeAtLens(const RECT& own);

// WM_DPICHANGED of the status or the colour-space window: moves and sizes it, and returns
// whether it did, with the scaling it now has. lParam is read only because the message was
// sent (posted ones are dropped before dispatch), and the rectangle it points to is taken
// only when it could be a window on this desktop. The caller then docks the colour-space
// window (a rebuild at the new size) and calls SecondaryWindowDpiSettled.
bool SecondaryWindowDpiChanged(HWND window, WPARAM wParam, LPARAM lParam, uint32_t* newDpi);
// The window's text at its new scaling, and a repaint.
void SecondaryWindowDpiSettled(HWND window, uint32_t dpi);
