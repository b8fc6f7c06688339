#include "rules/option_letters.h"

#include <gtest/gtest.h>

#include "transform/transform_settings.h"

namespace {

TEST(ScanOptionLetters, FirstTenCharactersOnly) {
  struct Case {
    const char* Line;
    bool S, T;
  };
  const Case cases[] = {
      {"", false, false},
      {"xyzst", true, true},
      {"ts", true, true},
      {"t", false, true},
      {"-s", true, false},
      {"0123456789t", false, false},  // the t is the 11th character
      {"012345678t", false, true},    // the 10th
      {"012345678s t", true, false},
      {"S T", false, false},  // upper case has no meaning
      {"/path/to/file", false, true},
  };
  for (const Case& c : cases) {
    const OptionLetters l = ScanOptionLetters(c.Line);
    EXPECT_EQ(l.ShowSimulationOption, c.S) << '"' << c.Line << '"';
    EXPECT_EQ(l.TritanEnabled, c.T) << '"' << c.Line << '"';
  }
  const OptionLetters none = ScanOptionLetters(nullptr);
  EXPECT_FALSE(none.ShowSimulationOption);
  EXPECT_FALSE(none.TritanEnabled);
}

TEST(ReadOptionLetters, SetsOnlyTheFlagsItFinds) {
  TransformSettingsRecord settings;
  ReadOptionLetters("t", settings);
  EXPECT_TRUE(settings.TritanEnabled);
  EXPECT_FALSE(settings.ShowSimulationOption);
  ReadOptionLetters("s", settings);
  EXPECT_TRUE(settings.TritanEnabled);
  EXPECT_TRUE(settings.ShowSimulationOption);
}

}  // namespace
