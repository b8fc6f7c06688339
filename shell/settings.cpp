#include "shell/settings.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "shell/common/settings_codec.h"
#include "shell/shell_state.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"

namespace {

int32_t CustomCount() { return static_cast<int32_t>(CustomTransforms.size()); }

PersistedShellFields ShellFields() {
  PersistedShellFields shell;
  shell.ColorSpaceShown = ShellState.ColorSpaceShown;
  shell.ViewId = ShellState.ViewId;
  return shell;
}

void StoreShellFields(const PersistedShellFields& shell) {
  ShellState.ColorSpaceShown = shell.ColorSpaceShown;
  ShellState.ViewId = shell.ViewId;
}

}  // namespace

void LoadSettings() {
  TransformSettings.CustomIndex = 0;
  const StartRectangle start =
      ComputeStartRectangle(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  ShellState.WindowRect = RECT{start.Left, start.Top, start.Right, start.Bottom};
  ShellState.StartRect = ShellState.WindowRect;

  PersistedShellFields shell = ShellFields();
  SettingsFields fields{TransformSettings, shell, CustomCount()};
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    DecodeMissingKey(fields);
    return;
  }
  for (const StoredValue& value : StoredValues) {
    // Any type is taken as it comes; data larger than 4 bytes fails the query and counts
    // as absent.
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, value.Name, nullptr, nullptr, data, &size) == ERROR_SUCCESS) {
      int32_t stored = 0;
      std::memcpy(&stored, data, sizeof stored);
      DecodeStoredValue(value.Field, stored, fields);
    } else {
      DecodeAbsentValue(value.Field, fields);
    }
  }
  RegCloseKey(key);
  StoreShellFields(shell);
}

void SaveSettings() {
  PersistedShellFields shell = ShellFields();
  const SettingsFields fields{TransformSettings, shell, CustomCount()};
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS ||
      key == nullptr) {
    return;
  }
  for (const StoredValue& value : StoredValues) {
    const int32_t stored = EncodeStoredValue(value.Field, fields);
    DWORD data = static_cast<DWORD>(stored);
    RegSetValueExA(key, value.Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                   sizeof data);
  }
  RegCloseKey(key);
}

void SaveSettingsAtSessionEnd() {
  static bool saved = false;
  if (saved) return;
  saved = true;
  SaveSettings();
}
