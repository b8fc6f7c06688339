#pragma once

// How the stored registry values map to and from the settings. Portable: the Windows
// shell runs the registry calls in one loop over StoredValues and hands the values here.

#include <cstdint>
#include <vector>

#include "rules/persisted_shell_fields.h"
#include "transform/transform_settings.h"

// The lens's rectangle (its normal one, that full screen returns to) as stored, taken as it
// comes: the shell makes it fit the monitors present at start.
struct StoredLensRectangle {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  // One bit per value read (left, top, width, height); usable only when all four were.
  uint32_t ValuesRead = 0;
  bool Complete() const { return ValuesRead == 0xF; }
};

// The lens's place: kept apart from the shell's record, which holds the current window
// rather than the one a save knows.
struct StoredLensPlacement {
  StoredLensRectangle Rect;
  bool FullScreen = false;
};

// Everything a stored value reads or writes. n is the number of custom transforms read
// at this start: the stored selection counts from it, unless the key also holds the n it
// was written with (StoredCustomCount, -1 when absent or out of range).
struct SettingsFields {
  TransformSettingsRecord& Transform;
  PersistedShellFields& Shell;
  StoredLensPlacement& Lens;
  int32_t CustomCount;
  int32_t StoredCustomCount = -1;
  // Set when the stored selection names nothing this start can show (a custom entry of a
  // file that is gone, a value out of range): the start is then plain protan simulation,
  // whatever variant the other values hold.
  bool CustomSelectionLost = false;
};

// One stored value (REG_DWORD): its name and how it is written and read back, with its
// clamps and lookups.
struct StoredValue {
  const char* Name;
  int32_t (*Encode)(const SettingsFields&);
  void (*Decode)(int32_t value, SettingsFields&);
  // A value that is missing or unreadable.
  void (*Absent)(SettingsFields&);
  // Holds the lens's place rather than a setting: a save that knows no place for the lens
  // (no window ever existed) leaves it as it is.
  bool LensPlacement;
};

// Key under HKEY_CURRENT_USER and the values in the order they are read and written (the
// build fails when the count is not the table's).
constexpr const char* SettingsKeyPath = "Software\\Tintwise";
constexpr int StoredValueCount = 21;
extern const StoredValue (&StoredValues)[StoredValueCount];

// The index of the named value in StoredValues; -1 for a name it does not hold.
int StoredValueIndex(const char* name);

// The stored "CustomCount" as a count of custom transforms; -1 when it is none.
int32_t DecodeStoredCount(int32_t value);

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

// One step of a save: a value (its index in StoredValues) written, or deleted.
struct StoredWriteStep {
  int Value;
  bool Delete;
  int32_t Data;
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
