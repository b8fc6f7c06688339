// The stand-in's "Magnifier" window class: building and painting the lens image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/lens_renderer.h"
#include "shell/lens_view_modes.h"
#include "shell/magnification.h"
#include "shell/magnifier_standin_state.h"
#include "shell/monitors.h"
#include "shell/own_renderer.h"
#include "shell/window_names.h"
#include "rules/capture_probe.h"
#include "transform/pixel_kernel.h"

namespace {

// Builds the part `area` (frame coordinates) of the control's image: the cache inside the
// source at scale 1 (black off the virtual screen), the cursor drawn in, then the matrix,
// once.
void CopyFromCache(LensControl& control, const RECT& area) {
  PixelBuffer& frame = control.Frame;
  const size_t stride = static_cast<size_t>(frame.Width) * 4;
  const RECT& src = control.Source;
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
}

// The screen itself under the source into the control's copy of it, the lens's window
// being left out of the capture. The program's other windows stay in captures (people
// sharing the screen see them), so their places are not read; there, and everywhere when a
// read fails, the last read stays rather than a black frame. False when a read failed.
bool GrabBeneath(LensControl& control, const RECT& area) {
  PixelBuffer& frame = control.Frame;
  PixelBuffer& beneath = control.Beneath;
  if (!EnsureBuffer(beneath, frame.Width, frame.Height)) return false;
  const size_t stride = static_cast<size_t>(frame.Width) * 4;
  RECT wanted = area;
  OffsetRect(&wanted, control.Source.left, control.Source.top);
  // The virtual screen: black beyond it, as in the cache.
  const RECT all = ToRect(VirtualScreenBounds(CurrentMonitors()));
  RECT screen = {0, 0, 0, 0};
  IntersectRect(&screen, &wanted, &all);
  RECT inside = screen;
  OffsetRect(&inside, -control.Source.left, -control.Source.top);
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* row = beneath.Bits + y * stride;
    if (IsRectEmpty(&inside) || y < inside.top || y >= inside.bottom) {
      std::memset(row + area.left * 4, 0, static_cast<size_t>(area.right - area.left) * 4);
      continue;
    }
    std::memset(row + area.left * 4, 0, static_cast<size_t>(inside.left - area.left) * 4);
    std::memset(row + inside.right * 4, 0, static_cast<size_t>(area.right - inside.right) * 4);
  }
  bool read = true;
  if (!IsRectEmpty(&screen)) {
    HRGN region = CreateRectRgnIndirect(&screen);
    RECT root = {0, 0, 0, 0};
    GetWindowRect(GetAncestor(control.Window, GA_ROOT), &root);
    for (const RECT& own : OwnWindowRects()) {
      if (EqualRect(&own, &root)) continue;
      HRGN part = CreateRectRgnIndirect(&own);
      CombineRgn(region, region, part, RGN_DIFF);
      DeleteObject(part);
    }
    const DWORD rop = ScreenReadRop(OwnCapture.CompositionOn());
    for (const RECT& r : StandInRegionRects(region)) {
      const POINT at = {r.left - control.Source.left, r.top - control.Source.top};
      if (!OwnCapture.ReadScreen(beneath.Dc, at, r, rop)) {
        read = false;
        continue;
      }
      LensStandInStats.PixelsGrabbed += static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
    }
    DeleteObject(region);
  }
  for (int y = area.top; y < area.bottom; ++y) {
    std::memcpy(frame.Bits + y * stride + area.left * 4, beneath.Bits + y * stride + area.left * 4,
                static_cast<size_t>(area.right - area.left) * 4);
  }
  if (!read) ++LensStandInStats.FailedReads;
  return read;
}

// The image of `wanted`: the cache or the screen, the cursor, the matrix; a highlight then
// greys what differs from its colour on the screen.
void ComputeFrame(LensControl& control, const RECT& wanted) {
  PixelBuffer& frame = control.Frame;
  ColorHighlightRecord* highlight = LensHighlightFor(control.Window);
  // The highlight looks at each pixel's neighbours: the whole image at once.
  const RECT area = highlight != nullptr ? RECT{0, 0, frame.Width, frame.Height} : wanted;
  const size_t stride = static_cast<size_t>(frame.Width) * 4;
  const RECT& src = control.Source;
  const int shownWidth = std::min<int>(frame.Width, std::max<LONG>(0, src.right - src.left));
  const int shownHeight = std::min<int>(frame.Height, std::max<LONG>(0, src.bottom - src.top));
  if (control.Exact && StandIn.ExactFromScreen) {
    GrabBeneath(control, area);
  } else {
    CopyFromCache(control, area);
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
  const int width = area.right - area.left, height = area.bottom - area.top;
  static std::vector<uint8_t> screen;
  if (highlight != nullptr) screen.assign(first, first + static_cast<size_t>(height) * stride);
  if (control.Exact) {
    ApplyExactKernel(control.Effect.M, first, stride, width, height);
  } else {
    ApplyColorEffect(control.Effect.M, first, stride, first, stride, width, height);
  }
  if (highlight != nullptr) {
    HighlightSimilarColors(*highlight, screen.data(), stride, first, stride, width, height);
  }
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
      const int64_t now = StandInNow();
      // Read from the screen, the image is only as new as its last build; the loop asks
      // for a paint after every message, so builds are kept to about one a display frame.
      // A still lens reads again only where the system reported a change, or once its
      // last read is old enough (much that changes reports nothing).
      const bool live =
          control->Exact && StandIn.ExactFromScreen &&
          DirectReadDue(now, control->LastBuild, StandIn.ScreenChanges != control->ReadAtChanges,
                        SecondsToTicks(LensStandInTiming.FrameSeconds * 0.75),
                        SecondsToTicks(LensStandInTiming.IdleGrabSeconds));
      if (live) StandIn.Cursor = ReadCursor(OwnWindowRects());
      if (live) control->ReadAtChanges = StandIn.ScreenChanges;
      if (resized || control->FrameStale || live) {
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
      if (built) control->LastBuild = now;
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

}  // namespace

LRESULT CALLBACK StandInControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
          FreeBuffer(StandIn.Controls[i].Beneath);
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
        LensAfterMessage();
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

HBITMAP CopyControlFrame(HWND window) {
  const LensControl* control = FindControl(window);
  if (control == nullptr || control->Frame.Dc == nullptr) return nullptr;
  const PixelBuffer& frame = control->Frame;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  HBITMAP bitmap = CreateCompatibleBitmap(screen, frame.Width, frame.Height);
  HDC memory = CreateCompatibleDC(screen);
  bool copied = false;
  if (bitmap != nullptr && memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    copied = previous != nullptr &&
             BitBlt(memory, 0, 0, frame.Width, frame.Height, frame.Dc, 0, 0, SRCCOPY) != 0;
    if (previous != nullptr) SelectObject(memory, previous);
  }
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied && bitmap != nullptr) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  return bitmap;
}

bool RegisterMagnifierClass() {
  if (StandIn.ClassRegistered) return true;
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = StandInControlProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = LENS_MAGNIFIER_CLASS;
  if (RegisterClassA(&wc) == 0) return false;
  StandIn.ClassRegistered = true;
  return true;
}

void UnregisterMagnifierClass() {
  if (StandIn.ClassRegistered) UnregisterClassA(LENS_MAGNIFIER_CLASS, GetModuleHandleA(nullptr));
  StandIn.ClassRegistered = false;
}
