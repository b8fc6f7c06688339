#include "shell/notify_icon.h"

#include <shellapi.h>

#include <cstring>
#include <vector>

#include "rules/menu_tree.h"
#include "shell/commands.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/whole_desktop.h"

namespace {

struct NotifyIconRecord {
  HWND Window = nullptr;
  bool Shown = false;
  std::string Tip;
};
NotifyIconRecord Icon;

UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageA("TaskbarCreated");
  return message;
}

NOTIFYICONDATAA IconData(UINT flags) {
  NOTIFYICONDATAA data = {};
  data.cbSize = sizeof data;
  data.hWnd = Icon.Window;
  data.uID = NotifyIconId;
  data.uFlags = flags;
  return data;
}

void CopyCut(char* to, size_t size, const std::string& text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

HICON ProgramIcon() {
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IconResourceId));
  return icon != nullptr ? icon : LoadIconA(nullptr, IDI_APPLICATION);
}

// A version-4 callback: the event in the low word of lParam, the point in wParam.
void IconEvent(HWND window, WPARAM wParam, LPARAM lParam) {
  const POINT at = {static_cast<int16_t>(LOWORD(wParam)), static_cast<int16_t>(HIWORD(wParam))};
  switch (LOWORD(lParam)) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
      ShowNotifyIconMenu(window, at);
      break;
    case NIN_SELECT:
    case NIN_KEYSELECT:
      RunCommand({CommandShowLens, 0});
      break;
  }
}

}  // namespace

bool AddNotifyIcon(HWND window) {
  TaskbarCreatedMessage();
  Icon.Window = window;
  NOTIFYICONDATAA data = IconData(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  data.uCallbackMessage = NotifyIconMessage;
  data.hIcon = ProgramIcon();
  CopyCut(data.szTip, sizeof data.szTip, Icon.Tip);
  // "TaskbarCreated" also comes while the icon is still there (a shell that only restarted
  // its taskbar): the add fails then, and the icon is kept up to date instead.
  Icon.Shown =
      Shell_NotifyIconA(NIM_ADD, &data) != FALSE || Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
  if (Icon.Shown) {
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconA(NIM_SETVERSION, &data);
  }
  return Icon.Shown;
}

void RemoveNotifyIcon() {
  if (Icon.Shown) {
    NOTIFYICONDATAA data = IconData(0);
    Shell_NotifyIconA(NIM_DELETE, &data);
  }
  Icon = {};
}

bool NotifyIconShown() { return Icon.Shown; }

const std::string& NotifyIconTip() { return Icon.Tip; }

void SetNotifyIconTip(const std::string& tip) {
  if (tip == Icon.Tip) return;
  Icon.Tip = tip;
  if (!Icon.Shown) return;
  NOTIFYICONDATAA data = IconData(NIF_TIP | NIF_SHOWTIP);
  CopyCut(data.szTip, sizeof data.szTip, tip);
  Shell_NotifyIconA(NIM_MODIFY, &data);
}

bool ShowNotifyIconBalloon(const std::string& text) {
  if (!Icon.Shown) return false;
  NOTIFYICONDATAA data = IconData(NIF_INFO);
  CopyCut(data.szInfo, sizeof data.szInfo, text);
  CopyCut(data.szInfoTitle, sizeof data.szInfoTitle, ProgramName);
  data.dwInfoFlags = NIIF_INFO;
  return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

bool NotifyIconWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == NotifyIconMessage) {
    IconEvent(window, wParam, lParam);
    return true;
  }
  if (message == TaskbarCreatedMessage() && Icon.Window == window) {
    // Explorer started again with an empty notification area.
    AddNotifyIcon(window);
    return true;
  }
  return false;
}

UINT AddNotifyIconItems(HMENU menu) {
  UINT position = 0;
  for (const MenuItem& item : NotifyIconExtraItems()) {
    if (item.Kind == MenuItemKind::Separator) {
      InsertMenuA(menu, position++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const bool checked = item.Id == WholeDesktopId ? WholeDesktopShown() : LensShown();
    InsertMenuA(menu, position++, MF_BYPOSITION | MF_STRING | (checked ? MF_CHECKED : 0),
                static_cast<UINT_PTR>(item.Id), item.Text.c_str());
  }
  return position;
}

void RemoveNotifyIconItems(HMENU menu, UINT count) {
  for (UINT i = 0; i < count; ++i) RemoveMenu(menu, 0, MF_BYPOSITION);
}

void ShowNotifyIconMenu(HWND window, POINT at) {
  HMENU menu = ShellState.Menus.MainMenu;
  if (menu == nullptr) return;
  // The lens's own menu, with the icon's items above it for as long as it is open.
  const UINT added = AddNotifyIconItems(menu);
  // A menu of an icon closes on a click elsewhere only when its window is in front.
  SetForegroundWindow(window);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
  PostMessageA(window, WM_NULL, 0, 0);
  RemoveNotifyIconItems(menu, added);
  if (chosen != 0) CommandMessage(static_cast<int32_t>(chosen));
}
