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
