#pragma once

// Apart from the settings codec so that the shell's record can be one of these without
// taking in the transform's names.

#include <cstdint>

#include "rules/command_ids.h"
#include "rules/hotkey_setting.h"

// The stored fields that belong to the shell's record rather than to the transform settings.
// The shell's record is one of these, so a stored value reads and writes it in place.
struct PersistedShellFields {
  bool ColorSpaceShown = true;
  int32_t ViewId = ViewHelpId;
  // Exact colours (linear light) on the lens.
  bool ExactColors = false;
  // The compositor applies the lens's matrix to the whole desktop (where the system can).
  bool WholeDesktop = false;
  // The global hotkeys: the whole desktop on and off, the lens shown or hidden.
  HotkeySetting WholeDesktopHotkey = DefaultWholeDesktopHotkey;
  HotkeySetting ShowLensHotkey = DefaultShowLensHotkey;
};
