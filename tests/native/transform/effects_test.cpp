#include <string>

#include "tests/native/transform/transform_test_support.h"
#include "transform/update_transform.h"
#include "vision_model/monochromacy.h"

using EffectsTest = TransformTest;

namespace {

void SetFilter(TransformSettingsRecord& TransformSettings, const char* name, double r, double g,
               double b) {
  TransformSettings.FilterName = name;
  TransformSettings.FilterGainRed = r;
  TransformSettings.FilterGainGreen = g;
  TransformSettings.FilterGainBlue = b;
}

struct EffectCase {
  const char* label;
  int32_t mode;
  void (*setup)(TransformSettingsRecord& TransformSettings);
  OutputRows rows;
  const char* title;
};

const double Grey[4] = {0.2989, 0.587, 0.114, 0.0};
const double Luminance[3] = {0.2126, 0.7152, 0.0722};
// The S-cone grey, as the vision model's own tests pin it down.
const GreyWeights SCone = BlueConeWeights();

const EffectCase EffectCases[] = {
    {"greyscale",
     Greyscale,
     [](TransformSettingsRecord&) {},
     {{Grey[0], Grey[1], Grey[2], 0},
      {Grey[0], Grey[1], Grey[2], 0},
      {Grey[0], Grey[1], Grey[2], 0}},
     "Greyscale"},
    {"greyscale ignores Severity",
     Greyscale,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.35; },
     {{Grey[0], Grey[1], Grey[2], 0},
      {Grey[0], Grey[1], Grey[2], 0},
      {Grey[0], Grey[1], Grey[2], 0}},
     "Greyscale"},
    {"invert",
     Invert,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.2; },
     {{-1, 0, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}},
     "Invert "},
    {"brightness up",
     Brightness,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.BrightnessOffset = 0.25; },
     {{1, 0, 0, 0.25}, {0, 1, 0, 0.25}, {0, 0, 1, 0.25}},
     "Brightness +25%"},
    {"brightness down",
     Brightness,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.BrightnessOffset = -0.1; },
     {{1, 0, 0, -0.1}, {0, 1, 0, -0.1}, {0, 0, 1, -0.1}},
     "Brightness -10%"},
    {"brightness zero",
     Brightness,
     [](TransformSettingsRecord&) {},
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "Brightness +0%"},
    {"brightness full",
     Brightness,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.BrightnessOffset = -1.0; },
     {{1, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, 1, -1}},
     "Brightness -100%"},
    {"contrast flat grey",
     Contrast,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.ContrastFactor = 0.0; },
     {{0, 0, 0, 0.5}, {0, 0, 0, 0.5}, {0, 0, 0, 0.5}},
     "Contrast 0%"},
    {"contrast half",
     Contrast,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.ContrastFactor = 0.5; },
     {{0.5, 0, 0, 0.25}, {0, 0.5, 0, 0.25}, {0, 0, 0.5, 0.25}},
     "Contrast 50%"},
    {"contrast identity",
     Contrast,
     [](TransformSettingsRecord&) {},
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "Contrast 100%"},
    {"saturation none is greyscale",
     Saturation,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.SaturationFactor = 0.0; },
     {{Grey[0], Grey[1], Grey[2], 0},
      {Grey[0], Grey[1], Grey[2], 0},
      {Grey[0], Grey[1], Grey[2], 0}},
     "Saturation 0%"},
    {"saturation half",
     Saturation,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.SaturationFactor = 0.5; },
     {{0.2989 * 0.5 + 0.5, 0.587 * 0.5, 0.114 * 0.5, 0},
      {0.2989 * 0.5, 0.587 * 0.5 + 0.5, 0.114 * 0.5, 0},
      {0.2989 * 0.5, 0.587 * 0.5, 0.114 * 0.5 + 0.5, 0}},
     "Saturation 50%"},
    {"saturation full",
     Saturation,
     [](TransformSettingsRecord&) {},
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "Saturation 100%"},
    {"circadian full",
     CircadianLightBlock,
     [](TransformSettingsRecord&) {},
     {{1, 0, 0, 0}, {0, 0.65, 0, 0}, {0, 0, 0, 0}},
     "Circadian Light Block, Brightness 100%"},
    {"circadian dimmest",
     CircadianLightBlock,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.0; },
     {{0.1, 0, 0, 0}, {0, 0.065, 0, 0}, {0, 0, 0, 0}},
     "Circadian Light Block, Brightness 0%"},
    {"circadian half",
     CircadianLightBlock,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.5; },
     {{0.9 * 0.5 + 0.1, 0, 0, 0}, {0, 0.585 * 0.5 + 0.065, 0, 0}, {0, 0, 0, 0}},
     "Circadian Light Block, Brightness 50%"},
    {"cyan filter half",
     ColorFilter,
     [](TransformSettingsRecord& TransformSettings) {
       SetFilter(TransformSettings, "Cyan", 0, 1, 1);
       TransformSettings.Severity = 0.5;
     },
     {{0.5, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "50% Cyan Filter"},
    {"red filter full",
     ColorFilter,
     [](TransformSettingsRecord& TransformSettings) {
       SetFilter(TransformSettings, "Red", 1, 0, 0);
     },
     {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     "100% Red Filter"},
    {"yellow filter at zero is identity",
     ColorFilter,
     [](TransformSettingsRecord& TransformSettings) {
       SetFilter(TransformSettings, "Yellow", 1, 1, 0);
       TransformSettings.Severity = 0.0;
     },
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "0% Yellow Filter"},
    {"magenta filter partial",
     ColorFilter,
     [](TransformSettingsRecord& TransformSettings) {
       SetFilter(TransformSettings, "Magenta", 1, 0, 1);
       TransformSettings.Severity = 0.3;
     },
     {{1, 0, 0, 0}, {0, 0.7, 0, 0}, {0, 0, 1, 0}},
     "30% Magenta Filter"},
    {"filter never chosen",
     ColorFilter,
     [](TransformSettingsRecord&) {},
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "100% None Filter"},
    {"red filter mode",
     RedFilter,
     [](TransformSettingsRecord& TransformSettings) {
       SetFilter(TransformSettings, "Red", 1, 0, 0);
       TransformSettings.Severity = 0.2;
     },
     {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     "Red Filter"},
    {"red filter mode titles by mode, not gains",
     RedFilter,
     [](TransformSettingsRecord& TransformSettings) {
       SetFilter(TransformSettings, "Cyan", 0, 1, 1);
     },
     {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "Red Filter"},
    {"swap red blue half",
     ColorSwap,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.5; },
     {{0.5, 0, 0.5, 0}, {0, 1, 0, 0}, {0.5, 0, 0.5, 0}},
     "Swap 50% Red and Blue"},
    {"swap red blue full",
     ColorSwap,
     [](TransformSettingsRecord&) {},
     {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
     "Swap 100% Red and Blue"},
    {"swap red green",
     ColorSwap,
     [](TransformSettingsRecord& TransformSettings) {
       TransformSettings.SwapId = 201;
       TransformSettings.Severity = 0.25;
     },
     {{0.75, 0.25, 0, 0}, {0.25, 0.75, 0, 0}, {0, 0, 1, 0}},
     "Swap 25% Red and Green"},
    {"swap green blue",
     ColorSwap,
     [](TransformSettingsRecord& TransformSettings) {
       TransformSettings.SwapId = 202;
       TransformSettings.Severity = 0.75;
     },
     {{1, 0, 0, 0}, {0, 0.25, 0.75, 0}, {0, 0.75, 0.25, 0}},
     "Swap 75% Green and Blue"},
    {"swap green blue none",
     ColorSwap,
     [](TransformSettingsRecord& TransformSettings) {
       TransformSettings.SwapId = 202;
       TransformSettings.Severity = 0.0;
     },
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "Swap 0% Green and Blue"},
    {"complete swap ignores Severity",
     ColorSwap,
     [](TransformSettingsRecord& TransformSettings) {
       TransformSettings.SwapId = 203;
       TransformSettings.Severity = 0.4;
     },
     {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
     "Swap Red and Blue"},
    {"achromatopsia ignores Severity",
     Achromatopsia,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.4; },
     {{Luminance[0], Luminance[1], Luminance[2], 0},
      {Luminance[0], Luminance[1], Luminance[2], 0},
      {Luminance[0], Luminance[1], Luminance[2], 0}},
     "Achromatopsia"},
    {"blue cone monochromacy",
     BlueConeMonochromacy,
     [](TransformSettingsRecord&) {},
     {{SCone.Red, SCone.Green, SCone.Blue, 0},
      {SCone.Red, SCone.Green, SCone.Blue, 0},
      {SCone.Red, SCone.Green, SCone.Blue, 0}},
     "Blue Cone Monochromacy 100% severity"},
    {"blue cone monochromacy partial",
     BlueConeMonochromacy,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.6; },
     {{0.6 * SCone.Red + (1.0 - 0.6), 0.6 * SCone.Green, 0.6 * SCone.Blue, 0},
      {0.6 * SCone.Red, 0.6 * SCone.Green + (1.0 - 0.6), 0.6 * SCone.Blue, 0},
      {0.6 * SCone.Red, 0.6 * SCone.Green, 0.6 * SCone.Blue + (1.0 - 0.6), 0}},
     "Blue Cone Monochromacy 60% severity"},
    {"blue cone monochromacy off",
     BlueConeMonochromacy,
     [](TransformSettingsRecord& TransformSettings) { TransformSettings.Severity = 0.0; },
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     "Blue Cone Monochromacy 0% severity"},
};

}  // namespace

TEST_F(EffectsTest, EachEffectBuildsItsMatrixAndTitle) {
  for (const EffectCase& c : EffectCases) {
    SCOPED_TRACE(c.label);
    // Start from a matrix no effect leaves behind, so every active element must be written.
    TransformSettings = {};
    LastShown() = {};
    for (int r = 0; r < 3; ++r) SetColorEffectRow(r, 7.0, 7.0, 7.0, 7.0);
    TransformSettings.Mode = c.mode;
    TransformSettings.TransformIsOff = true;
    c.setup(TransformSettings);
    Show(UpdateTransform());
    ExpectLensShows(c.rows);
    EXPECT_EQ(LastShown().Title, c.title);
    EXPECT_TRUE(LastShown().Shown);
    EXPECT_FALSE(TransformSettings.TransformIsOff);
    EXPECT_FALSE(LastShown().Model.has_value());
  }
}

TEST_F(EffectsTest, FixedCoefficientsAreTheFloatsOfTheirDecimals) {
  TransformSettings.Mode = Greyscale;
  Show(UpdateTransform());
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(ColorEffect.M[0][r], 0.2989f);
    EXPECT_EQ(ColorEffect.M[1][r], 0.587f);
    EXPECT_EQ(ColorEffect.M[2][r], 0.114f);
  }
}

TEST_F(EffectsTest, BrightnessResidueBelowZeroShowsWithoutSign) {
  TransformSettings.Mode = Brightness;
  for (int i = 0; i < 3; ++i) StepAmount(true);
  for (int i = 0; i < 3; ++i) StepAmount(false);
  ASSERT_LT(TransformSettings.BrightnessOffset, 0.0);
  Show(UpdateTransform());
  EXPECT_EQ(LastShown().Title, "Brightness 0%");

  TransformSettings.BrightnessOffset = 1e-17;
  Show(UpdateTransform());
  EXPECT_EQ(LastShown().Title, "Brightness +0%");
}

TEST_F(EffectsTest, AmountsWithoutEffectStillStepSeverity) {
  for (int32_t mode :
       {int32_t{Greyscale}, int32_t{Invert}, int32_t{RedFilter}, int32_t{Achromatopsia}}) {
    TransformSettings = {};
    TransformSettings.Mode = mode;
    Show(UpdateTransform());
    const std::string title = LastShown().Title;
    const ColorEffectMatrix effect = ColorEffect;
    StepAmount(false);
    Show(UpdateTransform());
    EXPECT_EQ(TransformSettings.Severity, 0.95);
    EXPECT_EQ(LastShown().Title, title);
    EXPECT_EQ(0, std::memcmp(&effect, &ColorEffect, sizeof effect)) << mode;
  }
}
