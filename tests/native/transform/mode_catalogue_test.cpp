#include "transform/mode_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "transform/update_transform.h"

namespace {

// The modes as the program has them: these values are stored in the registry, typed on
// chromavue-sim's command line and sent as commands, so they never change.
struct KnownMode {
  int32_t Mode;
  int32_t StoredIndex;
  const char* SimName;
  int32_t CommandOffset;
  const char* MenuText;
  int32_t Key;
  ModeMenuPlace Place;
};

using P = ModeMenuPlace;
const KnownMode Known[] = {
    {Protan, 1, "protan", 1, "Protan: Long-wave deficient, 2.6% males, 0.04% females", 'P',
     P::DeficiencyTypes},
    {Deutan, 2, "deutan", 2, "Deutan: Medium-wave deficient, 6.2% males, 0.36% females", 'D',
     P::DeficiencyTypes},
    {Tritan, 3, "tritan", 3, "Tritan: Short-wave deficient, 0.001% males, 0.03% females", 'T',
     P::DeficiencyTypes},
    {Normal, 0, "normal", 0, nullptr, 0, P::None},
    {Invert, 5, "invert", 5, "Invert", 'I', P::OtherEffects},
    {Greyscale, 4, "greyscale", 4, "Greyscale", 'G', P::OtherEffects},
    {Brightness, 6, "brightness", 6, "Brightness", 'B', P::OtherEffects},
    {Contrast, 7, "contrast", 7, "Contrast", 'O', P::OtherEffects},
    {Saturation, 8, "saturation", 8, "Saturation", 'N', P::OtherEffects},
    {ColorFilter, 9, "filter", 0, nullptr, 0, P::None},
    {RedFilter, 12, "red-filter", 0, nullptr, 0, P::None},
    {ColorSwap, 10, "swap", 0, nullptr, 0, P::None},
    {CircadianLightBlock, 11, "circadian", 9, "Circadian Light Block", 'L', P::OtherEffects},
    {Achromatopsia, 13, "achromatopsia", 10, "Achromatopsia", 0, P::Monochromacies},
    {BlueConeMonochromacy, 14, "blue-cone", 11, "Blue Cone Monochromacy", 0, P::Monochromacies},
    {Custom, -1, "custom", 0, nullptr, 0, P::None},
};

std::string TextOr(const char* text) { return text != nullptr ? text : "(none)"; }

TEST(ModeCatalogue, KnownModesKeepTheirValuesAndOrder) {
  size_t previous = 0;
  for (const KnownMode& k : Known) {
    SCOPED_TRACE(k.Mode);
    const ModeRow* row = FindModeRow(k.Mode);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->StoredIndex, k.StoredIndex);
    EXPECT_EQ(TextOr(row->SimName), TextOr(k.SimName));
    EXPECT_EQ(row->CommandOffset, k.CommandOffset);
    EXPECT_EQ(TextOr(row->MenuText), TextOr(k.MenuText));
    EXPECT_EQ(row->Key, k.Key);
    EXPECT_EQ(row->Place, k.Place);
    // Menus and chromavue-sim's list keep the catalogue's order; new modes may come between.
    const size_t index = static_cast<size_t>(row - ModeCatalogue().data());
    if (&k != Known) {
      EXPECT_GT(index, previous);
    }
    previous = index;
  }
  EXPECT_TRUE(FindModeRow(Contrast)->KeyWithoutCtrl);
  EXPECT_TRUE(FindModeRow(Tritan)->NeedsTritanLetter);
  EXPECT_EQ(FindModeRow(LastTransformMode + 1), nullptr);
  EXPECT_EQ(FindModeRow(-1), nullptr);
}

// Whatever a row holds, the values that are stored, typed or sent are each one mode's.
TEST(ModeCatalogue, StoredIndicesNamesOffsetsAndKeysAreUnique) {
  std::set<int32_t> modes, stored, offsets, keys;
  std::set<std::string> names;
  for (const ModeRow& row : ModeCatalogue()) {
    SCOPED_TRACE(row.Mode);
    EXPECT_TRUE(modes.insert(row.Mode).second);
    if (row.StoredIndex >= 0) {
      EXPECT_TRUE(stored.insert(row.StoredIndex).second);
    }
    ASSERT_NE(row.SimName, nullptr);
    EXPECT_TRUE(names.insert(row.SimName).second);
    if (row.CommandOffset != 0) {
      EXPECT_TRUE(offsets.insert(row.CommandOffset).second);
      // The shell's own commands start at n + 50.
      EXPECT_GT(row.CommandOffset, 0);
      EXPECT_LT(row.CommandOffset, 50);
      EXPECT_NE(row.MenuText, nullptr);
      EXPECT_NE(row.Place, ModeMenuPlace::None);
    }
    if (row.Key != 0) {
      EXPECT_TRUE(keys.insert(row.Key).second);
    }
    EXPECT_TRUE(row.Build != nullptr || row.FixedTitle != nullptr);
  }
  for (int32_t mode = Custom; mode <= LastTransformMode; ++mode) {
    EXPECT_NE(FindModeRow(mode), nullptr) << mode;
  }
}

// Every mode shows a matrix with the title its row or builder gives, and keeps its mode; a
// fixed-matrix row shows exactly its rows.
TEST(ModeCatalogue, EveryRowBuildsAValueThatShows) {
  CustomTransformList customs(1);
  customs[0].Name = "entry";
  for (const ModeRow& row : ModeCatalogue()) {
    SCOPED_TRACE(row.SimName);
    TransformSettingsRecord s;
    s.Mode = row.Mode;
    s.TransformIsOff = true;
    const LensTransform shown = UpdateTransform(s, customs);
    EXPECT_TRUE(shown.Shown);
    EXPECT_FALSE(shown.Title.empty());
    EXPECT_EQ(shown.Settings.Mode, row.Mode);
    EXPECT_FALSE(shown.Settings.TransformIsOff);
    if (row.Build == nullptr) {
      EXPECT_EQ(shown.Title, row.FixedTitle);
      for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(shown.Effect.M[k][r], static_cast<float>(row.FixedRows[r][k]));
        EXPECT_EQ(shown.Effect.M[4][r], static_cast<float>(row.FixedRows[r][3]));
      }
    }
  }
}

}  // namespace
