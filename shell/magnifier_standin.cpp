#include "shell/magnifier_standin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/magnification.h"
#include "shell/monitors.h"
#include "transform/pixel_kernel.h"

LensStandInStatsRecord LensStandInStats;
LensStandInTimingRecord LensStandInTiming;

namespace {

constexpr UINT_PTR RefreshTimerId = 1;
constexpr int CursorReachPixels = 64;  // box around the cursor position that its image can touch

// A 32-bpp top-down DIB section selected into its own memory DC.
struct PixelBuffer {
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
};

// One magnifier control of the stand-in class.
struct LensControl {
  HWND Window = nullptr;
  RECT Source = {0, 0, 0, 0};
  ColorEffectMatrix Effect;
  PixelBuffer Frame;          // the last image shown: cache part, cursor, then the matrix
  bool FrameStale = true;     // the whole image must be built again
  RECT Dirty = {0, 0, 0, 0};  // or only this part of it (frame coordinates)
  int64_t LastBlit = 0;
  RECT RootRect = {0, 0, 0, 0};
  bool RootKnown = false;
};

// An area one of the program's windows covers or lately covered.
struct CoveredArea {
  RECT Rect;
  int64_t LeftAt;  // when first seen free again; 0 while still covered
};

struct CursorState {
  HCURSOR Cursor = nullptr;
  POINT Position = {0, 0};
  POINT Hotspot = {0, 0};
  bool Shown = false;
};

struct StandInRecord {
  bool ClassRegistered = false;
  PixelBuffer Cache;           // the virtual screen as last seen where nothing of ours covered it
  POINT CacheOrigin = {0, 0};  // the virtual screen's top-left corner (negative left of or
                               // above the primary monitor)
  std::vector<LensControl> Controls;
  std::vector<CoveredArea> Covered;
  std::vector<RECT> OwnRects;  // our visible top-level windows at the last look
  int64_t LastGrab = 0;
  int64_t LastMove = 0;
  POINT MessagePos = {0, 0};
  int64_t Frequency = 1;
  bool Refreshed = false;
  int64_t LastRefresh = 0;
  bool FullGrabPending = false;
  int64_t FullGrabDue = 0;
  int SweepRow = 0;
  CursorState Cursor;
  HCURSOR HotspotCursor = nullptr;
  bool HotspotUsable = false;
  POINT Hotspot = {0, 0};
  bool TimerArmed = false;
  int64_t TimerDue = 0;
};

StandInRecord StandIn;

int64_t Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

int64_t SecondsToTicks(double seconds) {
  return static_cast<int64_t>(seconds * static_cast<double>(StandIn.Frequency));
}

void FreeBuffer(PixelBuffer& buffer) {
  if (buffer.Dc != nullptr) {
    SelectObject(buffer.Dc, buffer.OldBitmap);
    DeleteDC(buffer.Dc);
  }
  if (buffer.Bitmap != nullptr) DeleteObject(buffer.Bitmap);
  buffer = {};
}

bool EnsureBuffer(PixelBuffer& buffer, int width, int height) {
  if (buffer.Dc != nullptr && buffer.Width == width && buffer.Height == height) return true;
  FreeBuffer(buffer);
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    DeleteObject(bitmap);
    return false;
  }
  buffer.Dc = dc;
  buffer.Bitmap = bitmap;
  buffer.OldBitmap = SelectObject(dc, bitmap);
  buffer.Bits = static_cast<uint8_t*>(bits);
  buffer.Width = width;
  buffer.Height = height;
  std::memset(buffer.Bits, 0, static_cast<size_t>(width) * height * 4);
  return true;
}

LensControl* FindControl(HWND window) {
  for (LensControl& control : StandIn.Controls) {
    if (control.Window == window) return &control;
  }
  return nullptr;
}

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
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || IsIconic(window)) {
    return TRUE;
  }
  RECT rect;
  if (GetWindowRect(window, &rect) && !IsRectEmpty(&rect)) {
    reinterpret_cast<std::vector<RECT>*>(param)->push_back(rect);
  }
  return TRUE;
}

// The program's visible top-level windows: the screen under them shows us, not the scene.
// The program has one UI thread, and asking for its windows alone is several times
// cheaper under Wine than walking every window on the desktop.
std::vector<RECT> OwnWindowRects() {
  std::vector<RECT> rects;
  EnumThreadWindows(GetCurrentThreadId(), CollectOwnWindow, reinterpret_cast<LPARAM>(&rects));
  return rects;
}

// Remembers what our windows cover now, notes when an area was first seen free, and
// forgets it ExposeSeconds after that. Windows are only looked at when the screen is
// read, so "first seen free" is never earlier than the window really left.
void RecordCovered(const std::vector<RECT>& own, int64_t now) {
  const int64_t expose = SecondsToTicks(LensStandInTiming.ExposeSeconds);
  std::vector<CoveredArea>& covered = StandIn.Covered;
  for (CoveredArea& area : covered) {
    bool still = false;
    for (const RECT& rect : own) {
      if (EqualRect(&area.Rect, &rect)) still = true;
    }
    if (still) {
      area.LeftAt = 0;
    } else if (area.LeftAt == 0) {
      area.LeftAt = now;
    }
  }
  covered.erase(std::remove_if(covered.begin(), covered.end(),
                               [&](const CoveredArea& a) {
                                 return a.LeftAt != 0 && now - a.LeftAt >= expose;
                               }),
                covered.end());
  for (const RECT& rect : own) {
    bool known = false;
    for (const CoveredArea& area : covered) {
      if (EqualRect(&area.Rect, &rect)) known = true;
    }
    if (!known) covered.push_back({rect, 0});
  }
  // A long drag leaves many rectangles; their bounding box keeps the list short and still
  // excludes everything they covered. The windows still there are added again at the
  // next look.
  constexpr size_t MaxCoveredAreas = 64;
  if (covered.size() > MaxCoveredAreas) {
    RECT box = covered[0].Rect;
    for (const CoveredArea& area : covered) UnionRect(&box, &box, &area.Rect);
    covered.assign(1, {box, now});
    for (const RECT& rect : own) covered.push_back({rect, 0});
  }
}

// region = region <mode> rect, with RGN_OR, RGN_AND or RGN_DIFF.
void CombineRect(HRGN region, const RECT& rect, int mode) {
  HRGN part = CreateRectRgnIndirect(&rect);
  CombineRgn(region, region, part, mode);
  DeleteObject(part);
}

std::vector<RECT> RegionRects(HRGN region) {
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

// The cache's place on the screen.
RECT CacheRect() {
  const PixelBuffer& c = StandIn.Cache;
  const POINT& o = StandIn.CacheOrigin;
  return RECT{o.x, o.y, o.x + c.Width, o.y + c.Height};
}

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
  StandIn.FullGrabPending = true;
  StandIn.FullGrabDue = 0;
  StandIn.SweepRow = 0;
  return true;
}

// Copies the screen into the cache inside `wanted`, except where our windows are or just
// were; marks the lenses whose source takes in a copied part.
void GrabScreen(HRGN wanted) {
  CombineRect(wanted, CacheRect(), RGN_AND);
  for (const CoveredArea& area : StandIn.Covered) CombineRect(wanted, area.Rect, RGN_DIFF);
  std::vector<RECT> rects = RegionRects(wanted);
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

// Hotspot of a cursor this process can draw; false when the handle is not usable here.
bool CursorHotspot(HCURSOR cursor, POINT* hotspot) {
  if (cursor != StandIn.HotspotCursor) {
    StandIn.HotspotCursor = cursor;
    StandIn.HotspotUsable = false;
    StandIn.Hotspot = {0, 0};
    ICONINFO info;
    if (cursor != nullptr && GetIconInfo(cursor, &info)) {
      StandIn.Hotspot = {static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
      StandIn.HotspotUsable = true;
      if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
      if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    }
  }
  *hotspot = StandIn.Hotspot;
  return StandIn.HotspotUsable;
}

// The cursor as it shows on the screen, in a form this process can draw. Over our own
// windows it is our thread's cursor. Elsewhere GetCursorInfo names the foreground
// thread's cursor; where that handle cannot be drawn here (another process's, always so
// under Wine) the arrow stands in for it.
CursorState ReadCursor() {
  CursorState state;
  CURSORINFO info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  if (!GetCursorInfo(&info)) return state;
  state.Position = info.ptScreenPos;
  // Our windows are the top-most ones, so their rectangles tell whether the cursor is
  // over us (WindowFromPoint costs a fraction of a millisecond under Wine).
  bool overOwn = false;
  for (const RECT& r : StandIn.OwnRects) {
    if (PtInRect(&r, info.ptScreenPos)) overOwn = true;
  }
  if (overOwn) {
    state.Cursor = GetCursor();
  } else if ((info.flags & CURSOR_SHOWING) != 0) {
    state.Cursor = info.hCursor;
  }
  if (state.Cursor != nullptr && !CursorHotspot(state.Cursor, &state.Hotspot)) {
    state.Cursor = LoadCursorA(nullptr, IDC_ARROW);
    if (!CursorHotspot(state.Cursor, &state.Hotspot)) state.Cursor = nullptr;
  }
  state.Shown = state.Cursor != nullptr;
  return state;
}

RECT CursorReach(const CursorState& state) {
  RECT r = {state.Position.x - CursorReachPixels, state.Position.y - CursorReachPixels,
            state.Position.x + CursorReachPixels, state.Position.y + CursorReachPixels};
  return r;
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
  CursorState now = ReadCursor();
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

// Arms the one wake-up timer for `due`, unless it is already set to go off no later
// (SetTimer is a server call; most frames need no new one).
void SetRefreshTimer(int64_t due, int64_t now) {
  if (StandIn.TimerArmed && StandIn.TimerDue <= due) return;
  UINT ms = static_cast<UINT>(std::max<int64_t>(1, (due - now) * 1000 / StandIn.Frequency + 1));
  SetTimer(StandIn.Controls.front().Window, RefreshTimerId, ms, nullptr);
  StandIn.TimerArmed = true;
  StandIn.TimerDue = due;
}

// Wakes the stand-in when a delayed grab falls due and no message would come first.
void ArmTimer(int64_t now) {
  if (StandIn.Controls.empty()) return;
  int64_t due = -1;
  const int64_t expose = SecondsToTicks(LensStandInTiming.ExposeSeconds);
  if (StandIn.FullGrabPending) due = StandIn.FullGrabDue;
  for (const CoveredArea& area : StandIn.Covered) {
    if (area.LeftAt != 0 && (due < 0 || area.LeftAt + expose < due)) due = area.LeftAt + expose;
  }
  // Without messages the program would not call again: look again now and then, so a
  // lens that starts moving after a long pause finds recent content beside it.
  const int64_t idle = StandIn.LastGrab + SecondsToTicks(LensStandInTiming.IdleWakeSeconds);
  if (due < 0 || idle < due) due = idle;
  const int64_t earliest = StandIn.LastRefresh + SecondsToTicks(LensStandInTiming.FrameSeconds);
  due = std::max(due, earliest);
  SetRefreshTimer(due, now);
}

void Refresh(int64_t now) {
  StandIn.Refreshed = true;
  StandIn.LastRefresh = now;
  ++LensStandInStats.Refreshes;
  if (StandIn.Cache.Dc == nullptr && !EnsureCache()) return;

  const int margin = LensStandInTiming.BandMargin;
  HRGN wanted = CreateRectRgn(0, 0, 0, 0);
  for (LensControl& control : StandIn.Controls) {
    RECT root;
    if (!GetWindowRect(GetAncestor(control.Window, GA_ROOT), &root)) continue;
    const RECT& last = control.RootRect;
    if (!control.RootKnown || !EqualRect(&root, &last)) StandIn.LastMove = now;
    if (control.RootKnown &&
        (root.right - root.left != last.right - last.left ||
         root.bottom - root.top != last.bottom - last.top ||
         std::abs(root.left - last.left) > margin || std::abs(root.top - last.top) > margin)) {
      // A jump or a resize: the band did not cover where the lens went, and a large
      // area may have come free; read everything once the windows below have repainted.
      StandIn.FullGrabPending = true;
      StandIn.FullGrabDue = now + SecondsToTicks(LensStandInTiming.ExposeSeconds);
    }
    control.RootRect = root;
    control.RootKnown = true;
    RECT band = root;
    InflateRect(&band, margin, margin);
    CombineRect(wanted, band, RGN_OR);
  }
  // While a lens moves its neighbourhood is read every frame; a still lens cannot show
  // what changes around it, so then a slower pace keeps the cache fresh enough.
  const bool fullDue = StandIn.FullGrabPending && now >= StandIn.FullGrabDue;
  const bool moving = now - StandIn.LastMove < SecondsToTicks(LensStandInTiming.MovingSeconds);
  const bool grab = fullDue || moving ||
                    now - StandIn.LastGrab >= SecondsToTicks(LensStandInTiming.IdleGrabSeconds);
  if (grab && EnsureCache()) {
    StandIn.LastGrab = now;
    StandIn.OwnRects = OwnWindowRects();
    RecordCovered(StandIn.OwnRects, now);
    if (fullDue) {
      StandIn.FullGrabPending = false;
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
  FollowCursor(grab);
  ArmTimer(now);
}

// Builds the part `area` (frame coordinates) of the control's image: the cache inside the
// source at scale 1 (black off the virtual screen), the cursor drawn in, then the matrix,
// once.
void ComputeFrame(LensControl& control, const RECT& area) {
  PixelBuffer& frame = control.Frame;
  const size_t stride = static_cast<size_t>(frame.Width) * 4;
  const RECT& src = control.Source;
  const int shownWidth = std::min<int>(frame.Width, std::max<LONG>(0, src.right - src.left));
  const int shownHeight = std::min<int>(frame.Height, std::max<LONG>(0, src.bottom - src.top));
  const int left = area.left, right = area.right;
  const PixelBuffer& cache = StandIn.Cache;
  const CacheSpan span =
      SourceInCache(ToScreenRect(src), ToScreenRect(area), ToScreenRect(CacheRect()));
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* row = frame.Bits + y * stride;
    std::memset(row + left * 4, 0, static_cast<size_t>(right - left) * 4);
    if (cache.Bits == nullptr || y < span.Image.Top || y >= span.Image.Bottom) continue;
    const int cacheRow = span.CacheY + (y - span.Image.Top);
    std::memcpy(row + span.Image.Left * 4,
                cache.Bits + static_cast<size_t>(cacheRow) * cache.Width * 4 +
                    static_cast<size_t>(span.CacheX) * 4,
                static_cast<size_t>(span.Image.Width()) * 4);
  }
  const LONG style = GetWindowLongA(control.Window, GWL_STYLE);
  const CursorState& cursor = StandIn.Cursor;
  if ((style & LENS_MS_SHOWMAGNIFIEDCURSOR) != 0 && cursor.Shown) {
    const int saved = SaveDC(frame.Dc);
    IntersectClipRect(frame.Dc, area.left, area.top, std::min<int>(area.right, shownWidth),
                      std::min<int>(area.bottom, shownHeight));
    DrawIconEx(frame.Dc, cursor.Position.x - cursor.Hotspot.x - src.left,
               cursor.Position.y - cursor.Hotspot.y - src.top, cursor.Cursor, 0, 0, 0, nullptr,
               DI_NORMAL | DI_DEFAULTSIZE);
    RestoreDC(frame.Dc, saved);
    GdiFlush();
  }
  uint8_t* first = frame.Bits + area.top * stride + area.left * 4;
  ApplyColorEffect(control.Effect.M, first, stride, first, stride, area.right - area.left,
                   area.bottom - area.top);
  ++LensStandInStats.FramesComputed;
}

void PaintControl(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  LensControl* control = FindControl(window);
  RECT client;
  GetClientRect(window, &client);
  if (control != nullptr && dc != nullptr) {
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const bool resized = control->Frame.Width != width || control->Frame.Height != height;
    if (EnsureBuffer(control->Frame, width, height)) {
      bool built = false;
      if (resized || control->FrameStale) {
        ComputeFrame(*control, client);
        built = true;
      } else if (!IsRectEmpty(&control->Dirty)) {
        ComputeFrame(*control, control->Dirty);
        built = true;
      }
      control->FrameStale = false;
      control->Dirty = {0, 0, 0, 0};
      // An unchanged image is still on the screen: the window keeps its pixels, and
      // the program asks for a repaint after every message. Drawing it again at most
      // once per frame bounds what that costs while still repairing any damage.
      const int64_t now = Now();
      if (built || now - control->LastBlit >= SecondsToTicks(LensStandInTiming.FrameSeconds)) {
        control->LastBlit = now;
        const RECT& p = ps.rcPaint;
        BitBlt(dc, p.left, p.top, p.right - p.left, p.bottom - p.top, control->Frame.Dc, p.left,
               p.top, SRCCOPY);
      }
    }
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK MagnifierProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      LensControl control;
      control.Window = window;
      StandIn.Controls.push_back(control);
      break;
    }
    case WM_NCDESTROY: {
      KillTimer(window, RefreshTimerId);
      if (!StandIn.Controls.empty() && StandIn.Controls.front().Window == window) {
        StandIn.TimerArmed = false;  // the timer lived on this window
      }
      for (size_t i = 0; i < StandIn.Controls.size(); ++i) {
        if (StandIn.Controls[i].Window == window) {
          FreeBuffer(StandIn.Controls[i].Frame);
          StandIn.Controls.erase(StandIn.Controls.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      break;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
      PaintControl(window);
      return 0;
    case WM_TIMER:
      if (wParam == RefreshTimerId) {
        KillTimer(window, RefreshTimerId);
        StandIn.TimerArmed = false;
        StandInAfterMessage();
        return 0;
      }
      break;
    case WM_NCHITTEST:
      // Mouse input belongs to the window that holds the lens.
      return HTTRANSPARENT;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool StandInInitialize() {
  if (StandIn.ClassRegistered) return true;
  ForgetMonitors();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  StandIn.Frequency = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = MagnifierProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = LENS_MAGNIFIER_CLASS;
  if (RegisterClassA(&wc) == 0) return false;
  StandIn.ClassRegistered = true;
  return true;
}

void StandInUninitialize() {
  for (LensControl& control : StandIn.Controls) FreeBuffer(control.Frame);
  FreeBuffer(StandIn.Cache);
  if (StandIn.ClassRegistered) UnregisterClassA(LENS_MAGNIFIER_CLASS, GetModuleHandleA(nullptr));
  StandIn = {};
}

void StandInSetWindowSource(HWND control, RECT source) {
  LensControl* lens = FindControl(control);
  if (lens == nullptr || EqualRect(&lens->Source, &source)) return;
  lens->Source = source;
  MarkStale(*lens);
}

void StandInSetColorEffect(HWND control, const ColorEffectMatrix& effect) {
  LensControl* lens = FindControl(control);
  if (lens == nullptr) return;
  lens->Effect = effect;
  MarkStale(*lens);
}

void StandInPrepareFirstShow(HWND mainWindow) {
  (void)mainWindow;  // still hidden, so the own-window rule below leaves it out already
  if (!EnsureCache()) return;
  const int64_t now = Now();
  // Areas our windows have only just left are still excluded (a lens closed a moment
  // ago may still be on the screen).
  StandIn.OwnRects = OwnWindowRects();
  RecordCovered(StandIn.OwnRects, now);
  const RECT all = CacheRect();
  HRGN wanted = CreateRectRgnIndirect(&all);
  GrabScreen(wanted);
  DeleteObject(wanted);
  ++LensStandInStats.FullGrabs;
  // What was left out is read once the windows below have repainted it.
  StandIn.FullGrabPending = false;
  for (const CoveredArea& area : StandIn.Covered) {
    if (area.LeftAt != 0) StandIn.FullGrabPending = true;
  }
  StandIn.FullGrabDue = now + SecondsToTicks(LensStandInTiming.ExposeSeconds);
  for (LensControl& control : StandIn.Controls) control.RootKnown = false;
  StandIn.Cursor = ReadCursor();
}

void StandInAfterMessage() {
  if (StandIn.Controls.empty()) return;
  const int64_t now = Now();
  if (StandIn.Refreshed &&
      now - StandIn.LastRefresh < SecondsToTicks(LensStandInTiming.FrameSeconds)) {
    // Too soon for the display; make sure the last state is still picked up if no
    // further message comes.
    if (!StandIn.TimerArmed) {
      SetRefreshTimer(StandIn.LastRefresh + SecondsToTicks(LensStandInTiming.FrameSeconds), now);
    }
    return;
  }
  Refresh(now);
}
