#include "shell/shell_state.h"

ShellStateRecord ShellState;
