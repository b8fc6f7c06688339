#include "tests/windows/program/program_process.h"

#include <psapi.h>

#include <cstdio>
#include <cstring>

#include "rules/settings_codec.h"

namespace {

DWORD Elapsed(DWORD start) { return GetTickCount() - start; }

void WriteFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

void EmptyFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileA((folder + found.cFileName).c_str());
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

struct WindowSearch {
  DWORD ProcessId;
  HWND Main, Status, ColorSpace;
};

BOOL CALLBACK FindProgramWindows(HWND window, LPARAM data) {
  WindowSearch& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search.ProcessId) return TRUE;
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  char title[64] = {};
  GetWindowTextA(window, title, sizeof title);
  if (std::strcmp(className, "WindowClassKWP") == 0) {
    search.Main = window;
  } else if (std::strcmp(className, "WindowClassKWP2") == 0) {
    // The status window keeps its caption; the colour-space window takes its view's name.
    if (std::strncmp(title, "Hit Transparent", 15) == 0) {
      search.Status = window;
    } else {
      search.ColorSpace = window;
    }
  }
  return TRUE;
}

// Wine keeps no working set for other processes; its Unix process does, and its command
// line is the Windows one, which names our own run folder.
uint64_t UnixResidentSet(const std::string& exePath) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  uint64_t bytes = 0;
  do {
    if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
    const std::string dir = std::string("Z:\\proc\\") + found.cFileName + "\\";
    HANDLE file = CreateFileA((dir + "cmdline").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    char line[1024] = {};
    DWORD got = 0;
    ReadFile(file, line, sizeof line - 1, &got, nullptr);
    CloseHandle(file);
    if (_strnicmp(line, exePath.c_str(), exePath.size()) != 0) continue;
    file = CreateFileA((dir + "status").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    char status[4096] = {};
    ReadFile(file, status, sizeof status - 1, &got, nullptr);
    CloseHandle(file);
    if (const char* rss = std::strstr(status, "VmRSS:")) {
      bytes = std::strtoull(rss + 6, nullptr, 10) * 1024;
    }
    break;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return bytes;
}

}  // namespace

std::string TestDirectory() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir = path;
  return dir.substr(0, dir.find_last_of("\\/") + 1);
}

std::string MakeProgramFolder(const std::string& name, const std::vector<ProgramFile>& files) {
  const std::string runs = TestDirectory() + "runs\\";
  CreateDirectoryA(runs.c_str(), nullptr);
  const std::string folder = runs + name + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  EmptyFolder(folder);
  CopyFileA((TestDirectory() + "Chromavue.exe").c_str(), (folder + "Chromavue.exe").c_str(), FALSE);
  for (const ProgramFile& file : files) WriteFile(folder + file.Name, file.Content);
  return folder;
}

ProgramProcess::~ProgramProcess() {
  if (Info.hProcess == nullptr) return;
  if (Running()) {
    TerminateProcess(Info.hProcess, 99);
    WaitForSingleObject(Info.hProcess, 10000);
  }
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
}

bool ProgramProcess::Start(const std::string& folder, const std::string& options, DWORD boundMs) {
  Folder = folder;
  const std::string exe = folder + "Chromavue.exe";
  std::string commandLine = "\"" + exe + "\"" + (options.empty() ? "" : " " + options);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &Info)) {
    Info = {};
    return false;
  }
  const DWORD start = GetTickCount();
  while (Elapsed(start) < boundMs && Running()) {
    WindowSearch search = {Info.dwProcessId, nullptr, nullptr, nullptr};
    EnumWindows(FindProgramWindows, reinterpret_cast<LPARAM>(&search));
    if (search.Main != nullptr && IsWindowVisible(search.Main) && !Title().empty()) {
      Main = search.Main;
      Status = search.Status;
      ColorSpace = search.ColorSpace;
      return true;
    }
    Main = search.Main;
    Sleep(20);
  }
  return false;
}

bool ProgramProcess::Running() const {
  return Info.hProcess != nullptr && WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ProgramProcess::WaitForExit(DWORD boundMs) {
  if (Info.hProcess == nullptr || WaitForSingleObject(Info.hProcess, boundMs) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(Info.hProcess, &code);
  return code;
}

std::optional<DWORD> ProgramProcess::Close(DWORD boundMs) {
  PostMessageA(Main, WM_CLOSE, 0, 0);
  return WaitForExit(boundMs);
}

bool ProgramProcess::Answers(DWORD boundMs) const {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(Main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, boundMs, &result) != 0;
}

std::string ProgramProcess::Title() const {
  // Another process's window: the title is read without a message to its thread.
  char text[256] = {};
  if (Main != nullptr) GetWindowTextA(Main, text, sizeof text);
  return text;
}

bool ProgramProcess::WaitForTitle(const std::function<bool(const std::string&)>& holds,
                                  DWORD boundMs) const {
  const DWORD start = GetTickCount();
  for (;;) {
    if (holds(Title())) return true;
    if (Elapsed(start) >= boundMs || !Running()) return false;
    Sleep(10);
  }
}

uint64_t ProgramProcess::WorkingSet() const {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(Info.hProcess, &counters, sizeof counters) &&
      counters.WorkingSetSize != 0) {
    return counters.WorkingSetSize;
  }
  return UnixResidentSet(Folder + "Chromavue.exe");
}

void ProgramProcess::PostWhileStopped(const std::function<void()>& post) const {
  SuspendThread(Info.hThread);
  post();
  ResumeThread(Info.hThread);
}

void DeleteStoredSettings() { RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKeyPath); }

std::optional<int32_t> StoredDword(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0, size = sizeof(int32_t);
  int32_t value = 0;
  const LONG result =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

void PutStoredValue(const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

void PostCommand(HWND window, int32_t id) {
  PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)), 0);
}

void PostKey(HWND window, WPARAM key) { PostMessageA(window, WM_KEYDOWN, key, 1); }
