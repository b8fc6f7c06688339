// The viewing-mode keys and commands on the real windows: each turns its mode on and off,
// the View Options menu checks it meanwhile, the title notes it, the wheel serves the
// highlight while it is on, and nothing of a mode outlives the windows.
#include <windows.h>

#include "rules/command_ids.h"
#include "shell/lens_view_modes.h"
#include "shell/startup.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"

namespace {

bool Checked(int id) {
  return (GetMenuState(ShellState.Menus.ViewOptionsMenu, static_cast<UINT>(id), MF_BYCOMMAND) &
          MF_CHECKED) != 0;
}

}  // namespace

TEST_F(ShellWindows, ViewModeKeysAndCommandsToggleTheirModes) {
  struct Case {
    WPARAM Key;
    int Id;
    bool LensViewModesRecord::*Flag;
    const char* Note;
  };
  const Case cases[] = {
      {'M', FollowMouseId, &LensViewModesRecord::FollowMouse, " - Follow Mouse"},
      {'V', BeforeAfterId, &LensViewModesRecord::BeforeAfter, " - Before/After"},
      {'Z', HighlightColorId, &LensViewModesRecord::Highlight, " - Highlight "},
  };
  const std::string plain = Title(ShellState.MainWindow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Note);
    for (bool byKey : {true, false}) {
      byKey ? Key(c.Key) : Command(c.Id);
      EXPECT_TRUE(LensViewModes.*c.Flag);
      EXPECT_TRUE(Checked(c.Id));
      EXPECT_NE(Title(ShellState.MainWindow).find(c.Note), std::string::npos)
          << Title(ShellState.MainWindow);
      byKey ? Key(c.Key) : Command(c.Id);
      EXPECT_FALSE(LensViewModes.*c.Flag);
      EXPECT_FALSE(Checked(c.Id));
      EXPECT_EQ(Title(ShellState.MainWindow), plain);
    }
  }
  // With Ctrl held (paste, undo) the keys do nothing.
  SetKey(VK_LCONTROL, true);
  for (const Case& c : cases) {
    Key(c.Key);
    EXPECT_FALSE(LensViewModes.*c.Flag) << c.Note;
  }
  SetKey(VK_LCONTROL, false);
}

// While the highlight is on, the wheel and + and - move its threshold within 1 to 60 and
// leave the severity; after it the wheel steps the severity again.
TEST_F(ShellWindows, TheWheelSetsTheHighlightThresholdWhileItIsOn) {
  Key('Z');
  ASSERT_TRUE(LensViewModes.Highlight);
  const double severity = Session().Settings.Severity;
  EXPECT_EQ(LensHighlight.Threshold, DefaultHighlightThreshold);
  Wheel(false);
  Key(VK_SUBTRACT);
  EXPECT_EQ(LensHighlight.Threshold, DefaultHighlightThreshold - 2);
  EXPECT_NE(Title(ShellState.MainWindow)
                .find("\xB1"
                      "14"),
            std::string::npos)
      << Title(ShellState.MainWindow);
  for (int i = 0; i < 80; ++i) Wheel(true);
  EXPECT_EQ(LensHighlight.Threshold, MaxHighlightThreshold);
  for (int i = 0; i < 80; ++i) Wheel(false);
  EXPECT_EQ(LensHighlight.Threshold, MinHighlightThreshold);
  EXPECT_EQ(Session().Settings.Severity, severity);
  Key('Z');
  Wheel(false);
  EXPECT_LT(Session().Settings.Severity, severity);
}

// In the default 500-pixel lens the start's title with the highlight's note fits the
// caption, at the widest threshold, in the caption font the system draws it with.
TEST_F(ShellWindows, TheHighlightTitleFitsTheDefaultLensCaption) {
  const HWND main = ShellState.MainWindow;
  RECT r;
  GetWindowRect(main, &r);
  ASSERT_EQ(r.right - r.left, 500);
  Key('P');
  Key('X');
  Key('Z');
  ASSERT_TRUE(LensViewModes.Highlight);
  ASSERT_TRUE(LensCanHighlight());
  LensHighlight.Picked = 0xD62728;
  LensHighlight.Threshold = MaxHighlightThreshold;
  ShowLensTitle(LensViewModes.TransformTitle);
  const std::string title = Title(main);
  EXPECT_NE(title.find(" Simulation - Protanope 100% severity - Highlight #D62728 red \xB1"),
            std::string::npos)
      << title;
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE text = {};
  GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &text);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  // The frame on both sides, the icon and the three buttons, each a caption button wide.
  const int frame = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  const int captionText =
      (r.right - r.left) - 2 * frame - 4 * (GetSystemMetrics(SM_CXSIZE) + 1) - 4;
  EXPECT_LE(text.cx, captionText) << title;
}

// A transform chosen while the modes are on keeps their notes after its own title; the
// windows' end takes every mode and the second control with it.
TEST_F(ShellWindows, ModesOutliveATransformChangeButNotTheWindows) {
  Key('M');
  Key('V');
  Key('G');
  const std::string title = Title(ShellState.MainWindow);
  EXPECT_NE(title.find(" - Follow Mouse - Before/After"), std::string::npos) << title;
  const HWND before = LensViewModes.BeforeControl;
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(GetParent(before), ShellState.MainWindow);
  DestroyShellWindows();
  EXPECT_FALSE(IsWindow(before));
  EXPECT_FALSE(LensViewModes.FollowMouse);
  EXPECT_FALSE(LensViewModes.BeforeAfter);
  EXPECT_EQ(LensViewModes.BeforeControl, nullptr);
  CreateWindowsNow();
}
