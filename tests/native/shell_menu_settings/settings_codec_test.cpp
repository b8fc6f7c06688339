#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include "rules/settings_codec.h"
#include "transform/color_filters.h"
#include "transform/mode_catalogue.h"

namespace {

const StoredValue& Row(const char* name) {
  const int i = StoredValueIndex(name);
  EXPECT_GE(i, 0) << name;
  return StoredValues[i < 0 ? 0 : i];
}

// The first k of a stored selection n + k that no mode of the catalogue is stored as.
int32_t FirstFreeStoredIndex() {
  int32_t k = 0;
  for (const ModeRow& row : ModeCatalogue()) k = std::max(k, row.StoredIndex + 1);
  return k;
}

class SettingsCodecTest : public testing::Test {
 protected:
  TransformSettingsRecord& T() { return TransformSettings; }
  SettingsFields Fields(PersistedShellFields& shell, int32_t n) {
    return SettingsFields{TransformSettings, shell, Lens, n};
  }
  TransformSettingsRecord TransformSettings;
  PersistedShellFields Shell;
  StoredLensPlacement Lens;
};

}  // namespace

TEST_F(SettingsCodecTest, TableNamesAndOrder) {
  const char* names[] = {"Selected",
                         "ScrollPc",
                         "Filter",
                         "Swap",
                         "Option",
                         "Inversion",
                         "Daltonize",
                         "ColorSpace",
                         "View",
                         "CustomCount",
                         "LensLeft",
                         "LensTop",
                         "LensWidth",
                         "LensHeight",
                         "FullScreen",
                         "ExactColours",
                         "WholeDesktop",
                         "WholeDesktopHotkeyKey",
                         "WholeDesktopHotkeyModifiers",
                         "ShowLensHotkeyKey",
                         "ShowLensHotkeyModifiers"};
  static_assert(std::size(names) == StoredValueCount, "one name per row");
  for (int i = 0; i < StoredValueCount; ++i) {
    EXPECT_STREQ(StoredValues[i].Name, names[i]);
  }
  EXPECT_STREQ(SettingsKeyPath, "Software\\Tintwise");
}

// Stored selection k = value - n, per mode. The first thirteen are what every earlier
// version stored; later modes only add values after them.
TEST_F(SettingsCodecTest, SelectedEncodesEveryModeRelativeToN) {
  struct Case {
    int32_t Mode;
    int32_t K;
  };
  const Case cases[] = {{Normal, 0},      {Protan, 1},         {Deutan, 2},
                        {Tritan, 3},      {Greyscale, 4},      {Invert, 5},
                        {Brightness, 6},  {Contrast, 7},       {Saturation, 8},
                        {ColorFilter, 9}, {ColorSwap, 10},     {CircadianLightBlock, 11},
                        {RedFilter, 12},  {Achromatopsia, 13}, {BlueConeMonochromacy, 14}};
  for (int32_t n : {0, 2, 44}) {
    for (const Case& c : cases) {
      EXPECT_EQ(EncodeSelected(c.Mode, 7, n), n + c.K) << "mode " << c.Mode << ", n " << n;
      // And back, at the same n.
      TransformSettings = {};
      TransformSettings.CustomIndex = 5;
      SettingsFields f = Fields(Shell, n);
      DecodeSelected(n + c.K, f);
      EXPECT_EQ(T().Mode, c.Mode);
      EXPECT_EQ(T().CustomIndex, 0);
    }
    EXPECT_EQ(EncodeSelected(Custom, 1, n), 1);
  }
}

TEST_F(SettingsCodecTest, SelectedDecodeEdgeCases) {
  struct Case {
    int32_t N;
    int32_t Value;
    int32_t Mode;
    int32_t CustomIndex;
  };
  const Case cases[] = {
      {2, 3, Protan, 0},        // saved Protan with two customs
      {0, 3, Tritan, 0},        // ...read back with none: Tritan
      {0, 1, Protan, 0},        //
      {0, 0, Normal, 0},        // n = 0: 0 is Normal
      {0, 9, ColorFilter, 0},   //
      {2, 0, Custom, 0},        // custom entries
      {2, 1, Custom, 1},        //
      {2, -1, Protan, 0},       // negative: nothing to show, plain protan
      {0, -5, Protan, 0},       //
      {0, INT_MIN, Protan, 0},  // 0x80000000
      {0, 13, Achromatopsia, 0}, {3, 3 + 14, BlueConeMonochromacy, 0},
      {0, INT_MAX, Protan, 0},  // no overflow in v - n
  };
  // k beyond the modes: plain protan too, whatever mode the record held before.
  const int32_t beyond = FirstFreeStoredIndex();
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({0, beyond, Protan, 0});
  all.push_back({3, 3 + beyond, Protan, 0});
  for (const Case& c : all) {
    TransformSettings = {};
    TransformSettings.Mode = Deutan;
    TransformSettings.CustomIndex = 9;
    SettingsFields f = Fields(Shell, c.N);
    Row("Selected").Decode(c.Value, f);
    EXPECT_EQ(T().Mode, c.Mode) << "n " << c.N << ", value " << c.Value;
    EXPECT_EQ(T().CustomIndex, c.CustomIndex) << "n " << c.N << ", value " << c.Value;
  }
}

TEST_F(SettingsCodecTest, SelectedRedFilterSetsRedGains) {
  TransformSettings.FilterGainGreen = 1;
  SettingsFields f = Fields(Shell, 1);
  Row("Selected").Decode(1 + 12, f);
  EXPECT_EQ(T().Mode, RedFilter);
  EXPECT_EQ(T().FilterGainRed, 1.0);
  EXPECT_EQ(T().FilterGainGreen, 0.0);
  EXPECT_EQ(T().FilterGainBlue, 0.0);
}

TEST_F(SettingsCodecTest, ScrollPcClampsAndRoundTripsWholePercent) {
  struct Case {
    int32_t Stored;
    double Severity;
  };
  const Case reads[] = {{150, 1.0}, {-20, 0.0}, {100, 1.0}, {0, 0.0}, {45, 0.45}, {INT_MIN, 0.0}};
  for (const Case& c : reads) {
    TransformSettings = {};
    SettingsFields f = Fields(Shell, 0);
    Row("ScrollPc").Decode(c.Stored, f);
    EXPECT_EQ(T().Severity, c.Severity) << c.Stored;
  }
  // Two wheel steps down from 1 leave 0.8999999999999999, stored as 90; every step of the
  // wheel grid survives a round trip.
  double severity = 1.0;
  for (int step = 0; step <= 20; ++step) {
    TransformSettings.Severity = severity;
    SettingsFields f = Fields(Shell, 0);
    const int32_t stored = Row("ScrollPc").Encode(f);
    EXPECT_EQ(stored, 100 - 5 * step) << "step " << step << ", severity " << severity;
    severity -= 0.05;
    if (severity < 0) severity = 0;
  }
  TransformSettings.Severity = 1.0 - 0.05 - 0.05;
  SettingsFields f = Fields(Shell, 0);
  EXPECT_EQ(Row("ScrollPc").Encode(f), 90);
}

TEST_F(SettingsCodecTest, FilterSetsNameAndGainsOnlyForMenuFilters) {
  struct Case {
    int32_t Value;
    const char* Name;
    double R, G, B;
  };
  const Case cases[] = {
      {100, "Red", 1, 0, 0},    {101, "Green", 0, 1, 0},   {102, "Blue", 0, 0, 1},
      {103, "Yellow", 1, 1, 0}, {104, "Magenta", 1, 0, 1}, {105, "Cyan", 0, 1, 1},
      {106, "None", 1, 1, 1},   {99, "None", 1, 1, 1},     {-3, "None", 1, 1, 1},
  };
  for (const Case& c : cases) {
    TransformSettings = {};
    SettingsFields f = Fields(Shell, 0);
    Row("Filter").Decode(c.Value, f);
    EXPECT_EQ(T().FilterId, c.Value);
    EXPECT_EQ(T().FilterName, c.Name) << c.Value;
    EXPECT_EQ(T().FilterGainRed, c.R) << c.Value;
    EXPECT_EQ(T().FilterGainGreen, c.G) << c.Value;
    EXPECT_EQ(T().FilterGainBlue, c.B) << c.Value;
    EXPECT_EQ(Row("Filter").Encode(f), c.Value);
  }
}

TEST_F(SettingsCodecTest, ScalarValuesAndTheirClamps) {
  struct Case {
    const char* Field;
    int32_t Stored;
    int32_t ReadBack;  // what encoding the decoded field gives
  };
  const Case cases[] = {
      {"Swap", 199, 200},     {"Swap", 250, 203},   {"Swap", 201, 201},  {"Swap", 203, 203},
      {"Swap", INT_MIN, 200}, {"Option", 0, 0},     {"Option", 4, 4},    {"Option", 2, 2},
      {"Option", 5, 0},       {"Option", -1, 0},    {"Option", 300, 0},  {"Inversion", 0, 0},
      {"Inversion", 7, 1},    {"Inversion", -1, 1}, {"Daltonize", 0, 0}, {"Daltonize", 2, 1},
      {"ColorSpace", 0, 0},   {"ColorSpace", 5, 1}, {"View", 703, 703},  {"View", 1234, 1234},
      {"View", -7, -7},
  };
  for (const Case& c : cases) {
    TransformSettings = {};
    Shell = {};
    SettingsFields f = Fields(Shell, 0);
    Row(c.Field).Decode(c.Stored, f);
    EXPECT_EQ(Row(c.Field).Encode(f), c.ReadBack) << c.Field << ", stored " << c.Stored;
  }
}

TEST_F(SettingsCodecTest, FlagsReachTheirFields) {
  SettingsFields f = Fields(Shell, 0);
  Row("Inversion").Decode(1, f);
  Row("Daltonize").Decode(9, f);
  Row("ColorSpace").Decode(0, f);
  Row("View").Decode(702, f);
  EXPECT_TRUE(T().Inversion);
  EXPECT_TRUE(T().Daltonize);
  EXPECT_FALSE(Shell.ColorSpaceShown);
  EXPECT_EQ(Shell.ViewId, 702);
}

TEST_F(SettingsCodecTest, AbsentValuesKeepTheirFieldsExceptTheSelection) {
  TransformSettings.Mode = Greyscale;
  TransformSettings.CustomIndex = 4;
  TransformSettings.Severity = 0.3;
  TransformSettings.SwapId = 202;
  TransformSettings.SimulationOption = 3;
  Shell.ViewId = 703;
  SettingsFields f = Fields(Shell, 2);
  for (int i = 1; i < StoredValueCount; ++i) StoredValues[i].Absent(f);
  EXPECT_EQ(T().Mode, Greyscale);
  EXPECT_EQ(T().CustomIndex, 4);
  EXPECT_EQ(T().Severity, 0.3);
  EXPECT_EQ(T().SwapId, 202);
  EXPECT_EQ(T().SimulationOption, 3);
  EXPECT_EQ(Shell.ViewId, 703);
  EXPECT_TRUE(Shell.ColorSpaceShown);
  Row("Selected").Absent(f);
  EXPECT_EQ(T().Mode, Protan);
  EXPECT_EQ(T().CustomIndex, 0);
}

TEST_F(SettingsCodecTest, MissingKeyStartsInProtanWithDefaults) {
  SettingsFields f = Fields(Shell, 3);
  DecodeMissingKey(f);
  TransformSettingsRecord expected;
  expected.Mode = Protan;
  EXPECT_EQ(T().Mode, Protan);
  EXPECT_EQ(T().CustomIndex, 0);
  EXPECT_EQ(T().Severity, expected.Severity);
  EXPECT_EQ(T().FilterId, expected.FilterId);
  EXPECT_EQ(Shell.ViewId, 705);
  EXPECT_TRUE(Shell.ColorSpaceShown);
}

// A full save and load at the same n restores every stored field.
TEST_F(SettingsCodecTest, AllValuesRoundTrip) {
  TransformSettings.Mode = ColorFilter;
  TransformSettings.Severity = 0.35;
  TransformSettings.FilterId = 104;
  TransformSettings.FilterName = "Magenta";
  TransformSettings.FilterGainRed = 1;
  TransformSettings.FilterGainGreen = 0;
  TransformSettings.FilterGainBlue = 1;
  TransformSettings.SwapId = 202;
  TransformSettings.SimulationOption = 4;
  TransformSettings.Daltonize = true;
  Shell.ColorSpaceShown = false;
  Shell.ViewId = 702;
  Shell.ExactColors = true;
  Shell.WholeDesktop = true;
  Shell.WholeDesktopHotkey = {'D', HotkeyModifier::Control | HotkeyModifier::Shift};
  Shell.ShowLensHotkey = {0, HotkeyModifier::Alt};
  int32_t stored[StoredValueCount];
  {
    SettingsFields f = Fields(Shell, 3);
    for (int i = 0; i < StoredValueCount; ++i) stored[i] = StoredValues[i].Encode(f);
  }
  const TransformSettingsRecord saved = TransformSettings;
  TransformSettings = {};
  PersistedShellFields loaded;
  SettingsFields f = Fields(loaded, 3);
  for (int i = 0; i < StoredValueCount; ++i) StoredValues[i].Decode(stored[i], f);
  EXPECT_EQ(T().Mode, saved.Mode);
  EXPECT_DOUBLE_EQ(T().Severity, saved.Severity);
  EXPECT_EQ(T().FilterId, saved.FilterId);
  EXPECT_EQ(T().FilterName, saved.FilterName);
  EXPECT_EQ(T().FilterGainGreen, 0.0);
  EXPECT_EQ(T().SwapId, saved.SwapId);
  EXPECT_EQ(T().SimulationOption, saved.SimulationOption);
  EXPECT_EQ(T().Daltonize, true);
  EXPECT_EQ(T().Inversion, false);
  EXPECT_FALSE(loaded.ColorSpaceShown);
  EXPECT_EQ(loaded.ViewId, 702);
  EXPECT_TRUE(loaded.ExactColors);
  EXPECT_TRUE(loaded.WholeDesktop);
  EXPECT_EQ(loaded.WholeDesktopHotkey.Key, 'D');
  EXPECT_EQ(loaded.WholeDesktopHotkey.Modifiers, HotkeyModifier::Control | HotkeyModifier::Shift);
  EXPECT_EQ(loaded.ShowLensHotkey.Key, 0) << "a hotkey turned off stays off";
  EXPECT_EQ(loaded.ShowLensHotkey.Modifiers, HotkeyModifier::Alt);
}

// The whole desktop, like exact colours, is on only for the 1 a save writes; a hotkey's key
// and modifiers are each taken when usable and otherwise keep the defaults, so garbage
// never leaves a bare key taken from every program.
TEST_F(SettingsCodecTest, WholeDesktopAndHotkeysTakeOnlyUsableValues) {
  namespace M = HotkeyModifier;
  const struct {
    const char* Name;
    bool Present;
    int32_t Value;
    int32_t Expected;  // the field as read: the flag, the key or the modifiers
  } cases[] = {
      {"WholeDesktop", true, 1, 1},
      {"WholeDesktop", true, 2, 0},
      {"WholeDesktop", true, -1, 0},
      {"WholeDesktop", false, 1, 0},
      {"WholeDesktopHotkeyKey", true, 'Q', 'Q'},
      {"WholeDesktopHotkeyKey", true, 0, 0},
      {"WholeDesktopHotkeyKey", true, 255, 'W'},
      {"WholeDesktopHotkeyKey", true, -1, 'W'},
      {"WholeDesktopHotkeyKey", true, INT_MIN, 'W'},
      {"WholeDesktopHotkeyKey", false, 'Q', 'W'},
      {"WholeDesktopHotkeyModifiers", true, M::Control | M::Shift, M::Control | M::Shift},
      {"WholeDesktopHotkeyModifiers", true, M::Shift, M::Win | M::Alt},
      {"WholeDesktopHotkeyModifiers", true, 0, M::Win | M::Alt},
      {"WholeDesktopHotkeyModifiers", true, 0x4000 | M::Alt, M::Win | M::Alt},
      {"WholeDesktopHotkeyModifiers", true, -1, M::Win | M::Alt},
      {"ShowLensHotkeyKey", true, 'K', 'K'},
      {"ShowLensHotkeyKey", true, 0x10000 + 'K', 'L'},
      {"ShowLensHotkeyModifiers", true, M::Win, M::Win},
      {"ShowLensHotkeyModifiers", false, M::Win, M::Win | M::Alt},
  };
  for (const auto& c : cases) {
    PersistedShellFields shell;
    SettingsFields f = Fields(shell, 0);
    StoredRead reads[StoredValueCount] = {};
    reads[StoredValueIndex(c.Name)] = {c.Present, c.Value};
    DecodeStoredValues(reads, f);
    const int32_t fields[] = {shell.WholeDesktop ? 1 : 0, shell.WholeDesktopHotkey.Key,
                              shell.WholeDesktopHotkey.Modifiers, shell.ShowLensHotkey.Key,
                              shell.ShowLensHotkey.Modifiers};
    const int field = StoredValueIndex(c.Name) - StoredValueIndex("WholeDesktop");
    ASSERT_GE(field, 0) << c.Name;
    EXPECT_EQ(fields[field], c.Expected) << c.Name << " " << c.Present << " " << c.Value;
  }
}

// Exact colours is on only for the 1 a save writes; anything else, or no value, is off.
TEST_F(SettingsCodecTest, ExactColorsIsOnOnlyForTheValueASaveWrites) {
  const struct {
    bool Present;
    int32_t Value;
    bool On;
  } cases[] = {{true, 1, true},         {true, 0, false},       {true, -1, false},
               {true, 2, false},        {true, INT_MAX, false}, {true, INT_MIN, false},
               {true, 0x393939, false}, {false, 1, false}};
  for (const auto& c : cases) {
    PersistedShellFields shell;
    SettingsFields f = Fields(shell, 0);
    StoredRead reads[StoredValueCount] = {};
    reads[StoredValueIndex("ExactColours")] = {c.Present, c.Value};
    DecodeStoredValues(reads, f);
    EXPECT_EQ(shell.ExactColors, c.On) << c.Present << " " << c.Value;
  }
  for (bool on : {false, true}) {
    PersistedShellFields shell;
    shell.ExactColors = on;
    const SettingsFields f = Fields(shell, 0);
    EXPECT_EQ(Row("ExactColours").Encode(f), on ? 1 : 0);
  }
}

// The stored selection against the custom file of the next start: settings with their
// count keep the transform when the file grew or shrank; settings without it (or with a
// count no file can have) are read against this start's count as before.
TEST_F(SettingsCodecTest, SelectedFollowsTheStoredCountWhenTheFileChanged) {
  constexpr int32_t None = -100;  // no "CustomCount" value
  struct Case {
    const char* What;
    int32_t StoredCount;
    int32_t Selected;
    int32_t CountNow;
    int32_t Mode;
    int32_t CustomIndex;
  };
  const Case cases[] = {
      {"deutan, file added", 0, 2, 2, Deutan, 0},
      {"deutan, file removed", 2, 4, 0, Deutan, 0},
      {"deutan, same file", 3, 5, 3, Deutan, 0},
      {"red filter, file grew", 1, 13, 44, RedFilter, 0},
      {"normal, file shrank", 44, 44, 1, Normal, 0},
      {"custom 1 of 3, file shrank to 2", 3, 1, 2, Custom, 1},
      {"custom 2 of 3, file shrank to 1", 3, 2, 1, Custom, 2},  // applied as entry 0
      {"custom 0 of 1, file grew", 1, 0, 5, Custom, 0},
      {"custom 1 of 2, file removed", 2, 1, 0, Protan, 0},
      {"blue cone, file grew", 0, 14, 3, BlueConeMonochromacy, 0},
      {"beyond the modes", 2, 2 + FirstFreeStoredIndex(), 0, Protan, 0},
      {"negative", 2, -1, 0, Protan, 0},
      {"old form, file added", None, 2, 2, Normal, 0},
      {"old form, file removed", None, 4, 0, Greyscale, 0},
      {"old form, custom", None, 1, 2, Custom, 1},
      {"count -1 is ignored", -1, 2, 2, Normal, 0},
      {"count 45 is ignored", 45, 2, 2, Normal, 0},
      {"count INT_MAX is ignored", INT_MAX, 4, 0, Greyscale, 0},
  };
  for (const Case& c : cases) {
    TransformSettings = {};
    TransformSettings.Mode = Deutan;  // a value beyond the modes leaves the mode alone
    TransformSettings.CustomIndex = 9;
    Shell = {};
    StoredRead reads[StoredValueCount] = {};
    reads[0] = {true, c.Selected};
    reads[StoredValueIndex("CustomCount")] = {c.StoredCount != None, c.StoredCount};
    SettingsFields f = Fields(Shell, c.CountNow);
    DecodeStoredValues(reads, f);
    EXPECT_EQ(T().Mode, c.Mode) << c.What;
    EXPECT_EQ(T().CustomIndex, c.CustomIndex) << c.What;
  }
}

// A custom choice whose file is gone comes back as plain protan simulation, as README says,
// whatever variant the stored values hold; the severity stays. A kept custom choice, or a
// stored CVD mode, keeps its variant.
TEST_F(SettingsCodecTest, LostCustomChoiceStartsInPlainProtanSimulation) {
  struct Case {
    const char* What;
    int32_t Selected, StoredCount, CountNow, Inversion, Daltonize;
    int32_t Mode;
    bool Inverted, Daltonized;
  };
  const Case cases[] = {
      {"custom gone, inverse stored", 1, 2, 0, 1, 0, Protan, false, false},
      {"custom gone, daltonize stored", 0, 1, 0, 0, 1, Protan, false, false},
      {"custom gone, both stored", 0, 44, 0, 1, 1, Protan, false, false},
      {"custom kept, inverse stored", 1, 2, 2, 1, 0, Custom, true, false},
      {"deutan, file removed, inverse stored", 4, 2, 0, 1, 0, Deutan, true, false},
      {"protan daltonize, file removed", 3, 2, 0, 0, 1, Protan, false, true},
  };
  for (const Case& c : cases) {
    TransformSettings = {};
    Shell = {};
    StoredRead reads[StoredValueCount] = {};
    for (int i = 0; i < StoredValueCount; ++i) {
      const std::string name = StoredValues[i].Name;
      reads[i] = name == "Selected"      ? StoredRead{true, c.Selected}
                 : name == "ScrollPc"    ? StoredRead{true, 20}
                 : name == "CustomCount" ? StoredRead{true, c.StoredCount}
                 : name == "Inversion"   ? StoredRead{true, c.Inversion}
                 : name == "Daltonize"   ? StoredRead{true, c.Daltonize}
                                         : StoredRead{false, 0};
    }
    SettingsFields f = Fields(Shell, c.CountNow);
    DecodeStoredValues(reads, f);
    EXPECT_EQ(T().Mode, c.Mode) << c.What;
    EXPECT_EQ(T().Inversion, c.Inverted) << c.What;
    EXPECT_EQ(T().Daltonize, c.Daltonized) << c.What;
    EXPECT_DOUBLE_EQ(T().Severity, 0.2) << c.What;
  }
}

// A stored selection out of range starts as plain protan simulation, whatever variant
// the other values hold, and the save writes the decoded selection back, not the garbage.
TEST_F(SettingsCodecTest, OutOfRangeSelectionStartsInPlainProtanAndIsStoredAsDecoded) {
  constexpr int32_t None = -100;  // no "CustomCount" value
  struct Case {
    const char* What;
    int32_t Selected, StoredCount, CountNow;
  };
  const Case cases[] = {
      {"below zero", -1, None, 0},
      {"below zero, with customs", -3, 2, 2},
      {"0x80000000", INT_MIN, None, 0},
      {"0x80000000, counted", INT_MIN, 0, 0},
      {"too large", 1000, None, 0},
      {"too large, with customs", 3 + FirstFreeStoredIndex(), 3, 3},
      {"INT_MAX", INT_MAX, 44, 1},
  };
  for (const Case& c : cases) {
    TransformSettings = {};
    TransformSettings.Mode = Deutan;
    Shell = {};
    StoredRead reads[StoredValueCount] = {};
    for (int i = 0; i < StoredValueCount; ++i) {
      const std::string name = StoredValues[i].Name;
      reads[i] = name == "Selected"      ? StoredRead{true, c.Selected}
                 : name == "ScrollPc"    ? StoredRead{true, 40}
                 : name == "CustomCount" ? StoredRead{c.StoredCount != None, c.StoredCount}
                 : name == "Inversion"   ? StoredRead{true, 1}
                 : name == "Daltonize"   ? StoredRead{true, 1}
                                         : StoredRead{false, 0};
    }
    SettingsFields f = Fields(Shell, c.CountNow);
    DecodeStoredValues(reads, f);
    EXPECT_EQ(T().Mode, Protan) << c.What;
    EXPECT_EQ(T().CustomIndex, 0) << c.What;
    EXPECT_FALSE(T().Inversion) << c.What;
    EXPECT_FALSE(T().Daltonize) << c.What;
    EXPECT_DOUBLE_EQ(T().Severity, 0.4) << c.What;
    EXPECT_EQ(Row("Selected").Encode(f), c.CountNow + 1) << c.What << ": stored as Protan";
  }
}

// Saving writes this start's count beside the selection, and a later start with another
// file reads the same transform back.
TEST_F(SettingsCodecTest, CountIsStoredAndSurvivesAChangedFile) {
  struct Case {
    int32_t Mode, CustomIndex, CountAtSave, CountAtLoad;
  };
  const Case cases[] = {
      {Deutan, 0, 0, 2}, {Deutan, 0, 2, 0},  {Invert, 0, 7, 44},
      {Custom, 1, 2, 4}, {Custom, 0, 44, 1},
  };
  for (const Case& c : cases) {
    TransformSettings = {};
    TransformSettings.Mode = c.Mode;
    TransformSettings.CustomIndex = c.CustomIndex;
    StoredRead reads[StoredValueCount] = {};
    {
      SettingsFields f = Fields(Shell, c.CountAtSave);
      for (int i = 0; i < StoredValueCount; ++i) reads[i] = {true, StoredValues[i].Encode(f)};
      EXPECT_EQ(Row("CustomCount").Encode(f), c.CountAtSave);
    }
    TransformSettings = {};
    SettingsFields f = Fields(Shell, c.CountAtLoad);
    DecodeStoredValues(reads, f);
    EXPECT_EQ(T().Mode, c.Mode) << "saved at n " << c.CountAtSave << ", read at " << c.CountAtLoad;
    EXPECT_EQ(T().CustomIndex, c.CustomIndex)
        << "saved at n " << c.CountAtSave << ", read at " << c.CountAtLoad;
  }
}

TEST_F(SettingsCodecTest, StartRectangleIsCentred) {
  struct Case {
    int32_t W, H, Left, Top;
  };
  const Case cases[] = {{1280, 1024, 390, 312}, {1921, 1081, 710, 340}, {400, 300, -50, -50}};
  for (const Case& c : cases) {
    const StartRectangle r = ComputeStartRectangle(c.W, c.H);
    EXPECT_EQ(r.Left, c.Left);
    EXPECT_EQ(r.Top, c.Top);
    EXPECT_EQ(r.Right, c.Left + 500);
    EXPECT_EQ(r.Bottom, c.Top + 400);
  }
}

// What the next start shows of the colour filter is what this run showed: the saved
// "Filter" brings back the name and gains in effect, whichever way they came.
TEST_F(SettingsCodecTest, SavedFilterIsTheOneInEffect) {
  struct Case {
    const char* What;
    int32_t Mode;
    int32_t ChosenFilter;  // filter command that set the name and gains; 0 for none
    int32_t FilterId;
    const char* Name;  // shown after the next start; nullptr: the title names none
    double R, G, B;
  };
  const Case cases[] = {
      {"filter mode from a stored selection, no filter stored", ColorFilter, 0, 100, "None", 1, 1,
       1},
      {"stored 106 in the filter mode", ColorFilter, 0, 106, "None", 1, 1, 1},
      {"a menu filter", ColorFilter, 104, 104, "Magenta", 1, 0, 1},
      {"an identifier without a row after Green", ColorFilter, 101, 150, "Green", 0, 1, 0},
      {"the full red filter", RedFilter, 106, 106, nullptr, 1, 0, 0},
  };
  for (const Case& c : cases) {
    TransformSettings = {};
    Shell = {};
    if (c.ChosenFilter != 0) SetFilterColor(TransformSettings, c.ChosenFilter);
    TransformSettings.FilterId = c.FilterId;
    TransformSettings.Mode = c.Mode;
    int32_t stored[StoredValueCount];
    SettingsFields saving = Fields(Shell, 1);
    for (int i = 0; i < StoredValueCount; ++i) stored[i] = StoredValues[i].Encode(saving);

    TransformSettings = {};
    PersistedShellFields loaded;
    SettingsFields f = Fields(loaded, 1);
    for (int i = 0; i < StoredValueCount; ++i) StoredValues[i].Decode(stored[i], f);
    EXPECT_EQ(T().Mode, c.Mode) << c.What;
    if (c.Name != nullptr) {
      EXPECT_EQ(T().FilterName, c.Name) << c.What;
    }
    EXPECT_EQ(T().FilterGainRed, c.R) << c.What;
    EXPECT_EQ(T().FilterGainGreen, c.G) << c.What;
    EXPECT_EQ(T().FilterGainBlue, c.B) << c.What;
  }
}

// The lens's place: the four values of its rectangle (usable only all together) and full
// screen, round trip through a save.
TEST_F(SettingsCodecTest, LensPlacementRoundTripsAndCountsTheValuesRead) {
  StoredLensPlacement saved;
  saved.Rect = {-300, 40, 640, 480, 0xF};
  saved.FullScreen = true;
  SettingsFields saving{TransformSettings, Shell, saved, 0};
  StoredRead reads[StoredValueCount] = {};
  for (int i = 0; i < StoredValueCount; ++i) {
    reads[i] = {true, StoredValues[i].Encode(saving)};
  }
  StoredLensPlacement loaded;
  SettingsFields f{TransformSettings, Shell, loaded, 0};
  DecodeStoredValues(reads, f);
  EXPECT_EQ(loaded.Rect.Left, -300);
  EXPECT_EQ(loaded.Rect.Top, 40);
  EXPECT_EQ(loaded.Rect.Width, 640);
  EXPECT_EQ(loaded.Rect.Height, 480);
  EXPECT_TRUE(loaded.Rect.Complete());
  EXPECT_TRUE(loaded.FullScreen);
  for (const char* missing : {"LensLeft", "LensTop", "LensWidth", "LensHeight"}) {
    StoredRead partial[StoredValueCount];
    std::copy(std::begin(reads), std::end(reads), std::begin(partial));
    partial[StoredValueIndex(missing)].Present = false;
    StoredLensPlacement lens;
    SettingsFields g{TransformSettings, Shell, lens, 0};
    DecodeStoredValues(partial, g);
    EXPECT_FALSE(lens.Rect.Complete()) << missing;
  }
  for (const StoredValue& v : StoredValues) {
    const std::string name = v.Name;
    const bool placement = name == "LensLeft" || name == "LensTop" || name == "LensWidth" ||
                           name == "LensHeight" || name == "FullScreen";
    EXPECT_EQ(v.LensPlacement, placement) << v.Name;
  }
}

// A save may be cut short between any two of its steps (the process ended, the power went):
// whatever step it reached, the next start reads the old transform, the new one, or the
// first-run Protan; never a selection counted from another save's count.
TEST_F(SettingsCodecTest, ASaveCutShortNeverPairsASelectionWithAnotherCount) {
  constexpr int32_t None = -1;
  const struct {
    int32_t OldCount;  // None: a key from before "CustomCount" existed
    int32_t OldMode;
    int32_t NewCount;
    int32_t NewMode;
  } cases[] = {
      {2, Protan, 0, Deutan}, {0, Protan, 2, Greyscale}, {5, Custom, 1, Tritan},
      {1, Invert, 1, Deutan}, {None, Deutan, 3, Protan}, {3, Normal, 2, Custom},
  };
  for (const auto& c : cases) {
    // The key as the old save left it.
    int32_t oldValues[StoredValueCount];
    bool oldPresent[StoredValueCount];
    {
      TransformSettings = {};
      TransformSettings.Mode = c.OldMode;
      PersistedShellFields shell;
      // A key of the old form was written with the count the file still has.
      SettingsFields old = Fields(shell, c.OldCount == None ? c.NewCount : c.OldCount);
      for (int i = 0; i < StoredValueCount; ++i) {
        oldValues[i] = StoredValues[i].Encode(old);
        oldPresent[i] = !(i == StoredValueIndex("CustomCount") && c.OldCount == None);
      }
    }
    TransformSettings = {};
    TransformSettings.Mode = c.NewMode;
    PersistedShellFields shell;
    const SettingsFields saving = Fields(shell, c.NewCount);
    const int32_t newSelected = Row("Selected").Encode(saving);
    const std::vector<StoredWriteStep> steps =
        SettingsWriteSteps(saving, c.OldCount == None ? None : c.OldCount);
    ASSERT_FALSE(steps.empty());
    for (size_t done = 0; done <= steps.size(); ++done) {
      StoredRead reads[StoredValueCount];
      for (int i = 0; i < StoredValueCount; ++i) reads[i] = {oldPresent[i], oldValues[i]};
      for (size_t k = 0; k < done; ++k) {
        reads[steps[k].Value] = {!steps[k].Delete, steps[k].Data};
      }
      const bool selectedIsNew = reads[0].Present && reads[0].Value == newSelected;
      // The next start finds the file the save was made with.
      TransformSettings = {};
      PersistedShellFields next;
      SettingsFields f = Fields(next, c.NewCount);
      DecodeStoredValues(reads, f);
      const int32_t mode = TransformSettings.Mode;
      SCOPED_TRACE("case " + std::to_string(&c - cases) + ", steps done " + std::to_string(done));
      const bool fine = mode == Protan || mode == c.OldMode || (selectedIsNew && mode == c.NewMode);
      EXPECT_TRUE(fine) << "mode " << mode;
      // Where the old selection still stands, it is read with the count it was written with.
      if (reads[0].Present && !selectedIsNew && c.OldCount != None) {
        EXPECT_EQ(mode, c.OldMode == Custom && c.NewCount == 0 ? Protan : c.OldMode);
      }
    }
    // Complete, the save reads back as made.
    StoredRead reads[StoredValueCount];
    for (int i = 0; i < StoredValueCount; ++i) reads[i] = {oldPresent[i], oldValues[i]};
    for (const StoredWriteStep& step : steps) {
      reads[step.Value] = {!step.Delete, step.Data};
    }
    TransformSettings = {};
    PersistedShellFields next;
    SettingsFields f = Fields(next, c.NewCount);
    DecodeStoredValues(reads, f);
    EXPECT_EQ(TransformSettings.Mode, c.NewMode);
  }
}
