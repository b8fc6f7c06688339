// Asks every top-level window whose title starts with the given text to close
// (WM_CLOSE), as a person clicking the close button would.  Exit code 0 when at
// least one window was found, 1 otherwise.
#include <windows.h>

#include <cstring>

static const char* Prefix = "";
static int Found = 0;

static BOOL CALLBACK CloseMatching(HWND window, LPARAM) {
  char title[512] = {};
  GetWindowTextA(window, title, sizeof title);
  if (std::strncmp(title, Prefix, std::strlen(Prefix)) == 0 && IsWindowVisible(window)) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    ++Found;
  }
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Prefix = argv[1];
  EnumWindows(CloseMatching, 0);
  return Found > 0 ? 0 : 1;
}
