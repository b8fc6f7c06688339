#pragma once

// Wine's Direct3D presents on a thread of its own unless told otherwise ("csmt"). Under
// Wine 8 such a present and the lens's screen reads on the main thread can block each
// other inside Xlib for good, a second or so after start. Wine reads a program's own
// Direct3D settings from HKCU\Software\Wine\AppDefaults\<exe file name>\Direct3D when
// d3d9.dll loads, so the program asks there for presents on the calling thread.

#include <string>

// Under Wine only, before d3d9.dll loads: csmt = 0 for this program's file name, unless a
// value is there already (the user's choice stays). Nothing on Windows.
void PreferSynchronousDirect3DUnderWine();

enum class WineDirect3DValue {
  Written,  // the value was missing and is 0 now
  Kept,     // a value was there and is left as it was
  Failed,   // the key could not be opened or the value not read or written
};

// The same for a program of this file name ("Chromavue.exe"), whatever the system.
WineDirect3DValue PreferSynchronousDirect3DFor(const std::wstring& exeName);

// HKEY_CURRENT_USER's key Wine reads for a program of this file name.
std::wstring WineDirect3DKeyFor(const std::wstring& exeName);
