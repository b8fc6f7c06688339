// The stand-in lens under Wine: a helper process shows colour patches, a top-most layered
// lens window of ours with the "Magnifier" control inside goes over them, and what the
// screen shows in the lens is compared with the pixel kernel applied once to the patches.
#include "tests/windows/lens/lens_fixture.h"
#include "tests/windows/lens/lens_program.h"

namespace {

const NamedEffect Effects[] = {{"identity", Identity()},
                               {"invert", Invert()},
                               {"greyscale", Greyscale()},
                               {"swap with offset", SwapWithOffset()}};

TEST_F(LensTest, StartsAsStandInWithoutMagnificationDll) {
  EXPECT_TRUE(LensUsesStandIn());
  HWND control = CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "MagnifierWindow",
                                 WS_POPUP | LENS_MS_SHOWMAGNIFIEDCURSOR, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
  EXPECT_NE(control, nullptr) << "the class must be found whatever instance the caller passes";
  DestroyWindow(control);
  // After uninitialising the class is gone; initialising again brings it back.
  LensUninitialize();
  EXPECT_FALSE(LensUsesStandIn());
  EXPECT_EQ(CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr),
            nullptr);
  ASSERT_TRUE(LensInitialize());
  control = CreateWindowExA(0, LENS_MAGNIFIER_CLASS, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(control, nullptr);
  DestroyWindow(control);
  // Calls on windows that are not lenses, or none, are ignored.
  LensSetWindowSource(nullptr, Rect(0, 0, 10, 10));
  LensSetColorEffect(GetDesktopWindow(), Invert());
  LensSetWindowTransformIdentity(nullptr);
  LensAfterMessage();
}

TEST_F(LensTest, ShowsScreenUnderItThroughEffectOnce) {
  const RECT client = Rect(130, 110, 200, 150);  // across six patches and their edges
  TestLens& lens = CreateLens(client, Identity());
  for (const NamedEffect& effect : Effects) {
    SCOPED_TRACE(effect.Name);
    LensSetColorEffect(lens.Control, effect.Effect);
    EXPECT_TRUE(LensShows(lens, ExpectedImage(client, client, 0, effect.Effect)));
  }
}

TEST_F(LensTest, FollowsMovesAcrossPatches) {
  const ColorEffectMatrix effect = Invert();
  TestLens& lens = CreateLens(Rect(120, 120, 160, 120), effect);
  struct Step {
    const char* Name;
    RECT Client;
  };
  const Step steps[] = {
      {"start", Rect(120, 120, 160, 120)},
      {"small step right", Rect(170, 130, 160, 120)},
      {"small step down", Rect(170, 190, 160, 120)},
      {"jump", Rect(400, 280, 160, 120)},
      {"back where it started", Rect(120, 120, 160, 120)},
      {"resized", Rect(110, 105, 300, 200)},
      {"over the lower right corner", Rect(430, 300, 120, 100)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    AimLens(lens, step.Client);
    EXPECT_TRUE(LensShows(lens, ExpectedImage(step.Client, step.Client, 0, effect)));
    Pump(150);  // long enough for the area just left to be read back
  }
}

TEST_F(LensTest, ShowsSourceRectangleWhereverItIs) {
  const ColorEffectMatrix effect = SwapWithOffset();
  TestLens& lens = CreateLens(Rect(700, 600, 160, 120), effect);
  struct Case {
    const char* Name;
    RECT Source;
  };
  // The source may be larger than the control (the outer corner of a framed window): the
  // control shows its top-left part at scale 1.
  const Case cases[] = {
      {"patches elsewhere", Rect(150, 150, 160, 120)},
      {"larger than the control", Rect(260, 210, 200, 150)},
      {"partly off the screen", Rect(-60, -40, 160, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AimLens(lens, lens.Client, c.Source);
    EXPECT_TRUE(LensShows(lens, ExpectedImage(lens.Client, c.Source, 0, effect)));
  }
}

TEST_F(LensTest, ShowsChangesOnceUncovered) {
  const ColorEffectMatrix effect = Greyscale();
  const RECT first = Rect(120, 120, 160, 120);
  const RECT second = Rect(380, 240, 160, 120);
  TestLens& lens = CreateLens(first, effect);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 0, effect)));
  SetPatchVariant(1);
  // Away from a still lens the screen is read a few rows at a time: wait for one sweep.
  const int sweeps = GetSystemMetrics(SM_CYSCREEN) / LensStandInTiming.SweepRows + 1;
  Pump(static_cast<DWORD>(sweeps * LensStandInTiming.IdleGrabSeconds * 1000) + 200);
  AimLens(lens, second);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(second, second, 1, effect)));
  // What changed under the lens is read once the lens has left it.
  Pump(300);
  AimLens(lens, first);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 1, effect)));
}

TEST_F(LensTest, NeverShowsOwnWindows) {
  const ColorEffectMatrix effect = Invert();
  const RECT lensArea = Rect(120, 120, 160, 120);
  const RECT coverArea = Rect(330, 200, 200, 160);
  TestLens& lens = CreateLens(lensArea, effect);
  // Another window of ours (a status window, a menu) over the patches, for a while.
  HWND cover =
      CreateWindowExA(0, "STATIC", "", WS_POPUP | SS_BLACKRECT, coverArea.left, coverArea.top,
                      coverArea.right - coverArea.left, coverArea.bottom - coverArea.top, nullptr,
                      nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  Pump(300);
  ShowWindow(cover, SW_HIDE);
  DestroyWindow(cover);
  // At once, before anything could be read back there, and again later.
  const RECT over = Rect(350, 220, 160, 120);
  AimLens(lens, over);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(over, over, 0, effect), 300));
  Pump(300);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(over, over, 0, effect)));
}

TEST_F(LensTest, NeverReadsBackItsOwnImage) {
  // Only the delayed whole-screen grab after the jump reads the area the lens left.
  LensStandInTiming.SweepRows = 0;
  const ColorEffectMatrix effect = Invert();
  const RECT first = Rect(120, 120, 160, 120);
  TestLens& lens = CreateLens(first, effect);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 0, effect)));
  // The program below is busy while the lens leaves: for a moment the screen still holds
  // the lens's coloured pixels where the lens was.
  PostMessageA(PatchWindow, PatchStall, 60, 0);
  Sleep(10);
  AimLens(lens, Rect(700, 600, 160, 120));
  Pump(400);
  AimLens(lens, first);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(first, first, 0, effect)));
}

TEST_F(LensTest, NewLensNeverShowsTheOneJustClosed) {
  const RECT first = Rect(120, 120, 160, 120);
  TestLens& closing = CreateLens(first, Invert());
  EXPECT_TRUE(LensShows(closing, ExpectedImage(first, first, 0, Invert())));
  PostMessageA(PatchWindow, PatchStall, 60, 0);
  Sleep(10);
  DestroyWindow(closing.Host);
  Lenses.clear();
  // Opened at once, overlapping where the closed lens still shows on the screen.
  const RECT second = Rect(160, 150, 160, 120);
  TestLens& opened = CreateLens(second, Identity());
  EXPECT_TRUE(LensShows(opened, ExpectedImage(second, second, 0, Identity())));
}

TEST_F(LensTest, DrawsCursorThroughEffect) {
  struct Case {
    const char* Name;
    DWORD Style;
    bool Foreground;  // our lens holds the foreground, so GetCursorInfo names our cursor
    bool CursorShown;
  };
  const Case cases[] = {
      {"MS_SHOWMAGNIFIEDCURSOR, lens in the background",
       WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, false, true},
      {"MS_SHOWMAGNIFIEDCURSOR, lens in the foreground",
       WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, true, true},
      {"without the style", WS_CHILD | WS_VISIBLE, true, false},
  };
  const ColorEffectMatrix effect = Invert();
  const RECT client = Rect(140, 130, 160, 120);
  // Over the lens the cursor is the arrow of our window classes.
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ICONINFO icon = {};
  ASSERT_TRUE(GetIconInfo(arrow, &icon));
  if (icon.hbmMask != nullptr) DeleteObject(icon.hbmMask);
  if (icon.hbmColor != nullptr) DeleteObject(icon.hbmColor);
  const POINT hotspot = {static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TestLens& lens = CreateLens(client, effect, c.Style);
    if (c.Foreground) SetForegroundWindow(lens.Host);
    const POINT at = {client.left + 70, client.top + 50};
    SetCursorPos(at.x, at.y);
    const Expected plain = ExpectedImage(client, client, 0, effect);
    const Expected withCursor = ExpectedImage(client, client, 0, effect, arrow, at, hotspot);
    ASSERT_GT(Mismatches(client, plain, withCursor.Rgb, nullptr), 30)
        << "the cursor image must change the lens visibly";
    EXPECT_TRUE(LensShows(lens, c.CursorShown ? withCursor : plain));
    MoveCursorAway();
    // The cursor leaves the image when it leaves the lens.
    EXPECT_TRUE(LensShows(lens, plain));
    DestroyWindow(lens.Host);
    Lenses.clear();
  }
}

TEST_F(LensTest, RefreshesAtMostOncePerFrame) {
  TestLens& lens = CreateLens(Rect(120, 120, 160, 120), Identity());
  Pump(50);
  LensStandInStats = {};
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 250) LensAfterMessage();
  const DWORD elapsed = GetTickCount() - start;
  const int64_t allowed =
      static_cast<int64_t>(elapsed / (1000.0 * LensStandInTiming.FrameSeconds)) + 2;
  EXPECT_GE(LensStandInStats.Refreshes, 1);
  EXPECT_LE(LensStandInStats.Refreshes, allowed);
  EXPECT_EQ(LensStandInStats.FullGrabs, 0) << "a lens standing still never grabs everything";

  // Right after a refresh, the next call reads nothing.
  const int64_t refreshes = LensStandInStats.Refreshes;
  while (LensStandInStats.Refreshes == refreshes) LensAfterMessage();
  const int64_t grabbed = LensStandInStats.PixelsGrabbed;
  LensAfterMessage();
  EXPECT_EQ(LensStandInStats.PixelsGrabbed, grabbed);

  // A step within the band needs no whole-screen grab; a jump or a resize does, once.
  struct Move {
    const char* Name;
    RECT Client;
    int64_t FullGrabs;
  };
  const Move moves[] = {
      {"small step", Rect(150, 140, 160, 120), 0},
      {"jump", Rect(600, 500, 160, 120), 1},
      {"resize", Rect(600, 500, 300, 200), 1},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.Name);
    LensStandInStats = {};
    AimLens(lens, m.Client);
    Pump(static_cast<DWORD>(1000 * LensStandInTiming.ExposeSeconds) + 200);
    EXPECT_EQ(LensStandInStats.FullGrabs, m.FullGrabs);
  }
}

// The whole program on the stand-in: another program's top-most popup over the lens, and
// within a second the lens stands above it again, never activated, in every window mode.
TEST(LensProgramOnStandIn, ALensCoveredByAnotherProgramsTopMostWindowComesBackOnTop) {
  ExpectCoveredLensComesBackOnTop(LensPath::StandIn);
}

TEST(LensProgramOnStandIn, LeavesCloakedWindowsMenusAndAWindowItCannotBeatAboveIt) {
  ExpectPoliteOnTop(LensPath::StandIn);
}

TEST(LensProgramOnStandIn, TheMenuOpensAtThePointerOrFromTheKeyboardAtTheLensCentre) {
  ExpectContextMenuOpensWhereAsked();
}

}  // namespace
