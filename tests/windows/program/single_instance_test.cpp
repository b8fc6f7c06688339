// One lens per session: a second start brings the first forward and ends without
// touching the settings; and what a new user sees at start: a stored selection out of
// range starts as plain protan simulation.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/program/program_process.h"

namespace {

constexpr const char* ProtanTitle = " Simulation - Protanope 100% severity";

int LensesOf(DWORD a, DWORD b) {
  struct Count {
    DWORD A, B;
    int N;
  } count = {a, b, 0};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto* c = reinterpret_cast<Count*>(param);
        char name[32] = {};
        GetClassNameA(w, name, sizeof name);
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (lstrcmpA(name, "WindowClassKWP") == 0 && (process == c->A || process == c->B)) ++c->N;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.N;
}

class SingleInstanceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { Folder = MakeProgramFolder("single_instance"); }
  void SetUp() override { DeleteStoredSettings(); }
  void TearDown() override { DeleteStoredSettings(); }
  static std::string Folder;
};

std::string SingleInstanceTest::Folder;

TEST_F(SingleInstanceTest, ASecondStartBringsTheFirstLensForwardAndEnds) {
  ProgramProcess first;
  ASSERT_TRUE(first.Start(Folder));
  // Minimised and behind another window: the second start must bring it back.
  ShowWindow(first.Main, SW_MINIMIZE);
  for (int i = 0; i < 50 && !IsIconic(first.Main); ++i) Sleep(20);
  ASSERT_TRUE(IsIconic(first.Main));
  // What the second start would find written, were it to save.
  DeleteStoredSettings();

  ProgramProcess second;
  EXPECT_FALSE(second.Start(Folder, "", 5000)) << "the second start showed a lens of its own";
  const std::optional<DWORD> secondExit = second.WaitForExit(10000);
  ASSERT_TRUE(secondExit.has_value()) << "the second start did not end";
  EXPECT_EQ(*secondExit, 0u);
  EXPECT_EQ(StoredDword("Selected"), std::nullopt) << "the second start wrote the settings";

  bool restored = false;
  for (int i = 0; i < 100 && !(restored = !IsIconic(first.Main) && IsWindowVisible(first.Main));
       ++i) {
    Sleep(20);
  }
  EXPECT_TRUE(restored) << "the first lens came forward";
  // It asks for the foreground last.
  for (int i = 0; i < 100 && GetForegroundWindow() != first.Main; ++i) Sleep(20);
  EXPECT_EQ(GetForegroundWindow(), first.Main);
  EXPECT_EQ(LensesOf(first.Info.dwProcessId, second.Info.dwProcessId), 1);
  EXPECT_TRUE(first.Answers());
  const std::optional<DWORD> firstExit = first.Close(30000);
  ASSERT_TRUE(firstExit.has_value());
  EXPECT_EQ(*firstExit, 0u);
  // The one writer wrote.
  EXPECT_EQ(StoredDword("Selected"), 1);

  // With the first gone, the next start is the lens again.
  ProgramProcess again;
  ASSERT_TRUE(again.Start(Folder));
  const std::optional<DWORD> againExit = again.Close(30000);
  ASSERT_TRUE(againExit.has_value());
  EXPECT_EQ(*againExit, 0u);
}

// A stored selection out of range: the start shows the protan title, and the close
// stores the selection it decoded (protan, with no custom transforms).
TEST_F(SingleInstanceTest, AnOutOfRangeSelectionStartsInProtanAndIsStoredAsRead) {
  const DWORD values[] = {0xFFFFFFFFu, 0x80000000u, 1000u};
  for (DWORD value : values) {
    SCOPED_TRACE(value);
    DeleteStoredSettings();
    PutStoredValue("Selected", REG_DWORD, &value, sizeof value);
    const DWORD inverse = 1;
    PutStoredValue("Inversion", REG_DWORD, &inverse, sizeof inverse);
    ProgramProcess program;
    ASSERT_TRUE(program.Start(Folder));
    EXPECT_TRUE(program.WaitForTitle([](const std::string& t) { return t == ProtanTitle; }, 5000))
        << program.Title();
    const std::optional<DWORD> exitCode = program.Close(30000);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0u);
    EXPECT_EQ(StoredDword("Selected"), 1);
    EXPECT_EQ(StoredDword("Inversion"), 0);
  }
}

}  // namespace
