#include "rules/settings_codec.h"

#include <cstring>
#include <string>

#include "transform/color_filters.h"
#include "transform/custom_transform.h"
#include "transform/mode_catalogue.h"

namespace {

// A stored "Filter" without a row: the next start keeps the start name "None" and the
// identity gains.
constexpr int32_t NoFilterStored = 0;

// In the filter mode the stored value must bring back the filter on the lens, not merely
// FilterId: the mode entered from a stored selection shows "None" with FilterId still 100,
// and an identifier without a row keeps the previous filter's name.
int32_t EncodeFilter(const TransformSettingsRecord& t) {
  if (t.Mode != ColorFilter) return t.FilterId;
  const bool restoresRow = t.FilterId >= FirstColorFilterId && t.FilterId <= LastColorFilterId;
  const std::string restored =
      restoresRow ? FindColorFilter(t.FilterId)->Name : TransformSettingsRecord{}.FilterName;
  if (t.FilterName == restored) return t.FilterId;
  for (int32_t id = FirstColorFilterId; id <= LastColorFilterId; ++id) {
    if (t.FilterName == FindColorFilter(id)->Name) return id;
  }
  return NoFilterStored;
}

}  // namespace

const ModeRow* StoredModeRow(int64_t k) {
  for (const ModeRow& row : ModeCatalogue())
    if (row.StoredIndex >= 0 && row.StoredIndex == k) return &row;
  return nullptr;
}

int32_t EncodeSelected(int32_t mode, int32_t customIndex, int32_t customCount) {
  if (mode == Custom) return customIndex;
  const ModeRow* row = FindModeRow(mode);
  if (row != nullptr && row->StoredIndex >= 0) return customCount + row->StoredIndex;
  // Mode is always one of the list; should it not be, the next start opens in Protan.
  return customCount + 1;
}

void DecodeSelected(int32_t value, SettingsFields& f) {
  TransformSettingsRecord& t = f.Transform;
  // Settings written with their count keep their meaning when the custom file has grown
  // or shrunk since; older ones can only be read against this start's count.
  const bool counted = f.StoredCustomCount >= 0;
  const int32_t n = counted ? f.StoredCustomCount : f.CustomCount;
  // A lens without a transform or title helps nobody: a selection that names nothing this
  // start can show (a custom entry of a file that is gone, a negative value, one beyond the
  // modes) starts in protan simulation, as on a first run, and the save stores that (the
  // stored severity stays). The variants are cleared here and when their values come.
  const auto startPlain = [&] {
    t.Mode = Protan;
    t.CustomIndex = 0;
    t.Inversion = false;
    t.Daltonize = false;
    f.CustomSelectionLost = true;
  };
  if (value < 0 || (counted && value < n && f.CustomCount == 0)) {
    startPlain();
    return;
  }
  if (value < n) {
    // An index beyond a file that shrank is replaced by the custom transform code.
    t.Mode = Custom;
    t.CustomIndex = value;
    return;
  }
  const int64_t k = static_cast<int64_t>(value) - n;
  const ModeRow* row = StoredModeRow(k);
  if (row == nullptr) {
    startPlain();
    return;
  }
  t.CustomIndex = 0;
  t.Mode = row->Mode;
  if (t.Mode == RedFilter) {
    // Only the gains: the title of this mode names no filter.
    t.FilterGainRed = 1;
    t.FilterGainGreen = 0;
    t.FilterGainBlue = 0;
  }
}

namespace {

void KeepField(SettingsFields&) {}

int32_t Flag(bool on) { return on ? 1 : 0; }

// The four values of the lens's rectangle: usable only when all four were read.
template <int32_t StoredLensRectangle::*Side, uint32_t Bit>
constexpr StoredValue LensSide(const char* name) {
  return {name, [](const SettingsFields& f) { return f.Lens.Rect.*Side; },
          [](int32_t v, SettingsFields& f) {
            f.Lens.Rect.*Side = v;
            f.Lens.Rect.ValuesRead |= Bit;
          },
          [](SettingsFields& f) { f.Lens.Rect.ValuesRead &= ~Bit; }, true};
}

// The two values of a hotkey; each decoded alone, each keeping what it had when unusable.
template <HotkeySetting PersistedShellFields::*Hotkey>
constexpr StoredValue HotkeyKey(const char* name) {
  return {name, [](const SettingsFields& f) { return (f.Shell.*Hotkey).Key; },
          [](int32_t v, SettingsFields& f) {
            (f.Shell.*Hotkey).Key = DecodeHotkeyKey(v, (f.Shell.*Hotkey).Key);
          },
          KeepField, false};
}

template <HotkeySetting PersistedShellFields::*Hotkey>
constexpr StoredValue HotkeyModifiers(const char* name) {
  return {name, [](const SettingsFields& f) { return (f.Shell.*Hotkey).Modifiers; },
          [](int32_t v, SettingsFields& f) {
            (f.Shell.*Hotkey).Modifiers = DecodeHotkeyModifiers(v, (f.Shell.*Hotkey).Modifiers);
          },
          KeepField, false};
}

// Every stored value, in the order they are read and written.
constexpr StoredValue Rows[] = {
    {"Selected",
     [](const SettingsFields& f) {
       return EncodeSelected(f.Transform.Mode, f.Transform.CustomIndex, f.CustomCount);
     },
     DecodeSelected,
     [](SettingsFields& f) {
       f.Transform.Mode = Protan;
       f.Transform.CustomIndex = 0;
     },
     false},
    {"ScrollPc", [](const SettingsFields& f) { return WholePercent(f.Transform.Severity); },
     [](int32_t v, SettingsFields& f) {
       double severity = v / 100.0;
       if (severity < 0.0) severity = 0.0;
       if (severity > 1.0) severity = 1.0;
       f.Transform.Severity = severity;
     },
     KeepField, false},
    {"Filter", [](const SettingsFields& f) { return EncodeFilter(f.Transform); },
     [](int32_t v, SettingsFields& f) {
       f.Transform.FilterId = v;
       // 106 has a row too, but a stored 106 keeps the name and gains as they are.
       if (v >= FirstColorFilterId && v <= LastColorFilterId) SetFilterColor(f.Transform, v);
     },
     KeepField, false},
    {"Swap", [](const SettingsFields& f) { return f.Transform.SwapId; },
     [](int32_t v, SettingsFields& f) {
       f.Transform.SwapId = v < SwapRedBlueId       ? SwapRedBlueId
                            : v > SwapRedBlueFullId ? SwapRedBlueFullId
                                                    : v;
     },
     KeepField, false},
    {"Option", [](const SettingsFields& f) { return f.Transform.SimulationOption; },
     [](int32_t v, SettingsFields& f) {
       // An unknown method would leave the model with no simulation to run and the
       // submenu with no check mark: fall back to the first method.
       f.Transform.SimulationOption = v >= 0 && v <= 4 ? v : 0;
     },
     KeepField, false},
    {"Inversion", [](const SettingsFields& f) { return Flag(f.Transform.Inversion); },
     [](int32_t v, SettingsFields& f) { f.Transform.Inversion = v != 0 && !f.CustomSelectionLost; },
     KeepField, false},
    {"Daltonize", [](const SettingsFields& f) { return Flag(f.Transform.Daltonize); },
     [](int32_t v, SettingsFields& f) { f.Transform.Daltonize = v != 0 && !f.CustomSelectionLost; },
     KeepField, false},
    {"ColorSpace", [](const SettingsFields& f) { return Flag(f.Shell.ColorSpaceShown); },
     [](int32_t v, SettingsFields& f) { f.Shell.ColorSpaceShown = v != 0; }, KeepField, false},
    {"View", [](const SettingsFields& f) { return f.Shell.ViewId; },
     [](int32_t v, SettingsFields& f) { f.Shell.ViewId = v; }, KeepField, false},
    {"CustomCount", [](const SettingsFields& f) { return f.CustomCount; },
     [](int32_t v, SettingsFields& f) { f.StoredCustomCount = DecodeStoredCount(v); },
     [](SettingsFields& f) { f.StoredCustomCount = -1; }, false},
    LensSide<&StoredLensRectangle::Left, 1u>("LensLeft"),
    LensSide<&StoredLensRectangle::Top, 2u>("LensTop"),
    LensSide<&StoredLensRectangle::Width, 4u>("LensWidth"),
    LensSide<&StoredLensRectangle::Height, 8u>("LensHeight"),
    {"FullScreen", [](const SettingsFields& f) { return Flag(f.Lens.FullScreen); },
     [](int32_t v, SettingsFields& f) { f.Lens.FullScreen = v != 0; }, KeepField, true},
    {"ExactColours", [](const SettingsFields& f) { return Flag(f.Shell.ExactColors); },
     [](int32_t v, SettingsFields& f) {
       // Only the value a save writes turns it on: the mode costs a capture and a kernel
       // pass every frame, so garbage starts the lens as it always started.
       f.Shell.ExactColors = v == 1;
     },
     KeepField, false},
    {"WholeDesktop", [](const SettingsFields& f) { return Flag(f.Shell.WholeDesktop); },
     [](int32_t v, SettingsFields& f) {
       // As exact colours: only what a save writes turns the whole desktop's filter on.
       f.Shell.WholeDesktop = v == 1;
     },
     KeepField, false},
    HotkeyKey<&PersistedShellFields::WholeDesktopHotkey>("WholeDesktopHotkeyKey"),
    HotkeyModifiers<&PersistedShellFields::WholeDesktopHotkey>("WholeDesktopHotkeyModifiers"),
    HotkeyKey<&PersistedShellFields::ShowLensHotkey>("ShowLensHotkeyKey"),
    HotkeyModifiers<&PersistedShellFields::ShowLensHotkey>("ShowLensHotkeyModifiers"),
};

}  // namespace

static_assert(sizeof Rows / sizeof Rows[0] == StoredValueCount, "StoredValueCount counts the rows");
const StoredValue (&StoredValues)[StoredValueCount] = Rows;

int StoredValueIndex(const char* name) {
  for (int i = 0; i < StoredValueCount; ++i)
    if (std::strcmp(StoredValues[i].Name, name) == 0) return i;
  return -1;
}

int32_t DecodeStoredCount(int32_t value) {
  return value >= 0 && value <= static_cast<int32_t>(MaxCustomTransforms) ? value : -1;
}

std::vector<StoredWriteStep> SettingsWriteSteps(const SettingsFields& f, int32_t storedCount) {
  const int SelectedValue = StoredValueIndex("Selected");
  const int CountValue = StoredValueIndex("CustomCount");
  std::vector<StoredWriteStep> steps;
  if (storedCount != f.CustomCount) steps.push_back({SelectedValue, true, 0});
  steps.push_back({CountValue, false, StoredValues[CountValue].Encode(f)});
  for (int i = 0; i < StoredValueCount; ++i) {
    if (i != CountValue) steps.push_back({i, false, StoredValues[i].Encode(f)});
  }
  return steps;
}

void DecodeStoredValues(const StoredRead (&reads)[StoredValueCount], SettingsFields& f) {
  // "Selected" counts from the stored count: it goes first.
  const int CountValue = StoredValueIndex("CustomCount");
  auto decode = [&](int i) {
    if (reads[i].Present) {
      StoredValues[i].Decode(reads[i].Value, f);
    } else {
      StoredValues[i].Absent(f);
    }
  };
  decode(CountValue);
  for (int i = 0; i < StoredValueCount; ++i) {
    if (i != CountValue) decode(i);
  }
}

void DecodeMissingKey(SettingsFields& f) { f.Transform.Mode = Protan; }

StartRectangle ComputeStartRectangle(int32_t screenWidth, int32_t screenHeight) {
  StartRectangle r;
  r.Left = screenWidth / 2 - 250;
  r.Right = r.Left + 500;
  r.Top = screenHeight / 2 - 200;
  r.Bottom = r.Top + 400;
  return r;
}
