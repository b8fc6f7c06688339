/*
 * Assembles each popup menu as a flat list in display order, from the command table, the mode
 * catalogue and the custom names. A submenu appears only as an entry naming another menu, whose
 * items come from a separate MenuItems call. The number of custom names is passed along when
 * identifiers are made, so lists meant to work together should come from the same inputs. The
 * position functions search a finished list, so optional entries are already counted.
 */
#include "rules/menu_tree.h"

#include <cstddef>

#include "rules/command_table.h"
#include "transform/mode_catalogue.h"

// OtherEffectsMenu holds the filter and swap menus, so it must come after both. MainMenu is not
// listed, as no other menu opens it.
const MenuName SubmenuBuildOrder[7] = {
    MenuName::ColorFilterMenu,  MenuName::ColorSwapMenu, MenuName::SimulationOptionMenu,
    MenuName::OtherEffectsMenu, MenuName::HelpMenu,      MenuName::ViewOptionsMenu,
    MenuName::ColorSpaceMenu,
};

namespace {

MenuItem Item(const CommandRow& row, int32_t n) {
  return {MenuItemKind::Command, CommandIdOf(row, n), MenuTextOf(row)};
}

// The kind must have a row in the command table: the pointer is dereferenced at once.
MenuItem Command(CommandKind kind, int32_t n) { return Item(*CommandRowOf(kind), n); }

// The commands of the modes the catalogue places there, in its order.
void AddModeCommands(std::vector<MenuItem>& items, ModeMenuPlace place, const MenuTreeInputs& in,
                     int32_t n) {
  for (const ModeRow& mode : ModeCatalogue()) {
    // A mode that needs the tritan letter is left out, not greyed, while TritanEnabled is off, so
    // the items after it move up.
    if (mode.Place != place || (mode.NeedsTritanLetter && !in.TritanEnabled)) continue;
    items.push_back(Item(*ModeCommandRow(mode.Mode), n));
  }
}

// The overload for fixed identifiers, chosen by its single argument; it passes 0 as the number of
// custom transforms.
MenuItem Command(int32_t fixedId) { return Item(*FixedCommandRow(fixedId), 0); }

// Headings share one identifier, so a search for it finds only the first heading of a menu.
MenuItem Heading(const std::string& text) {
  return {MenuItemKind::Heading, HeadingCommandId, text};
}

MenuItem Separator() { return {MenuItemKind::Separator, 0, ""}; }

MenuItem Submenu(const char* text, MenuName submenu) {
  return {MenuItemKind::Submenu, 0, text, submenu};
}

std::vector<MenuItem> MainMenuItems(const MenuTreeInputs& in) {
  const int32_t n = static_cast<int32_t>(in.CustomNames.size());
  std::vector<MenuItem> items;
  // Heading, names and separator come or go as one block. CustomBlockSize repeats this count, so a
  // change here needs the same change there.
  if (n > 0) {
    items.push_back(Heading("Custom Colour Transforms:"));
    for (int32_t i = 0; i < n; ++i) {
      // A custom entry's identifier is its index in CustomNames, so the block takes 0 to n - 1.
      items.push_back({MenuItemKind::Command, i, in.CustomNames[static_cast<size_t>(i)]});
    }
    items.push_back(Separator());
  }
  // The tab sends the rest of the text to the right-hand column, where Windows menus show
  // shortcuts.
  items.push_back(Heading("Colour Vision Deficiency Type and Severity:\tKey"));
  AddModeCommands(items, ModeMenuPlace::DeficiencyTypes, in, n);
  items.push_back(Heading("Severity\tmouse-wheel, +-"));
  items.push_back(Separator());
  items.push_back(Heading("For Colour Normal Viewers:\tKey"));
  items.push_back(Command(SimulationId));
  if (in.ShowSimulationOption) {
    items.push_back(Submenu("Simulation Option", MenuName::SimulationOptionMenu));
  }
  items.push_back(Separator());
  items.push_back(Heading("For Colour Deficient Viewers:\tKey"));
  items.push_back(Command(DaltonizeId));
  items.push_back(Command(InverseTransformId));
  items.push_back(Command(SwapRedBlueCommandId));
  items.push_back(Separator());
  items.push_back(Submenu("Other Colour Effects", MenuName::OtherEffectsMenu));
  items.push_back(Submenu("Colour Space Window", MenuName::ColorSpaceMenu));
  items.push_back(Submenu("View Options", MenuName::ViewOptionsMenu));
  items.push_back(Submenu("Help", MenuName::HelpMenu));
  items.push_back(Separator());
  items.push_back(Command(ExitId));
  return items;
}

}  // namespace

std::vector<MenuItem> MenuItems(MenuName menu, const MenuTreeInputs& in) {
  const int32_t n = static_cast<int32_t>(in.CustomNames.size());
  switch (menu) {
    case MenuName::MainMenu:
      return MainMenuItems(in);
    case MenuName::ColorFilterMenu: {
      std::vector<MenuItem> items;
      for (int32_t id = FirstColorFilterCommandId; id <= LastMenuColorFilterCommandId; ++id)
        items.push_back(Command(id));
      return items;
    }
    case MenuName::ColorSwapMenu:
      return {Command(SwapRedGreenCommandId), Command(SwapGreenBlueCommandId)};
    case MenuName::SimulationOptionMenu: {
      // Judd first, then the methods by year.
      std::vector<MenuItem> items = {Heading("Alternative transforms:")};
      // These are offsets from the first option's identifier, so reordering them changes the
      // display but not what an entry selects.
      for (int32_t option : {0, 3, 4, 1, 2})
        items.push_back(Command(FirstSimulationOptionId + option));
      return items;
    }
    case MenuName::OtherEffectsMenu: {
      std::vector<MenuItem> items = {Submenu("Colour Swap", MenuName::ColorSwapMenu),
                                     Submenu("Colour Filter", MenuName::ColorFilterMenu)};
      AddModeCommands(items, ModeMenuPlace::OtherEffects, in, n);
      items.push_back(Separator());
      AddModeCommands(items, ModeMenuPlace::Monochromacies, in, n);
      return items;
    }
    case MenuName::HelpMenu:
      return {Command(ViewHelpId), Command(CommandUserGuide, n), Separator(),
              Heading("Chromavue Version " + in.VersionText)};
    case MenuName::ViewOptionsMenu:
      return {Command(CommandHitTransparent, n),
              Command(CommandFullScreen, n),
              Command(CommandToggleTransform, n),
              Command(CommandToggleFrame, n),
              Command(CommandCopyToClipboard, n),
              Command(ExactColorsId),
              Separator(),
              Command(FollowMouseId),
              Command(BeforeAfterId),
              Command(HighlightColorId),
              Separator(),
              Command(WholeDesktopId)};
    case MenuName::ColorSpaceMenu:
      return {Command(ViewCubeId), Command(ViewChromaticityId),   Command(ViewCurvesId),
              Separator(),         Command(ColorSpaceShowHideId), Command(ColorSpaceDockId)};
  }
  // Every enumerator returns above; a value outside the enumeration gets an empty menu.
  return {};
}

int32_t MenuItemPosition(const std::vector<MenuItem>& items, int32_t id) {
  for (size_t i = 0; i < items.size(); ++i) {
    // Separators and submenus carry identifier 0, which is also the first custom transform's.
    // Without skipping them, a search for 0 could stop at a separator.
    if (items[i].Kind != MenuItemKind::Separator && items[i].Kind != MenuItemKind::Submenu &&
        items[i].Id == id) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t SubmenuItemPosition(const std::vector<MenuItem>& items, MenuName submenu) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Kind == MenuItemKind::Submenu && items[i].Submenu == submenu) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// These take three positions, so an item at position 5 of the lens's own menu stands at 8 below
// them.
std::vector<MenuItem> NotifyIconExtraItems() {
  return {Command(ShowLensId), Command(WholeDesktopId), Separator()};
}

// Three names give 3 + 2 = 5, which is also the position of the first heading after the block.
int32_t CustomBlockSize(int32_t customCount) { return customCount == 0 ? 0 : customCount + 2; }
