#pragma once

#include <windows.h>

#include "rules/menu_tree.h"

struct LensTransform;

// The right-click popup menu and its seven submenus, built once at start into
// ShellState.Menus and destroyed at exit. Check marks are set afterwards from each
// computed transform (ShowCheckMarks).

// (Re)creates the seven submenus, in the order the main menu needs them; leaves Judd
// checked in the Simulation Option submenu. Reads the session's custom transforms (count) and
// ShellState.VersionText.
void BuildSubmenus();

// (Re)creates the main popup menu from the submenus, the custom transform names and the
// two option letters; leaves the Protan item checked.
void BuildMainMenu();

// Sets every check mark the transform logic owns from a transform that sets marks: the
// commands by identifier, the Other Colour Effects submenu item by its position.
void ShowCheckMarks(const LensTransform& transform);

// Opens the main popup menu at a point of the screen, owned by the window (its commands go
// there); returns when the menu closes.
void ShowMainMenu(HWND owner, POINT screen);
// WM_CONTEXTMENU: at the pointer (lParam, screen coordinates), or from the keyboard
// (lParam -1: Shift+F10, the Menu key) at the lens's centre.
void ShowContextMenu(HWND owner, LPARAM lParam);

// Destroys every menu handle in ShellState.Menus and clears it.
void DestroyMenus();

// The ShellState.Menus handle of a menu of the tree.
HMENU& MenuHandle(MenuName menu);
