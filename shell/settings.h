#pragma once

#include <windows.h>

// The values kept under HKEY_CURRENT_USER "Software\Tintwise": the nine settings and the
// count of custom transforms the stored selection counts from.

// Computes the start rectangle of the main window, then restores the stored transform
// selection, its amounts, the colour-space window state and the lens's place (where it
// was, if that is on a present monitor), into the session. Needs its custom transforms.
void LoadSettings();

// Stores the same values; called once after the message loop has ended. "CustomCount" is
// written before "Selected", which counts from it.
void SaveSettings();

// The access the settings are read with: a key the user may read but not write (an
// administrator's preset) is still read.
constexpr REGSAM SettingsReadAccess = KEY_READ;

// Notes where the lens is (its normal rectangle, and whether it is in full screen) for the
// next SaveSettings; called while the main window still exists, as it is destroyed.
void RememberLensPlacement();

// Enters full screen when the last run ended in it; once, after the windows exist.
void EnterStoredFullScreen();

// SaveSettings for a Windows session that is ending, whose end the message loop does not
// live to see. Every top-level window is told; the settings are written once.
void SaveSettingsAtSessionEnd();
