#include "shell/wine_direct3d.h"

#include <windows.h>

#include <vector>

#include "shell/system_dlls.h"

namespace {

// Wine names the key after the file name of the module path it reads in UTF-16; the wide
// calls keep a name outside the ANSI code page intact.
std::wstring OwnFileName() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      const std::wstring full(path.data(), length);
      return full.substr(full.find_last_of(L"\\/") + 1);
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::wstring WineDirect3DKeyFor(const std::wstring& exeName) {
  return L"Software\\Wine\\AppDefaults\\" + exeName + L"\\Direct3D";
}

WineDirect3DValue PreferSynchronousDirect3DFor(const std::wstring& exeName) {
  if (exeName.empty()) return WineDirect3DValue::Failed;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, WineDirect3DKeyFor(exeName).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return WineDirect3DValue::Failed;
  }
  WineDirect3DValue result = WineDirect3DValue::Failed;
  const LONG found = RegQueryValueExW(key, L"csmt", nullptr, nullptr, nullptr, nullptr);
  if (found == ERROR_SUCCESS) {
    result = WineDirect3DValue::Kept;
  } else if (found == ERROR_FILE_NOT_FOUND) {
    const DWORD off = 0;
    if (RegSetValueExW(key, L"csmt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off),
                       sizeof off) == ERROR_SUCCESS) {
      result = WineDirect3DValue::Written;
    }
  }
  RegCloseKey(key);
  return result;
}

void PreferSynchronousDirect3DUnderWine() {
  if (RunsUnderWine()) PreferSynchronousDirect3DFor(OwnFileName());
}
