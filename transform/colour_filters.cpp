#include "transform/colour_filters.h"

#include "transform/transform_settings.h"

namespace {

constexpr ColourFilterRow ColourFilters[] = {
    {FirstColourFilterId, "Red", 1, 0, 0},
    {FirstColourFilterId + 1, "Green", 0, 1, 0},
    {FirstColourFilterId + 2, "Blue", 0, 0, 1},
    {FirstColourFilterId + 3, "Yellow", 1, 1, 0},
    {FirstColourFilterId + 4, "Magenta", 1, 0, 1},
    {LastColourFilterId, "Cyan", 0, 1, 1},
    {RedFilterFullId, "Red", 1, 0, 0},
};

}  // namespace

const ColourFilterRow* FindColourFilter(int32_t filterId) {
  for (const ColourFilterRow& row : ColourFilters)
    if (row.Id == filterId) return &row;
  return nullptr;
}

bool SetFilterColour(TransformSettingsRecord& settings, int32_t filterId) {
  const ColourFilterRow* row = FindColourFilter(filterId);
  if (row == nullptr) return false;
  settings.FilterName = row->Name;
  settings.FilterGainRed = row->GainRed;
  settings.FilterGainGreen = row->GainGreen;
  settings.FilterGainBlue = row->GainBlue;
  return true;
}
