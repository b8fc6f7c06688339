/*
 * Checks colour naming and hex formatting against fixed inputs: a table of packed RGB values with
 * the name expected for each, and ColorHex on values with and without a top byte.
 */
#include "transform/color_name.h"

#include <gtest/gtest.h>

TEST(ColorName, HueLightnessAndGreyBuckets) {
  struct Case {
    uint32_t Rgb;
    const char* Name;
  };
  // Darkening a hue keeps its base name and adds a prefix: 0xFF8000 is orange and 0x804000, about
  // half of each channel, is dark orange. Near black the tinge is ignored, so 0x101418 is plain
  // black.
  const Case cases[] = {
      {0x000000, "black"},      {0x101418, "black"},        {0x404040, "dark grey"},
      {0x808080, "grey"},       {0xC0C0C0, "light grey"},   {0xFFFFFF, "white"},
      {0x7F8082, "grey"},  // a tinge is still grey
      {0xFF0000, "red"},        {0x800000, "dark red"},     {0xFF9999, "light red"},
      {0xFF8000, "orange"},     {0x804000, "dark orange"},  {0xFF7F0E, "orange"},
      {0xFFFF00, "yellow"},     {0x00FF00, "green"},        {0x2CA02C, "green"},
      {0x006400, "dark green"}, {0x00FFFF, "cyan"},         {0x17BECF, "cyan"},
      {0x0000FF, "blue"},       {0x1F77B4, "blue"},         {0x000080, "dark blue"},
      {0xADD8E6, "light cyan"}, {0x8000FF, "purple"},       {0x9467BD, "light purple"},
      {0xFF00FF, "magenta"},    {0x800080, "dark magenta"}, {0xFF0080, "pink"},
      {0xFF0010, "red"},  // hue 356: past pink, red again
  };
  for (const Case& c : cases) EXPECT_EQ(ColorName(c.Rgb), c.Name) << ColorHex(c.Rgb);
}

TEST(ColorName, HexIsSixUpperCaseDigits) {
  EXPECT_EQ(ColorHex(0xFF00FF), "#FF00FF");
  EXPECT_EQ(ColorHex(0x00000A), "#00000A");
  EXPECT_EQ(ColorHex(0xFF123456), "#123456");  // the byte above the colour is not part of it
}
