#pragma once

// The popup menu tree as plain data: which items each menu holds, in order, with their
// texts (Windows-1252), command identifiers and kinds. The Windows shell turns it into
// real menus; the item positions here are the ones the check marks rely on.

#include "chromavue_version.h"

#include <cstdint>
#include <string>
#include <vector>

enum class MenuName : int32_t {
  MainMenu,
  ColourFilterMenu,
  ColourSwapMenu,
  SimulationOptionMenu,
  OtherEffectsMenu,
  HelpMenu,
  ViewOptionsMenu,
  ColourSpaceMenu,
};

enum class MenuItemKind : int32_t {
  Command,    // MF_STRING
  Heading,    // MF_STRING | MF_GRAYED, identifier 99, never sent
  Separator,  // MF_SEPARATOR
  Submenu,    // MF_POPUP; the identifier is the submenu's handle
};

struct MenuItem {
  MenuItemKind Kind = MenuItemKind::Command;
  int32_t Id = 0;  // command identifier; 99 for headings; 0 for separators and submenus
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

// Identifier of every heading and of the version line.
constexpr int32_t HeadingId = 99;

// Command identifiers below 100 count from n, the number of custom transforms.
namespace RelativeId {
constexpr int32_t Protan = 1;
constexpr int32_t Deutan = 2;
constexpr int32_t Tritan = 3;
constexpr int32_t Greyscale = 4;
constexpr int32_t Invert = 5;
constexpr int32_t Brightness = 6;
constexpr int32_t Contrast = 7;
constexpr int32_t Saturation = 8;
constexpr int32_t CircadianLightBlock = 9;
constexpr int32_t ToggleTransform = 50;
constexpr int32_t ToggleFrame = 51;
constexpr int32_t CopyToClipboard = 52;
constexpr int32_t HitTransparent = 53;
constexpr int32_t FullScreen = 54;
constexpr int32_t UserGuide = 55;
}  // namespace RelativeId

// The order in which the submenus must be built: a submenu exists before any menu that
// holds it.
extern const MenuName SubmenuBuildOrder[7];

// The items of one menu, in order.
std::vector<MenuItem> MenuItems(MenuName menu, const MenuTreeInputs& inputs);

// Zero-based position of the item with the given identifier in a list, or -1.
int32_t MenuItemPosition(const std::vector<MenuItem>& items, int32_t id);
