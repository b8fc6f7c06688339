#include <windows.h>

#include "shell/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  // DLLs only from System32: a portable tool is often started from a Downloads folder,
  // where a DLL of a system name could lie beside it.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return RunChromavue(instance, commandLine, show);
}
