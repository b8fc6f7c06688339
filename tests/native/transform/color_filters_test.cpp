/*
 * Checks the table of colour filters by identifier: SetFilterColor copies a row's name and gains
 * into the settings, and refuses an identifier for which FindColorFilter returns null.
 */
#include "transform/color_filters.h"

#include <gtest/gtest.h>

#include "transform/transform_settings.h"

TEST(ColorFilters, EachIdentifierHasItsNameAndGains) {
  struct Case {
    int32_t Id;
    const char* Name;
    double Red, Green, Blue;
  };
  // A gain of 1 passes the channel and 0 blocks it. Identifiers 100 and 106 share the same name
  // and gains.
  const Case cases[] = {
      {100, "Red", 1, 0, 0},    {101, "Green", 0, 1, 0},   {102, "Blue", 0, 0, 1},
      {103, "Yellow", 1, 1, 0}, {104, "Magenta", 1, 0, 1}, {105, "Cyan", 0, 1, 1},
      {106, "Red", 1, 0, 0},
  };
  for (const Case& c : cases) {
    TransformSettingsRecord settings;
    ASSERT_TRUE(SetFilterColor(settings, c.Id)) << c.Id;
    EXPECT_EQ(settings.FilterName, c.Name) << c.Id;
    EXPECT_EQ(settings.FilterGainRed, c.Red) << c.Id;
    EXPECT_EQ(settings.FilterGainGreen, c.Green) << c.Id;
    EXPECT_EQ(settings.FilterGainBlue, c.Blue) << c.Id;
    // A fresh record holds 100, so the cases from 101 on would show a stored identifier.
    EXPECT_EQ(settings.FilterId, 100) << "the identifier itself is the caller's to store";
  }
}

TEST(ColorFilters, IdentifiersWithoutARowChangeNothing) {
  for (int32_t id : {-1, 0, 99, 107, 150, 199, 200}) {
    EXPECT_EQ(FindColorFilter(id), nullptr) << id;
    TransformSettingsRecord settings;
    // Values unlike those of a fresh record, so that a reset to defaults would be noticed.
    settings.FilterName = "Cyan";
    settings.FilterGainRed = 0;
    EXPECT_FALSE(SetFilterColor(settings, id)) << id;
    EXPECT_EQ(settings.FilterName, "Cyan");
    EXPECT_EQ(settings.FilterGainRed, 0);
  }
}
