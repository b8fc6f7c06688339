#include "shell/clipboard.h"

#include <cstring>

#include "shell/magnification.h"
#include "shell/shell_state.h"
#include "shell/show_transform.h"
#include "transform/color_effect.h"
#include "transform/transform_settings.h"
#include "transform/lens_transform.h"

namespace {

// Colour-table bytes for a DIB of the given depth (none above 8 bits).
DWORD ColorTableSize(WORD bitCount) {
  return bitCount <= 8 ? static_cast<DWORD>(4u << bitCount) : 0;
}

// The room GetDIBits may fill: header plus the largest colour table.
constexpr size_t InfoBufferSize = sizeof(BITMAPINFOHEADER) + 4 * 256;

VOID CALLBACK TitleTimerProc(HWND, UINT, UINT_PTR, DWORD) { OnClipboardTimer(); }

// The copy's pumps dispatch every waiting message, the next copy command among them. A
// copy asked for while one runs is therefore not run inside it (queued copies would each
// pump again, one stack frame deeper, until the stack ran out) but noted and run once
// when the current one ends.
struct CopyStateRecord {
  bool Running = false;
  bool Requested = false;
};

CopyStateRecord CopyState;

// Clipboard managers and remote desktop hold the clipboard for a moment after every change;
// a copy waits that long for it rather than failing at once.
constexpr DWORD OpenClipboardBoundMs = 500;
constexpr DWORD OpenClipboardRetryMs = 10;

// Waits between two attempts, handling only the messages other threads send meanwhile:
// the holder's clipboard calls may send to our windows and wait for the answer, while a
// posted message handled here (another copy) would run inside this one.
void WaitForClipboard(DWORD ms) {
  MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_SENDMESSAGE, 0);
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

bool OpenClipboardPatiently(HWND owner) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (OpenClipboard(owner)) return true;
    if (GetTickCount() - start >= OpenClipboardBoundMs) return false;
    WaitForClipboard(OpenClipboardRetryMs);
  }
}

// The magnifier control draws the cursor into the lens; a copy is of what lies beneath it.
// Returns whether the style was changed and must be put back.
bool HideMagnifiedCursor() {
  HWND control = ShellState.MagnifierControl;
  if (control == nullptr) return false;
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  if ((style & LENS_MS_SHOWMAGNIFIEDCURSOR) == 0) return false;
  SetWindowLongA(control, GWL_STYLE, style & ~LENS_MS_SHOWMAGNIFIEDCURSOR);
  // A new matrix makes the control build its image afresh, now without the cursor; the
  // pump before the grab paints it.
  LensSetColorEffect(control, Session().Effect);
  InvalidateRect(control, nullptr, FALSE);
  return true;
}

void ShowMagnifiedCursorAgain() {
  HWND control = ShellState.MagnifierControl;
  if (control == nullptr || !IsWindow(control)) return;
  SetWindowLongA(control, GWL_STYLE,
                 GetWindowLongA(control, GWL_STYLE) | LENS_MS_SHOWMAGNIFIEDCURSOR);
  LensSetColorEffect(control, Session().Effect);
  InvalidateRect(control, nullptr, FALSE);
}

// One copy; false when the program is closing (a WM_QUIT came through the pumps).
bool CopyOnce() {
  ShowCursor(FALSE);
  const bool cursorHidden = HideMagnifiedCursor();
  // Pending paints, the lens's among them, are done before the grab.
  bool quitting = PumpMessages();
  bool copied = false;
  // Copies asked for until now see the same screen as this grab.
  CopyState.Requested = false;
  if (!quitting) {
    HBITMAP bitmap = GrabLens();
    copied = PutBitmapOnClipboard(bitmap);
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  if (cursorHidden) ShowMagnifiedCursorAgain();
  if (!quitting) {
    SetWindowTextA(ShellState.MainWindow, copied ? CopiedTitle : CopyFailedTitle);
    // A timer still pending with the same identifier is replaced: the three seconds count
    // from the last copy.
    SetTimer(ShellState.MainWindow, ClipboardTimerId, ClipboardTimerMs, TitleTimerProc);
  }
  ShowCursor(TRUE);
  if (!quitting) quitting = PumpMessages();
  return !quitting;
}

}  // namespace

bool PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Taken from the main loop, which must still end, with the same exit code.
      PostQuitMessage(static_cast<int>(message.wParam));
      return true;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return false;
}

HBITMAP GrabLens() {
  // The own renderer's windows may be left out of any capture, and its image is exactly
  // what the lens shows: the copy takes that.
  if (LensCopyTakesFrame()) return LensCopyFrame(ShellState.MagnifierControl);
  RECT client = {0, 0, 0, 0};
  GetClientRect(ShellState.MainWindow, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // An empty area would give the 1 x 1 monochrome bitmap the platform makes for a zero
  // size, which is no image of the lens.
  if (width <= 0 || height <= 0) return nullptr;
  POINT origin = {0, 0};
  ClientToScreen(ShellState.MainWindow, &origin);

  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  bool grabbed = false;
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    grabbed = previous != nullptr && BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y,
                                            SRCCOPY | CaptureRasterFlags) != 0;
    if (previous != nullptr) SelectObject(memory, previous);
  }
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // A bitmap the screen never reached holds no image of the lens: no copy rather than a
  // blank one reported as copied.
  if (!grabbed && bitmap != nullptr) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  return bitmap;
}

bool PutBitmapOnClipboard(HBITMAP bitmap) {
  if (bitmap == nullptr) return false;
  BITMAP description;
  if (GetObjectA(bitmap, sizeof description, &description) == 0) return false;
  if (!OpenClipboardPatiently(ShellState.MainWindow)) return false;
  EmptyClipboard();

  const int bitsPerPixel = description.bmPlanes * description.bmBitsPixel;
  alignas(BITMAPINFOHEADER) unsigned char info[InfoBufferSize] = {};
  BITMAPINFOHEADER& header = *reinterpret_cast<BITMAPINFOHEADER*>(info);
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = description.bmWidth;
  header.biHeight = description.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = bitsPerPixel <= 1 ? 1 : bitsPerPixel <= 4 ? 4 : bitsPerPixel <= 8 ? 8 : 24;
  header.biCompression = BI_RGB;
  const DWORD tableSize = ColorTableSize(header.biBitCount);

  HDC screen = GetDC(nullptr);
  HPALETTE previousPalette =
      SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  RealizePalette(screen);

  // The first call only sizes the image; it may also write a colour table, hence the room.
  GetDIBits(screen, bitmap, 0, static_cast<UINT>(header.biHeight), nullptr,
            reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS);
  if (header.biSizeImage == 0) {
    header.biSizeImage =
        static_cast<DWORD>(((header.biBitCount * header.biWidth + 31) & ~31) / 8 * header.biHeight);
  }
  // The platform may have filled other fields; the block carries exactly these.
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biPlanes = 1;
  header.biCompression = BI_RGB;
  header.biXPelsPerMeter = 0;
  header.biYPelsPerMeter = 0;
  header.biClrUsed = 0;
  header.biClrImportant = 0;

  bool handedOver = false;
  const SIZE_T blockSize = sizeof(BITMAPINFOHEADER) + tableSize + header.biSizeImage;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, blockSize);
  if (block != nullptr) {
    unsigned char* bytes = static_cast<unsigned char*>(GlobalLock(block));
    int lines = 0;
    if (bytes != nullptr) {
      std::memcpy(bytes, &header, sizeof header);
      lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(header.biHeight),
                        bytes + sizeof(BITMAPINFOHEADER) + tableSize,
                        reinterpret_cast<BITMAPINFO*>(bytes), DIB_RGB_COLORS);
      GlobalUnlock(block);
    }
    // The clipboard owns the block only once SetClipboardData has taken it.
    if (lines != 0 && SetClipboardData(CF_DIB, block) != nullptr) {
      handedOver = true;
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
  SelectPalette(screen, previousPalette, FALSE);
  ReleaseDC(nullptr, screen);
  return handedOver;
}

void CopyLensToClipboard() {
  if (CopyState.Running) {
    CopyState.Requested = true;
    return;
  }
  CopyState.Running = true;
  while (CopyOnce() && CopyState.Requested) {
  }
  CopyState = {};
}

void OnClipboardTimer() {
  KillTimer(ShellState.MainWindow, ClipboardTimerId);
  // A copy made while the transform was switched off leaves it off: UpdateTransform would
  // switch it back on just to restore a title.
  if (Session().Settings.TransformIsOff) {
    ShowTransform(TransformOff(Session().Settings));
  } else {
    ShowCurrentTransform();
  }
}
