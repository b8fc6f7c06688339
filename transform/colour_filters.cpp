#include "transform/colour_filters.h"

#include "transform/transform_settings.h"

namespace {

constexpr ColourFilterRow ColourFilters[] = {
    {100, "Red", 1, 0, 0},    {101, "Green", 0, 1, 0},   {102, "Blue", 0, 0, 1},
    {103, "Yellow", 1, 1, 0}, {104, "Magenta", 1, 0, 1}, {105, "Cyan", 0, 1, 1},
    {106, "Red", 1, 0, 0},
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
