// The copy command and the ways the program ends, on the real program: copies queued
// behind each other, a close that arrives during a copy, and a session that ends under it.
#include <windows.h>

#include <gtest/gtest.h>

#include "rules/command_ids.h"
#include "tests/windows/program/program_process.h"
#include "transform/mode_catalogue.h"

namespace {

// No custom file beside the copy: the identifiers count from 0.
constexpr int32_t CopyCommand = CommandOffset::CopyToClipboard;
const int32_t StoredGreyscale = FindModeRow(Greyscale)->StoredIndex;

bool IsGreyscale(const std::string& title) { return title == "Greyscale"; }
bool IsCopyTitle(const std::string& title) { return title.rfind("Image ", 0) == 0; }

class ProgramEndTest : public testing::Test {
 protected:
  void SetUp() override {
    DeleteStoredSettings();
    ASSERT_TRUE(Program.Start(MakeProgramFolder("end")));
    // A choice made during the run, so that stored settings show it was saved at the end.
    PostKey(Program.Main, 'G');
    ASSERT_TRUE(Program.WaitForTitle(IsGreyscale, 20000)) << Program.Title();
  }
  void TearDown() override { DeleteStoredSettings(); }
  ProgramProcess Program;
};

TEST_F(ProgramEndTest, QueuedCopiesNeitherNestNorLoseTheSettings) {
  Program.PostWhileStopped([&] {
    for (int i = 0; i < 5000; ++i) PostCommand(Program.Main, CopyCommand);
  });
  ASSERT_TRUE(Program.WaitForTitle(IsCopyTitle, 60000))
      << "running " << Program.Running() << ", title " << Program.Title();
  EXPECT_TRUE(Program.Answers());
  const std::optional<DWORD> exitCode = Program.Close(30000);
  ASSERT_TRUE(exitCode.has_value()) << "no exit after WM_CLOSE";
  EXPECT_EQ(*exitCode, 0u);
  EXPECT_EQ(StoredDword("Selected"), StoredGreyscale);
}

TEST_F(ProgramEndTest, CloseDuringACopyEndsTheProgramAndSavesTheSettings) {
  Program.PostWhileStopped([&] {
    PostCommand(Program.Main, CopyCommand);
    PostMessageA(Program.Main, WM_CLOSE, 0, 0);
  });
  const std::optional<DWORD> exitCode = Program.WaitForExit(2000);
  ASSERT_TRUE(exitCode.has_value())
      << "still running 2 s after WM_CLOSE, title " << Program.Title();
  EXPECT_EQ(*exitCode, 0u);
  EXPECT_EQ(StoredDword("Selected"), StoredGreyscale);
}

// Windows sends the end-session messages to every top-level window and may end the
// process as soon as WM_ENDSESSION returns: the settings must be stored by then.
TEST_F(ProgramEndTest, SessionEndStoresTheSettingsBeforeTheProcessIsEnded) {
  const HWND windows[] = {Program.Main, Program.Status, Program.ColorSpace};
  for (HWND window : windows) ASSERT_NE(window, nullptr);
  auto send = [](HWND window, UINT message, WPARAM wParam) {
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(window, message, wParam, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                                  10000, &result),
              0);
    return result;
  };
  for (HWND window : windows) EXPECT_NE(send(window, WM_QUERYENDSESSION, 0), 0u);
  // A session end that was called off stores nothing.
  for (HWND window : windows) send(window, WM_ENDSESSION, FALSE);
  EXPECT_FALSE(StoredDword("Selected").has_value());

  send(windows[0], WM_ENDSESSION, TRUE);
  EXPECT_EQ(StoredDword("Selected"), StoredGreyscale);
  // Once: the other windows' messages of the same session end write nothing more.
  DeleteStoredSettings();
  send(windows[1], WM_ENDSESSION, TRUE);
  send(windows[2], WM_ENDSESSION, TRUE);
  EXPECT_FALSE(StoredDword("Selected").has_value());

  TerminateProcess(Program.Info.hProcess, 0);
  EXPECT_TRUE(Program.WaitForExit(10000).has_value());
}

// The Restart Manager (an installer replacing the program) asks every top-level window with
// ENDSESSION_CLOSEAPP and then expects the program to store what it must and exit by itself;
// the session goes on, so nothing else would end it.
TEST_F(ProgramEndTest, RestartManagerCloseStoresTheSettingsAndExits) {
  const HWND windows[] = {Program.Main, Program.Status, Program.ColorSpace};
  for (HWND window : windows) ASSERT_NE(window, nullptr);
  auto send = [](HWND window, UINT message, WPARAM wParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 10000,
                        &result);
    return result;
  };
  for (HWND window : windows) EXPECT_NE(send(window, WM_QUERYENDSESSION, 0), 0u);
  EXPECT_TRUE(Program.Running());
  // Called off: the program stays and stores nothing.
  for (HWND window : windows) send(window, WM_ENDSESSION, FALSE);
  EXPECT_TRUE(Program.Answers());
  EXPECT_FALSE(StoredDword("Selected").has_value());

  for (HWND window : windows) send(window, WM_ENDSESSION, TRUE);
  const std::optional<DWORD> exitCode = Program.WaitForExit(10000);
  ASSERT_TRUE(exitCode.has_value()) << "still running 10 s after the Restart Manager's close";
  EXPECT_EQ(*exitCode, 0u);
  EXPECT_EQ(StoredDword("Selected"), StoredGreyscale);
}

}  // namespace
