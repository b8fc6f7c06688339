#pragma once

// The values kept under HKEY_CURRENT_USER "Software\Tintwise": the nine settings and the
// count of custom transforms the stored selection counts from.

// Computes the start rectangle of the main window, then restores the stored transform
// selection, its amounts and the colour-space window state. Needs CustomTransforms.
void LoadSettings();

// Stores the same values; called once after the message loop has ended.
void SaveSettings();

// SaveSettings for a Windows session that is ending, whose end the message loop does not
// live to see. Every top-level window is told; the settings are written once.
void SaveSettingsAtSessionEnd();
