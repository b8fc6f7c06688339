#include <string>

#include "tests/native/transform/transform_test_support.h"

namespace {

class ApplyCustomTest : public TransformTest {
 protected:
  void AddEntry(const std::string& name, bool adjustable, const float (&rows)[3][4]) {
    CustomTransform entry;
    entry.Name = name;
    entry.Adjustable = adjustable;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) entry.Coefficients[r][k] = rows[r][k];
    CustomTransforms.push_back(entry);
  }
};

constexpr float SwapRedGreen[3][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};

}  // namespace

TEST_F(ApplyCustomTest, FixedEntryIsAppliedAsWritten) {
  AddEntry("Swap", false, SwapRedGreen);
  for (double severity : {0.0, 0.3, 1.0}) {
    TransformSettings.Severity = severity;
    TransformSettings.TransformIsOff = true;
    Show(SelectCustomTransform(0));
    ExpectLensShows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}});
    EXPECT_EQ(LastShown().Title, "Swap");
    EXPECT_FALSE(TransformSettings.TransformIsOff);
  }
}

TEST_F(ApplyCustomTest, AdjustableEntryFollowsSeverity) {
  const float withOffset[3][4] = {
      {0.5f, 0.3f, 0.1f, 0.2f}, {0, 1, 0, -0.4f}, {0.2f, 0.2f, 0.6f, 1}};
  AddEntry("Swap", true, SwapRedGreen);
  AddEntry("Offset", true, withOffset);
  const struct {
    int32_t index;
    double severity;
    OutputRows rows;
    const char* title;
  } cases[] = {
      {0,
       0.5,
       {{0.5, 0.5, 0, 0}, {0.5, 0.5, 0, 0}, {0, 0, 1, 0}},
       "Swap   50% (mouse-wheel adjusts %)"},
      {0, 1.0, {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, "Swap   100% (mouse-wheel adjusts %)"},
      {1, 0.0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, "Offset   0% (mouse-wheel adjusts %)"},
      {1,
       0.25,
       {{(double(0.5f) - 1) * 0.25 + 1, double(0.3f) * 0.25, double(0.1f) * 0.25,
         double(0.2f) * 0.25},
        {0, 1, 0, double(-0.4f) * 0.25},
        {double(0.2f) * 0.25, double(0.2f) * 0.25, (double(0.6f) - 1) * 0.25 + 1, 0.25}},
       "Offset   25% (mouse-wheel adjusts %)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TransformSettings.Severity = c.severity;
    Show(SelectCustomTransform(c.index));
    ExpectLensShows(c.rows);
    EXPECT_EQ(LastShown().Title, c.title);
    EXPECT_EQ(TransformSettings.CustomIndex, c.index);
  }
  TransformSettings.Severity = 0.25;
  Show(SelectCustomTransform(1));
  EXPECT_EQ(ColorEffect.M[4][0], 0.05f);
}

TEST_F(ApplyCustomTest, IndexOutsideTheListMeansTheFirstEntry) {
  AddEntry("zero", false, SwapRedGreen);
  AddEntry("one", false, SwapRedGreen);
  AddEntry("two", false, SwapRedGreen);
  const struct {
    int32_t index;
    int32_t used;
  } cases[] = {{7, 0}, {-1, 0}, {3, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}, {2, 2}, {1, 1}, {0, 0}};
  const char* const names[] = {"zero", "one", "two"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    TransformSettings.CustomIndex = 1;
    Show(SelectCustomTransform(c.index));
    EXPECT_EQ(TransformSettings.CustomIndex, c.used);
    EXPECT_EQ(LastShown().Title, names[c.used]);
  }
}

TEST_F(ApplyCustomTest, EmptyListChangesNothing) {
  for (int r = 0; r < 3; ++r) SetColorEffectRow(r, 0.5, 0.5, 0.5, 0.5);
  const ColorEffectMatrix before = ColorEffect;
  TransformSettings.CustomIndex = 5;
  TransformSettings.TransformIsOff = true;
  for (int32_t index : {0, 5, -1}) {
    const LensTransform shown = SelectCustomTransform(index);
    EXPECT_FALSE(shown.Shown) << index;
    EXPECT_FALSE(shown.SetsMarks) << index;
    EXPECT_FALSE(shown.Model.has_value()) << index;
  }
  EXPECT_EQ(0, std::memcmp(&before, &ColorEffect, sizeof before));
  EXPECT_EQ(TransformSettings.CustomIndex, 5);
  EXPECT_TRUE(TransformSettings.TransformIsOff);
}

TEST_F(ApplyCustomTest, SetsNoCheckMarks) {
  AddEntry("x", true, SwapRedGreen);
  Show(SelectCustomTransform(0));
  EXPECT_FALSE(LastShown().SetsMarks);
  EXPECT_TRUE(LastShown().Marks.empty());
  EXPECT_FALSE(LastShown().Model.has_value());
}
