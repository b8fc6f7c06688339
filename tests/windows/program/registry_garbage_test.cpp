// Garbage in each of the stored values (the settings and the lens's place), one value at a time
// (the others stored as a normal run leaves them): every start shows the lens and a title within 5
// s and closes with exit code 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rules/settings_codec.h"
#include "tests/windows/program/program_process.h"

namespace {

enum class Garbage { Zero, MinusOne, Largest, Smallest, String, ShortBinary, LongBinary, Missing };

struct GarbageCase {
  const char* Value;
  Garbage Kind;
};

const char* KindName(Garbage kind) {
  const char* const names[] = {"Zero",   "MinusOne",    "Largest",    "Smallest",
                               "String", "ShortBinary", "LongBinary", "Missing"};
  return names[static_cast<int>(kind)];
}

void PutDword(const char* name, uint32_t value) {
  PutStoredValue(name, REG_DWORD, &value, sizeof value);
}

void PutGarbage(const GarbageCase& c) {
  switch (c.Kind) {
    case Garbage::Zero:
      return PutDword(c.Value, 0);
    case Garbage::MinusOne:
      return PutDword(c.Value, 0xffffffffu);
    case Garbage::Largest:
      return PutDword(c.Value, 0x7fffffffu);
    case Garbage::Smallest:
      return PutDword(c.Value, 0x80000000u);
    case Garbage::String:
      // Four bytes with its terminator: it fits the program's buffer and is read as a number.
      return PutStoredValue(c.Value, REG_SZ, "999", 4);
    case Garbage::ShortBinary: {
      const unsigned char bytes[] = {0xff};
      return PutStoredValue(c.Value, REG_BINARY, bytes, sizeof bytes);
    }
    case Garbage::LongBinary: {
      const std::vector<unsigned char> bytes(64, 0xab);
      return PutStoredValue(c.Value, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    case Garbage::Missing: {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, KEY_SET_VALUE, &key) ==
          ERROR_SUCCESS) {
        RegDeleteValueA(key, c.Value);
        RegCloseKey(key);
      }
      return;
    }
  }
}

std::vector<GarbageCase> AllCases() {
  std::vector<GarbageCase> cases;
  for (const StoredValue& value : StoredValues) {
    for (int kind = 0; kind <= static_cast<int>(Garbage::Missing); ++kind) {
      cases.push_back({value.Name, static_cast<Garbage>(kind)});
    }
  }
  return cases;
}

class RegistryGarbageTest : public testing::TestWithParam<GarbageCase> {
 protected:
  static void SetUpTestSuite() { Folder = MakeProgramFolder("garbage"); }
  void TearDown() override { DeleteStoredSettings(); }
  static std::string Folder;
};

std::string RegistryGarbageTest::Folder;

TEST_P(RegistryGarbageTest, StartShowsTheLensAndClosesCleanly) {
  DeleteStoredSettings();
  // As a normal run stores them: protan simulation at 100 %, the help view shown.
  const struct {
    const char* Name;
    uint32_t Value;
  } normal[] = {{"Selected", 1},
                {"ScrollPc", 100},
                {"Filter", 100},
                {"Swap", 200},
                {"Option", 0},
                {"Inversion", 0},
                {"Daltonize", 0},
                {"ColorSpace", 1},
                {"View", 705},
                {"CustomCount", 0},
                {"LensLeft", 390},
                {"LensTop", 312},
                {"LensWidth", 500},
                {"LensHeight", 400},
                {"FullScreen", 0},
                {"ExactColours", 0},
                {"WholeDesktop", 0},
                {"WholeDesktopHotkeyKey", 'W'},
                {"WholeDesktopHotkeyModifiers", 9},
                {"ShowLensHotkeyKey", 'L'},
                {"ShowLensHotkeyModifiers", 9}};
  for (const auto& value : normal) PutDword(value.Name, value.Value);
  PutGarbage(GetParam());

  ProgramProcess program;
  ASSERT_TRUE(program.Start(Folder, "st", 5000))
      << "no main window with a title within 5 s; running " << program.Running();
  const HWND lens = FindWindowExA(program.Main, nullptr, "Magnifier", nullptr);
  EXPECT_NE(lens, nullptr);
  // The lens shows within the start's 5 s. Looked at from another process, a start may be
  // caught in a moment between a style change (WS_VISIBLE with it, as full screen does) and
  // the show that follows it.
  bool shown = false;
  for (int i = 0; i < 100 && !(shown = IsWindowVisible(lens) != FALSE); ++i) Sleep(50);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(program.Answers());
  const std::optional<DWORD> exitCode = program.Close(30000);
  ASSERT_TRUE(exitCode.has_value()) << "no exit after WM_CLOSE";
  EXPECT_EQ(*exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryValue, RegistryGarbageTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<GarbageCase>& info) {
                           return std::string(info.param.Value) + KindName(info.param.Kind);
                         });

}  // namespace
