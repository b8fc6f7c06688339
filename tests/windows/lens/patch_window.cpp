// Shows the colour patches of lens_patches.h in a window of its own process until it is
// asked to close; `lens_patch_window LEFT TOP` puts them elsewhere than the usual corner,
// `lens_patch_window LEFT TOP topmost` in a top-most window, as a menu or tooltip of
// another program is; `... reclaim` in a top-most window that puts itself back on top
// every 40 ms, as another overlay may; `... menu` opens a popup menu (#32768) at
// (LEFT, TOP) instead and keeps it open.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "tests/windows/lens/lens_patches.h"
#include "tests/windows/lens/per_monitor_aware.h"

namespace {

int Variant = 0;
constexpr UINT_PTR ReclaimTimer = 1;
constexpr UINT OpenMenuMessage = 0x8000 + 3;  // WM_APP + 3
int MenuLeft = 0, MenuTop = 0;

LRESULT CALLBACK PatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      for (int row = 0; row < PatchRows; ++row) {
        for (int column = 0; column < PatchColumns; ++column) {
          const uint32_t c = PatchColor(column, row, Variant);
          HBRUSH brush = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
          RECT r = {column * PatchSize, row * PatchSize, (column + 1) * PatchSize,
                    (row + 1) * PatchSize};
          FillRect(dc, &r, brush);
          DeleteObject(brush);
        }
      }
      EndPaint(window, &ps);
      return 0;
    }
    case PatchSetVariant:
      Variant = static_cast<int>(wParam);
      InvalidateRect(window, nullptr, FALSE);
      UpdateWindow(window);
      GdiFlush();
      return 1;
    case PatchStall:
      Sleep(static_cast<DWORD>(wParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wParam == ReclaimTimer) {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      return 0;
    case OpenMenuMessage: {
      HMENU menu = CreatePopupMenu();
      AppendMenuA(menu, MF_STRING, 1, "Another program's menu item");
      AppendMenuA(menu, MF_STRING, 2, "And a second one");
      TrackPopupMenu(menu, TPM_NONOTIFY, MenuLeft, MenuTop, 0, window, nullptr);
      DestroyMenu(menu);
      return 0;
    }
    case WM_CLOSE:
      EndMenu();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int left = argc > 2 ? std::atoi(argv[1]) : PatchLeft;
  const int top = argc > 2 ? std::atoi(argv[2]) : PatchTop;
  const char* kind = argc > 3 ? argv[3] : "";
  const bool reclaims = std::strcmp(kind, "reclaim") == 0;
  const bool menu = std::strcmp(kind, "menu") == 0;
  const bool topmost = std::strcmp(kind, "topmost") == 0 || reclaims;
  // The patches keep their pixels at any scaling, as the tests compute them.
  BecomePerMonitorAware();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = PatchProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = PatchClass;
  if (RegisterClassA(&wc) == 0) return 1;
  HWND window = CreateWindowExA(topmost ? WS_EX_TOPMOST : 0, PatchClass, "patches", WS_POPUP, left,
                                top, PatchColumns * PatchSize, PatchRows * PatchSize, nullptr,
                                nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return 1;
  if (menu) {
    // Only the menu shows; the window owns it.
    MenuLeft = left;
    MenuTop = top;
    PostMessageA(window, OpenMenuMessage, 0, 0);
  } else {
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    GdiFlush();
  }
  if (reclaims) SetTimer(window, ReclaimTimer, 40, nullptr);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, PatchReadyEvent);
  if (ready != nullptr) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
