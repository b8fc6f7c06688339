#include <set>
#include <string>

#include "tests/native/transform/transform_test_support.h"
#include "transform/update_transform.h"
#include "vision_model/vision_model.h"

namespace {

// The marks of the last value outside the Simulation Option submenu.
std::set<CheckMark> MainMenuMarks() {
  EXPECT_TRUE(LastShown().SetsMarks);
  std::set<CheckMark> marks;
  for (CheckMark mark : LastShown().Marks)
    if (!IsMethodMark(mark)) marks.insert(mark);
  return marks;
}

class UpdateTransformTest : public TransformTest {
 protected:
  // The lens holds the model's result in per-output form, offsets 0.
  void ExpectLensShowsModelResult() {
    OutputRows rows = {};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) rows[r][c] = VisionModel.ResultMatrix.At(r, c);
    ExpectLensShows(rows);
  }

  void AddCustomEntries(int count) {
    for (int i = 0; i < count; ++i) {
      CustomTransform entry;
      entry.Name = "entry " + std::to_string(i);
      CustomTransforms.push_back(entry);
    }
  }
};

}  // namespace

struct CvdCase {
  int32_t mode;
  double severity;
  bool daltonize;
  bool inversion;
  const char* title;
};

TEST_F(UpdateTransformTest, CvdModesTitleComputeAndShowTheModel) {
  const CvdCase cases[] = {
      {Protan, 1.0, false, false, " Simulation - Protanope 100% severity"},
      {Deutan, 0.45, true, false, " Daltonize - Deuteranomalous 45% severity"},
      {Tritan, 1.0, false, true, " Inverse Transform - Tritanope 100% severity"},
      {Tritan, 0.0, false, true, " Inverse Transform - Tritanomalous 0% severity"},
      {Protan, 0.0, false, true, " Inverse Transform - Protanomalous 0% severity"},
      {Deutan, 1.0, false, true, " Inverse Transform - Deuteranope 100% severity"},
      {Deutan, 0.999, false, false, " Simulation - Deuteranomalous 99% severity"},
      {Tritan, 0.5, true, false, " Daltonize - Tritanomalous 50% severity"},
      {Protan, 0.7, true, true, " Inverse Transform - Protanomalous 70% severity"},
  };
  for (const CvdCase& c : cases) {
    SCOPED_TRACE(c.title);
    TransformSettings = {};
    LastShown() = {};
    // Offsets left by an earlier effect must not survive.
    for (int r = 0; r < 3; ++r) SetColorEffectRow(r, 7.0, 7.0, 7.0, 7.0);
    TransformSettings.TritanEnabled = true;
    TransformSettings.Mode = c.mode;
    TransformSettings.Severity = c.severity;
    TransformSettings.Daltonize = c.daltonize;
    TransformSettings.Inversion = c.inversion;
    TransformSettings.SimulationOption = 3;
    TransformSettings.TransformIsOff = true;
    Show(UpdateTransform());
    EXPECT_EQ(LastShown().Title, c.title);
    EXPECT_EQ(TransformSettings.DeficiencyType, c.mode);
    EXPECT_EQ(TransformSettings.ModelSeverity, c.severity);
    EXPECT_EQ(VisionModel.DeficiencyType, c.mode);
    EXPECT_EQ(VisionModel.DeficiencySeverity, c.severity);
    EXPECT_EQ(VisionModel.SimulationOption, 3);
    EXPECT_EQ(VisionModel.Daltonize, c.daltonize);
    EXPECT_EQ(VisionModel.Inversion, c.inversion);
    ExpectLensShowsModelResult();
    EXPECT_FALSE(TransformSettings.TransformIsOff);
    EXPECT_TRUE(LastShown().Model.has_value());
  }
}

TEST_F(UpdateTransformTest, NormalHandsTheModelAFifthOfSeverity) {
  TransformSettings.Mode = Normal;
  TransformSettings.Severity = 0.5;
  TransformSettings.DeficiencyType = 2;
  Show(UpdateTransform());
  EXPECT_EQ(LastShown().Title, "Normal  50% severity");
  EXPECT_EQ(TransformSettings.DeficiencyType, 1);
  EXPECT_EQ(VisionModel.DeficiencyType, 1);
  EXPECT_DOUBLE_EQ(VisionModel.DeficiencySeverity, 0.1);
  ExpectLensShowsModelResult();
  EXPECT_EQ(MainMenuMarks(), std::set<CheckMark>{CheckMark::OtherEffects});
  EXPECT_TRUE(LastShown().Model.has_value());

  TransformSettings.Severity = 0.6;
  Show(UpdateTransform());
  EXPECT_EQ(LastShown().Title, "Normal  60% severity");
}

TEST_F(UpdateTransformTest, SevenStepsDownShow65) {
  TransformSettings.Mode = Protan;
  for (int i = 0; i < 7; ++i) StepAmount(false);
  Show(UpdateTransform());
  EXPECT_EQ(LastShown().Title, " Simulation - Protanomalous 65% severity");
}

struct CheckCase {
  const char* label;
  bool tritanEnabled;
  int customCount;
  int32_t mode;
  bool daltonize, inversion;
  int32_t swapId;
  std::set<CheckMark> checked;
};

TEST_F(UpdateTransformTest, CheckMarksFollowTheSettings) {
  using M = CheckMark;
  const CheckCase cases[] = {
      {"protan simulation", false, 0, Protan, false, false, 200, {M::Protan, M::Simulation}},
      {"deutan daltonize", false, 0, Deutan, true, false, 200, {M::Deutan, M::Daltonize}},
      {"protan inverse", false, 0, Protan, false, true, 200, {M::Protan, M::InverseTransform}},
      {"both flags mark daltonize", false, 0, Deutan, true, true, 200, {M::Deutan, M::Daltonize}},
      {"greyscale", false, 0, Greyscale, true, false, 200, {M::OtherEffects}},
      {"achromatopsia", false, 0, Achromatopsia, false, false, 200, {M::OtherEffects}},
      {"blue cone", true, 3, BlueConeMonochromacy, false, false, 200, {M::OtherEffects}},
      {"partial red blue swap", false, 0, ColorSwap, false, false, 200, {M::SwapRedAndBlue}},
      {"red green swap", false, 0, ColorSwap, false, false, 201, {M::OtherEffects}},
      {"complete swap", false, 0, ColorSwap, false, false, 203, {M::OtherEffects}},
      {"custom", false, 1, Custom, false, false, 200, {M::OtherEffects}},
      {"tritan", true, 3, Tritan, false, false, 200, {M::Tritan, M::Simulation}},
      {"protan, custom block", true, 3, Protan, false, true, 200, {M::Protan, M::InverseTransform}},
      {"filter", true, 3, ColorFilter, false, false, 200, {M::OtherEffects}},
      // Without the t letter there is no Tritan item to mark.
      {"tritan from a stored value", false, 0, Tritan, false, false, 200, {M::Simulation}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.label);
    TransformSettings = {};
    CustomTransforms.clear();
    AddCustomEntries(c.customCount);
    TransformSettings.TritanEnabled = c.tritanEnabled;
    TransformSettings.Mode = c.mode;
    TransformSettings.Daltonize = c.daltonize;
    TransformSettings.Inversion = c.inversion;
    TransformSettings.SwapId = c.swapId;
    Show(UpdateTransform());
    EXPECT_EQ(MainMenuMarks(), c.checked);
  }
}

TEST_F(UpdateTransformTest, SimulationOptionSubmenuHasOneMark) {
  const CheckMark markOf[5] = {CheckMark::MethodJudd, CheckMark::MethodYang,
                               CheckMark::MethodMachado, CheckMark::MethodVienot1997,
                               CheckMark::MethodVienot1999};
  for (int32_t option = -1; option <= 6; ++option) {
    SCOPED_TRACE(option);
    TransformSettings.Mode = Greyscale;
    TransformSettings.SimulationOption = option;
    Show(UpdateTransform());
    ASSERT_TRUE(LastShown().SetsMarks);
    int methods = 0;
    for (CheckMark mark : LastShown().Marks) methods += IsMethodMark(mark) ? 1 : 0;
    EXPECT_EQ(methods, option >= 0 && option < 5 ? 1 : 0);
    if (option >= 0 && option < 5) {
      EXPECT_TRUE(HasMark(LastShown(), markOf[option]));
    }
  }
}

TEST_F(UpdateTransformTest, SwapWithoutBuilderShowsTheLastModelResultAgain) {
  TransformSettings.Mode = Deutan;
  TransformSettings.Severity = 0.6;
  Show(UpdateTransform());
  const Matrix3 lastResult = VisionModel.ResultMatrix;

  TransformSettings.Mode = ColorSwap;
  TransformSettings.SwapId = 305;
  TransformSettings.Severity = 0.3;
  // A method chosen since then reaches the model only with the next deficiency mode.
  TransformSettings.SimulationOption = 2;
  TransformSettings.TransformIsOff = true;
  for (int r = 0; r < 3; ++r) SetColorEffectRow(r, 7.0, 7.0, 7.0, 7.0);
  Show(UpdateTransform());
  EXPECT_EQ(LastShown().Title, "30% severity");
  EXPECT_EQ(VisionModel.DeficiencySeverity, 0.6);  // not recomputed
  for (int i = 0; i < 9; ++i) EXPECT_EQ(VisionModel.ResultMatrix.E[i], lastResult.E[i]);
  ExpectLensShowsModelResult();
  EXPECT_FALSE(TransformSettings.TransformIsOff);
  EXPECT_TRUE(LastShown().Model.has_value());
  EXPECT_EQ(MainMenuMarks(), std::set<CheckMark>{CheckMark::OtherEffects});
}

TEST_F(UpdateTransformTest, ModeOutsideTheEnumerationBecomesProtan) {
  for (int32_t mode : {-1, LastTransformMode + 1, 1000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(mode);
    TransformSettings = {};
    LastShown() = {};
    TransformSettings.Mode = mode;
    Show(UpdateTransform());
    EXPECT_EQ(TransformSettings.Mode, Protan);
    EXPECT_EQ(LastShown().Title, " Simulation - Protanope 100% severity");
    EXPECT_EQ(VisionModel.DeficiencyType, 1);
    ExpectLensShowsModelResult();
  }
}

TEST_F(UpdateTransformTest, CustomModeAppliesTheCustomIndex) {
  AddCustomEntries(3);
  CustomTransforms[2].Coefficients[0][3] = 0.25f;
  TransformSettings.Mode = Custom;
  TransformSettings.CustomIndex = 2;
  TransformSettings.TransformIsOff = true;
  Show(UpdateTransform());
  EXPECT_EQ(LastShown().Title, "entry 2");
  EXPECT_EQ(ColorEffect.M[4][0], 0.25f);
  EXPECT_FALSE(TransformSettings.TransformIsOff);
  EXPECT_FALSE(LastShown().Model.has_value());
}

TEST_F(UpdateTransformTest, CustomModeWithEmptyListChangesNothing) {
  TransformSettings.Mode = Greyscale;
  Show(UpdateTransform());
  const ColorEffectMatrix effect = ColorEffect;
  LastShown() = {};
  TransformSettings.Mode = Custom;
  TransformSettings.TransformIsOff = true;
  Show(UpdateTransform());
  EXPECT_FALSE(LastShown().Shown);
  EXPECT_FALSE(LastShown().Model.has_value());
  // The marks still follow the mode.
  EXPECT_EQ(MainMenuMarks(), std::set<CheckMark>{CheckMark::OtherEffects});
  EXPECT_EQ(0, std::memcmp(&effect, &ColorEffect, sizeof effect));
  EXPECT_TRUE(TransformSettings.TransformIsOff);
  EXPECT_EQ(TransformSettings.CustomIndex, 0);
}

TEST_F(UpdateTransformTest, EveryModeClearsOffAndKeepsAlphaAndColumnFour) {
  AddCustomEntries(1);
  TransformSettings.TritanEnabled = true;
  for (int32_t mode = Custom; mode <= LastTransformMode; ++mode) {
    SCOPED_TRACE(mode);
    TransformSettings.Mode = mode;
    TransformSettings.TransformIsOff = true;
    LastShown() = {};
    Show(UpdateTransform());
    EXPECT_FALSE(TransformSettings.TransformIsOff);
    EXPECT_TRUE(LastShown().Shown);
    ExpectUntouchedElementsIdentity(ColorEffect);
    Show(TransformOff());
    ExpectUntouchedElementsIdentity(ColorEffect);
  }
}
