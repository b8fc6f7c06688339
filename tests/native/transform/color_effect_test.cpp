#include "tests/native/transform/transform_test_support.h"
#include "transform/update_transform.h"

using ColorEffectTest = TransformTest;

TEST_F(ColorEffectTest, StartsAsIdentity) {
  const ColorEffectMatrix start;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(start.M[i][j], i == j ? 1.0f : 0.0f);
}

TEST_F(ColorEffectTest, SetColorEffectRowFillsOneOutputColumn) {
  SetColorEffectRow(1, 0.1, 0.2, 0.3, 0.4);
  EXPECT_EQ(ColorEffect.M[0][1], 0.1f);
  EXPECT_EQ(ColorEffect.M[1][1], 0.2f);
  EXPECT_EQ(ColorEffect.M[2][1], 0.3f);
  EXPECT_EQ(ColorEffect.M[4][1], 0.4f);
  EXPECT_EQ(ColorEffect.M[0][0], 1.0f);
  EXPECT_EQ(ColorEffect.M[1][0], 0.0f);
  EXPECT_EQ(ColorEffect.M[2][2], 1.0f);
  ExpectUntouchedElementsIdentity(ColorEffect);
}

TEST_F(ColorEffectTest, SeverityRuleBlendsWithIdentity) {
  const struct {
    double m, identity, s, expected;
  } cases[] = {{0.3, 0.0, 0.0, 0.0}, {0.3, 1.0, 0.0, 1.0}, {0.3, 0.0, 1.0, 0.3},
               {0.3, 1.0, 1.0, 0.3}, {0.0, 1.0, 0.5, 0.5}, {0.2, 0.0, 0.25, 0.05},
               {-1.0, 1.0, 0.5, 0.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ApplySeverityRule(c.m, c.identity, c.s), c.expected)
        << c.m << " " << c.identity << " " << c.s;
}

TEST_F(ColorEffectTest, TransformOffShowsIdentityAndKeepsSettings) {
  TransformSettings.Mode = Brightness;
  TransformSettings.BrightnessOffset = 0.3;
  Show(UpdateTransform());
  const TransformSettingsRecord before = TransformSettings;

  Show(TransformOff());
  ExpectLensShows(IdentityRows);
  EXPECT_EQ(LastShown().Title, "Transform off, press Tab to turn transform back on");
  // The check marks and the colour-space views stay as the transform left them.
  EXPECT_FALSE(LastShown().SetsMarks);
  EXPECT_FALSE(LastShown().Model.has_value());
  EXPECT_TRUE(TransformSettings.TransformIsOff);
  EXPECT_EQ(TransformSettings.Mode, before.Mode);
  EXPECT_EQ(TransformSettings.BrightnessOffset, before.BrightnessOffset);
  EXPECT_EQ(TransformSettings.Severity, before.Severity);

  // Switching back on brings the same transform back.
  Show(UpdateTransform());
  EXPECT_FALSE(TransformSettings.TransformIsOff);
  EXPECT_EQ(LastShown().Title, "Brightness +30%");
  EXPECT_EQ(ColorEffect.M[4][0], 0.3f);
}
