#pragma once

// How the stored registry values map to and from the settings. Portable: the Windows
// shell runs the registry calls in one loop over StoredValues and hands the values here.

#include <cstdint>
#include <vector>

#include "rules/command_ids.h"
#include "transform/transform_settings.h"

// The lens's rectangle (its normal one, that full screen returns to) as stored, taken as it
// comes: the shell makes it fit the monitors present at start.
struct StoredLensRectangle {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  // One bit per value read (left, top, width, height); usable only when all four were.
  uint32_t ValuesRead = 0;
  bool Complete() const { return ValuesRead == 0xF; }
};

// The stored fields that belong to the shell's record rather than to the transform settings.
struct PersistedShellFields {
  bool ColorSpaceShown = true;
  int32_t ViewId = ViewHelpId;
  StoredLensRectangle Lens;
  bool FullScreen = false;
  // Exact colours (linear light) on the lens.
  bool ExactColours = false;
};

// Everything a stored value reads or writes. n is the number of custom transforms read
// at this start: the stored selection counts from it, unless the key also holds the n it
// was written with (StoredCustomCount, -1 when absent or out of range).
struct SettingsFields {
  TransformSettingsRecord& Transform;
  PersistedShellFields& Shell;
  int32_t CustomCount;
  int32_t StoredCustomCount = -1;
  // Set when the stored selection was a custom entry of a file that is gone: the start is
  // then plain protan simulation, whatever variant the other values hold.
  bool CustomSelectionLost = false;
};

enum class StoredField : int32_t {
  Selected,
  ScrollPc,
  Filter,
  Swap,
  Option,
  Inversion,
  Daltonize,
  ColorSpace,
  View,
  CustomCount,
  LensLeft,
  LensTop,
  LensWidth,
  LensHeight,
  FullScreen,
  ExactColours,
};

struct StoredValue {
  const char* Name;  // registry value name (REG_DWORD)
  StoredField Field;
};

// Key under HKEY_CURRENT_USER and the values in the order they are read and written.
constexpr const char* SettingsKeyPath = "Software\\Tintwise";
constexpr int StoredValueCount = 16;
extern const StoredValue StoredValues[StoredValueCount];

// The 32-bit value stored for a field.
int32_t EncodeStoredValue(StoredField field, const SettingsFields& fields);

// Takes a stored value into the settings (with its clamps and lookups).
void DecodeStoredValue(StoredField field, int32_t value, SettingsFields& fields);

// A value that is missing or unreadable: only the selection has a default of its own
// (Protan); every other field keeps its value.
void DecodeAbsentValue(StoredField field, SettingsFields& fields);

// One read of the key: every value present with its data, or absent.
struct StoredRead {
  bool Present;
  int32_t Value;
};

// Decodes a whole read, in the order of StoredValues except that the stored count goes
// first: "Selected" is read relative to it.
void DecodeStoredValues(const StoredRead (&reads)[StoredValueCount], SettingsFields& fields);

// The key itself is missing: Protan, every other setting at its default.
void DecodeMissingKey(SettingsFields& fields);

// True for the values that hold the lens's place rather than a setting: a save that knows
// no place for the lens (no window ever existed) leaves them as they are.
bool IsLensPlacementField(StoredField field);

// One step of a save: a value written, or deleted.
struct StoredWriteStep {
  StoredField Field;
  bool Delete;
  int32_t Value;
};

// The steps of a save, in order, for a key that holds the count storedCount (-1: none).
// "Selected" counts from "CustomCount", and a process may be ended between any two
// steps: when the stored count is another, the old selection is deleted first, then the
// count and the new selection are written, so the key never pairs a selection with a
// count it was not written with (a missing selection starts in Protan).
std::vector<StoredWriteStep> SettingsWriteSteps(const SettingsFields& fields, int32_t storedCount);

struct ModeRow;

// The mode stored as selection n + k (its catalogue row's StoredIndex), or nullptr when no
// mode is.
const ModeRow* StoredModeRow(int64_t k);

// The stored selection: the transform relative to n.
int32_t EncodeSelected(int32_t mode, int32_t customIndex, int32_t customCount);
void DecodeSelected(int32_t value, SettingsFields& fields);

// The main window's start rectangle: 500 x 400, centred on a screen of the given size.
struct StartRectangle {
  int32_t Left, Top, Right, Bottom;
};
StartRectangle ComputeStartRectangle(int32_t screenWidth, int32_t screenHeight);
