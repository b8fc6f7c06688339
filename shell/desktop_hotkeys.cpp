#include "shell/desktop_hotkeys.h"

#include <string>

#include "rules/hotkey_setting.h"
#include "shell/commands.h"
#include "shell/shell_state.h"
#include "shell/whole_desktop.h"

namespace {

struct HotkeyRow {
  int Id;
  HotkeySetting PersistedShellFields::*Setting;
  CommandKind Kind;
};

const HotkeyRow Hotkeys[] = {
    {WholeDesktopHotkeyId, &PersistedShellFields::WholeDesktopHotkey, CommandWholeDesktop},
    {ShowLensHotkeyId, &PersistedShellFields::ShowLensHotkey, CommandShowLens},
};

// Once a run: the same refusal at every start of the windows would only repeat itself.
bool Reported = false;

}  // namespace

int RegisterDesktopHotkeys(HWND window) {
  int registered = 0;
  std::string notice;
  for (const HotkeyRow& row : Hotkeys) {
    const HotkeySetting& hotkey = ShellState.*row.Setting;
    if (hotkey.Key == 0) continue;  // turned off in the settings
    std::string refusal;
    if (!HotkeyUsable(hotkey)) {
      refusal = HotkeyLabel(hotkey) + " cannot be a hotkey";
    } else if (!RegisterHotKey(window, row.Id, static_cast<UINT>(hotkey.Modifiers) | MOD_NOREPEAT,
                               static_cast<UINT>(hotkey.Key))) {
      refusal = "Hotkey " + HotkeyLabel(hotkey) + " is taken by another program";
    } else {
      ++registered;
      continue;
    }
    notice += (notice.empty() ? "" : "; ") + refusal;
  }
  if (!notice.empty() && !Reported) {
    Reported = true;
    ShowDesktopNotice(notice);
  }
  return registered;
}

void UnregisterDesktopHotkeys(HWND window) {
  for (const HotkeyRow& row : Hotkeys) UnregisterHotKey(window, row.Id);
}

bool DesktopHotkeyMessage(WPARAM id) {
  for (const HotkeyRow& row : Hotkeys) {
    if (static_cast<WPARAM>(row.Id) == id) {
      RunCommand({row.Kind, 0});
      return true;
    }
  }
  return false;
}
