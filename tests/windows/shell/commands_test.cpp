#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <thread>

#include "rules/command_ids.h"
#include "shell/main_window_proc.h"
#include "shell/program_directory.h"
#include "shell/user_guide.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"

namespace {

// With two custom transforms the relative identifiers start at 2.
class TwoCustomTransforms : public ShellWindows {
 protected:
  void SetUp() override {
    ResetRecords();
    CustomTransform a;
    a.Name = "First";
    CustomTransform b;
    b.Name = "Second";
    b.Coefficients[0][0] = 0.5f;
    SetCustomTransforms({a, b});
    CreateWindowsNow();
  }
};

TEST_F(TwoCustomTransforms, RelativeIdentifiersCountFromTheNumberOfCustomTransforms) {
  Command(1);
  EXPECT_EQ(Session().Settings.Mode, Custom);
  EXPECT_EQ(Session().Settings.CustomIndex, 1);
  EXPECT_NE(Title(ShellState.MainWindow).find("Second"), std::string::npos)
      << Title(ShellState.MainWindow);

  Command(2);  // k = 0: nothing
  EXPECT_EQ(Session().Settings.Mode, Custom);
  EXPECT_EQ(Session().Settings.CustomIndex, 1);

  struct Case {
    int Id;
    int32_t Mode;
  };
  const Case cases[] = {
      {3, Protan},     {4, Deutan},   {6, Greyscale},   {7, Invert},
      {8, Brightness}, {9, Contrast}, {10, Saturation}, {11, CircadianLightBlock}};
  for (const Case& c : cases) {
    Command(c.Id);
    EXPECT_EQ(Session().Settings.Mode, c.Mode) << c.Id;
  }
  Command(5);  // Tritan without the 't' letter: nothing
  EXPECT_EQ(Session().Settings.Mode, CircadianLightBlock);
  // The monochromacies at n + 10 and n + 11.
  Command(12);
  EXPECT_EQ(Session().Settings.Mode, Achromatopsia);
  EXPECT_EQ(Title(ShellState.MainWindow), "Achromatopsia");
  EditTransformSettings([&](TransformSettingsRecord& s) { s.Severity = 0.6; });
  Command(13);
  EXPECT_EQ(Session().Settings.Mode, BlueConeMonochromacy);
  EXPECT_EQ(Title(ShellState.MainWindow), "Blue Cone Monochromacy 60% severity");

  Command(52);
  EXPECT_TRUE(Session().Settings.TransformIsOff);
  Command(0);  // a custom transform puts the lens back on
  EXPECT_FALSE(Session().Settings.TransformIsOff);
  Command(52);
  Command(52);  // back on, in Custom mode through the custom transform
  EXPECT_FALSE(Session().Settings.TransformIsOff);
  EXPECT_EQ(Session().Settings.Mode, Custom);
  EXPECT_NE(Title(ShellState.MainWindow).find("First"), std::string::npos);

  Command(55);  // hit-transparent at n + 53
  EXPECT_TRUE(ShellState.HitTransparent);
  Command(55);
  EXPECT_FALSE(ShellState.HitTransparent);
  Command(53);  // frame at n + 51
  EXPECT_FALSE(ShellState.FrameShown);
  Command(53);
  EXPECT_TRUE(ShellState.FrameShown);
}

TEST_F(TwoCustomTransforms, WheelInCustomModeStepsTheSeverity) {
  Command(0);
  EditTransformSettings([&](TransformSettingsRecord& s) { s.Severity = 0.5; });
  Wheel(true);
  EXPECT_NEAR(Session().Settings.Severity, 0.55, 1e-12);
  EXPECT_EQ(Session().Settings.Mode, Custom);
}

TEST_F(ShellWindows, FixedIdentifiersColorFiltersAndSwaps) {
  struct Case {
    int Id;
    int32_t Mode;
    const char* Name;
    double R, G, B;
  };
  const Case filters[] = {{100, ColorFilter, "Red", 1, 0, 0},
                          {101, ColorFilter, "Green", 0, 1, 0},
                          {102, ColorFilter, "Blue", 0, 0, 1},
                          {103, ColorFilter, "Yellow", 1, 1, 0},
                          {104, ColorFilter, "Magenta", 1, 0, 1},
                          {105, ColorFilter, "Cyan", 0, 1, 1},
                          {106, RedFilter, "Red", 1, 0, 0},
                          {150, ColorFilter, "Red", 1, 0, 0}};  // keeps name and gains
  for (const Case& c : filters) {
    Command(c.Id);
    EXPECT_EQ(Session().Settings.Mode, c.Mode) << c.Id;
    EXPECT_EQ(Session().Settings.FilterId, c.Id);
    EXPECT_EQ(Session().Settings.FilterName, c.Name) << c.Id;
    EXPECT_EQ(Session().Settings.FilterGainRed, c.R) << c.Id;
    EXPECT_EQ(Session().Settings.FilterGainGreen, c.G) << c.Id;
    EXPECT_EQ(Session().Settings.FilterGainBlue, c.B) << c.Id;
  }
  for (int id : {200, 201, 202}) {
    Command(id);
    EXPECT_EQ(Session().Settings.Mode, ColorSwap);
    EXPECT_EQ(Session().Settings.SwapId, id);
  }
  Command(65535);  // the low word of wParam; anything unmatched from 200 up is a swap
  EXPECT_EQ(Session().Settings.SwapId, 65535);
  Send(ShellState.MainWindow, WM_COMMAND, MAKEWPARAM(201, 1), 0);  // high word ignored
  EXPECT_EQ(Session().Settings.SwapId, 201);
}

TEST_F(ShellWindows, SimulationOptionsAndVariants) {
  Key('P');
  for (int id = 300; id <= 304; ++id) {
    Command(id);
    EXPECT_EQ(Session().Settings.SimulationOption, id - 300);
    EXPECT_EQ(Session().Settings.Mode, Protan);
  }
  Command(305);  // no such method: the option stays
  EXPECT_EQ(Session().Settings.SimulationOption, 4);
  Command(776);
  EXPECT_TRUE(Session().Settings.Daltonize);
  Command(775);
  EXPECT_FALSE(Session().Settings.Daltonize);
  EXPECT_FALSE(Session().Settings.Inversion);
  Command(HeadingCommandId);  // headings are never sent; if one were, nothing happens
  EXPECT_EQ(Session().Settings.Mode, Protan);
}

TEST_F(ShellWindows, ColorSpaceCommands) {
  MoveWindow(ShellState.MainWindow, 50, 60, 500, 400, FALSE);
  // 700 hides and shows, and unlike W it shows the help view.
  ASSERT_EQ(ShellState.ViewId, 705);
  Command(700);
  EXPECT_FALSE(ShellState.ColorSpaceShown);
  EXPECT_FALSE(Visible(ShellState.ColorSpaceWindow));
  Command(700);
  EXPECT_TRUE(ShellState.ColorSpaceShown);
  EXPECT_EQ(ShellState.ViewId, 705);
  EXPECT_EQ(Outer(ShellState.ColorSpaceWindow).left, 554);
  EXPECT_EQ(Outer(ShellState.ColorSpaceWindow).top, 60);

  // 705 while help is shown hides the window.
  Command(705);
  EXPECT_FALSE(ShellState.ColorSpaceShown);
  Command(705);
  EXPECT_TRUE(ShellState.ColorSpaceShown);

  for (int id : {702, 703, 704, 706, 719}) {
    Command(id);
    EXPECT_EQ(ShellState.ViewId, id);
    EXPECT_TRUE(ShellState.ColorSpaceShown);
  }
  Command(701);
  EXPECT_FALSE(ShellState.ColorSpaceDocked);
  Command(701);
  EXPECT_TRUE(ShellState.ColorSpaceDocked);
}

TEST_F(ShellWindows, ShowHideCommandPlacesTheWindowOnlyWhenDocked) {
  MoveWindow(ShellState.MainWindow, 50, 60, 500, 400, FALSE);
  Command(701);  // undocked
  Command(700);
  MoveWindow(ShellState.ColorSpaceWindow, 20, 30, 400, 400, FALSE);
  Command(700);
  EXPECT_TRUE(ShellState.ColorSpaceShown);
  EXPECT_TRUE(SameRect(Outer(ShellState.ColorSpaceWindow), {20, 30, 420, 430}));
}

// The popup menu that a right-click opens, read from the menu window while it tracks.
HMENU TrackedMenu = nullptr;

void CALLBACK CloseTrackedMenu(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  // Menu windows may also exist hidden; the shown one is the tracked menu.
  for (HWND menu = nullptr; (menu = FindWindowExA(nullptr, menu, "#32768", nullptr)) != nullptr;) {
    if (!IsWindowVisible(menu)) continue;
    constexpr UINT MenuGetHandle = 0x01E1;  // MN_GETHMENU
    TrackedMenu = reinterpret_cast<HMENU>(SendMessageA(menu, MenuGetHandle, 0, 0));
  }
  EndMenu();
}

TEST_F(ShellWindows, RightClickOnAnyWindowOpensTheMainMenu) {
  ShowWindow(ShellState.StatusWindow, SW_SHOWNOACTIVATE);
  for (HWND w : {ShellState.StatusWindow, ShellState.MainWindow, ShellState.ColorSpaceWindow}) {
    TrackedMenu = nullptr;
    SetForegroundWindow(w);
    EXPECT_EQ(Send(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20)), 0);
    SetTimer(w, 77, 200, CloseTrackedMenu);
    // Returns once the timer has closed the menu.
    EXPECT_EQ(Send(w, WM_RBUTTONUP, 0, MAKELPARAM(20, 20)), 0);
    KillTimer(w, 77);
    EXPECT_EQ(TrackedMenu, ShellState.Menus.MainMenu) << Title(w);
  }
}

TEST_F(ShellWindows, MaximisingUndocksTheColorSpaceWindow) {
  ShowWindow(ShellState.MainWindow, SW_MAXIMIZE);
  EXPECT_FALSE(ShellState.ColorSpaceDocked);
  RECT magnifier;
  GetWindowRect(ShellState.MagnifierControl, &magnifier);
  EXPECT_EQ(magnifier.right - magnifier.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(magnifier.bottom - magnifier.top, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(ShellWindows, DroppedFilesAreAcceptedAndIgnored) {
  const char name[] = "C:\\dropped.txt\0";
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof(name) + 1);
  ASSERT_NE(block, nullptr);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), name, sizeof(name));
  GlobalUnlock(block);
  const TransformSettingsRecord before = Session().Settings;
  EXPECT_EQ(Send(ShellState.MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0), 0);
  EXPECT_EQ(Session().Settings.Mode, before.Mode);
  EXPECT_TRUE(IsWindow(ShellState.MainWindow));
}

// The command's target only: nothing is opened, no browser starts.
TEST(UserGuideCommand, OpensTheGuideBesideTheProgramWhenItIsAFile) {
  const std::string guide = ProgramDirectory() + UserGuideFileName;
  ASSERT_FALSE(ProgramDirectory().empty());
  enum Beside { Nothing, File, Folder };
  struct Case {
    Beside What;
    std::string Expected;
  };
  const Case cases[] = {{Nothing, ""}, {File, guide}, {Folder, ""}};
  for (const Case& c : cases) {
    if (c.What == File) {
      HANDLE file = CreateFileA(guide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      CloseHandle(file);
    } else if (c.What == Folder) {
      ASSERT_TRUE(CreateDirectoryA(guide.c_str(), nullptr));
    }
    EXPECT_EQ(UserGuideTarget(), c.Expected) << "case " << c.What;
    DeleteFileA(guide.c_str());
    RemoveDirectoryA(guide.c_str());
  }
  // Where there is none, the message names the file and the folder it belongs in.
  const std::string missing = UserGuideMissingText();
  EXPECT_NE(missing.find(std::string(UserGuideFileName) + " beside the program, in " +
                         ProgramDirectory()),
            std::string::npos)
      << missing;
}

// Where there is no guide the command says where it belongs, in one message box at a time,
// instead of doing nothing.
TEST(UserGuideCommand, WithoutTheGuideAMessageSaysWhereItShouldBe) {
  const std::string guide = ProgramDirectory() + UserGuideFileName;
  DeleteFileA(guide.c_str());
  ASSERT_TRUE(UserGuideTarget().empty());
  const auto findBox = [] { return FindWindowA("#32770", "Chromavue"); };
  std::thread first([] { OpenUserGuide(); });
  HWND box = nullptr;
  for (int i = 0; i < 250 && box == nullptr; ++i) {
    box = findBox();
    if (box == nullptr) Sleep(20);
  }
  ASSERT_NE(box, nullptr) << "no message box";
  std::string text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        char t[512] = {};
        GetWindowTextA(child, t, sizeof t);
        auto* all = reinterpret_cast<std::string*>(param);
        *all += std::string(t) + "\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  EXPECT_NE(text.find(UserGuideMissingText()), std::string::npos) << text;
  // The command again while the box is open opens no second one.
  std::thread second([] { OpenUserGuide(); });
  second.join();
  EXPECT_EQ(findBox(), box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  first.join();
  EXPECT_EQ(findBox(), nullptr);
}

}  // namespace
