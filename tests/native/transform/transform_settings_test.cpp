#include <string>
#include <vector>

#include "tests/native/transform/transform_test_support.h"
#include "vision_model/vision_model.h"

using SettingsTest = TransformTest;

TEST_F(SettingsTest, StartValues) {
  const TransformSettingsRecord& s = TransformSettings;
  EXPECT_EQ(s.Mode, Deutan);
  EXPECT_EQ(s.Severity, 1.0);
  EXPECT_EQ(s.DeficiencyType, 1);
  EXPECT_EQ(s.ModelSeverity, 1.0);
  EXPECT_EQ(s.SimulationOption, 0);
  EXPECT_FALSE(s.Daltonize);
  EXPECT_FALSE(s.Inversion);
  EXPECT_EQ(s.FilterId, 100);
  EXPECT_EQ(s.FilterName, "None");
  EXPECT_EQ(s.FilterGainRed, 1.0);
  EXPECT_EQ(s.FilterGainGreen, 1.0);
  EXPECT_EQ(s.FilterGainBlue, 1.0);
  EXPECT_EQ(s.SwapId, 200);
  EXPECT_EQ(s.BrightnessOffset, 0.0);
  EXPECT_EQ(s.ContrastFactor, 1.0);
  EXPECT_EQ(s.SaturationFactor, 1.0);
  EXPECT_EQ(s.CustomIndex, 0);
  EXPECT_FALSE(s.TransformIsOff);
  EXPECT_FALSE(s.ShowSimulationOption);
  EXPECT_FALSE(s.TritanEnabled);
}

TEST_F(SettingsTest, ModelOfSettingsReadsOnlyTheModelFields) {
  // As LoadSettings would leave them: a restored Severity and method, and a flag.
  TransformSettings.Severity = 0.3;
  TransformSettings.Mode = Tritan;
  TransformSettings.SimulationOption = 2;
  TransformSettings.Daltonize = true;
  const VisionModelRecord model = ModelOfSettings(TransformSettings);
  EXPECT_EQ(model.DeficiencyType, 1);
  EXPECT_EQ(model.DeficiencySeverity, 1.0);
  EXPECT_EQ(model.SimulationOption, 2);
  EXPECT_TRUE(model.Daltonize);
  EXPECT_FALSE(model.Inversion);
}

struct StepCase {
  const char* label;
  int32_t mode;
  double start;
  bool up;
  int steps;
  double expected;  // exact
};

double& SteppedField(TransformSettingsRecord& s, int32_t mode) {
  switch (mode) {
    case Brightness:
      return s.BrightnessOffset;
    case Contrast:
      return s.ContrastFactor;
    case Saturation:
      return s.SaturationFactor;
    default:
      return s.Severity;
  }
}

TEST_F(SettingsTest, StepAmountStepsAndClampsTheFieldOfTheMode) {
  const StepCase cases[] = {
      {"twenty down reach exactly 0", Protan, 1.0, false, 20, 0.0},
      {"twenty up reach exactly 1", Protan, 0.0, true, 20, 1.0},
      {"clamped at 1", Deutan, 1.0, true, 3, 1.0},
      {"clamped at 0", Tritan, 0.0, false, 1, 0.0},
      {"two down keep the noise", Protan, 1.0, false, 2, 0.8999999999999999},
      {"custom mode steps Severity", Custom, 0.5, true, 1, 0.55},
      {"greyscale steps Severity", Greyscale, 0.5, false, 1, 0.45},
      {"swap steps Severity", ColorSwap, 0.2, true, 1, 0.25},
      {"out-of-range mode steps Severity", 99, 0.2, true, 1, 0.25},
      {"brightness to -1", Brightness, -0.995, false, 1, -1.0},
      {"brightness to 1", Brightness, 0.0, true, 150, 1.0},
      {"brightness small step", Brightness, 0.0, true, 1, 0.01},
      {"contrast to 0", Contrast, 0.005, false, 1, 0.0},
      {"contrast clamped at 1", Contrast, 1.0, true, 1, 1.0},
      {"saturation down", Saturation, 1.0, false, 1, 0.99},
      {"saturation clamped at 0", Saturation, 0.0, false, 4, 0.0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.label);
    TransformSettings = {};
    TransformSettings.Mode = c.mode;
    SteppedField(TransformSettings, c.mode) = c.start;
    const TransformSettingsRecord before = TransformSettings;
    for (int i = 0; i < c.steps; ++i) StepAmount(c.up);
    EXPECT_EQ(SteppedField(TransformSettings, c.mode), c.expected);
    // No other amount moves.
    const double* fields[] = {&TransformSettings.Severity, &TransformSettings.BrightnessOffset,
                              &TransformSettings.ContrastFactor,
                              &TransformSettings.SaturationFactor};
    const double previous[] = {before.Severity, before.BrightnessOffset, before.ContrastFactor,
                               before.SaturationFactor};
    for (int i = 0; i < 4; ++i) {
      if (fields[i] != &SteppedField(TransformSettings, c.mode)) {
        EXPECT_EQ(*fields[i], previous[i]) << i;
      }
    }
  }
}

TEST_F(SettingsTest, WholePercentAbsorbsStepNoise) {
  TransformSettings.Mode = Protan;
  TransformSettings.Severity = 0.0;
  for (int i = 0; i < 8; ++i) StepAmount(true);
  EXPECT_LT(TransformSettings.Severity, 0.4);
  EXPECT_EQ(WholePercent(TransformSettings.Severity), 40);

  TransformSettings.Severity = 1.0;
  for (int i = 0; i < 7; ++i) StepAmount(false);
  EXPECT_LT(TransformSettings.Severity, 0.65);
  EXPECT_EQ(WholePercent(TransformSettings.Severity), 65);

  const struct {
    double amount;
    int32_t percent;
  } cases[] = {{0.0, 0},   {1.0, 100},  {0.29, 29},  {0.8999999999999999, 90},
               {0.45, 45}, {0.999, 99}, {0.0099, 0}, {0.01, 1}};
  for (const auto& c : cases) EXPECT_EQ(WholePercent(c.amount), c.percent) << c.amount;
}
