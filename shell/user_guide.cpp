#include "shell/user_guide.h"

#include <windows.h>

#include <shellapi.h>

#include "shell/program_directory.h"
#include "shell/shell_state.h"
#include "shell/window_names.h"

std::string UserGuideTarget() {
  const std::string directory = ProgramDirectory();
  if (!directory.empty()) {
    const std::string guide = directory + UserGuideFileName;
    const DWORD attributes = GetFileAttributesA(guide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return guide;
    }
  }
  return {};
}

std::string UserGuideMissingText() {
  const std::string directory = ProgramDirectory();
  return std::string("The user guide could not be opened. It is the file ") + UserGuideFileName +
         " beside the program, in " + (directory.empty() ? "the program's folder" : directory) +
         " (it comes in the program's zip file).";
}

void OpenUserGuide() {
  const std::string guide = UserGuideTarget();
  // ShellExecute returns a value above 32 when it opened the file.
  if (!guide.empty() &&
      reinterpret_cast<INT_PTR>(
          ShellExecuteA(nullptr, "open", guide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32) {
    return;
  }
  // One message at a time: the command again while it is open (its loop dispatches the
  // lens's messages) would stack one box on another.
  static bool shown = false;
  if (shown) return;
  shown = true;
  MessageBoxA(ShellState.MainWindow, UserGuideMissingText().c_str(), ProgramName,
              MB_OK | MB_ICONINFORMATION);
  shown = false;
}
