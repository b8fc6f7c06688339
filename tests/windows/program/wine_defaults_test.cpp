// Chromavue.exe in a prefix with Wine's default settings (tools/wine-session --defaults), where
// Direct3D presents on a thread of its own unless the program asks otherwise: every kind of
// start keeps answering keys through the seconds after the colour-space window shows, where
// under Wine 8 a present and the lens's screen reads could block the main thread for good.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "rules/command_ids.h"
#include "shell/system_dlls.h"
#include "shell/wine_direct3d.h"
#include "tests/windows/program/program_process.h"

namespace {

constexpr DWORD KeyAnswerBoundMs = 4000;
// Keys go in for this long after the colour-space window shows: the blocking came 1-3 s
// after start.
constexpr DWORD WatchMs = 6000;
constexpr int StartsPerCase = 2;

std::optional<DWORD> DwordAt(HKEY root, const std::wstring& key, const wchar_t* name,
                             DWORD* type = nullptr) {
  DWORD value = 0, size = sizeof value, kind = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_ANY, &kind, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != nullptr) *type = kind;
  return value;
}

const std::wstring OwnKey = WineDirect3DKeyFor(L"Chromavue.exe");

// The prefix itself: without this the starts below would prove nothing.
TEST(WineDefaultSettings, ThePrefixLeavesDirect3DAtWinesDefault) {
  if (!RunsUnderWine()) GTEST_SKIP() << "Wine's settings only";
  EXPECT_FALSE(DwordAt(HKEY_CURRENT_USER, L"Software\\Wine\\Direct3D", L"csmt").has_value())
      << "run in a session of tools/wine-session --defaults";
}

struct StartCase {
  const char* Name;
  // Stored before the start; the first start has none, and no Direct3D value of the
  // program's own either.
  std::vector<std::pair<const char*, DWORD>> Stored;
  bool FirstEver;
};

// Keys alternate between two transforms; each must show in the title within the bound.
struct KeysSeen {
  int Answered = 0;
  DWORD SlowestMs = 0;
  std::string Failure;
};

KeysSeen PressKeysFor(ProgramProcess& program, DWORD ms) {
  KeysSeen seen;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    const bool invert = seen.Answered % 2 == 0;
    const std::string want = invert ? "Invert" : "Greyscale";
    const DWORD sent = GetTickCount();
    PostKey(program.Main, invert ? 'I' : 'G');
    // A mode's note may follow the transform's name.
    if (!program.WaitForTitle([&](const std::string& t) { return t.rfind(want, 0) == 0; },
                              KeyAnswerBoundMs)) {
      seen.Failure =
          "no \"" + want + "\" " + std::to_string(KeyAnswerBoundMs) + " ms after key " +
          std::to_string(seen.Answered + 1) + ", " + std::to_string(sent - start) +
          " ms into the watch; answers messages: " + (program.Answers(1000) ? "yes" : "no") +
          ", title \"" + program.Title() + "\"";
      return seen;
    }
    seen.SlowestMs = std::max<DWORD>(seen.SlowestMs, GetTickCount() - sent);
    ++seen.Answered;
    Sleep(200);
  }
  return seen;
}

TEST(WineDefaultSettings, EveryKindOfStartKeepsAnsweringKeys) {
  const StartCase cases[] = {
      {"first start: the help view", {}, true},
      {"RGB cube", {{"View", ViewCubeId}}, false},
      {"chromaticity diagram", {{"View", ViewChromaticityId}}, false},
      {"photoreceptor response curves", {{"View", ViewCurvesId}}, false},
      {"full screen over the help view", {{"FullScreen", 1}}, false},
      {"exact colours over the RGB cube", {{"ExactColours", 1}, {"View", ViewCubeId}}, false},
  };
  for (const StartCase& c : cases) {
    for (int run = 1; run <= StartsPerCase; ++run) {
      SCOPED_TRACE(std::string(c.Name) + ", start " + std::to_string(run));
      DeleteStoredSettings();
      if (c.FirstEver) RegDeleteTreeW(HKEY_CURRENT_USER, OwnKey.c_str());
      for (const auto& v : c.Stored) PutStoredValue(v.first, REG_DWORD, &v.second, sizeof v.second);
      ProgramProcess program;
      ASSERT_TRUE(program.Start(MakeProgramFolder("wine-defaults")));
      const DWORD start = GetTickCount();
      while (!IsWindowVisible(program.ColorSpace) && GetTickCount() - start < 20000) Sleep(10);
      ASSERT_TRUE(IsWindowVisible(program.ColorSpace)) << "the colour-space window shows";
      const KeysSeen seen = PressKeysFor(program, WatchMs);
      std::printf("%s, start %d: %d keys answered, the slowest in %lu ms\n", c.Name, run,
                  seen.Answered, seen.SlowestMs);
      ASSERT_TRUE(seen.Failure.empty()) << seen.Failure;
      const std::optional<DWORD> exitCode = program.Close(10000);
      ASSERT_TRUE(exitCode.has_value()) << "no exit after WM_CLOSE";
      EXPECT_EQ(*exitCode, 0u);
      if (RunsUnderWine()) {
        DWORD type = 0;
        EXPECT_EQ(DwordAt(HKEY_CURRENT_USER, OwnKey, L"csmt", &type), std::optional<DWORD>(0));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
      } else {
        EXPECT_FALSE(DwordAt(HKEY_CURRENT_USER, OwnKey, L"csmt").has_value())
            << "nothing of Wine's on Windows";
      }
    }
  }
  DeleteStoredSettings();
}

// The program's own value is written only where there is none: a value the user put there,
// of whatever type, stays as it was.
TEST(WineDefaultSettings, TheProgramsDirect3DValueIsWrittenOnlyWhereThereIsNone) {
  const std::wstring name = L"chromavue-wine-defaults-test.exe";
  const std::wstring key = WineDirect3DKeyFor(name);
  struct Case {
    const char* Name;
    DWORD Type;  // REG_NONE: no value before
    std::vector<BYTE> Before;
    WineDirect3DValue Result;
    DWORD TypeAfter;
    std::vector<BYTE> After;
  };
  const std::vector<BYTE> zero = {0, 0, 0, 0}, one = {1, 0, 0, 0};
  const std::vector<BYTE> text = {'1', 0, 0, 0};  // L"1"
  const Case cases[] = {
      {"none", REG_NONE, {}, WineDirect3DValue::Written, REG_DWORD, zero},
      {"the user's 1", REG_DWORD, one, WineDirect3DValue::Kept, REG_DWORD, one},
      {"the user's 0", REG_DWORD, zero, WineDirect3DValue::Kept, REG_DWORD, zero},
      {"text", REG_SZ, text, WineDirect3DValue::Kept, REG_SZ, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    if (c.Type != REG_NONE) {
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"csmt", c.Type, c.Before.data(),
                                static_cast<DWORD>(c.Before.size())),
                ERROR_SUCCESS);
    }
    EXPECT_EQ(PreferSynchronousDirect3DFor(name), c.Result);
    BYTE data[16] = {};
    DWORD size = sizeof data, type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"csmt", RRF_RT_ANY | RRF_NOEXPAND,
                           &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, c.TypeAfter);
    EXPECT_EQ(std::vector<BYTE>(data, data + size), c.After);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Wine\\AppDefaults\\" + name).c_str());
}

}  // namespace
