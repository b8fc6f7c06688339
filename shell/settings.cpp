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
  StoredRead reads[StoredValueCount] = {};
  for (int i = 0; i < StoredValueCount; ++i) {
    // Any type is taken as it comes; data larger than 4 bytes fails the query and counts
    // as absent.
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data;
    reads[i].Present =
        RegQueryValueExA(key, StoredValues[i].Name, nullptr, nullptr, data, &size) == ERROR_SUCCESS;
    std::memcpy(&reads[i].Value, data, sizeof reads[i].Value);
  }
  RegCloseKey(key);
  DecodeStoredValues(reads, fields);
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
