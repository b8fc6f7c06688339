#include "transform/color_name.h"

#include <algorithm>
#include <cstdio>

namespace {

struct HueBucket {
  double Below;  // degrees: the bucket ends here
  const char* Name;
};

// Hue bands of HSV, centred on the named primaries and their mixtures.
const HueBucket HueBuckets[] = {
    {15, "red"},   {45, "orange"},  {70, "yellow"},   {160, "green"}, {200, "cyan"},
    {255, "blue"}, {285, "purple"}, {320, "magenta"}, {345, "pink"},  {361, "red"},
};

}  // namespace

std::string ColorName(uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  const double value = high / 255.0;
  const double saturation = high == 0 ? 0.0 : static_cast<double>(high - low) / high;
  if (value < 0.12) return "black";
  if (saturation < 0.15 || high - low < 16) {
    if (value < 0.35) return "dark grey";
    if (value < 0.65) return "grey";
    if (value < 0.9) return "light grey";
    return "white";
  }
  double hue = 0.0;
  const double span = high - low;
  if (high == r) {
    hue = 60.0 * ((g - b) / span);
  } else if (high == g) {
    hue = 60.0 * ((b - r) / span) + 120.0;
  } else {
    hue = 60.0 * ((r - g) / span) + 240.0;
  }
  if (hue < 0.0) hue += 360.0;
  const char* name = "red";
  for (const HueBucket& bucket : HueBuckets) {
    if (hue < bucket.Below) {
      name = bucket.Name;
      break;
    }
  }
  if (value < 0.6) return std::string("dark ") + name;
  if (saturation < 0.5) return std::string("light ") + name;
  return name;
}

std::string ColorHex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}
