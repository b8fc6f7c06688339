#pragma once

// The command-line option letters: a lower-case 's' among the first ten characters shows
// the "Simulation Option" submenu, a 't' enables the tritan type.

struct OptionLetters {
  bool ShowSimulationOption = false;
  bool TritanEnabled = false;
};

// commandLine may be null (treated as empty).
OptionLetters ScanOptionLetters(const char* commandLine);

struct TransformSettingsRecord;

// Scans and sets the settings' ShowSimulationOption and TritanEnabled (only ever sets).
void ReadOptionLetters(const char* commandLine, TransformSettingsRecord& settings);
