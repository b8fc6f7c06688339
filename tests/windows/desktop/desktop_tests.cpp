// The whole desktop through the lens's matrix (MagSetFullscreenColorEffect, key U), Show Lens,
// Exit, the global hotkeys and the notification icon. Built three times: with a recording
// Magnification.dll that has the call (DESKTOP_FAKE_COMPLETE), with one that lacks it as
// Windows 7's does (DESKTOP_FAKE_WINDOWS7), and with none, as plain Wine is
// (DESKTOP_FAKE_PLAIN).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rules/command_ids.h"
#include "rules/hotkey_setting.h"
#include "shell/commands.h"
#include "shell/desktop_hotkeys.h"
#include "shell/lens_view_modes.h"
#include "shell/magnification.h"
#include "shell/notify_icon.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/whole_desktop.h"
#include "tests/windows/lens/fake_in_system32.h"
#include "tests/windows/lens/fake_magnification.h"
#include "tests/windows/program/program_process.h"
#include "tests/windows/transform_session.h"
#include "transform/mode_catalogue.h"

namespace {

#if !defined(DESKTOP_FAKE_PLAIN)
const ::testing::Environment* const FakeEnvironment =
    ::testing::AddGlobalTestEnvironment(new FakeInSystem32);
#endif

template <typename T>
T Proc(HMODULE dll, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

[[maybe_unused]] bool Same(const float (&effect)[5][5], const ColorEffectMatrix& m) {
  return std::memcmp(effect, m.M, sizeof m.M) == 0;
}

std::string Title(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

[[maybe_unused]] bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void PressKey(WPARAM key) { SendMessageA(ShellState.MainWindow, WM_KEYDOWN, key, 0); }

bool Checked(HMENU menu, int32_t id) {
  const UINT state = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

// The shell made as at start, without the loop; StartBeyondTheLens is each test's to call.
class DesktopShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(DESKTOP_FAKE_PLAIN)
    // The module the lens loads: this reference keeps it, and its log, alive.
    Dll = LoadLibraryExA("Magnification.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(Dll, nullptr) << "the fake Magnification.dll must be in System32";
    auto getLog = Proc<FakeMagnificationGetLogProc>(Dll, "FakeMagnificationGetLog");
    ASSERT_NE(getLog, nullptr);
    Log = getLog();
    *Log = {};
#endif
    ShellState = {};
    ResetTransformSession();
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    ShellState.WindowRect = {(w - 500) / 2, (h - 400) / 2, (w + 500) / 2, (h + 400) / 2};
    ASSERT_TRUE(LensInitialize());
    StartTransformSession();
    ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
    Main = ShellState.MainWindow;
  }
  void TearDown() override {
    DestroyShellWindows();
    LensUninitialize();
    ShellState = {};
    ResetTransformSession();
    if (Dll != nullptr) FreeLibrary(Dll);
  }
  HMODULE Dll = nullptr;
  FakeMagnificationLog* Log = nullptr;
  HWND Main = nullptr;
};

#if defined(DESKTOP_FAKE_COMPLETE)

const FakeMagnificationControl* ControlLog(const FakeMagnificationLog* log, HWND window) {
  for (int i = 0; i < log->ControlCount; ++i) {
    if (log->Controls[i].Window == window) return &log->Controls[i];
  }
  return nullptr;
}

// Nothing is applied twice: with the icon to say so the lens is hidden; without it the lens
// stays and shows the filtered desktop through the identity.
void ExpectNothingAppliedTwice(const FakeMagnificationLog* log, const char* when) {
  if (NotifyIconShown()) {
    EXPECT_FALSE(IsWindowVisible(ShellState.MainWindow)) << when;
  } else {
    const FakeMagnificationControl* lens = ControlLog(log, ShellState.MagnifierControl);
    ASSERT_NE(lens, nullptr) << when;
    EXPECT_TRUE(Same(lens->Effect, ColorEffectMatrix{})) << when;
  }
}

TEST_F(DesktopShellTest, USendsTheLensMatrixFollowsEveryChangeAndAgainSendsTheIdentity) {
  std::printf("notification icon %s\n", NotifyIconShown() ? "shown" : "refused");
  StartBeyondTheLens();
  std::printf("notification icon %s\n", NotifyIconShown() ? "shown" : "refused");
  const ColorEffectMatrix identity;
  ASSERT_GE(Log->SetFullscreenColorEffect, 1) << "the identity right after MagInitialize";
  EXPECT_TRUE(Same(Log->FullscreenEffect, identity));

  PressKey('I');
  PressKey('U');
  EXPECT_TRUE(WholeDesktopShown());
  EXPECT_TRUE(ShellState.WholeDesktop);
  EXPECT_TRUE(Same(Log->FullscreenEffect, Session().Effect)) << "the lens's matrix";
  EXPECT_EQ(Log->FullscreenEffect[0][0], -1.0f) << "inverted";
  EXPECT_TRUE(Checked(ShellState.Menus.ViewOptionsMenu, WholeDesktopId));
  ExpectNothingAppliedTwice(Log, "on");

  // Every change of transform, severity or mode goes to the whole desktop.
  const struct {
    const char* Name;
    WPARAM Key;
  } changes[] = {{"greyscale", 'G'},        {"deutan", 'D'},           {"severity down", VK_NEXT},
                 {"severity up", VK_PRIOR}, {"transform off", VK_TAB}, {"transform on", VK_TAB},
                 {"Daltonize", 'A'}};
  for (const auto& change : changes) {
    const int before = Log->SetFullscreenColorEffect;
    PressKey(change.Key);
    EXPECT_GT(Log->SetFullscreenColorEffect, before) << change.Name;
    EXPECT_TRUE(Same(Log->FullscreenEffect, Session().Effect)) << change.Name;
    ExpectNothingAppliedTwice(Log, change.Name);
  }
  EXPECT_FALSE(Same(Log->FullscreenEffect, identity));

  // What the compositor cannot do says so and does nothing.
  const struct {
    WPARAM Key;
    const char* Text;
  } refusals[] = {
      {'X', ExactColorsRefusedText}, {'V', BeforeAfterRefusedText}, {'Z', HighlightRefusedText}};
  for (const auto& refusal : refusals) {
    PressKey(refusal.Key);
    EXPECT_TRUE(Contains(Title(Main), refusal.Text)) << Title(Main);
  }
  EXPECT_FALSE(ShellState.ExactColors);
  EXPECT_FALSE(LensUsesOwnRenderer());
  EXPECT_FALSE(LensViewModes.BeforeAfter);
  EXPECT_FALSE(LensViewModes.Highlight);

  PressKey('U');
  EXPECT_FALSE(WholeDesktopShown());
  EXPECT_FALSE(ShellState.WholeDesktop);
  EXPECT_TRUE(Same(Log->FullscreenEffect, identity));
  EXPECT_TRUE(IsWindowVisible(Main));
  EXPECT_FALSE(Checked(ShellState.Menus.ViewOptionsMenu, WholeDesktopId));
  const FakeMagnificationControl* lens = ControlLog(Log, ShellState.MagnifierControl);
  ASSERT_NE(lens, nullptr);
  EXPECT_TRUE(Same(lens->Effect, Session().Effect)) << "the lens has its matrix again";
}

// Turning the whole desktop on ends first what the compositor cannot do.
TEST_F(DesktopShellTest, TurningOnEndsExactColorsBeforeAndAfterAndTheHighlight) {
  StartBeyondTheLens();
  PressKey('V');
  PressKey('Z');
  PressKey('X');
  ASSERT_TRUE(LensViewModes.BeforeAfter);
  ASSERT_TRUE(LensViewModes.Highlight);
  ASSERT_TRUE(ShellState.ExactColors);
  PressKey('U');
  EXPECT_TRUE(WholeDesktopShown());
  EXPECT_FALSE(LensViewModes.BeforeAfter);
  EXPECT_FALSE(LensViewModes.Highlight);
  EXPECT_FALSE(ShellState.ExactColors);
  EXPECT_FALSE(LensUsesOwnRenderer());
  EXPECT_TRUE(Same(Log->FullscreenEffect, Session().Effect));
}

// The command, the menu and the hotkeys' messages alike: Show Lens hides and shows the lens,
// and from the whole desktop it comes back to the lens.
TEST_F(DesktopShellTest, ShowLensAndTheHotkeysToggleTheLensAndTheWholeDesktop) {
  StartBeyondTheLens();
  const struct {
    const char* Name;
    void (*WholeDesktop)();
    void (*Lens)();
  } ways[] = {
      {"commands", [] { CommandMessage(WholeDesktopId); }, [] { CommandMessage(ShowLensId); }},
      {"hotkeys", [] { SendMessageA(ShellState.MainWindow, WM_HOTKEY, WholeDesktopHotkeyId, 0); },
       [] { SendMessageA(ShellState.MainWindow, WM_HOTKEY, ShowLensHotkeyId, 0); }},
  };
  const ColorEffectMatrix identity;
  PressKey('G');
  for (const auto& way : ways) {
    way.Lens();
    EXPECT_FALSE(IsWindowVisible(Main)) << way.Name;
    EXPECT_FALSE(LensShown()) << way.Name;
    // The window modes, which show the lens and its status window, leave them hidden.
    for (WPARAM key :
         {WPARAM{'F'}, WPARAM{'F'}, WPARAM{'H'}, WPARAM{'H'}, WPARAM{VK_SPACE}, WPARAM{VK_SPACE}}) {
      PressKey(key);
      EXPECT_FALSE(IsWindowVisible(Main)) << way.Name << " key " << key;
      EXPECT_FALSE(IsWindowVisible(ShellState.StatusWindow)) << way.Name << " key " << key;
    }
    way.Lens();
    EXPECT_TRUE(IsWindowVisible(Main)) << way.Name;
    EXPECT_TRUE(LensShown()) << way.Name;

    way.WholeDesktop();
    EXPECT_TRUE(WholeDesktopShown()) << way.Name;
    EXPECT_TRUE(Same(Log->FullscreenEffect, Session().Effect)) << way.Name;
    way.WholeDesktop();
    EXPECT_FALSE(WholeDesktopShown()) << way.Name;
    EXPECT_TRUE(Same(Log->FullscreenEffect, identity)) << way.Name;

    way.WholeDesktop();
    way.Lens();
    EXPECT_FALSE(WholeDesktopShown()) << way.Name << ": the lens instead";
    EXPECT_TRUE(Same(Log->FullscreenEffect, identity)) << way.Name;
    EXPECT_TRUE(IsWindowVisible(Main)) << way.Name;
  }
}

// Every way out that the program lives to see leaves the desktop unfiltered: the session's
// end, a crash (the unhandled-exception filter), the lens's window going, MagUninitialize.
TEST_F(DesktopShellTest, EveryWayOutLeavesTheIdentity) {
  StartBeyondTheLens();
  const ColorEffectMatrix identity;
  PressKey('I');
  const struct {
    const char* Name;
    void (*End)();
  } ways[] = {
      {"session end",
       [] { SendMessageA(ShellState.MainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); }},
      {"unhandled exception",
       [] {
         const LPTOP_LEVEL_EXCEPTION_FILTER ours = SetUnhandledExceptionFilter(nullptr);
         SetUnhandledExceptionFilter(ours);
         ASSERT_NE(ours, nullptr);
         EXCEPTION_RECORD record = {};
         record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
         CONTEXT context = {};
         EXCEPTION_POINTERS pointers = {&record, &context};
         // What follows the filter is the system's: only the filter is called here.
         const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(nullptr);
         SetUnhandledExceptionFilter(previous);
         ours(&pointers);
       }},
      {"Restart Manager",
       [] { SendMessageA(ShellState.MainWindow, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP); }},
      {"window destroyed", [] { DestroyShellWindows(); }},
  };
  for (const auto& way : ways) {
    if (ShellState.MainWindow == nullptr) {
      ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
      StartBeyondTheLens();
    }
    CommandMessage(WholeDesktopId);
    ASSERT_TRUE(WholeDesktopShown()) << way.Name;
    ASSERT_FALSE(Same(Log->FullscreenEffect, identity)) << way.Name;
    way.End();
    EXPECT_TRUE(Same(Log->FullscreenEffect, identity)) << way.Name;
    if (ShellState.MainWindow != nullptr) CommandMessage(WholeDesktopId);
  }
  DeleteStoredSettings();  // the session's end stored the settings
  // MagUninitialize comes last, the identity before it.
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  CommandMessage(WholeDesktopId);
  ASSERT_FALSE(Same(Log->FullscreenEffect, identity));
  DestroyShellWindows();
  const int calls = Log->SetFullscreenColorEffect;
  LensUninitialize();
  EXPECT_EQ(Log->SetFullscreenColorEffect, calls + 1);
  EXPECT_TRUE(Same(Log->FullscreenEffect, identity));
  EXPECT_EQ(Log->Uninitialize, 1);
}

// A stored whole desktop comes back at start, the lens hidden (with the icon to say so).
TEST_F(DesktopShellTest, AStoredWholeDesktopComesBackAtStart) {
  PressKey('G');
  ShellState.WholeDesktop = true;
  StartBeyondTheLens();
  EXPECT_TRUE(WholeDesktopShown());
  EXPECT_TRUE(Same(Log->FullscreenEffect, Session().Effect));
  ExpectNothingAppliedTwice(Log, "at start");
}

// A hotkey another program holds is reported once, in the title (and the icon's balloon);
// the other is still registered.
TEST_F(DesktopShellTest, AHotkeyHeldElsewhereIsReportedAndTheOtherStillWorks) {
  HWND holder = CreateWindowExA(0, "STATIC", "holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(RegisterHotKey(holder, 1, MOD_WIN | MOD_ALT | MOD_NOREPEAT, 'W'))
      << "Win+Alt+W must be free for this test";
  StartBeyondTheLens();
  const std::string title = Title(Main);
  EXPECT_TRUE(Contains(title, "Win+Alt+W")) << title;
  EXPECT_FALSE(Contains(title, "Win+Alt+L")) << title;
  EXPECT_FALSE(RegisterHotKey(holder, 2, MOD_WIN | MOD_ALT | MOD_NOREPEAT, 'L'))
      << "the program holds Win+Alt+L";
  // Once: the next start of the windows says nothing again.
  DestroyShellWindows();
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNORMAL));
  StartBeyondTheLens();
  EXPECT_FALSE(Contains(Title(ShellState.MainWindow), "Win+Alt+W")) << Title(ShellState.MainWindow);
  UnregisterHotKey(holder, 1);
  DestroyWindow(holder);
}

// The icon: its tooltip is the transform's title (and says when the desktop is filtered), it
// survives Explorer's "TaskbarCreated", and its menu is the lens's with Show Lens and Whole
// Desktop above, gone again once the menu closes.
TEST_F(DesktopShellTest, TheIconsTooltipMenuAndReturnAfterExplorerRestarts) {
  StartBeyondTheLens();
  if (!NotifyIconShown()) GTEST_SKIP() << "no notification area here";
  PressKey('G');
  EXPECT_EQ(NotifyIconTip(), "Greyscale");
  CommandMessage(WholeDesktopId);
  EXPECT_TRUE(Contains(NotifyIconTip(), "Greyscale - whole desktop filtered, Win+Alt+W"))
      << NotifyIconTip();
  CommandMessage(WholeDesktopId);
  EXPECT_EQ(NotifyIconTip(), "Greyscale");

  SendMessageA(Main, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
  EXPECT_TRUE(NotifyIconShown()) << "added again, or kept where it was still there";

  // The menu as it opens from the icon (Wine 8's menu of a window that is not in a loop of
  // its own closes at once, so its items are read here).
  const HMENU lensMenu = ShellState.Menus.MainMenu;
  const int lensItems = GetMenuItemCount(lensMenu);
  CommandMessage(WholeDesktopId);
  const UINT added = AddNotifyIconItems(lensMenu);
  std::vector<std::string> shown;
  for (int i = 0; i < GetMenuItemCount(lensMenu); ++i) {
    char text[128] = {};
    GetMenuStringA(lensMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    shown.push_back(text);
  }
  ASSERT_EQ(shown.size(), static_cast<size_t>(lensItems + 3));
  EXPECT_EQ(shown[0], "Show Lens");
  EXPECT_EQ(shown[1], "Whole Desktop\tU");
  EXPECT_TRUE(GetMenuState(lensMenu, 1, MF_BYPOSITION) & MF_CHECKED) << "the desktop is filtered";
  EXPECT_FALSE(GetMenuState(lensMenu, 0, MF_BYPOSITION) & MF_CHECKED) << "the lens is hidden";
  EXPECT_EQ(shown.back(), "Exit");
  RemoveNotifyIconItems(lensMenu, added);
  EXPECT_EQ(GetMenuItemCount(lensMenu), lensItems) << "the lens's menu as it was";
  // From the icon's callback: the menu opens and closes without a command, the lens's menu
  // left as it was.
  SendMessageA(Main, NotifyIconMessage, MAKEWPARAM(40, 40),
               MAKELPARAM(WM_CONTEXTMENU, NotifyIconId));
  EXPECT_EQ(GetMenuItemCount(lensMenu), lensItems);
  EXPECT_TRUE(WholeDesktopShown());
  // A click on the icon shows the lens (and so leaves the whole desktop).
  SendMessageA(Main, NotifyIconMessage, MAKEWPARAM(40, 40), MAKELPARAM(NIN_SELECT, NotifyIconId));
  EXPECT_FALSE(WholeDesktopShown());
  EXPECT_TRUE(IsWindowVisible(Main));
}

// ---- The program as a process of its own ----

// Each MagSetFullscreenColorEffect of the program's process, as the fake wrote it.
class DesktopProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteStoredSettings();
    LogPath = TestDirectory() + "fullscreen.log";
    DeleteFileA(LogPath.c_str());
    SetEnvironmentVariableA(FakeMagnificationFullscreenLogVariable, LogPath.c_str());
    Folder = MakeProgramFolder("desktop");
  }
  void TearDown() override {
    SetEnvironmentVariableA(FakeMagnificationFullscreenLogVariable, nullptr);
    DeleteStoredSettings();
  }
  std::vector<std::string> Lines() const {
    std::ifstream in(LogPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
  static bool IsIdentity(const std::string& line) {
    std::istringstream in(line);
    for (int i = 0; i < 25; ++i) {
      double v = -9;
      if (!(in >> v) || v != (i % 6 == 0 ? 1.0 : 0.0)) return false;
    }
    return true;
  }
  // Waits for the last matrix logged to be (or not be) the identity, after at least `count`.
  bool WaitForLast(bool identity, size_t count, DWORD boundMs = 10000) const {
    const DWORD start = GetTickCount();
    for (;;) {
      const std::vector<std::string> lines = Lines();
      if (lines.size() >= count && !lines.empty() && IsIdentity(lines.back()) == identity) {
        return true;
      }
      if (GetTickCount() - start > boundMs) return false;
      Sleep(20);
    }
  }
  std::string LogPath, Folder;
};

bool IsGreyscale(const std::string& title) { return title == "Greyscale"; }

// Closing the lens and Exit alike: the identity is the last matrix, the settings are stored.
TEST_F(DesktopProgramTest, CloseAndExitEndWithTheIdentityAndTheSettingsSaved) {
  const struct {
    const char* Name;
    bool ByExit;
  } ways[] = {{"close", false}, {"Exit", true}};
  for (const auto& way : ways) {
    DeleteStoredSettings();
    DeleteFileA(LogPath.c_str());
    ProgramProcess program;
    ASSERT_TRUE(program.Start(Folder)) << way.Name;
    EXPECT_TRUE(WaitForLast(true, 1)) << way.Name << ": the identity at start";
    PostKey(program.Main, 'G');
    ASSERT_TRUE(program.WaitForTitle(IsGreyscale, 20000)) << program.Title();
    PostCommand(program.Main, WholeDesktopId);
    ASSERT_TRUE(WaitForLast(false, 2)) << way.Name;
    if (way.ByExit) {
      PostCommand(program.Main, ExitId);
    } else {
      PostMessageA(program.Main, WM_CLOSE, 0, 0);
    }
    const std::optional<DWORD> exitCode = program.WaitForExit(20000);
    ASSERT_TRUE(exitCode.has_value()) << way.Name;
    EXPECT_EQ(*exitCode, 0u) << way.Name;
    EXPECT_TRUE(WaitForLast(true, 3, 0)) << way.Name;
    EXPECT_EQ(StoredDword("Selected"), FindModeRow(Greyscale)->StoredIndex) << way.Name;
    EXPECT_EQ(StoredDword("WholeDesktop"), 1) << way.Name;
  }
}

// A run killed with the desktop filtered cannot undo it; the next start does, before anything
// else.
TEST_F(DesktopProgramTest, TheNextStartUndoesAKilledRunsFilter) {
  {
    ProgramProcess killed;
    ASSERT_TRUE(killed.Start(Folder));
    PostCommand(killed.Main, WholeDesktopId);
    ASSERT_TRUE(WaitForLast(false, 2));
    TerminateProcess(killed.Info.hProcess, 1);
    ASSERT_TRUE(killed.WaitForExit(10000).has_value());
  }
  const size_t killedLines = Lines().size();
  ASSERT_FALSE(IsIdentity(Lines().back())) << "nothing undid the killed run's filter";
  ProgramProcess next;
  next.Start(Folder);
  EXPECT_TRUE(WaitForLast(true, killedLines + 1, 20000)) << "the identity at start";
  if (next.Main != nullptr) next.Close(20000);
}

// A second start asks for the lens; over the filtered desktop the lens shows only once the
// desktop is unfiltered, or the matrix would be applied twice.
TEST_F(DesktopProgramTest, ASecondStartOverTheFilteredDesktopShowsTheLensUnfiltered) {
  ProgramProcess program;
  ASSERT_TRUE(program.Start(Folder));
  ASSERT_TRUE(WaitForLast(true, 1));
  PostCommand(program.Main, WholeDesktopId);
  ASSERT_TRUE(WaitForLast(false, 2));
  for (int i = 0; i < 100 && IsWindowVisible(program.Main); ++i) Sleep(20);
  ASSERT_FALSE(IsWindowVisible(program.Main));

  ProgramProcess second;
  EXPECT_FALSE(second.Start(Folder, "", 5000)) << "the second start showed a lens of its own";
  ASSERT_TRUE(second.WaitForExit(10000).has_value());
  EXPECT_TRUE(WaitForLast(true, 3)) << "the desktop is still filtered under the lens";
  bool shown = false;
  for (int i = 0; i < 100 && !(shown = IsWindowVisible(program.Main) != FALSE); ++i) Sleep(20);
  EXPECT_TRUE(shown);
  program.Close(20000);
}

// Pressed while another program's window has the focus, the hotkeys reach the program.
TEST_F(DesktopProgramTest, HotkeysWorkWhileAnotherProgramHasTheFocus) {
  ProgramProcess program;
  ASSERT_TRUE(program.Start(Folder));
  ASSERT_TRUE(WaitForLast(true, 1));
  HWND other = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 0,
                               0, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  auto focus = [&] {
    for (int i = 0; i < 100 && GetForegroundWindow() != other; ++i) {
      SetForegroundWindow(other);
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      Sleep(20);
    }
    return GetForegroundWindow() == other;
  };
  // Win and Alt down, the key down and up, Win and Alt up.
  auto press = [](WORD key) {
    const WORD keys[] = {VK_LWIN, VK_MENU, key, key, VK_MENU, VK_LWIN};
    for (int i = 0; i < 6; ++i) {
      INPUT in = {};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = keys[i];
      in.ki.dwFlags = i < 3 ? 0 : KEYEVENTF_KEYUP;
      SendInput(1, &in, sizeof in);
    }
  };
  auto waitVisible = [&](bool visible) {
    for (int i = 0; i < 250; ++i) {
      if ((IsWindowVisible(program.Main) != FALSE) == visible) return true;
      Sleep(20);
    }
    return false;
  };
  const struct {
    const char* Name;
    WORD Key;
    bool FilteredAfter;
    bool LensShownAfter;
  } steps[] = {{"Win+Alt+W filters the desktop", 'W', true, false},
               {"Win+Alt+W again", 'W', false, true},
               {"Win+Alt+L hides the lens", 'L', false, false},
               {"Win+Alt+L shows it", 'L', false, true}};
  size_t lines = Lines().size();
  for (const auto& step : steps) {
    ASSERT_TRUE(focus()) << step.Name;
    // Keys sent at once after the focus moved were lost now and then.
    Sleep(300);
    press(step.Key);
    if (step.Key == 'W') {
      EXPECT_TRUE(WaitForLast(!step.FilteredAfter, lines + 1)) << step.Name;
      Sleep(300);
      EXPECT_EQ(Lines().size(), lines + 1) << step.Name << ": one toggle";
      lines = Lines().size();
    }
    // Without an icon the lens stays while the desktop is filtered.
    if (step.Key == 'L' || !step.FilteredAfter) {
      EXPECT_TRUE(waitVisible(step.LensShownAfter)) << step.Name;
    }
  }
  DestroyWindow(other);
  EXPECT_TRUE(program.Close(20000).has_value());
}

#else  // Windows 7's DLL or none: no MagSetFullscreenColorEffect

TEST_F(DesktopShellTest, WithoutTheCallUSaysSoInTheTitleAndChangesNothing) {
  StartBeyondTheLens();
#if defined(DESKTOP_FAKE_WINDOWS7)
  EXPECT_FALSE(LensUsesStandIn()) << "the API serves the lens";
#else
  EXPECT_TRUE(LensUsesStandIn());
#endif
  PressKey('G');
  const std::string before = Title(Main);
  for (const auto& way :
       {+[] { PressKey('U'); }, +[] { CommandMessage(WholeDesktopId); },
        +[] { SendMessageA(ShellState.MainWindow, WM_HOTKEY, WholeDesktopHotkeyId, 0); }}) {
    way();
    EXPECT_EQ(Title(Main), before + " - " + WholeDesktopMissingText);
    EXPECT_FALSE(WholeDesktopShown());
    EXPECT_FALSE(ShellState.WholeDesktop);
    EXPECT_TRUE(IsWindowVisible(Main));
    EXPECT_FALSE(Checked(ShellState.Menus.ViewOptionsMenu, WholeDesktopId));
    PressKey('G');
    EXPECT_EQ(Title(Main), before) << "until the next title";
  }
#if defined(DESKTOP_FAKE_WINDOWS7)
  EXPECT_EQ(Log->SetFullscreenColorEffect, 0);
#endif
}

// A whole desktop stored on a system without the call waits, stored, for one with it; the lens
// starts as always.
TEST_F(DesktopShellTest, AStoredWholeDesktopWaitsForASystemWithTheCall) {
  ShellState.WholeDesktop = true;
  StartBeyondTheLens();
  EXPECT_FALSE(WholeDesktopShown());
  EXPECT_TRUE(ShellState.WholeDesktop) << "kept for the next save";
  EXPECT_TRUE(IsWindowVisible(Main));
  EXPECT_FALSE(Contains(Title(Main), WholeDesktopMissingText)) << "said only when asked";
}

// The plain program: the lens's menu has Exit, and Exit ends it with the settings stored.
TEST(DesktopProgram, ExitEndsTheProgramWithItsSettingsSaved) {
  DeleteStoredSettings();
  ProgramProcess program;
  ASSERT_TRUE(program.Start(MakeProgramFolder("exit")));
  PostKey(program.Main, 'G');
  ASSERT_TRUE(program.WaitForTitle([](const std::string& t) { return t == "Greyscale"; }, 20000))
      << program.Title();
  PostCommand(program.Main, ExitId);
  const std::optional<DWORD> exitCode = program.WaitForExit(20000);
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 0u);
  EXPECT_EQ(StoredDword("Selected"), FindModeRow(Greyscale)->StoredIndex);
  DeleteStoredSettings();
}

#endif

// The lens's menu ends with Exit; View Options holds Whole Desktop.
TEST_F(DesktopShellTest, TheMenusHoldExitAndWholeDesktop) {
  char text[64] = {};
  const HMENU main = ShellState.Menus.MainMenu;
  ASSERT_GT(GetMenuItemCount(main), 0);
  EXPECT_EQ(GetMenuItemID(main, GetMenuItemCount(main) - 1), static_cast<UINT>(ExitId));
  GetMenuStringA(main, ExitId, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Exit");
  GetMenuStringA(ShellState.Menus.ViewOptionsMenu, WholeDesktopId, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Whole Desktop\tU");
}

}  // namespace
