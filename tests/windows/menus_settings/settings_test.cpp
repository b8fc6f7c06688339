// The stored registry values, through the real registry of the test prefix.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/settings.h"
#include "shell/shell_state.h"
#include "tests/windows/transform_session.h"
#include "transform/custom_transform.h"
#include "transform/mode_catalogue.h"
#include "transform/transform_settings.h"

namespace {

const char* const KeyPath = "Software\\Tintwise";

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, KeyPath);
    StoreTransformSettings({});
    ShellState = {};
    SetCustomTransforms({});
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, KeyPath);
    SetCustomTransforms({});
  }
  static void SetCustomCount(size_t n) { SetCustomTransforms(CustomTransformList(n)); }
  static void Put(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void PutDword(const char* name, int32_t value) { Put(name, REG_DWORD, &value, 4); }
  // The stored value as another program would read it: type, size and data.
  static int32_t Stored(const char* name) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 8;
    unsigned char data[8] = {};
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, data, &size), ERROR_SUCCESS) << name;
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
    EXPECT_EQ(size, 4u) << name;
    int32_t value = 0;
    memcpy(&value, data, 4);
    return value;
  }
};

}  // namespace

TEST_F(SettingsTest, FirstRunWithoutKeyStartsInProtanCentred) {
  EditTransformSettings([&](TransformSettingsRecord& s) { s.CustomIndex = 3; });
  LoadSettings();
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(ShellState.WindowRect.left, w / 2 - 250);
  EXPECT_EQ(ShellState.WindowRect.top, h / 2 - 200);
  EXPECT_EQ(ShellState.WindowRect.right - ShellState.WindowRect.left, 500);
  EXPECT_EQ(ShellState.WindowRect.bottom - ShellState.WindowRect.top, 400);
  EXPECT_EQ(ShellState.StartRect.left, ShellState.WindowRect.left);
  EXPECT_EQ(ShellState.StartRect.bottom, ShellState.WindowRect.bottom);
  EXPECT_EQ(Session().Settings.Mode, Protan);
  EXPECT_EQ(Session().Settings.CustomIndex, 0);
  EXPECT_EQ(Session().Settings.Severity, 1.0);
  EXPECT_EQ(Session().Settings.SimulationOption, 0);
  EXPECT_TRUE(ShellState.ColorSpaceShown);
  EXPECT_EQ(ShellState.ViewId, 705);
  // Loading creates nothing.
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(SettingsTest, SaveWritesTenDwordsAndLoadRestoresThem) {
  SetCustomCount(2);
  EditTransformSettings([&](TransformSettingsRecord& s) {
    s.Mode = Protan;
    s.Severity = 1.0 - 0.05 - 0.05;  // 0.8999999999999999
    s.FilterId = 103;
    s.SwapId = 202;
    s.SimulationOption = 4;
    s.Inversion = true;
    s.Daltonize = false;
  });
  ShellState.ColorSpaceShown = false;
  ShellState.ViewId = 704;
  SaveSettings();

  EXPECT_EQ(Stored("Selected"), 3);  // Protan is n + 1
  EXPECT_EQ(Stored("ScrollPc"), 90);
  EXPECT_EQ(Stored("Filter"), 103);
  EXPECT_EQ(Stored("Swap"), 202);
  EXPECT_EQ(Stored("Option"), 4);
  EXPECT_EQ(Stored("Inversion"), 1);
  EXPECT_EQ(Stored("Daltonize"), 0);
  EXPECT_EQ(Stored("ColorSpace"), 0);
  EXPECT_EQ(Stored("View"), 704);

  StoreTransformSettings({});
  ShellState = {};
  LoadSettings();
  EXPECT_EQ(Session().Settings.Mode, Protan);
  EXPECT_DOUBLE_EQ(Session().Settings.Severity, 0.9);
  EXPECT_EQ(Session().Settings.FilterId, 103);
  EXPECT_EQ(Session().Settings.FilterName, "Yellow");
  EXPECT_EQ(Session().Settings.FilterGainBlue, 0.0);
  EXPECT_EQ(Session().Settings.SwapId, 202);
  EXPECT_EQ(Session().Settings.SimulationOption, 4);
  EXPECT_TRUE(Session().Settings.Inversion);
  EXPECT_FALSE(Session().Settings.Daltonize);
  EXPECT_FALSE(ShellState.ColorSpaceShown);
  EXPECT_EQ(ShellState.ViewId, 704);

  EXPECT_EQ(Stored("CustomCount"), 2);

  // The same stored 3 at a start that finds no custom transforms is still Protan: it is
  // read against the stored count.
  SetCustomTransforms({});
  LoadSettings();
  EXPECT_EQ(Session().Settings.Mode, Protan);

  // A custom selection round trips as its index.
  SetCustomCount(2);
  EditTransformSettings([&](TransformSettingsRecord& s) {
    s.Mode = Custom;
    s.CustomIndex = 1;
  });
  SaveSettings();
  EXPECT_EQ(Stored("Selected"), 1);
  StoreTransformSettings({});
  LoadSettings();
  EXPECT_EQ(Session().Settings.Mode, Custom);
  EXPECT_EQ(Session().Settings.CustomIndex, 1);
}

TEST_F(SettingsTest, StoredValuesAreClampedOrTakenAsTheyCome) {
  PutDword("Selected", 9);  // n = 0: ColorFilter
  PutDword("ScrollPc", 150);
  PutDword("Filter", 106);
  PutDword("Swap", 250);
  PutDword("Option", 7);
  PutDword("Inversion", 0);
  PutDword("Daltonize", -1);
  PutDword("ColorSpace", 2);
  PutDword("View", 1234);
  LoadSettings();
  EXPECT_EQ(Session().Settings.Mode, ColorFilter);
  EXPECT_EQ(Session().Settings.Severity, 1.0);
  EXPECT_EQ(Session().Settings.FilterId, 106);
  EXPECT_EQ(Session().Settings.FilterName, "None");  // 106 keeps name and gains
  EXPECT_EQ(Session().Settings.FilterGainGreen, 1.0);
  EXPECT_EQ(Session().Settings.SwapId, 203);
  EXPECT_EQ(Session().Settings.SimulationOption, 0);  // no such method
  EXPECT_FALSE(Session().Settings.Inversion);
  EXPECT_TRUE(Session().Settings.Daltonize);
  EXPECT_TRUE(ShellState.ColorSpaceShown);
  EXPECT_EQ(ShellState.ViewId, 1234);

  PutDword("ScrollPc", -20);
  PutDword("Swap", 199);
  // Beyond the list: plain protan simulation, as on a first run.
  int32_t beyond = 0;
  for (const ModeRow& row : ModeCatalogue()) beyond = std::max(beyond, row.StoredIndex + 1);
  PutDword("Selected", beyond);
  EditTransformSettings([&](TransformSettingsRecord& s) { s.Mode = Greyscale; });
  LoadSettings();
  EXPECT_EQ(Session().Settings.Severity, 0.0);
  EXPECT_EQ(Session().Settings.SwapId, 200);
  EXPECT_EQ(Session().Settings.Mode, Protan);

  PutDword("Selected", 14);  // the last of the list: blue-cone monochromacy
  LoadSettings();
  EXPECT_EQ(Session().Settings.Mode, BlueConeMonochromacy);
}

// A value that is missing or larger than four bytes counts as absent; the type is not
// looked at.
TEST_F(SettingsTest, MissingOrOversizedValuesKeepTheirFields) {
  const uint64_t wide = 40;
  Put("ScrollPc", REG_QWORD, &wide, 8);
  const int32_t binary = 201;
  Put("Swap", REG_BINARY, &binary, 4);
  Put("View", REG_SZ, "abcdefgh", 9);
  // Shorter data is taken as the low bytes of the value, whatever its type.
  const uint16_t shortFilter = 101;
  Put("Filter", REG_BINARY, &shortFilter, 2);
  EditTransformSettings([&](TransformSettingsRecord& s) {
    s.Mode = Greyscale;
    s.CustomIndex = 2;
    s.Severity = 0.25;
  });
  LoadSettings();
  EXPECT_EQ(Session().Settings.Mode, Protan);  // no "Selected"
  EXPECT_EQ(Session().Settings.CustomIndex, 0);
  EXPECT_EQ(Session().Settings.Severity, 0.25);
  EXPECT_EQ(Session().Settings.SwapId, 201);
  EXPECT_EQ(Session().Settings.FilterId, 101);
  EXPECT_EQ(Session().Settings.FilterName, "Green");
  EXPECT_EQ(ShellState.ViewId, 705);
  EXPECT_TRUE(ShellState.ColorSpaceShown);
}

// Settings stored before the count was (nine values) and after it (ten), read by starts
// whose custom file grew or shrank since.
TEST_F(SettingsTest, StoredSelectionAcrossAChangedCustomFile) {
  constexpr int32_t None = -1;  // no "CustomCount" value
  struct Case {
    const char* What;
    int32_t StoredCount;
    int32_t Selected;
    size_t CountNow;
    int32_t Mode;
    int32_t CustomIndex;
  };
  const Case cases[] = {
      {"deutan, file added", 0, 2, 2, Deutan, 0},
      {"deutan, file removed", 2, 4, 0, Deutan, 0},
      {"custom 1, file shrank", 3, 1, 2, Custom, 1},
      {"custom 1, file removed", 2, 1, 0, Protan, 0},
      {"old form, file added", None, 2, 2, Normal, 0},
      {"old form, file removed", None, 4, 0, Greyscale, 0},
      {"count beyond 44 ignored", 45, 4, 0, Greyscale, 0},
  };
  for (const Case& c : cases) {
    RegDeleteTreeA(HKEY_CURRENT_USER, KeyPath);
    PutDword("Selected", c.Selected);
    if (c.StoredCount != None) PutDword("CustomCount", c.StoredCount);
    SetCustomCount(c.CountNow);
    StoreTransformSettings({});
    LoadSettings();
    EXPECT_EQ(Session().Settings.Mode, c.Mode) << c.What;
    EXPECT_EQ(Session().Settings.CustomIndex, c.CustomIndex) << c.What;
    // The next save states the transform against the file it was read with.
    SaveSettings();
    EXPECT_EQ(Stored("CustomCount"), static_cast<int32_t>(c.CountNow)) << c.What;
  }
}

// A key the user may read but not write (an administrator's preset) is read all the same.
TEST_F(SettingsTest, KeyTheUserMayOnlyReadIsRead) {
  // The access asked for holds no right to change the key.
  EXPECT_EQ(SettingsReadAccess & ~static_cast<REGSAM>(KEY_READ), 0u);
  EXPECT_EQ(SettingsReadAccess & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | WRITE_DAC | DELETE), 0u);

  PutDword("Selected", 3);  // Tritan with no custom transforms
  PutDword("ScrollPc", 40);
  auto setDacl = [](const char* sddl, REGSAM access) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd,
                                                              nullptr)) {
      return false;
    }
    HKEY key = nullptr;
    bool set = RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, access, &key) == ERROR_SUCCESS &&
               RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    if (key != nullptr) RegCloseKey(key);
    LocalFree(sd);
    return set;
  };
  // Everyone may read the key and its security; nobody may write it.
  ASSERT_TRUE(setDacl("D:P(A;;KR;;;WD)", WRITE_DAC));
  HKEY full = nullptr;
  const LONG fullOpen = RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_ALL_ACCESS, &full);
  if (full != nullptr) RegCloseKey(full);
  if (fullOpen == ERROR_SUCCESS) {
    std::printf("this registry grants full access to a read-only key; only the flags checked\n");
  } else {
    EXPECT_EQ(fullOpen, ERROR_ACCESS_DENIED);
  }
  LoadSettings();
  EXPECT_EQ(Session().Settings.Mode, Tritan);
  EXPECT_DOUBLE_EQ(Session().Settings.Severity, 0.4);
  // The owner may always change the access list: put full access back for the clean-up.
  EXPECT_TRUE(setDacl("D:P(A;;KA;;;WD)", WRITE_DAC));
}

// Exact colours through the registry: stored as 1 or 0 beside the other values, and only a
// stored 1 brings it back on.
TEST_F(SettingsTest, ExactColorsRoundTripsAndOnlyAStoredOneTurnsItOn) {
  for (bool on : {true, false}) {
    ShellState = {};
    ShellState.ExactColors = on;
    SaveSettings();
    EXPECT_EQ(Stored("ExactColours"), on ? 1 : 0);
    ShellState = {};
    ShellState.ExactColors = !on;
    LoadSettings();
    EXPECT_EQ(ShellState.ExactColors, on);
  }
  for (int32_t garbage : {2, -1, 0x7fffffff}) {
    PutDword("ExactColours", garbage);
    ShellState = {};
    LoadSettings();
    EXPECT_FALSE(ShellState.ExactColors) << garbage;
  }
  Put("ExactColours", REG_SZ, "1", 2);  // the bytes '1', 0: not the number 1
  LoadSettings();
  EXPECT_FALSE(ShellState.ExactColors);
}
