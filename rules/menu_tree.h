#pragma once

// The popup menu tree as plain data: which items each menu holds, in order, with their
// texts (Windows-1252), command identifiers and kinds. Command items come from the table
// of commands; the tree adds the headings, separators and submenus. The Windows shell
// turns it into real menus.

#include "chromavue_version.h"

#include <cstdint>
#include <string>
#include <vector>

enum class MenuName : int32_t {
  MainMenu,
  ColorFilterMenu,
  ColorSwapMenu,
  SimulationOptionMenu,
  OtherEffectsMenu,
  HelpMenu,
  ViewOptionsMenu,
  ColorSpaceMenu,
};

enum class MenuItemKind : int32_t {
  Command,    // MF_STRING
  Heading,    // MF_STRING | MF_GRAYED, identifier 99, never sent
  Separator,  // MF_SEPARATOR
  Submenu,    // MF_POPUP; the identifier is the submenu's handle
};

struct MenuItem {
  MenuItemKind Kind = MenuItemKind::Command;
  int32_t Id =
      0;  // command identifier; HeadingCommandId for headings; 0 for separators and submenus
  std::string Text;
  MenuName Submenu = MenuName::MainMenu;  // only for MenuItemKind::Submenu
};

// What the tree depends on; all fixed at start.
struct MenuTreeInputs {
  std::vector<std::string> CustomNames;  // one per custom transform, in file order
  bool TritanEnabled = false;
  bool ShowSimulationOption = false;
  std::string VersionText = CHROMAVUE_VERSION_FULL_TEXT;
};

// The order in which the submenus must be built: a submenu exists before any menu that
// holds it.
extern const MenuName SubmenuBuildOrder[7];

// The items of one menu, in order.
std::vector<MenuItem> MenuItems(MenuName menu, const MenuTreeInputs& inputs);

// Zero-based position of the item with the given identifier in a list, or -1.
int32_t MenuItemPosition(const std::vector<MenuItem>& items, int32_t id);

// Zero-based position of the item that opens a submenu, or -1.
int32_t SubmenuItemPosition(const std::vector<MenuItem>& items, MenuName submenu);

// The items the notification icon's menu shows above the lens's own menu (which ends with
// "Exit"): the lens shown or hidden, and the whole desktop.
std::vector<MenuItem> NotifyIconExtraItems();

// Items the custom-transform block takes at the top of the main menu: heading, one per
// entry, separator; 0 when there are no entries.
int32_t CustomBlockSize(int32_t customCount);
