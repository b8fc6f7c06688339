// Exact colours under Wine: the program's own renderer over the colour patches shows
// encode(clip(M . decode(patch))), pixel for pixel what the linear-light kernel (the one
// chromavue-sim --linear runs) makes of the same colours; and its capture probe, through
// fake captures that do and do not leave the program's windows out.
#include <cmath>
#include <utility>

#include "shell/advanced_color.h"
#include "shell/magnifier_standin_cache.h"
#include "shell/own_renderer.h"
#include "shell/monitors.h"
#include "shell/lens.h"
#include "shell/session_watch.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "transform/color_effect.h"
#include "tests/windows/lens/lens_fixture.h"
#include "tests/windows/lens/lens_program.h"

namespace {

// Machado, Oliveira and Fernandes 2009, protanopia (severity 1), as its rows act on a
// column vector; the lens's layout is the transpose.
ColorEffectMatrix MachadoProtanopia() {
  const double rows[3][3] = {{0.152286, 1.052583, -0.204868},
                             {0.114503, 0.786281, 0.109216},
                             {-0.003882, -0.048116, 1.051998}};
  ColorEffectMatrix e;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) e.M[i][j] = static_cast<float>(rows[j][i]);
  }
  return e;
}

const NamedEffect ExactEffects[] = {{"identity", Identity()},
                                    {"greyscale", Greyscale()},
                                    {"swap with offset", SwapWithOffset()},
                                    {"Machado protanopia", MachadoProtanopia()}};

// encode(clip(M . decode(rgb))) in double precision, written out here rather than taken
// from the kernel's reference.
uint32_t LinearLight(const ColorEffectMatrix& e, uint32_t rgb) {
  double in[4] = {SrgbToLinear(((rgb >> 16) & 0xFF) / 255.0),
                  SrgbToLinear(((rgb >> 8) & 0xFF) / 255.0), SrgbToLinear((rgb & 0xFF) / 255.0),
                  0.0};
  uint32_t out = 0;
  for (int j = 0; j < 3; ++j) {
    double v = e.M[4][j];
    for (int i = 0; i < 4; ++i) v += in[i] * e.M[i][j];
    v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    out = (out << 8) | static_cast<uint32_t>(std::lround(LinearToSrgb(v) * 255.0));
  }
  return out;
}

int LevelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

// Every 7th pixel of the lens over a patch shows the formula's colour within 2 levels.
void ExpectFormulaWithinTwoLevels(const RECT& client, const ColorEffectMatrix& effect) {
  const std::vector<uint32_t> shown = ReadScreen(client);
  const int w = client.right - client.left;
  int checked = 0;
  for (int y = client.top; y < client.bottom; y += 7) {
    for (int x = client.left; x < client.right; x += 7) {
      uint32_t patch = 0;
      if (!PatchAt(x, y, 0, &patch)) continue;
      const uint32_t got = shown[static_cast<size_t>(y - client.top) * w + (x - client.left)];
      EXPECT_LE(LevelDistance(got, LinearLight(effect, patch)), 2)
          << "patch " << std::hex << patch << " shows " << got;
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

// What the fakes saw.
std::vector<std::pair<HWND, DWORD>> AffinityCalls;
int Captures = 0;
std::vector<DWORD> ReadRops;
int FailedReadCalls = 0;

DWORD AffinityOf(HWND window) {
  DWORD last = LensAffinityNone;
  for (const auto& call : AffinityCalls) {
    if (call.first == window) last = call.second;
  }
  return last;
}

bool Excluded() {
  return !AffinityCalls.empty() && AffinityCalls.back().second == LensAffinityExcludeFromCapture;
}

bool Available() { return true; }
bool Unavailable() { return false; }
bool NotRemote() { return false; }
bool Remote() { return true; }
bool Composed() { return true; }
bool NotComposed() { return false; }
bool RecordAffinity(HWND window, DWORD affinity) {
  AffinityCalls.push_back({window, affinity});
  return true;
}
bool RefuseAffinity(HWND window, DWORD affinity) {
  AffinityCalls.push_back({window, affinity});
  return false;
}
// The screen as Wine reads it, the rop recorded.
bool RecordRead(HDC target, POINT at, const RECT& screen, DWORD rop) {
  ReadRops.push_back(rop);
  return SystemCapture.ReadScreen(target, at, screen, rop);
}
// A read that fails and leaves the target as it was.
bool FailRead(HDC, POINT, const RECT&, DWORD) {
  ++FailedReadCalls;
  return false;
}
std::vector<uint32_t> Beneath(const RECT& area) {
  std::vector<uint32_t> pixels;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      uint32_t rgb = 0;
      PatchAt(x, y, 0, &rgb);
      pixels.push_back(rgb);
    }
  }
  return pixels;
}
// A system that ignores the exclusion: the capture is the screen as it shows, lens and all.
bool CaptureEverything(const RECT& area, std::vector<uint32_t>& pixels) {
  ++Captures;
  pixels = ReadScreen(area);
  return true;
}
// One that honours it: the screen as it shows until the lens is excluded, then what lies
// beneath the lens, the patches.
bool CaptureHonouring(const RECT& area, std::vector<uint32_t>& pixels) {
  ++Captures;
  pixels = Excluded() ? Beneath(area) : ReadScreen(area);
  return true;
}
// The same, with the first composition after the exclusion still showing the lens.
int StaleLeft = 0;
bool CaptureHonouringLate(const RECT& area, std::vector<uint32_t>& pixels) {
  ++Captures;
  pixels = Excluded() && StaleLeft-- <= 0 ? Beneath(area) : ReadScreen(area);
  return true;
}
// One that never shows the lens (another window covers it, or the capture is of another
// desktop): whether the exclusion works cannot be told from it.
bool CaptureBeneath(const RECT& area, std::vector<uint32_t>& pixels) {
  ++Captures;
  pixels = Beneath(area);
  return true;
}
bool CaptureFails(const RECT&, std::vector<uint32_t>&) {
  ++Captures;
  return false;
}

OwnCaptureSystem Honouring() {
  return {Available, RecordAffinity, CaptureHonouring, NotRemote, Composed, RecordRead};
}

// Runs the loop until the probe has decided.
void AwaitProbe() {
  for (int i = 0; i < 100 && OwnProbe.Running; ++i) Pump(20);
  EXPECT_FALSE(OwnProbe.Running);
}

class ExactLensTest : public LensTest {
 protected:
  void SetUp() override {
    LensTest::SetUp();
    AffinityCalls.clear();
    Captures = 0;
    ReadRops.clear();
    FailedReadCalls = 0;
    OwnCapture = SystemCapture;
  }
  void TearDown() override {
    for (TestLens& lens : Lenses) DestroyWindow(lens.Host);
    Lenses.clear();
    LensUseOwnRenderer(false);
    OwnCapture = SystemCapture;
    LensTest::TearDown();
  }

  // A lens as exact colours build it: the own renderer takes over, its control goes in,
  // and once the lens shows the probe decides how the screen is read.
  TestLens& CreateExactLens(const RECT& client, const ColorEffectMatrix& effect,
                            const RECT* source = nullptr) {
    EXPECT_TRUE(LensUseOwnRenderer(true));
    EXPECT_STREQ(LensControlClass(), LENS_OWN_CLASS);
    TestLens lens;
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    lens.Host =
        CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST, HostClass, "lens", WS_POPUP, client.left,
                        client.top, w, h, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetLayeredWindowAttributes(lens.Host, 0, 255, LWA_ALPHA);
    lens.Control = CreateWindowExA(0, LensControlClass(), "MagnifierWindow",
                                   WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, 0, 0, w, h,
                                   lens.Host, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(lens.Control, nullptr);
    LensSetWindowTransformIdentity(lens.Control);
    LensSetColorEffect(lens.Control, effect);
    LensPrepareFirstShow();
    ShowWindow(lens.Host, SW_SHOWNOACTIVATE);
    AimLens(lens, client, source != nullptr ? *source : client);
    Pump(50);
    LensControlReady(lens.Control);
    AwaitProbe();
    Lenses.push_back(lens);
    return Lenses.back();
  }
};

// Under Wine the program's windows stay in every capture: the probe finds its pattern
// (or the system refuses the exclusion, or is too old to ask) and the renderer reads
// through the stand-in's cache.
// The image is the linear-light kernel's, and within 2 levels of the formula.
TEST_F(ExactLensTest, ShowsTheMatrixInLinearLightOverThePatches) {
  // Across most patches and their edges, and large enough to be split across threads.
  const RECT client = Rect(110, 105, 460, 300);
  ASSERT_GE(460 * 300, ExactBandPixels);
  TestLens& lens = CreateExactLens(client, Identity());
  EXPECT_TRUE(LensUsesOwnRenderer());
  EXPECT_FALSE(LensReadsScreenDirectly());
  // Wine 8 takes the exclusion and ignores it, Wine 10 refuses it; either way the lens was
  // seen in a capture before.
  EXPECT_TRUE(!OwnProbe.Ran || OwnProbe.PatternSeen || OwnProbe.Refused);
  EXPECT_EQ(OwnProbe.ControlSeen, OwnProbe.Ran);
  for (const NamedEffect& effect : ExactEffects) {
    SCOPED_TRACE(effect.Name);
    LensSetColorEffect(lens.Control, effect.Effect);
    const Expected kernel =
        ExpectedImage(client, client, 0, effect.Effect, nullptr, {0, 0}, {0, 0}, true);
    EXPECT_TRUE(LensShows(lens, kernel));
    ExpectFormulaWithinTwoLevels(client, effect.Effect);
  }
  // Back to the renderer of the start: screen values again, as without exact colours.
  DestroyWindow(lens.Control);
  ASSERT_TRUE(LensUseOwnRenderer(false));
  EXPECT_TRUE(LensUsesStandIn());
  EXPECT_STREQ(LensControlClass(), LENS_MAGNIFIER_CLASS);
  lens.Control = CreateWindowExA(0, LensControlClass(), "MagnifierWindow",
                                 WS_CHILD | WS_VISIBLE | LENS_MS_SHOWMAGNIFIEDCURSOR, 0, 0,
                                 client.right - client.left, client.bottom - client.top, lens.Host,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
  LensSetColorEffect(lens.Control, MachadoProtanopia());
  AimLens(lens, client);
  EXPECT_TRUE(LensShows(lens, ExpectedImage(client, client, 0, MachadoProtanopia())));
}

// The probe, against systems that do and do not leave the lens out of a capture. Only the
// lens's own window is ever excluded: the other windows of the program stay in captures.
TEST_F(ExactLensTest, ProbeReadsTheScreenOnlyWhereThePatternIsLeftOut) {
  const struct {
    const char* Name;
    OwnCaptureSystem System;
    int Stale;
    bool Direct;
    bool Captured;
    bool Asked;  // the affinity was set at all
  } cases[] = {
      {"exclusion honoured", Honouring(), 0, true, true, true},
      {"honoured a frame late",
       {Available, RecordAffinity, CaptureHonouringLate, NotRemote, Composed, RecordRead},
       1,
       true,
       true,
       true},
      {"the lens never in a capture (no positive control)",
       {Available, RecordAffinity, CaptureBeneath, NotRemote, Composed, RecordRead},
       0,
       false,
       true,
       false},
      {"exclusion ignored",
       {Available, RecordAffinity, CaptureEverything, NotRemote, Composed, RecordRead},
       0,
       false,
       true,
       true},
      {"capture fails",
       {Available, RecordAffinity, CaptureFails, NotRemote, Composed, RecordRead},
       0,
       false,
       true,
       false},
      {"affinity refused",
       {Available, RefuseAffinity, CaptureHonouring, NotRemote, Composed, RecordRead},
       0,
       false,
       true,
       true},
      {"Windows before 10 2004",
       {Unavailable, RecordAffinity, CaptureHonouring, NotRemote, Composed, RecordRead},
       0,
       false,
       false,
       false},
      {"remote session",
       {Available, RecordAffinity, CaptureHonouring, Remote, Composed, RecordRead},
       0,
       false,
       false,
       false},
  };
  const RECT client = Rect(150, 130, 200, 150);
  // One more window of the program's thread, as the status window is, away from the lens.
  const HWND other =
      CreateWindowExA(WS_EX_TOPMOST, HostClass, "status", WS_POPUP | WS_VISIBLE, 700, 600, 120, 40,
                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    AffinityCalls.clear();
    Captures = 0;
    StaleLeft = c.Stale;
    OwnCapture = c.System;
    TestLens& lens = CreateExactLens(client, Invert());
    EXPECT_EQ(LensReadsScreenDirectly(), c.Direct);
    EXPECT_EQ(Captures > 0, c.Captured);
    EXPECT_EQ(OwnProbe.Remote, c.System.RemoteSession == Remote);
    // A capture that fails is not tried again.
    if (c.System.Capture == CaptureFails) {
      EXPECT_EQ(Captures, 1);
    }
    // Seen before the exclusion, then missed twice.
    if (c.Direct) {
      EXPECT_TRUE(OwnProbe.ControlSeen);
      EXPECT_GE(Captures, 3 + c.Stale);
    }
    if (c.Captured) {
      // The pattern sat in the middle of the lens.
      EXPECT_EQ(OwnProbe.Area.left, 150 + (200 - 32) / 2);
      EXPECT_EQ(OwnProbe.Area.top, 130 + (150 - 32) / 2);
    }
    EXPECT_EQ(!AffinityCalls.empty(), c.Asked);
    for (const auto& call : AffinityCalls) EXPECT_EQ(call.first, lens.Host);
    EXPECT_EQ(AffinityOf(other), LensAffinityNone);
    // Excluded while the screen is read directly; otherwise the windows are as before.
    EXPECT_EQ(AffinityOf(lens.Host), c.Direct ? LensAffinityExcludeFromCapture : LensAffinityNone);
    DestroyWindow(lens.Control);
    ASSERT_TRUE(LensUseOwnRenderer(false));
    // Switched off, a user's screenshots show the program again.
    EXPECT_EQ(AffinityOf(lens.Host), LensAffinityNone);
    EXPECT_FALSE(LensReadsScreenDirectly());
    DestroyWindow(lens.Host);
    Lenses.clear();
  }
  DestroyWindow(other);
}

// The pattern goes where none of the program's windows covers the lens (the status window
// sits over its centre in some modes), and nowhere when they cover all of it.
TEST_F(ExactLensTest, ProbeLooksWhereNothingOfOursCoversTheLens) {
  const RECT client = Rect(150, 130, 200, 150);
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "covered everywhere" : "covered in the middle");
    AffinityCalls.clear();
    Captures = 0;
    OwnCapture = Honouring();
    const RECT over = all ? Rect(140, 120, 220, 170) : Rect(230, 190, 40, 30);
    const HWND status =
        CreateWindowExA(WS_EX_TOPMOST, HostClass, "status", WS_POPUP | WS_VISIBLE, over.left,
                        over.top, over.right - over.left, over.bottom - over.top, nullptr, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
    TestLens& lens = CreateExactLens(client, Invert());
    RECT overlap;
    if (all) {
      EXPECT_EQ(Captures, 0);
      EXPECT_FALSE(LensReadsScreenDirectly());
    } else {
      EXPECT_TRUE(LensReadsScreenDirectly());
      EXPECT_FALSE(IntersectRect(&overlap, &OwnProbe.Area, &over));
    }
    DestroyWindow(lens.Control);
    ASSERT_TRUE(LensUseOwnRenderer(false));
    DestroyWindow(lens.Host);
    DestroyWindow(status);
    Lenses.clear();
  }
}

// A session connected remotely leaves the lens in every capture (a remote viewer would
// see it black or not at all); connected at the console again, the probe looks anew.
TEST_F(ExactLensTest, ARemoteConnectionTakesTheExclusionAway) {
  OwnCapture = Honouring();
  const RECT client = Rect(150, 130, 200, 150);
  TestLens& lens = CreateExactLens(client, Invert());
  ASSERT_TRUE(LensReadsScreenDirectly());
  const HWND watch = FindWindowA(LENS_SESSION_WATCH_CLASS, nullptr);
  ASSERT_NE(watch, nullptr);
  const struct {
    const char* Name;
    WPARAM Event;
    bool (*RemoteNow)();
    bool Direct;
  } steps[] = {{"remote connect", 0x3, Remote, false}, {"console connect", 0x1, NotRemote, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    OwnCapture.RemoteSession = step.RemoteNow;
    SendMessageA(watch, WM_WTSSESSION_CHANGE, step.Event, 0);
    AwaitProbe();
    EXPECT_EQ(LensReadsScreenDirectly(), step.Direct);
    EXPECT_EQ(AffinityOf(lens.Host),
              step.Direct ? LensAffinityExcludeFromCapture : LensAffinityNone);
    EXPECT_EQ(OwnProbe.Remote, !step.Direct);
  }
}

// Read directly, the lens follows what changes beneath it while it stands still. The
// source lies away from the lens, since under Wine a capture would hold the lens itself.
// A read that fails keeps the last image instead of a black one.
TEST_F(ExactLensTest, ReadingTheScreenDirectlySeesChangesBeneathAStillLens) {
  OwnCapture = Honouring();
  const RECT client = Rect(700, 500, 160, 120);
  const RECT source = Rect(140, 120, 160, 120);
  TestLens& lens = CreateExactLens(client, MachadoProtanopia(), &source);
  ASSERT_TRUE(LensReadsScreenDirectly());
  lens.Client = client;
  for (int variant : {0, 1, 2}) {
    SCOPED_TRACE(variant);
    SetPatchVariant(variant);
    EXPECT_TRUE(LensShows(
        lens,
        ExpectedImage(client, source, variant, MachadoProtanopia(), nullptr, {0, 0}, {0, 0}, true),
        2000, true));
  }
  // With composition, no CAPTUREBLT (it makes the cursor blink); without, layered windows
  // need it.
  ASSERT_FALSE(ReadRops.empty());
  for (DWORD rop : ReadRops) EXPECT_EQ(rop, static_cast<DWORD>(SRCCOPY));
  OwnCapture.CompositionOn = NotComposed;
  ReadRops.clear();
  SetPatchVariant(1);
  EXPECT_TRUE(LensShows(
      lens, ExpectedImage(client, source, 1, MachadoProtanopia(), nullptr, {0, 0}, {0, 0}, true),
      2000, true));
  ASSERT_FALSE(ReadRops.empty());
  for (DWORD rop : ReadRops) EXPECT_EQ(rop, static_cast<DWORD>(SRCCOPY | CAPTUREBLT));
  // One of the program's other windows (as the status window) over part of the source:
  // it stays in captures, and is not read; the lens shows what was there before it.
  ReadRops.clear();
  const HWND status = CreateWindowExA(WS_EX_TOPMOST, HostClass, "status", WS_POPUP | WS_VISIBLE,
                                      source.left + 20, source.top + 20, 60, 40, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
  UpdateWindow(status);
  Pump(300);
  ASSERT_FALSE(ReadRops.empty());
  EXPECT_TRUE(LensShows(
      lens, ExpectedImage(client, source, 1, MachadoProtanopia(), nullptr, {0, 0}, {0, 0}, true),
      2000, true));
  DestroyWindow(status);
  // The reads fail: what was read last stays, under the matrix as it is now.
  OwnCapture.ReadScreen = FailRead;
  SetPatchVariant(2);
  LensSetColorEffect(lens.Control, Greyscale());
  Pump(300);
  EXPECT_GT(FailedReadCalls, 0);
  EXPECT_TRUE(
      LensShows(lens, ExpectedImage(client, source, 1, Greyscale(), nullptr, {0, 0}, {0, 0}, true),
                2000, true));
  SetPatchVariant(0);
}

// Still, the lens reads the screen again only now and then, however often the display's
// clock asks for a paint, and at once when the system reports a change.
TEST_F(ExactLensTest, AStillLensReadsTheScreenOnlyWhenItMayHaveChanged) {
  OwnCapture = Honouring();
  const RECT client = Rect(700, 500, 160, 120);
  const RECT source = Rect(140, 120, 160, 120);
  TestLens& lens = CreateExactLens(client, MachadoProtanopia(), &source);
  ASSERT_TRUE(LensReadsScreenDirectly());
  Pump(150);
  ReadRops.clear();
  const DWORD start = GetTickCount();
  for (int i = 0; i < 30; ++i) {
    InvalidateRect(lens.Control, nullptr, FALSE);
    UpdateWindow(lens.Control);
    Sleep(16);
  }
  const size_t reads = ReadRops.size();
  const DWORD spent = GetTickCount() - start;
  // One read every 100 ms at most, and one more.
  EXPECT_LE(reads, static_cast<size_t>(spent / 100 + 2)) << spent << " ms";
  EXPECT_GE(reads, 2u);
  Sleep(20);
  ReadRops.clear();
  StandInNoteScreenChange();
  UpdateWindow(lens.Control);
  EXPECT_EQ(ReadRops.size(), 1u);
}

// Filling the cache hides the lens a moment; the window that was active stays active.
TEST_F(ExactLensTest, FillingTheCacheLeavesTheActiveWindowActive) {
  const RECT client = Rect(150, 130, 200, 150);
  OwnCapture = {Unavailable, RecordAffinity, CaptureFails, NotRemote, Composed, RecordRead};
  ASSERT_TRUE(LensUseOwnRenderer(true));
  LensUninitialize();  // an empty cache, as after the real API served
  ASSERT_TRUE(LensInitialize());
  ASSERT_TRUE(LensUseOwnRenderer(true));
  TestLens lens;
  lens.Host = CreateWindowExA(WS_EX_TOPMOST, HostClass, "lens", WS_POPUP, client.left, client.top,
                              200, 150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  lens.Control =
      CreateWindowExA(0, LensControlClass(), "MagnifierWindow", WS_CHILD | WS_VISIBLE, 0, 0, 200,
                      150, lens.Host, nullptr, GetModuleHandleA(nullptr), nullptr);
  // A window for the activation to pass to while the lens is hidden.
  const HWND other = CreateWindowExA(0, HostClass, "other", WS_POPUP | WS_VISIBLE, 700, 600, 120,
                                     40, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ShowWindow(lens.Host, SW_SHOW);
  SetForegroundWindow(lens.Host);
  // No message yet: the cache is still empty, as when the control has just replaced the
  // real API's.
  ASSERT_EQ(GetForegroundWindow(), lens.Host);
  LensControlReady(lens.Control);
  Pump(300);
  EXPECT_EQ(GetForegroundWindow(), lens.Host);
  DestroyWindow(other);
  Lenses.push_back(lens);
}

// The program itself over the patches: key X puts the linear-light image on the lens, for
// the transform it shows; X again brings back the image it shows without exact colours.
TEST_F(LensTest, KeyXInTheProgramShowsTheTransformInLinearLight) {
  ShellState = {};
  ShellState.ColorSpaceShown = false;
  ShellState.WindowRect = Rect(110, 70, 460, 360);
  StartTransformRecords();
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNOACTIVATE));
  const HWND main = ShellState.MainWindow;
  SendMessageA(main, WM_KEYDOWN, 'S', 0);
  TestLens view;
  view.Host = main;
  GetClientRect(ShellState.MagnifierControl, &view.Client);
  MapWindowPoints(ShellState.MagnifierControl, nullptr, reinterpret_cast<POINT*>(&view.Client), 2);
  const RECT client = view.Client;
  const std::string title = [&] {
    char text[200] = {};
    GetWindowTextA(main, text, sizeof text);
    return std::string(text);
  }();
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "X pressed" : "X pressed again");
    SendMessageA(main, WM_KEYDOWN, 'X', 0);
    ASSERT_EQ(LensUsesOwnRenderer(), exact);
    view.Control = ShellState.MagnifierControl;
    const ColorEffectMatrix shown = ShownColorEffect();
    EXPECT_TRUE(LensShows(
        view, ExpectedImage(client, client, 0, shown, nullptr, {0, 0}, {0, 0}, exact), 3000));
    if (exact) ExpectFormulaWithinTwoLevels(client, shown);
    char text[200] = {};
    GetWindowTextA(main, text, sizeof text);
    EXPECT_EQ(text, exact ? title + " - Exact Colours" : title);
  }
  DestroyShellWindows();
  ShellState = {};
}

// The monitor's advanced colour as the system may answer: the call fails (older Wines and
// Windows lack it), advanced colour is not supported, supported but off, on, or forced off.
LONG QueryFails(HMONITOR, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO*) { return ERROR_NOT_SUPPORTED; }
LONG NotSupported(HMONITOR, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO* info) {
  info->value = 0;
  return ERROR_SUCCESS;
}
LONG SupportedOff(HMONITOR, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO* info) {
  info->value = 0;
  info->advancedColorSupported = 1;
  return ERROR_SUCCESS;
}
LONG Enabled(HMONITOR, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO* info) {
  info->value = 0;
  info->advancedColorSupported = 1;
  info->advancedColorEnabled = 1;
  return ERROR_SUCCESS;
}
LONG ForcedOff(HMONITOR, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO* info) {
  Enabled(nullptr, info);
  info->advancedColorForceDisabled = 1;
  return ERROR_SUCCESS;
}

// On a monitor with advanced colour on, GDI's reads are tone-mapped: X keeps screen values
// and the title says why; elsewhere X gives linear light.
TEST_F(LensTest, ExactColorsFallBackToScreenValuesOnAnAdvancedColorMonitor) {
  const struct {
    const char* Name;
    LONG (*Query)(HMONITOR, DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO*);
    bool Hdr;
  } cases[] = {{"query fails", QueryFails, false},
               {"not supported", NotSupported, false},
               {"supported, off", SupportedOff, false},
               {"on", Enabled, true},
               {"forced off", ForcedOff, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    AdvancedColor.Query = c.Query;
    ShellState = {};
    ShellState.ColorSpaceShown = false;
    ShellState.WindowRect = Rect(110, 70, 460, 360);
    StartTransformRecords();
    ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNOACTIVATE));
    const HWND main = ShellState.MainWindow;
    char before[200] = {};
    GetWindowTextA(main, before, sizeof before);
    SendMessageA(main, WM_KEYDOWN, 'X', 0);
    EXPECT_TRUE(ShellState.ExactColors);
    EXPECT_EQ(LensUsesOwnRenderer(), !c.Hdr);
    char after[200] = {};
    GetWindowTextA(main, after, sizeof after);
    EXPECT_EQ(std::string(after),
              std::string(before) + (c.Hdr ? " - Exact colours off (HDR)" : " - Exact Colours"));
    SendMessageA(main, WM_KEYDOWN, 'X', 0);
    EXPECT_FALSE(LensUsesOwnRenderer());
    GetWindowTextA(main, after, sizeof after);
    EXPECT_STREQ(after, before);
    DestroyShellWindows();
    ShellState = {};
  }
  AdvancedColor = SystemAdvancedColor;
}

// The monitor's advanced colour changes (the user turns HDR on, or the lens goes to another
// monitor): at the next aim after the display change, exact colours follow.
TEST_F(LensTest, ExactColorsFollowTheMonitorsAdvancedColor) {
  AdvancedColor.Query = NotSupported;
  ShellState = {};
  ShellState.ColorSpaceShown = false;
  ShellState.WindowRect = Rect(110, 70, 460, 360);
  StartTransformRecords();
  ASSERT_TRUE(CreateShellWindows(GetModuleHandleA(nullptr), SW_SHOWNOACTIVATE));
  const HWND main = ShellState.MainWindow;
  SendMessageA(main, WM_KEYDOWN, 'X', 0);
  ASSERT_TRUE(LensUsesOwnRenderer());
  for (bool hdr : {true, false}) {
    SCOPED_TRACE(hdr ? "HDR turned on" : "HDR turned off");
    AdvancedColor.Query = hdr ? Enabled : NotSupported;
    AimLens();
    // Asked again only after a display change or a move to another monitor.
    EXPECT_EQ(LensUsesOwnRenderer(), hdr);
    ForgetMonitors();
    AimLens();
    EXPECT_EQ(LensUsesOwnRenderer(), !hdr);
    EXPECT_TRUE(ShellState.ExactColors);
    char title[200] = {};
    GetWindowTextA(main, title, sizeof title);
    EXPECT_EQ(std::string(title).find("Exact colours off (HDR)") != std::string::npos, hdr);
  }
  DestroyShellWindows();
  ShellState = {};
  AdvancedColor = SystemAdvancedColor;
}

}  // namespace
