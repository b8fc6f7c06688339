#pragma once

#include <windows.h>

#include "shell/common/menu_tree.h"

// The right-click popup menu and its seven submenus, built once at start into
// ShellState.Menus and destroyed at exit. Check marks are set afterwards by
// UpdateTransform, by position.

// (Re)creates the seven submenus, in the order the main menu needs them; leaves Judd
// checked in the Simulation Option submenu. Reads CustomTransforms (count) and
// ShellState.VersionText.
void BuildSubmenus();

// (Re)creates the main popup menu from the submenus, the custom transform names and the
// two option letters; leaves the Protan item checked.
void BuildMainMenu();

// Destroys every menu handle in ShellState.Menus and clears it.
void DestroyMenus();

// The ShellState.Menus handle of a menu of the tree.
HMENU& MenuHandle(MenuName menu);
