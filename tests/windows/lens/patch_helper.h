#pragma once

// Starting and stopping the patch helper process (patch_window.cpp).

#include <windows.h>

#include <string>

#include "tests/windows/lens/lens_patches.h"

// The patch helper, beside the test or, for the suites built into a directory of their
// own, one level up.
inline std::string PatchHelperPath() {
  char exe[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe, n);
  dir = dir.substr(0, dir.find_last_of("\\/") + 1);
  const std::string beside = dir + "lens_patch_window.exe";
  if (GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES) return beside;
  return dir + "..\\lens_patch_window.exe";
}

// The patch window of one helper process: another helper may be showing patches too.
inline HWND PatchWindowOf(DWORD process) {
  struct Search {
    DWORD Process;
    HWND Found;
  } search = {process, nullptr};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        char name[64] = {};
        GetClassNameA(w, name, sizeof name);
        if (owner != s->Process || lstrcmpA(name, PatchClass) != 0) return TRUE;
        s->Found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Starts the patch helper with its patches at (left, top), top-most if asked (or of
// another kind of patch_window.cpp: "reclaim", "menu"), and waits (bounded) until they
// show. Null when it did not start.
inline HWND StartPatchHelper(int left, int top, const char* kind, PROCESS_INFORMATION* process) {
  *process = {};
  const std::string exe = PatchHelperPath();
  std::string command = "\"" + exe + "\" " + std::to_string(left) + " " + std::to_string(top);
  if (kind != nullptr && *kind != 0) command += std::string(" ") + kind;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, PatchReadyEvent);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  HWND window = nullptr;
  if (CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                     process)) {
    WaitForSingleObject(ready, 15000);
    for (int i = 0; i < 50 && window == nullptr; ++i) {
      window = PatchWindowOf(process->dwProcessId);
      if (window == nullptr) Sleep(20);
    }
  }
  CloseHandle(ready);
  return window;
}

inline HWND StartPatchHelper(int left, int top, bool topmost, PROCESS_INFORMATION* process) {
  return StartPatchHelper(left, top, topmost ? "topmost" : "", process);
}

inline void StopPatchHelper(HWND window, PROCESS_INFORMATION* process) {
  if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
  if (process->hProcess != nullptr) {
    if (WaitForSingleObject(process->hProcess, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(process->hProcess, 1);
    }
    CloseHandle(process->hProcess);
    CloseHandle(process->hThread);
  }
  *process = {};
}
