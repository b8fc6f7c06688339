// The lens's viewing modes on the stand-in, as the program runs them: the shell made as at
// start over the colour patches of another process, keys sent to the main window, and the
// lens's pixels read back from the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "rules/command_table.h"
#include "shell/lens.h"
#include "shell/lens_view_modes.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "tests/windows/lens/lens_fixture.h"
#include "transform/color_effect.h"
#include "transform/color_highlight.h"
#include "transform/pixel_kernel.h"

// The transform records, from a file of their own: the lens fixture's matrix helpers share
// names with the transform modes.
void ResetTransformRecords();
void StartTransformRecords();
bool TransformIsProtan();
double TransformSeverity();
ColorEffectMatrix ShownColorEffect();

namespace {

// The main loop's work, for a while: every message, then what follows it.
void RunLoopFor(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      AfterMessage(msg.message);
    }
    AfterMessage(WM_NULL);
    Sleep(2);
  } while (static_cast<int32_t>(GetTickCount() - end) < 0);
}

// What the lens's current matrix makes of a colour.
uint32_t Through(const ColorEffectMatrix& effect, uint32_t rgb) {
  uint8_t pixel[4] = {static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>((rgb >> 8) & 0xFF),
                      static_cast<uint8_t>((rgb >> 16) & 0xFF), 0};
  ApplyColorEffect(effect.M, pixel, 4, pixel, 4, 1, 1);
  return (static_cast<uint32_t>(pixel[2]) << 16) | (pixel[1] << 8) | pixel[0];
}

uint32_t ScreenPixel(int x, int y) { return ReadScreen(Rect(x, y, 1, 1))[0]; }

std::string Hex(uint32_t rgb) {
  char t[16];
  std::snprintf(t, sizeof t, "%06X", static_cast<unsigned>(rgb));
  return t;
}

// Runs the loop until every listed screen pixel shows its colour, or the time is up;
// returns the milliseconds it took, or -1 with the first difference in `why`.
struct PixelWant {
  int X, Y;
  uint32_t Rgb;
};

int WaitForPixels(std::initializer_list<PixelWant> wants, DWORD timeoutMs, std::string* why) {
  const DWORD start = GetTickCount();
  for (;;) {
    RunLoopFor(20);
    bool all = true;
    for (const PixelWant& w : wants) {
      const uint32_t got = ScreenPixel(w.X, w.Y);
      if (got != w.Rgb) {
        all = false;
        *why = "at (" + std::to_string(w.X) + ", " + std::to_string(w.Y) + ") " + Hex(got) +
               ", expected " + Hex(w.Rgb);
        break;
      }
    }
    const DWORD elapsed = GetTickCount() - start;
    if (all) return static_cast<int>(elapsed);
    if (elapsed >= timeoutMs) return -1;
  }
}

std::string Title() {
  char text[256] = {};
  GetWindowTextA(ShellState.MainWindow, text, sizeof text);
  return text;
}

RECT ClientOnScreen() {
  RECT r;
  GetClientRect(ShellState.MainWindow, &r);
  MapWindowPoints(ShellState.MainWindow, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Key(WPARAM key) { SendMessageA(ShellState.MainWindow, WM_KEYDOWN, key, 0); }

class LensViewModesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartPatches(); }
  static void TearDownTestSuite() { StopPatches(); }

  void SetUp() override {
    ASSERT_NE(PatchWindow, nullptr) << "the patch helper did not start";
    SetPatchVariant(0);
    MoveCursorAway();
    LensStandInTiming = {};
    ShellState = {};
    ResetTransformRecords();
    ShellState.ColorSpaceShown = false;
    ShellState.WindowRect = Rect(700, 500, 220, 180);
    ASSERT_TRUE(LensInitialize());
    ASSERT_TRUE(LensUsesStandIn());
    StartTransformRecords();
    ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNOACTIVATE));
    RunLoopFor(100);
  }

  void TearDown() override {
    DestroyShellWindows();
    ShellState = {};
    ResetTransformRecords();
    MoveCursorAway();
    // Let the patches repaint where the lens was before the next test reads the screen.
    Sleep(150);
    LensUninitialize();
  }

  // Puts the lens's client area at the given screen rectangle.
  static void PlaceClient(const RECT& client) {
    RECT outer, now;
    GetWindowRect(ShellState.MainWindow, &outer);
    now = ClientOnScreen();
    const int left = client.left - (now.left - outer.left);
    const int top = client.top - (now.top - outer.top);
    const int width =
        (client.right - client.left) + (outer.right - outer.left) - (now.right - now.left);
    const int height =
        (client.bottom - client.top) + (outer.bottom - outer.top) - (now.bottom - now.top);
    SetWindowPos(ShellState.MainWindow, nullptr, left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    FitMagnifier();
    RunLoopFor(50);
  }
};

// Red and green bands (the patches' first two) far from the lens: with M the lens shows
// the pointer's surroundings through the protan matrix, and follows the pointer from red
// to green within a second. M again: the lens shows what lies beneath it again.
TEST_F(LensViewModesTest, FollowTheMouseShowsTheAreaAroundThePointer) {
  Key('P');
  ASSERT_TRUE(TransformIsProtan());
  const RECT lens = ClientOnScreen();
  const int w = lens.right - lens.left, h = lens.bottom - lens.top;
  ASSERT_GT(lens.left, PatchLeft + PatchColumns * PatchSize) << "the lens is far from the bands";
  Key('M');
  EXPECT_NE(Title().find(" - Follow Mouse"), std::string::npos) << Title();

  struct Step {
    const char* Name;
    POINT Pointer;
    uint32_t Band;
  };
  const Step steps[] = {
      {"over red", {PatchLeft + 40, PatchTop + 40}, PatchColor(0, 0, 0)},
      {"over green", {PatchLeft + PatchSize + 40, PatchTop + 40}, PatchColor(1, 0, 0)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    SetCursorPos(step.Pointer.x, step.Pointer.y);
    // The area is centred on the pointer; up and left of it (clear of the cursor's image)
    // the lens shows the band through the matrix.
    const int x = lens.left + w / 2 - 20, y = lens.top + h / 2 - 20;
    std::string why;
    const int ms = WaitForPixels({{x, y, Through(ShownColorEffect(), step.Band)}}, 1000, &why);
    EXPECT_GE(ms, 0) << why;
  }

  // Over the lens itself the area stays where it was: the green band.
  SetCursorPos(lens.left + 10, lens.top + 10);
  RunLoopFor(200);
  EXPECT_EQ(ScreenPixel(lens.left + w / 2 - 20, lens.top + h / 2 - 20),
            Through(ShownColorEffect(), PatchColor(1, 0, 0)));

  Key('M');
  EXPECT_EQ(Title().find(" - Follow Mouse"), std::string::npos) << Title();
  EXPECT_FALSE(LensViewModes.FollowMouse);
}

// With V and invert, over yellow and magenta: the left half shows the screen unchanged
// (yellow), the right half inverted (magenta shows green), a black divider between. V
// again: the whole lens is inverted.
TEST_F(LensViewModesTest, BeforeAndAfterSplitsTheLens) {
  Key('I');
  // Left half over yellow (column 3), right half over magenta (column 5).
  PlaceClient(Rect(PatchLeft + 3 * PatchSize + 20, PatchTop + 10, 200, 60));
  const RECT lens = ClientOnScreen();
  Key('V');
  EXPECT_NE(Title().find(" - Before/After"), std::string::npos) << Title();
  const int middle = lens.left + (lens.right - lens.left) / 2;
  const uint32_t yellow = PatchColor(3, 0, 0), magenta = PatchColor(5, 0, 0);
  ASSERT_EQ(yellow, 0xFFFF00u);
  ASSERT_EQ(magenta, 0xFF00FFu);
  std::string why;
  EXPECT_GE(WaitForPixels({{lens.left + 10, lens.top + 30, yellow},
                           {lens.right - 10, lens.top + 30, 0x00FF00},
                           {middle, lens.top + 30, 0x000000}},
                          2000, &why),
            0)
      << why;
  // The same transform on both sides of an unchanged screen: the split is the only change.
  EXPECT_EQ(ScreenPixel(middle - 1, lens.top + 30),
            Through(ColorEffectMatrix{}, PatchColor(4, 0, 0)));
  EXPECT_EQ(ScreenPixel(middle + 1, lens.top + 30),
            Through(ShownColorEffect(), PatchColor(4, 0, 0)));

  Key('V');
  EXPECT_EQ(LensViewModes.BeforeControl, nullptr);
  EXPECT_GE(
      WaitForPixels({{lens.left + 10, lens.top + 30, 0x0000FF},
                     {middle, lens.top + 30, Through(ShownColorEffect(), PatchColor(4, 0, 0))},
                     {lens.right - 10, lens.top + 30, 0x00FF00}},
                    2000, &why),
      0)
      << why;
}

// V with exact colours: the before half stays the screen as it is and the after half goes
// through the matrix in linear light. Saturated colours invert alike either way, so magenta
// still shows green; the light grey below shows the linear-light result, not the plain one.
TEST_F(LensViewModesTest, BeforeAndAfterWorksWithExactColors) {
  Key('I');
  // Row 0 (yellow, cyan, magenta) and row 1 (light grey in column 4) under the lens.
  PlaceClient(Rect(PatchLeft + 3 * PatchSize + 20, PatchTop + 10, 200, 120));
  const RECT lens = ClientOnScreen();
  Key('X');
  Key('V');
  ASSERT_NE(LensViewModes.BeforeControl, nullptr);
  const int middle = lens.left + (lens.right - lens.left) / 2;
  const int greyY = PatchTop + PatchSize + 30;
  const uint32_t grey = PatchColor(4, 1, 0);
  ASSERT_EQ(grey, 0xC0C0C0u);
  uint8_t exact[4] = {0xC0, 0xC0, 0xC0, 0};
  ApplyColorEffectLinear(ShownColorEffect().M, exact, 4, exact, 4, 1, 1);
  const uint32_t exactGrey = (static_cast<uint32_t>(exact[2]) << 16) | (exact[1] << 8) | exact[0];
  ASSERT_NE(exactGrey, Through(ShownColorEffect(), grey)) << "the two modes differ on this grey";
  std::string why;
  EXPECT_GE(WaitForPixels({{lens.left + 10, lens.top + 30, 0xFFFF00},
                           {lens.right - 10, lens.top + 30, 0x00FF00},
                           {middle, lens.top + 30, 0x000000},
                           {middle - 1, greyY, grey},
                           {middle + 1, greyY, exactGrey}},
                          2000, &why),
            0)
      << why;
  Key('V');
  Key('X');
}

// The split follows a resize of the lens, and ends cleanly when the window goes.
TEST_F(LensViewModesTest, BeforeAndAfterFollowsAResize) {
  Key('V');
  PlaceClient(Rect(PatchLeft + 10, PatchTop + 10, 300, 100));
  const RECT lens = ClientOnScreen();
  RECT before, after;
  GetWindowRect(LensViewModes.BeforeControl, &before);
  GetWindowRect(ShellState.MagnifierControl, &after);
  EXPECT_EQ(before.left, lens.left);
  EXPECT_EQ(before.right, lens.left + 150);
  EXPECT_EQ(after.left, lens.left + 151);
  EXPECT_EQ(after.right, lens.right);
  EXPECT_EQ(after.bottom - after.top, 100);
}

// Z over magenta with the transform off: magenta keeps its colour, the cyan beside it
// turns grey, and the title names the pick. The wheel moves the threshold; Z again ends it.
TEST_F(LensViewModesTest, HighlightKeepsThePickedColorAndGreysTheRest) {
  Key(VK_TAB);  // the transform off: the lens shows the screen as it is
  // Cyan (column 4) and magenta (column 5) under the lens.
  PlaceClient(Rect(PatchLeft + 4 * PatchSize + 20, PatchTop + 10, 120, 60));
  const RECT lens = ClientOnScreen();
  const int magentaX = PatchLeft + 5 * PatchSize + 30, cyanX = PatchLeft + 4 * PatchSize + 30;
  SetCursorPos(magentaX + 10, lens.top + 40);
  RunLoopFor(100);
  Key('Z');
  EXPECT_NE(Title().find("Highlight #FF00FF magenta \xB1"
                         "16"),
            std::string::npos)
      << Title();
  const uint8_t grey = DimmedGrey(0x00FFFF);
  const uint32_t cyanGrey = (static_cast<uint32_t>(grey) << 16) | (grey << 8) | grey;
  std::string why;
  EXPECT_GE(WaitForPixels({{magentaX, lens.top + 20, 0xFF00FF}, {cyanX, lens.top + 20, cyanGrey}},
                          2000, &why),
            0)
      << why;

  SendMessageA(ShellState.MainWindow, WM_MOUSEWHEEL, static_cast<WPARAM>(120u << 16), 0);
  EXPECT_NE(Title().find("\xB1"
                         "17"),
            std::string::npos)
      << Title();
  EXPECT_DOUBLE_EQ(TransformSeverity(), 1.0) << "the wheel set the threshold only";

  Key('Z');
  EXPECT_EQ(Title().find("Highlight"), std::string::npos) << Title();
  EXPECT_GE(WaitForPixels({{cyanX, lens.top + 20, 0x00FFFF}}, 2000, &why), 0) << why;
}

}  // namespace
