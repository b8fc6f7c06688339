#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "transform/color_effect.h"
#include "transform/custom_transform.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"
#include "transform/update_transform.h"
#include "vision_model/vision_model.h"

// The value the transform logic returned last, as the tests keep it (Show).
inline LensTransform& LastShown() {
  static LensTransform last;
  return last;
}

inline const LensTransform& Show(const LensTransform& transform) {
  LastShown() = transform;
  return LastShown();
}

// Each test holds the records the shell's session keeps, from their start values, and
// keeps what each value carries as the shell does when it shows one.
class TransformTest : public testing::Test {
 protected:
  void SetUp() override { LastShown() = {}; }

  const LensTransform& Keep(const LensTransform& shown) {
    TransformSettings = shown.Settings;
    if (shown.Shown) ColorEffect = shown.Effect;
    if (shown.Model) VisionModel = *shown.Model;
    return Show(shown);
  }

  LensTransform UpdateTransform() {
    return Keep(::UpdateTransform(TransformSettings, CustomTransforms, &VisionModel));
  }
  LensTransform TransformOff() { return Keep(::TransformOff(TransformSettings)); }
  LensTransform SelectCustomTransform(int32_t i) {
    return Keep(::SelectCustomTransform(TransformSettings, CustomTransforms, i));
  }
  void SetColorEffectRow(int r, double a, double b, double c, double o) {
    ::SetColorEffectRow(ColorEffect, r, a, b, c, o);
  }
  void StepAmount(bool up) { ::StepAmount(TransformSettings, up); }
  void ReadCustomTransformFile(const std::string& path) {
    ::ReadCustomTransformFile(path, CustomTransforms);
  }

  // The active block holds the rows, each value rounded to float, the rest is identity, and
  // exactly this matrix is the one the last value shows.
  void ExpectLensShows(const double (&rows)[3][4]) {
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ColorEffect.M[k][r], static_cast<float>(rows[r][k]))
            << "output " << r << ", input " << k;
      EXPECT_EQ(ColorEffect.M[4][r], static_cast<float>(rows[r][3])) << "offset of output " << r;
    }
    ExpectUntouchedElementsIdentity(ColorEffect);
    EXPECT_TRUE(LastShown().Shown);
    EXPECT_EQ(0, std::memcmp(&LastShown().Effect, &ColorEffect, sizeof ColorEffect));
  }

  static void ExpectUntouchedElementsIdentity(const ColorEffectMatrix& m) {
    for (int j = 0; j < 5; ++j) EXPECT_EQ(m.M[3][j], j == 3 ? 1.0f : 0.0f) << "row 3, column " << j;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(m.M[i][3], i == 3 ? 1.0f : 0.0f) << "row " << i << ", column 3";
      EXPECT_EQ(m.M[i][4], i == 4 ? 1.0f : 0.0f) << "row " << i << ", column 4";
    }
  }

  TransformSettingsRecord TransformSettings;
  ColorEffectMatrix ColorEffect;
  CustomTransformList CustomTransforms;
  VisionModelRecord VisionModel = NewVisionModel();
};

// Rows per output channel (weight of R, G, B, offset), as the builders are written.
using OutputRows = double[3][4];

constexpr OutputRows IdentityRows = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
