#pragma once

#include <cstdint>

struct TransformSettingsRecord;

// One colour filter by FilterId: the colour word of its title and its full-strength gains.
struct ColorFilterRow {
  int32_t Id;
  const char* Name;
  double GainRed, GainGreen, GainBlue;
};

// The values of FilterId with a row: the six colour filters, then the full-strength red of
// the RedFilter mode. Stored as they are: the values keep their meaning.
constexpr int32_t FirstColorFilterId = 100;
constexpr int32_t LastColorFilterId = 105;
constexpr int32_t RedFilterFullId = 106;

// The row of a FilterId from 100 to 106; nullptr for any other value.
const ColorFilterRow* FindColorFilter(int32_t filterId);

// Sets FilterName and the three gains of `settings` from the row of filterId. Returns false,
// changing nothing, when filterId has no row.
bool SetFilterColor(TransformSettingsRecord& settings, int32_t filterId);
