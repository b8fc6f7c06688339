#pragma once

// What the program needs to know of the system under it to pick its optional DLLs: Wine's
// own builtin DLLs may export a function that only aborts the process, where Windows has
// the real one.

#include <windows.h>

// True when the loaded module is one of Wine's builtin DLLs (its DOS header carries Wine's
// marker), false for any other module or one whose header cannot be read.
bool IsWineBuiltinModule(HMODULE module);

// True under Wine: its ntdll exports wine_get_version, which no Windows has.
bool RunsUnderWine();

// A function of a DLL in System32 that some systems lack, loaded at run time and kept for the
// program's life; null where the DLL or the function is missing. T gives GetProcAddress's
// generic pointer its real signature.
template <typename T>
T SystemProc(const char* dll, const char* name) {
  HMODULE module = GetModuleHandleA(dll);
  if (module == nullptr) module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
