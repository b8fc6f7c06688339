#include "rules/settings_codec.h"

#include <string>

#include "transform/colour_filters.h"
#include "transform/custom_transform.h"
#include "transform/mode_catalogue.h"

const StoredValue StoredValues[StoredValueCount] = {
    {"Selected", StoredField::Selected},
    {"ScrollPc", StoredField::ScrollPc},
    {"Filter", StoredField::Filter},
    {"Swap", StoredField::Swap},
    {"Option", StoredField::Option},
    {"Inversion", StoredField::Inversion},
    {"Daltonize", StoredField::Daltonize},
    {"ColorSpace", StoredField::ColorSpace},
    {"View", StoredField::View},
    {"CustomCount", StoredField::CustomCount},
    {"LensLeft", StoredField::LensLeft},
    {"LensTop", StoredField::LensTop},
    {"LensWidth", StoredField::LensWidth},
    {"LensHeight", StoredField::LensHeight},
    {"FullScreen", StoredField::FullScreen},
    {"ExactColours", StoredField::ExactColours},
};

namespace {

// A stored "Filter" without a row: the next start keeps the start name "None" and the
// identity gains.
constexpr int32_t NoFilterStored = 0;

// In the filter mode the stored value must bring back the filter on the lens, not merely
// FilterId: the mode entered from a stored selection shows "None" with FilterId still 100,
// and an identifier without a row keeps the previous filter's name.
int32_t EncodeFilter(const TransformSettingsRecord& t) {
  if (t.Mode != ColourFilter) return t.FilterId;
  const bool restoresRow =
      t.FilterId >= FirstColourFilterId && t.FilterId <= LastMenuColourFilterId;
  const std::string restored =
      restoresRow ? FindColourFilter(t.FilterId)->Name : TransformSettingsRecord{}.FilterName;
  if (t.FilterName == restored) return t.FilterId;
  for (int32_t id = FirstColourFilterId; id <= LastMenuColourFilterId; ++id) {
    if (t.FilterName == FindColourFilter(id)->Name) return id;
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
  // Signed comparison: negative values select a custom entry too, and the custom
  // transform code replaces an index outside the list.
  if (value < n) {
    if (counted && value >= 0 && f.CustomCount == 0) {
      // The custom entry was chosen but the file is gone: a lens without a transform or
      // title helps nobody, so start in protan simulation, as on a first run (the stored
      // severity stays). The variants are cleared here and when their values come.
      t.Mode = Protan;
      t.CustomIndex = 0;
      t.Inversion = false;
      t.Daltonize = false;
      f.CustomSelectionLost = true;
      return;
    }
    t.Mode = Custom;
    t.CustomIndex = value;
    return;
  }
  t.CustomIndex = 0;
  const int64_t k = static_cast<int64_t>(value) - n;
  const ModeRow* row = StoredModeRow(k);
  if (row == nullptr) return;
  t.Mode = row->Mode;
  if (t.Mode == RedFilter) {
    // Only the gains: the title of this mode names no filter.
    t.FilterGainRed = 1;
    t.FilterGainGreen = 0;
    t.FilterGainBlue = 0;
  }
}

int32_t EncodeStoredValue(StoredField field, const SettingsFields& f) {
  const TransformSettingsRecord& t = f.Transform;
  switch (field) {
    case StoredField::Selected:
      return EncodeSelected(t.Mode, t.CustomIndex, f.CustomCount);
    case StoredField::ScrollPc:
      return WholePercent(t.Severity);
    case StoredField::Filter:
      return EncodeFilter(t);
    case StoredField::Swap:
      return t.SwapId;
    case StoredField::Option:
      return t.SimulationOption;
    case StoredField::Inversion:
      return t.Inversion ? 1 : 0;
    case StoredField::Daltonize:
      return t.Daltonize ? 1 : 0;
    case StoredField::ColorSpace:
      return f.Shell.ColorSpaceShown ? 1 : 0;
    case StoredField::View:
      return f.Shell.ViewId;
    case StoredField::CustomCount:
      return f.CustomCount;
    case StoredField::LensLeft:
      return f.Shell.Lens.Left;
    case StoredField::LensTop:
      return f.Shell.Lens.Top;
    case StoredField::LensWidth:
      return f.Shell.Lens.Width;
    case StoredField::LensHeight:
      return f.Shell.Lens.Height;
    case StoredField::FullScreen:
      return f.Shell.FullScreen ? 1 : 0;
    case StoredField::ExactColours:
      return f.Shell.ExactColours ? 1 : 0;
  }
  return 0;
}

void DecodeStoredValue(StoredField field, int32_t value, SettingsFields& f) {
  TransformSettingsRecord& t = f.Transform;
  switch (field) {
    case StoredField::Selected:
      DecodeSelected(value, f);
      break;
    case StoredField::ScrollPc: {
      double severity = value / 100.0;
      if (severity < 0.0) severity = 0.0;
      if (severity > 1.0) severity = 1.0;
      t.Severity = severity;
      break;
    }
    case StoredField::Filter:
      t.FilterId = value;
      // 106 has a row too, but a stored 106 keeps the name and gains as they are.
      if (value >= FirstColourFilterId && value <= LastMenuColourFilterId)
        SetFilterColour(t, value);
      break;
    case StoredField::Swap:
      t.SwapId = value < SwapRedBlueId       ? SwapRedBlueId
                 : value > SwapRedBlueFullId ? SwapRedBlueFullId
                                             : value;
      break;
    case StoredField::Option:
      // An unknown method would leave the model with no simulation to run and the
      // submenu with no check mark: fall back to the first method.
      t.SimulationOption = value >= 0 && value <= 4 ? value : 0;
      break;
    case StoredField::Inversion:
      t.Inversion = value != 0 && !f.CustomSelectionLost;
      break;
    case StoredField::Daltonize:
      t.Daltonize = value != 0 && !f.CustomSelectionLost;
      break;
    case StoredField::ColorSpace:
      f.Shell.ColorSpaceShown = value != 0;
      break;
    case StoredField::View:
      f.Shell.ViewId = value;
      break;
    case StoredField::CustomCount:
      f.StoredCustomCount =
          value >= 0 && value <= static_cast<int32_t>(MaxCustomTransforms) ? value : -1;
      break;
    case StoredField::LensLeft:
      f.Shell.Lens.Left = value;
      f.Shell.Lens.ValuesRead |= 1u;
      break;
    case StoredField::LensTop:
      f.Shell.Lens.Top = value;
      f.Shell.Lens.ValuesRead |= 2u;
      break;
    case StoredField::LensWidth:
      f.Shell.Lens.Width = value;
      f.Shell.Lens.ValuesRead |= 4u;
      break;
    case StoredField::LensHeight:
      f.Shell.Lens.Height = value;
      f.Shell.Lens.ValuesRead |= 8u;
      break;
    case StoredField::FullScreen:
      f.Shell.FullScreen = value != 0;
      break;
    case StoredField::ExactColours:
      // Only the value a save writes turns it on: the mode costs a capture and a kernel
      // pass every frame, so garbage starts the lens as it always started.
      f.Shell.ExactColours = value == 1;
      break;
  }
}

void DecodeAbsentValue(StoredField field, SettingsFields& f) {
  if (field == StoredField::Selected) {
    f.Transform.Mode = Protan;
    f.Transform.CustomIndex = 0;
  } else if (field == StoredField::CustomCount) {
    f.StoredCustomCount = -1;
  } else if (field == StoredField::LensLeft) {
    f.Shell.Lens.ValuesRead &= ~1u;
  } else if (field == StoredField::LensTop) {
    f.Shell.Lens.ValuesRead &= ~2u;
  } else if (field == StoredField::LensWidth) {
    f.Shell.Lens.ValuesRead &= ~4u;
  } else if (field == StoredField::LensHeight) {
    f.Shell.Lens.ValuesRead &= ~8u;
  }
}

bool IsLensPlacementField(StoredField field) {
  return field == StoredField::LensLeft || field == StoredField::LensTop ||
         field == StoredField::LensWidth || field == StoredField::LensHeight ||
         field == StoredField::FullScreen;
}

std::vector<StoredWriteStep> SettingsWriteSteps(const SettingsFields& f, int32_t storedCount) {
  std::vector<StoredWriteStep> steps;
  if (storedCount != f.CustomCount) steps.push_back({StoredField::Selected, true, 0});
  steps.push_back(
      {StoredField::CustomCount, false, EncodeStoredValue(StoredField::CustomCount, f)});
  for (const StoredValue& value : StoredValues) {
    if (value.Field == StoredField::CustomCount) continue;
    steps.push_back({value.Field, false, EncodeStoredValue(value.Field, f)});
  }
  return steps;
}

void DecodeStoredValues(const StoredRead (&reads)[StoredValueCount], SettingsFields& f) {
  auto decode = [&](int i) {
    if (reads[i].Present) {
      DecodeStoredValue(StoredValues[i].Field, reads[i].Value, f);
    } else {
      DecodeAbsentValue(StoredValues[i].Field, f);
    }
  };
  for (int i = 0; i < StoredValueCount; ++i) {
    if (StoredValues[i].Field == StoredField::CustomCount) decode(i);
  }
  for (int i = 0; i < StoredValueCount; ++i) {
    if (StoredValues[i].Field != StoredField::CustomCount) decode(i);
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
