#include "transform/color_filters.h"

#include "transform/transform_settings.h"

namespace {

constexpr ColorFilterRow ColorFilters[] = {
    {FirstColorFilterId, "Red", 1, 0, 0},
    {FirstColorFilterId + 1, "Green", 0, 1, 0},
    {FirstColorFilterId + 2, "Blue", 0, 0, 1},
    {FirstColorFilterId + 3, "Yellow", 1, 1, 0},
    {FirstColorFilterId + 4, "Magenta", 1, 0, 1},
    {LastColorFilterId, "Cyan", 0, 1, 1},
    {RedFilterFullId, "Red", 1, 0, 0},
};

}  // namespace

const ColorFilterRow* FindColorFilter(int32_t filterId) {
  for (const ColorFilterRow& row : ColorFilters)
    if (row.Id == filterId) return &row;
  return nullptr;
}

bool SetFilterColor(TransformSettingsRecord& settings, int32_t filterId) {
  const ColorFilterRow* row = FindColorFilter(filterId);
  if (row == nullptr) return false;
  settings.FilterName = row->Name;
  settings.FilterGainRed = row->GainRed;
  settings.FilterGainGreen = row->GainGreen;
  settings.FilterGainBlue = row->GainBlue;
  return true;
}
