#include "shell/lens_window.h"

#include "shell/system_dlls.h"

namespace {

// Documented values, newer than some installed headers.
constexpr DWORD DwmwaExcludedFromPeek = 12;
constexpr DWORD DwmwaWindowCornerPreference = 33;
constexpr DWORD DwmwcpDoNotRound = 1;

}  // namespace

LensDwmSetWindowAttributeProc LoadDwmSetWindowAttribute() {
  // Loaded for the life of the program: the window keeps its attributes while it lives.
  return SystemProc<LensDwmSetWindowAttributeProc>("dwmapi.dll", "DwmSetWindowAttribute");
}

void ApplyLensWindowAttributes(HWND main, LensDwmSetWindowAttributeProc set) {
  if (set == nullptr || main == nullptr) return;
  const DWORD corner = DwmwcpDoNotRound;
  set(main, DwmwaWindowCornerPreference, &corner, sizeof corner);
  const BOOL excluded = TRUE;
  set(main, DwmwaExcludedFromPeek, &excluded, sizeof excluded);
}
