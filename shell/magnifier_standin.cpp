// The stand-in's screen cache: what it reads of the screen, when, and what it leaves out.
#include "shell/magnifier_standin.h"

#include <cstring>
#include <vector>

#include "shell/lens_renderer.h"
#include "shell/magnifier_standin_state.h"
#include "shell/monitors.h"
#include "shell/topmost.h"
#include "shell/window_names.h"

LensStandInStatsRecord LensStandInStats;
LensStandInTimingRecord LensStandInTiming;
StandInRecord StandIn;

int64_t StandInNow() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

int64_t SecondsToTicks(double seconds) {
  return static_cast<int64_t>(seconds * static_cast<double>(StandIn.Frequency));
}

StandInSchedule StandInTicks() {
  StandInSchedule s;
  s.Frame = SecondsToTicks(LensStandInTiming.FrameSeconds);
  s.Expose = SecondsToTicks(LensStandInTiming.ExposeSeconds);
  s.Moving = SecondsToTicks(LensStandInTiming.MovingSeconds);
  s.IdleGrab = SecondsToTicks(LensStandInTiming.IdleGrabSeconds);
  s.IdleWake = SecondsToTicks(LensStandInTiming.IdleWakeSeconds);
  return s;
}

LensControl* FindControl(HWND window) {
  for (LensControl& control : StandIn.Controls) {
    if (control.Window == window) return &control;
  }
  return nullptr;
}

bool StandInCacheColorAt(POINT point, uint32_t* rgb) {
  const PixelBuffer& c = StandIn.Cache;
  const int x = point.x - StandIn.CacheOrigin.x, y = point.y - StandIn.CacheOrigin.y;
  if (c.Bits == nullptr || x < 0 || y < 0 || x >= c.Width || y >= c.Height) return false;
  const uint8_t* p = c.Bits + (static_cast<size_t>(y) * c.Width + x) * 4;
  *rgb = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  return true;
}

RECT CacheRect() {
  const PixelBuffer& c = StandIn.Cache;
  const POINT& o = StandIn.CacheOrigin;
  return RECT{o.x, o.y, o.x + c.Width, o.y + c.Height};
}

namespace {

void MarkStale(LensControl& control) {
  control.FrameStale = true;
  InvalidateRect(control.Window, nullptr, FALSE);
}

// The part of the image that shows this screen rectangle must be built again.
void MarkDirty(LensControl& control, const RECT& screen) {
  if (control.FrameStale) return;
  RECT part;
  if (!IntersectRect(&part, &screen, &control.Source)) return;
  OffsetRect(&part, -control.Source.left, -control.Source.top);
  RECT frame = {0, 0, control.Frame.Width, control.Frame.Height};
  if (!IntersectRect(&part, &part, &frame)) return;
  UnionRect(&control.Dirty, &control.Dirty, &part);
  InvalidateRect(control.Window, &part, FALSE);
}

BOOL CALLBACK CollectOwnWindow(HWND window, LPARAM param) {
  if (!IsWindowVisible(window) || IsIconic(window)) return TRUE;
  RECT rect;
  if (GetWindowRect(window, &rect) && !IsRectEmpty(&rect)) {
    reinterpret_cast<std::vector<RECT>*>(param)->push_back(rect);
  }
  return TRUE;
}

}  // namespace

// The screen under them shows us, not the scene. The program has one UI thread, and
// asking for its windows alone is several times cheaper under Wine than walking every
// window on the desktop.
std::vector<RECT> OwnWindowRects() {
  std::vector<RECT> rects;
  EnumThreadWindows(GetCurrentThreadId(), CollectOwnWindow, reinterpret_cast<LPARAM>(&rects));
  return rects;
}

void StartStandInClock() {
  ForgetMonitors();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  StandIn.Frequency = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

namespace {

// Windows are only looked at when the screen is read, so "first seen free" is never
// earlier than the window really left.
void LookAtOwnWindows(int64_t now) {
  StandIn.OwnRects = OwnWindowRects();
  std::vector<ScreenRect> own;
  own.reserve(StandIn.OwnRects.size());
  for (const RECT& r : StandIn.OwnRects) own.push_back(ToScreenRect(r));
  RecordCovered(StandIn.Covered, own, now, StandInTicks().Expose);
}

// region = region <mode> rect, with RGN_OR, RGN_AND or RGN_DIFF.
void CombineRect(HRGN region, const RECT& rect, int mode) {
  HRGN part = CreateRectRgnIndirect(&rect);
  CombineRgn(region, region, part, mode);
  DeleteObject(part);
}

}  // namespace

std::vector<RECT> StandInRegionRects(HRGN region) {
  std::vector<RECT> rects;
  DWORD size = GetRegionData(region, 0, nullptr);
  if (size == 0) return rects;
  std::vector<uint8_t> data(size);
  RGNDATA* rgn = reinterpret_cast<RGNDATA*>(data.data());
  if (GetRegionData(region, size, rgn) == 0) return rects;
  const RECT* first = reinterpret_cast<const RECT*>(rgn->Buffer);
  rects.assign(first, first + rgn->rdh.nCount);
  return rects;
}

namespace {

bool EnsureCache() {
  // The monitors as last asked for: the system metrics of the virtual screen cost a
  // display-server round trip each under Wine, and this runs at every refresh.
  const ScreenRect bounds = VirtualScreenBounds(CurrentMonitors());
  const POINT origin = {bounds.Left, bounds.Top};
  const int width = bounds.Width();
  const int height = bounds.Height();
  if (StandIn.Cache.Dc != nullptr && StandIn.Cache.Width == width &&
      StandIn.Cache.Height == height && StandIn.CacheOrigin.x == origin.x &&
      StandIn.CacheOrigin.y == origin.y) {
    return true;
  }
  if (!EnsureBuffer(StandIn.Cache, width, height)) return false;
  StandIn.CacheOrigin = origin;
  // A new screen layout: everything uncovered must be read again.
  StandIn.Times.FullPending = true;
  StandIn.Times.FullDue = 0;
  StandIn.SweepRow = 0;
  return true;
}

// Copies the screen into the cache inside `wanted`, except where our windows are or just
// were; marks the lenses whose source takes in a copied part.
void GrabScreen(HRGN wanted) {
  CombineRect(wanted, CacheRect(), RGN_AND);
  for (const CoveredArea& area : StandIn.Covered) CombineRect(wanted, ToRect(area.Rect), RGN_DIFF);
  std::vector<RECT> rects = StandInRegionRects(wanted);
  if (rects.empty()) return;
  HDC screenDc = GetDC(nullptr);
  if (screenDc == nullptr) return;
  for (const RECT& r : rects) {
    BitBlt(StandIn.Cache.Dc, r.left - StandIn.CacheOrigin.x, r.top - StandIn.CacheOrigin.y,
           r.right - r.left, r.bottom - r.top, screenDc, r.left, r.top, SRCCOPY);
    LensStandInStats.PixelsGrabbed += static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
    for (LensControl& control : StandIn.Controls) MarkDirty(control, r);
  }
  ReleaseDC(nullptr, screenDc);
  GdiFlush();
}

// Lenses showing where the cursor was or is now need a new image. Reading the cursor
// costs a round trip to the X server under Wine (about 0.15 ms), so it is read every
// frame only while it is near a lens or our windows report it moved; otherwise at each
// grab.
void FollowCursor(bool always) {
  const DWORD packed = GetMessagePos();
  const POINT messagePos = {static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
  bool nearLens = false;
  const RECT reach = CursorReach(StandIn.Cursor);
  for (const LensControl& control : StandIn.Controls) {
    RECT overlap;
    if (IntersectRect(&overlap, &reach, &control.Source)) nearLens = true;
  }
  const bool reported =
      messagePos.x != StandIn.MessagePos.x || messagePos.y != StandIn.MessagePos.y;
  StandIn.MessagePos = messagePos;
  if (!always && !nearLens && !reported) return;
  CursorState now = ReadCursor(StandIn.OwnRects);
  const CursorState& before = StandIn.Cursor;
  if (now.Shown == before.Shown && now.Cursor == before.Cursor &&
      now.Position.x == before.Position.x && now.Position.y == before.Position.y) {
    return;
  }
  for (LensControl& control : StandIn.Controls) {
    if (before.Shown) MarkDirty(control, CursorReach(before));
    if (now.Shown) MarkDirty(control, CursorReach(now));
  }
  StandIn.Cursor = now;
}

void Refresh(int64_t now) {
  GrabTimes& times = StandIn.Times;
  times.Refreshed = true;
  times.LastRefresh = now;
  ++LensStandInStats.Refreshes;
  if (StandIn.Cache.Dc == nullptr && !EnsureCache()) return;

  const int margin = LensStandInTiming.BandMargin;
  HRGN wanted = CreateRectRgn(0, 0, 0, 0);
  for (LensControl& control : StandIn.Controls) {
    RECT root;
    const HWND rootWindow = GetAncestor(control.Window, GA_ROOT);
    // Other programs' top-most windows must not stay over the lens unfiltered.
    KeepWindowOnTop(rootWindow);
    if (!GetWindowRect(rootWindow, &root)) continue;
    const RECT& last = control.RootRect;
    if (!control.RootKnown || !EqualRect(&root, &last)) times.LastMove = now;
    if (control.RootKnown && IsJump(ToScreenRect(last), ToScreenRect(root), margin)) {
      // The band did not cover where the lens went, and a large area may have come free;
      // read everything once the windows below have repainted.
      times.FullPending = true;
      times.FullDue = now + StandInTicks().Expose;
    }
    control.RootRect = root;
    control.RootKnown = true;
    RECT band = root;
    InflateRect(&band, margin, margin);
    CombineRect(wanted, band, RGN_OR);
    // A lens that follows the mouse looks away from itself.
    CombineRect(wanted, control.Source, RGN_OR);
  }
  const GrabKind grab = GrabDue(times, StandInTicks(), now);
  if (grab != GrabKind::None && EnsureCache()) {
    times.LastGrab = now;
    LookAtOwnWindows(now);
    if (grab == GrabKind::Full) {
      times.FullPending = false;
      ++LensStandInStats.FullGrabs;
      CombineRect(wanted, CacheRect(), RGN_OR);
    } else if (LensStandInTiming.SweepRows > 0) {
      // The rest of the screen, a few rows at a time, so that a maximised lens finds
      // recent content everywhere.
      if (StandIn.SweepRow >= StandIn.Cache.Height) StandIn.SweepRow = 0;
      RECT rows = CacheRect();
      rows.top += StandIn.SweepRow;
      rows.bottom = rows.top + LensStandInTiming.SweepRows;
      StandIn.SweepRow += LensStandInTiming.SweepRows;
      CombineRect(wanted, rows, RGN_OR);
    }
    GrabScreen(wanted);
  }
  DeleteObject(wanted);
  FollowCursor(grab != GrabKind::None);
  ArmTimer(now);
}

bool Load() { return true; }

bool Initialize() {
  if (StandIn.ClassRegistered) return true;
  StartStandInClock();
  return RegisterMagnifierClass();
}

void Uninitialize() {
  for (LensControl& control : StandIn.Controls) {
    FreeBuffer(control.Frame);
    FreeBuffer(control.Beneath);
  }
  FreeBuffer(StandIn.Cache);
  UnregisterMagnifierClass();
  ForgetCursorHotspot();
  StandIn = {};
}

// The stand-in always shows the source at scale 1.
void SetWindowTransformIdentity(HWND) {}

void SetWindowSource(HWND control, RECT source) {
  LensControl* lens = FindControl(control);
  if (lens == nullptr || EqualRect(&lens->Source, &source)) return;
  lens->Source = source;
  MarkStale(*lens);
}

void SetColorEffect(HWND control, const ColorEffectMatrix& effect) {
  LensControl* lens = FindControl(control);
  if (lens == nullptr) return;
  lens->Effect = effect;
  MarkStale(*lens);
}

// The main window is still hidden, so the own-window rule leaves it out already.
void PrepareFirstShow() {
  if (!EnsureCache()) return;
  const int64_t now = StandInNow();
  // Areas our windows have only just left are still excluded (a lens closed a moment
  // ago may still be on the screen).
  LookAtOwnWindows(now);
  const RECT all = CacheRect();
  HRGN wanted = CreateRectRgnIndirect(&all);
  GrabScreen(wanted);
  DeleteObject(wanted);
  ++LensStandInStats.FullGrabs;
  // What was left out is read once the windows below have repainted it.
  StandIn.Times.FullPending = false;
  for (const CoveredArea& area : StandIn.Covered) {
    if (area.LeftAt != 0) StandIn.Times.FullPending = true;
  }
  StandIn.Times.FullDue = now + StandInTicks().Expose;
  for (LensControl& control : StandIn.Controls) control.RootKnown = false;
  StandIn.Cursor = ReadCursor(StandIn.OwnRects);
}

void AfterMessage() {
  if (StandIn.Controls.empty()) return;
  const int64_t now = StandInNow();
  if (!RefreshDue(StandIn.Times, StandInTicks(), now)) {
    // Too soon for the display; make sure the last state is still picked up if no
    // further message comes.
    if (!StandIn.TimerArmed) {
      SetRefreshTimer(StandIn.Times.LastRefresh + StandInTicks().Frame, now);
    }
    return;
  }
  Refresh(now);
}

void NothingFor(HWND) {}

}  // namespace

const LensRenderer StandInRenderer = [] {
  LensRenderer r{};
  r.Load = Load;
  r.Initialize = Initialize;
  r.Uninitialize = Uninitialize;
  r.SetWindowTransformIdentity = SetWindowTransformIdentity;
  r.SetWindowSource = SetWindowSource;
  r.SetColorEffect = SetColorEffect;
  r.PrepareFirstShow = PrepareFirstShow;
  r.AfterMessage = AfterMessage;
  r.ControlClass = LENS_MAGNIFIER_CLASS;
  r.ControlReady = NothingFor;
  r.CopyFrame = CopyControlFrame;
  r.ServesScreenValues = true;
  // A capture of the lens's place shows this control as the user sees it.
  r.CopyTakesFrame = false;
  r.CanHighlight = true;
  r.ReadsThroughCache = true;
  r.ExcludesItselfFromCapture = false;
  r.RefreshesItself = true;
  return r;
}();
