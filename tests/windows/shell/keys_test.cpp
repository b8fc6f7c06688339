#include <windows.h>

#include <set>
#include <vector>

#include "color_space/color_space_view.h"
#include "shell/clipboard.h"
#include "rules/command_table.h"
#include "shell/lens.h"
#include "tests/windows/shell/shell_fixture.h"
#include "transform/transform_settings.h"
#include "tests/windows/transform_session.h"
#include "vision_model/vision_model.h"

namespace {

TEST_F(ShellWindows, LetterKeysSelectTheirModes) {
  struct Case {
    WPARAM Key;
    int32_t Mode;
  };
  const Case cases[] = {{'P', Protan},
                        {'G', Greyscale},
                        {'I', Invert},
                        {'B', Brightness},
                        {'O', Contrast},
                        {'N', Saturation},
                        {'L', CircadianLightBlock},
                        {'D', Deutan}};
  for (const Case& c : cases) {
    EXPECT_EQ(Key(c.Key), 0);
    EXPECT_EQ(Session().Settings.Mode, c.Mode) << static_cast<char>(c.Key);
  }
  // Any of the three windows takes the keys.
  Key('G', ShellState.StatusWindow);
  EXPECT_EQ(Session().Settings.Mode, Greyscale);
  Key('P', ShellState.ColorSpaceWindow);
  EXPECT_EQ(Session().Settings.Mode, Protan);
  EXPECT_NE(Title(ShellState.MainWindow).find("Protanope"), std::string::npos);
}

TEST_F(ShellWindows, ShiftLeavesLettersAsTheyAreAndUnlistedKeysDoNothing) {
  for (int shift : {VK_LSHIFT, VK_RSHIFT}) {
    SetKey(shift, true);
    Key('G');
    EXPECT_EQ(Session().Settings.Mode, Greyscale) << shift;
    Key('P');
    EXPECT_EQ(Session().Settings.Mode, Protan) << shift;
    SetKey(shift, false);
  }
  // Ctrl matters only for C and O.
  SetKey(VK_LCONTROL, true);
  Key('I');
  EXPECT_EQ(Session().Settings.Mode, Invert);
  SetKey(VK_LCONTROL, false);

  const TransformSettingsRecord transform = Session().Settings;
  const ShellStateRecord shell = ShellState;
  const RECT main = Outer(ShellState.MainWindow);
  const std::string title = Title(ShellState.MainWindow);
  // Keys without a row: the letters and digits the table leaves free, and a few others.
  std::set<int32_t> named;
  for (const CommandRow& row : CommandTable()) named.insert(row.Key);
  std::vector<WPARAM> freeKeys = {VK_F2, VK_RETURN, VK_HOME, VK_END, VK_DELETE, 0xFFFF};
  for (int32_t key = '0'; key <= 'Z'; ++key)
    if ((key <= '9' || key >= 'A') && named.count(key) == 0) freeKeys.push_back(key);
  ASSERT_GT(freeKeys.size(), 6u);
  for (WPARAM key : freeKeys) {
    EXPECT_EQ(Key(key), 0);
    EXPECT_EQ(Session().Settings.Mode, transform.Mode) << key;
    EXPECT_EQ(Session().Settings.Severity, transform.Severity) << key;
    EXPECT_EQ(Session().Settings.TransformIsOff, transform.TransformIsOff) << key;
    EXPECT_EQ(ShellState.ViewId, shell.ViewId) << key;
    EXPECT_EQ(ShellState.ColorSpaceShown, shell.ColorSpaceShown) << key;
    EXPECT_EQ(ShellState.FrameShown, shell.FrameShown) << key;
    EXPECT_EQ(ShellState.HitTransparent, shell.HitTransparent) << key;
    EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), main)) << key;
    EXPECT_EQ(Title(ShellState.MainWindow), title) << key;
  }
  // A key release never acts.
  EXPECT_EQ(Send(ShellState.MainWindow, WM_KEYUP, 'G', 0), 0);
  EXPECT_EQ(Session().Settings.Mode, Invert);
}

TEST_F(ShellWindows, TWithoutTheOptionLetterDoesNothing) {
  Key('T');
  EXPECT_EQ(Session().Settings.Mode, Deutan);
  EditTransformSettings([&](TransformSettingsRecord& s) { s.TritanEnabled = true; });
  Key('T');
  EXPECT_EQ(Session().Settings.Mode, Tritan);
}

TEST_F(ShellWindows, SimulationDaltonizeAndInverseReselectTheLastDeficiency) {
  Key('P');
  Key('G');  // the model still holds protan
  Key('A');
  EXPECT_TRUE(Session().Settings.Daltonize);
  EXPECT_FALSE(Session().Settings.Inversion);
  EXPECT_EQ(Session().Settings.Mode, Protan);
  EXPECT_NE(Title(ShellState.MainWindow).find("Daltonize"), std::string::npos);

  Command(777);
  EXPECT_FALSE(Session().Settings.Daltonize);
  EXPECT_TRUE(Session().Settings.Inversion);
  Key('D');
  Key('I');
  Key('S');
  EXPECT_FALSE(Session().Settings.Daltonize);
  EXPECT_FALSE(Session().Settings.Inversion);
  EXPECT_EQ(Session().Settings.Mode, Deutan);
  EXPECT_EQ(Session().Model.DeficiencyType, 2);
}

TEST_F(ShellWindows, TabTogglesTheTransform) {
  Key(VK_TAB);
  EXPECT_TRUE(Session().Settings.TransformIsOff);
  Key(VK_TAB);
  EXPECT_FALSE(Session().Settings.TransformIsOff);
  EXPECT_NE(Title(ShellState.MainWindow).find("Deuteranope"), std::string::npos);
}

TEST_F(ShellWindows, TwentyWheelStepsCrossTheWholeSeverityRange) {
  for (int i = 0; i < 20; ++i) Wheel(false);
  EXPECT_EQ(Session().Settings.Severity, 0.0);
  EXPECT_NE(Title(ShellState.MainWindow).find(" 0% severity"), std::string::npos)
      << Title(ShellState.MainWindow);
  Wheel(false);
  EXPECT_EQ(Session().Settings.Severity, 0.0);
  for (int i = 0; i < 20; ++i) Wheel(true);
  EXPECT_EQ(Session().Settings.Severity, 1.0);
  Wheel(true);
  EXPECT_EQ(Session().Settings.Severity, 1.0);
}

TEST_F(ShellWindows, WheelStepsTheAmountOfTheCurrentMode) {
  struct Case {
    WPARAM ModeKey;
    double TransformSettingsRecord::*Field;
    double Low, High;
  };
  using T = TransformSettingsRecord;
  const Case cases[] = {{'B', &T::BrightnessOffset, -1.0, 1.0},
                        {'O', &T::ContrastFactor, 0.0, 1.0},
                        {'N', &T::SaturationFactor, 0.0, 1.0},
                        {'G', &T::Severity, 0.0, 1.0}};
  for (const Case& c : cases) {
    Key(c.ModeKey);
    EditTransformSettings([&](TransformSettingsRecord& s) { s.*c.Field = 0.5; });
    const double severity = Session().Settings.Severity;
    Wheel(true);
    const double step = c.Field == &T::Severity ? 0.05 : 0.01;
    EXPECT_NEAR(Session().Settings.*c.Field, 0.5 + step, 1e-12) << static_cast<char>(c.ModeKey);
    if (c.Field != &T::Severity) {
      EXPECT_EQ(Session().Settings.Severity, severity);
    }
    for (int i = 0; i < 300; ++i) Wheel(false);
    EXPECT_EQ(Session().Settings.*c.Field, c.Low);
    for (int i = 0; i < 300; ++i) Wheel(true);
    EXPECT_EQ(Session().Settings.*c.Field, c.High);
  }
}

TEST_F(ShellWindows, PageKeysPlusMinusAndEveryWindowStepTheWheel) {
  struct Case {
    WPARAM Key;
    double Change;
  };
  const Case cases[] = {{VK_NEXT, -0.05},  {VK_SUBTRACT, -0.05}, {VK_OEM_MINUS, -0.05},
                        {VK_PRIOR, +0.05}, {VK_ADD, +0.05},      {VK_OEM_PLUS, +0.05}};
  EditTransformSettings([&](TransformSettingsRecord& s) { s.Severity = 0.5; });
  for (const Case& c : cases) {
    const double before = Session().Settings.Severity;
    Key(c.Key, ShellState.StatusWindow);
    EXPECT_NEAR(Session().Settings.Severity, before + c.Change, 1e-12) << c.Key;
  }
  // A zero delta is a step up; the size of the delta is not used.
  EditTransformSettings([&](TransformSettingsRecord& s) { s.Severity = 0.5; });
  Send(ShellState.ColorSpaceWindow, WM_MOUSEWHEEL, 0, 0);
  EXPECT_NEAR(Session().Settings.Severity, 0.55, 1e-12);
  Send(ShellState.StatusWindow, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint32_t>(-1) << 16),
       0);
  EXPECT_NEAR(Session().Settings.Severity, 0.5, 1e-12);
  Send(ShellState.MainWindow, WM_MOUSEWHEEL, static_cast<WPARAM>(960u << 16), 0);
  EXPECT_NEAR(Session().Settings.Severity, 0.55, 1e-12);
}

TEST_F(ShellWindows, ArrowKeysMoveOrResizeByOnePixel) {
  MoveWindow(ShellState.MainWindow, 200, 150, 500, 400, FALSE);
  struct Case {
    WPARAM Key;
    int Modifier;  // held during the key, or 0
    RECT Expected;
  };
  const Case cases[] = {
      {VK_LEFT, 0, {199, 150, 699, 550}},
      {VK_RIGHT, 0, {200, 150, 700, 550}},
      {VK_UP, 0, {200, 149, 700, 549}},
      {VK_DOWN, 0, {200, 150, 700, 550}},
      {VK_UP, VK_LSHIFT, {200, 150, 700, 549}},  // 500 x 399, same corner
      {VK_DOWN, VK_RCONTROL, {200, 150, 700, 550}},
      {VK_LEFT, VK_RSHIFT, {200, 150, 699, 550}},
      {VK_RIGHT, VK_LCONTROL, {200, 150, 700, 550}},
  };
  for (const Case& c : cases) {
    if (c.Modifier != 0) SetKey(c.Modifier, true);
    const RECT before = Outer(ShellState.MainWindow);
    Key(c.Key);
    if (c.Modifier != 0) SetKey(c.Modifier, false);
    EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), c.Expected)) << c.Key;
    EXPECT_TRUE(SameRect(ShellState.RestoreRect, before)) << c.Key;
  }
  // The magnifier and the lens follow.
  RECT client, magnifier;
  GetClientRect(ShellState.MainWindow, &client);
  GetClientRect(ShellState.MagnifierControl, &magnifier);
  EXPECT_TRUE(SameRect(magnifier, client));
  POINT corner = {client.right, client.bottom};
  ClientToScreen(ShellState.MainWindow, &corner);
  EXPECT_EQ(LensSourceRectangle().right, corner.x);
  EXPECT_EQ(LensSourceRectangle().bottom, corner.y);

  ShowWindow(ShellState.MainWindow, SW_MAXIMIZE);
  const RECT maximised = Outer(ShellState.MainWindow);
  Key(VK_LEFT);
  SetKey(VK_LSHIFT, true);
  Key(VK_UP);
  SetKey(VK_LSHIFT, false);
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), maximised));
}

TEST_F(ShellWindows, DragMovesTheReceivingWindowWithTheMouseCaptured) {
  MoveWindow(ShellState.MainWindow, 200, 150, 500, 400, FALSE);
  POINT origin = {0, 0};
  ClientToScreen(ShellState.MainWindow, &origin);
  Send(ShellState.MainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  EXPECT_TRUE(ShellState.Dragging);
  EXPECT_EQ(ShellState.DragCursor.x, origin.x + 10);
  EXPECT_EQ(ShellState.DragCursor.y, origin.y + 20);
  EXPECT_EQ(ShellState.DragOrigin.x, 200);
  EXPECT_EQ(ShellState.DragOrigin.y, 150);
  EXPECT_EQ(GetCapture(), ShellState.MainWindow);

  Send(ShellState.MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(40, 5));  // button state not read
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), {230, 135, 730, 535}));
  // The docked colour-space window follows.
  EXPECT_EQ(Outer(ShellState.ColorSpaceWindow).left, 734);
  EXPECT_EQ(Outer(ShellState.ColorSpaceWindow).top, 135);
  // Negative client coordinates (the cursor left of the window) are signed.
  Send(ShellState.MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(-20, 20));
  EXPECT_EQ(Outer(ShellState.MainWindow).left, 200);

  Send(ShellState.MainWindow, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
  EXPECT_FALSE(ShellState.Dragging);
  EXPECT_EQ(GetCapture(), nullptr);
  const RECT still = Outer(ShellState.MainWindow);
  Send(ShellState.MainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(90, 90));
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), still));

  // The status window drags itself; a release over the colour-space window does not end it.
  ShowWindow(ShellState.StatusWindow, SW_SHOWNOACTIVATE);
  MoveWindow(ShellState.StatusWindow, 10, 10, 400, 120, FALSE);
  Send(ShellState.StatusWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  Send(ShellState.ColorSpaceWindow, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(ShellState.Dragging);
  Send(ShellState.StatusWindow, WM_MOUSEMOVE, 0, MAKELPARAM(15, 25));
  EXPECT_EQ(Outer(ShellState.StatusWindow).left, 20);
  EXPECT_EQ(Outer(ShellState.StatusWindow).top, 30);
  EXPECT_TRUE(SameRect(Outer(ShellState.MainWindow), still));
  Send(ShellState.StatusWindow, WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(ShellState.Dragging);
}

TEST_F(ShellWindows, TheColorSpaceWindowRotatesTheCubeAndIsNeverDragged) {
  const RECT cs = Outer(ShellState.ColorSpaceWindow);
  struct Case {
    int32_t View;
    bool Rotates;
  };
  const Case cases[] = {{702, false}, {703, true}, {704, false}, {705, false}};
  for (const Case& c : cases) {
    ShellState.ViewId = c.View;
    ColorSpaceView.AxisLockArmed = false;
    ColorSpaceView.LastMouseX = -1;
    ColorSpaceView.LastMouseY = -1;
    EXPECT_EQ(Send(ShellState.ColorSpaceWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40)), 0);
    EXPECT_EQ(ColorSpaceView.AxisLockArmed, c.Rotates) << c.View;
    EXPECT_EQ(ColorSpaceView.LastMouseX, c.Rotates ? 30 : -1) << c.View;
    EXPECT_FALSE(ShellState.Dragging) << c.View;
    // A move without a button only follows the cursor.
    Send(ShellState.ColorSpaceWindow, WM_MOUSEMOVE, 0, MAKELPARAM(35, 47));
    EXPECT_EQ(ColorSpaceView.LastMouseY, c.Rotates ? 47 : -1) << c.View;
    EXPECT_TRUE(SameRect(Outer(ShellState.ColorSpaceWindow), cs)) << c.View;
  }
}

TEST_F(ShellWindows, LosingTheCaptureEndsTheDrag) {
  Send(ShellState.MainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  ASSERT_TRUE(ShellState.Dragging);
  SetCapture(ShellState.ColorSpaceWindow);
  EXPECT_FALSE(ShellState.Dragging);
  ReleaseCapture();
}

TEST_F(ShellWindows, ColorSpaceViewKeys) {
  // From help, W switches to the RGB cube instead of hiding.
  ASSERT_TRUE(ShellState.ColorSpaceShown);
  Key('W');
  EXPECT_EQ(ShellState.ViewId, 703);
  EXPECT_TRUE(Visible(ShellState.ColorSpaceWindow));
  Key('W');
  EXPECT_FALSE(Visible(ShellState.ColorSpaceWindow));
  EXPECT_FALSE(ShellState.ColorSpaceShown);
  Key('W');
  EXPECT_TRUE(ShellState.ColorSpaceShown);
  EXPECT_EQ(ShellState.ViewId, 703);

  struct Case {
    WPARAM Key;
    int32_t View;
  };
  const Case cases[] = {{'C', 704}, {'E', 702}, {'R', 703}, {VK_F1, 705}};
  for (const Case& c : cases) {
    Send(ShellState.ColorSpaceWindow, WM_CLOSE);
    Key(c.Key);
    EXPECT_EQ(ShellState.ViewId, c.View) << c.Key;
    EXPECT_TRUE(ShellState.ColorSpaceShown) << c.Key;
    EXPECT_TRUE(Visible(ShellState.ColorSpaceWindow)) << c.Key;
  }
  // F1 while help is shown hides it; W in that state brings the cube.
  Key(VK_F1);
  EXPECT_FALSE(ShellState.ColorSpaceShown);
  Key(VK_F1);
  EXPECT_TRUE(ShellState.ColorSpaceShown);
  Key('W');
  EXPECT_TRUE(ShellState.ColorSpaceShown);
  EXPECT_EQ(ShellState.ViewId, 703);
}

TEST_F(ShellWindows, CtrlCCopiesWhileCAloneShowsTheDiagram) {
  SetKey(VK_LCONTROL, true);
  Key('O');
  EXPECT_EQ(Session().Settings.Mode, Deutan);  // O with Ctrl copies; Contrast not selected
  const std::string title = Title(ShellState.MainWindow);
  EXPECT_TRUE(title == CopiedTitle || title == CopyFailedTitle) << title;
  OnClipboardTimer();
  const int32_t view = ShellState.ViewId;
  SetKey(VK_RCONTROL, true);
  SetKey(VK_LCONTROL, false);
  Key('C');
  EXPECT_EQ(ShellState.ViewId, view);
  OnClipboardTimer();
  SetKey(VK_RCONTROL, false);
  Key('C');
  EXPECT_EQ(ShellState.ViewId, 704);
  Key('O');
  EXPECT_EQ(Session().Settings.Mode, Contrast);
}

TEST_F(ShellWindows, KTogglesDockingAndDockingFollowsTheMainWindow) {
  MoveWindow(ShellState.MainWindow, 100, 80, 500, 400, FALSE);
  Key('K');
  EXPECT_FALSE(ShellState.ColorSpaceDocked);
  const RECT undocked = Outer(ShellState.ColorSpaceWindow);
  Key(VK_LEFT);
  EXPECT_TRUE(SameRect(Outer(ShellState.ColorSpaceWindow), undocked));
  Key('K');
  EXPECT_TRUE(ShellState.ColorSpaceDocked);
  const RECT main = Outer(ShellState.MainWindow);
  const RECT cs = Outer(ShellState.ColorSpaceWindow);
  EXPECT_EQ(cs.left, main.right + 4);
  EXPECT_EQ(cs.top, main.top);
  EXPECT_EQ(cs.right - cs.left, undocked.right - undocked.left);

  // The user moving the colour-space window undocks it.
  RECT proposed = cs;
  Send(ShellState.ColorSpaceWindow, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
  EXPECT_FALSE(ShellState.ColorSpaceDocked);
}

TEST_F(ShellWindows, ResizingTheColorSpaceWindowReinitialisesTheRendererOnce) {
  MoveWindow(ShellState.ColorSpaceWindow, 0, 0, 520, 450, FALSE);
  Send(ShellState.ColorSpaceWindow, WM_SIZE, 0, 0);
  RECT client;
  GetClientRect(ShellState.ColorSpaceWindow, &client);
  EXPECT_EQ(ShellState.ColorSpaceClientWidth, client.right);
  EXPECT_EQ(ShellState.ColorSpaceClientHeight, client.bottom);
  EXPECT_EQ(ColorSpaceView.Width, client.right);

  // Under 10 x 10 the size is stored, the renderer keeps its own.
  const int32_t width = ColorSpaceView.Width;
  MoveWindow(ShellState.ColorSpaceWindow, 0, 0, 1, 1, FALSE);
  Send(ShellState.ColorSpaceWindow, WM_SIZE, 0, 0);
  GetClientRect(ShellState.ColorSpaceWindow, &client);
  EXPECT_EQ(ShellState.ColorSpaceClientWidth, client.right);
  EXPECT_EQ(ColorSpaceView.Width, width);
}

}  // namespace
