#pragma once

#include <cstdint>

#include "rules/command_table.h"

// Does what a command of the table stands for, from a menu or a key: changes
// the session's transform settings or ShellState and makes the change visible.
void RunCommand(const CommandAction& action);

// WM_COMMAND with identifier id (the low word of wParam).
void CommandMessage(int32_t id);

// One step of the amount of the current mode, shown (while the highlight is on, of its
// threshold instead): what a wheel notch and the severity keys do.
void SeverityStep(bool up);
// One wheel notch (WM_MOUSEWHEEL's wParam): a step up or down.
void WheelStep(uintptr_t wParam);

// Hides the colour-space window and records it as hidden.
void HideColorSpace();
