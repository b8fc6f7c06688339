#include "shell/topmost.h"

#include <vector>

#include "rules/topmost_rules.h"
#include "shell/shell_state.h"
#include "shell/system_dlls.h"

namespace {

// DWMWA_CLOAKED; the installed headers may lack it.
constexpr DWORD DwmwaCloaked = 14;

typedef HRESULT(WINAPI* DwmGetWindowAttributeProc)(HWND, DWORD, void*, DWORD);

struct KeepOnTopRecord {
  DWORD LastLook = 0;
  TopMostFight Fight;
  int Climbs = 0;
};

KeepOnTopRecord KeepOnTop;

struct AboveSearch {
  HWND Window;
  std::vector<HWND> Above;  // top first
  bool Found = false;
};

BOOL CALLBACK CollectAbove(HWND w, LPARAM param) {
  auto* search = reinterpret_cast<AboveSearch*>(param);
  if (w == search->Window) {
    search->Found = true;
    return FALSE;
  }
  search->Above.push_back(w);
  return TRUE;
}

// EnumWindows goes from the top of the z-order and asks the system once for the whole
// list; walking up with GetWindow costs a server call per window under Wine, at every
// refresh.
AboveSearch WindowsAbove(HWND window) {
  AboveSearch search{window, {}};
  EnumWindows(CollectAbove, reinterpret_cast<LPARAM>(&search));
  return search;
}

LensStacking StackingOf(HWND window) {
  if ((GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT) == 0) return LensStacking::Framed;
  return window == ShellState.MainWindow && ShellState.FullScreen ? LensStacking::FullScreen
                                                                  : LensStacking::HitTransparent;
}

}  // namespace

bool IsWindowCloaked(HWND window) {
  // Loaded once for the life of the program; a system without DWM cloaks nothing.
  static const auto get =
      SystemProc<DwmGetWindowAttributeProc>("dwmapi.dll", "DwmGetWindowAttribute");
  DWORD cloaked = 0;
  return get != nullptr && SUCCEEDED(get(window, DwmwaCloaked, &cloaked, sizeof cloaked)) &&
         cloaked != 0;
}

KeepOnTopCalls KeepOnTopSystem = {IsWindowCloaked, ::SetWindowPos};

int KeepOnTopClimbs() { return KeepOnTop.Climbs; }
void ResetKeepOnTop() { KeepOnTop = {}; }

bool KeepWindowOnTop(HWND window) {
  // The look costs server calls under Wine (about half a per cent of a core at every
  // frame); a tenth of a second brings the lens back long before the user misses it.
  const DWORD now = GetTickCount();
  if (KeepOnTop.LastLook != 0 && now - KeepOnTop.LastLook < KeepOnTopIntervalMs) return false;
  KeepOnTop.LastLook = now;
  RECT area;
  if (window == nullptr || !GetWindowRect(window, &area)) return false;
  const AboveSearch search = WindowsAbove(window);
  if (!search.Found) return false;
  const DWORD self = GetCurrentProcessId();
  // Our own windows above the lens (status window, menus) must stay above it: a menu
  // under the lens would show through it filtered, or not at all on the stand-in.
  std::vector<HWND> ownAbove;
  std::vector<WindowAbove> above;  // top first
  for (HWND w : search.Above) {
    WindowAbove a;
    a.Id = reinterpret_cast<uintptr_t>(w);
    a.Visible = IsWindowVisible(w) != FALSE;
    if (!a.Visible) continue;
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    a.Own = process == self;
    if (a.Own) {
      ownAbove.insert(ownAbove.begin(), w);  // nearest first
      above.push_back(a);
      continue;
    }
    RECT r, overlap;
    a.Overlaps = GetWindowRect(w, &r) && IntersectRect(&overlap, &r, &area);
    if (!a.Overlaps) continue;
    // Only for what overlaps: each costs a call into DWM or the server.
    a.Cloaked = KeepOnTopSystem.IsCloaked(w);
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    a.Role = RoleOfWindowClass(name);
    above.push_back(a);
  }
  if (!ShouldClimbAbove(above, StackingOf(window), KeepOnTop.Fight, now)) return false;
  const UINT flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER;
  const BOOL moved = KeepOnTopSystem.SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
  ++KeepOnTop.Climbs;
  // Nearest first: each one raised goes above the one before, as they stood.
  for (HWND w : ownAbove) KeepOnTopSystem.SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, flags);
  // A band above HWND_TOPMOST (Start, Task Manager's always-on-top, uiAccess windows)
  // keeps its windows above the lens whatever it asks: no use asking again.
  bool orderChanged = moved != FALSE;
  if (orderChanged) {
    const HWND rival = reinterpret_cast<HWND>(static_cast<uintptr_t>(KeepOnTop.Fight.Rival));
    for (HWND w : WindowsAbove(window).Above) {
      if (w == rival) orderChanged = false;
    }
  }
  NoteClimb(KeepOnTop.Fight, orderChanged, now);
  return true;
}
