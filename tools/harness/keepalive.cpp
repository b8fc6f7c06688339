// Keeps one process attached to the Wine desktop for the length of a test session,
// so that explorer.exe is not restarted (and waited for) by every test.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  CreateWindowExA(0, "STATIC", "chromavue-keepalive", WS_POPUP, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                  nullptr, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
