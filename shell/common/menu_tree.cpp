#include "shell/common/menu_tree.h"

#include <cstddef>

const MenuName SubmenuBuildOrder[7] = {
    MenuName::ColourFilterMenu, MenuName::ColourSwapMenu, MenuName::SimulationOptionMenu,
    MenuName::OtherEffectsMenu, MenuName::HelpMenu,       MenuName::ViewOptionsMenu,
    MenuName::ColourSpaceMenu,
};

namespace {

MenuItem Command(int32_t id, const char* text) { return {MenuItemKind::Command, id, text}; }

MenuItem Heading(const std::string& text) { return {MenuItemKind::Heading, HeadingId, text}; }

MenuItem Separator() { return {MenuItemKind::Separator, 0, ""}; }

MenuItem Submenu(const char* text, MenuName submenu) {
  return {MenuItemKind::Submenu, 0, text, submenu};
}

std::vector<MenuItem> MainMenuItems(const MenuTreeInputs& in) {
  const int32_t n = static_cast<int32_t>(in.CustomNames.size());
  std::vector<MenuItem> items;
  if (n > 0) {
    items.push_back(Heading("Custom Colour Transforms:"));
    for (int32_t i = 0; i < n; ++i) {
      items.push_back({MenuItemKind::Command, i, in.CustomNames[static_cast<size_t>(i)]});
    }
    items.push_back(Separator());
  }
  items.push_back(Heading("Colour Vision Deficiency Type and Severity:\tKey"));
  items.push_back(
      Command(n + RelativeId::Protan, "Protan: Long-wave deficient, 2.6% males, 0.04% females\tP"));
  items.push_back(Command(n + RelativeId::Deutan,
                          "Deutan: Medium-wave deficient, 6.2% males, 0.36% females\tD"));
  if (in.TritanEnabled) {
    items.push_back(Command(n + RelativeId::Tritan,
                            "Tritan: Short-wave deficient, 0.001% males, 0.03% females\tT"));
  }
  items.push_back(Heading("Severity\tmouse-wheel, +-"));
  items.push_back(Separator());
  items.push_back(Heading("For Colour Normal Viewers:\tKey"));
  items.push_back(Command(775, "Simulation\tS"));
  if (in.ShowSimulationOption) {
    items.push_back(Submenu("Simulation Option", MenuName::SimulationOptionMenu));
  }
  items.push_back(Separator());
  items.push_back(Heading("For Colour Deficient Viewers:\tKey"));
  items.push_back(Command(776, "Daltonize\tA"));
  items.push_back(Command(777, "Inverse Transform"));
  items.push_back(Command(200, "Swap Red and Blue"));
  items.push_back(Separator());
  items.push_back(Submenu("Other Colour Effects", MenuName::OtherEffectsMenu));
  items.push_back(Submenu("Colour Space Window", MenuName::ColourSpaceMenu));
  items.push_back(Submenu("View Options", MenuName::ViewOptionsMenu));
  items.push_back(Submenu("Help", MenuName::HelpMenu));
  return items;
}

}  // namespace

std::vector<MenuItem> MenuItems(MenuName menu, const MenuTreeInputs& in) {
  const int32_t n = static_cast<int32_t>(in.CustomNames.size());
  switch (menu) {
    case MenuName::MainMenu:
      return MainMenuItems(in);
    case MenuName::ColourFilterMenu:
      return {Command(100, "Red"),    Command(101, "Green"),   Command(102, "Blue"),
              Command(103, "Yellow"), Command(104, "Magenta"), Command(105, "Cyan")};
    case MenuName::ColourSwapMenu:
      return {Command(201, "Swap Red and Green"), Command(202, "Swap Green and Blue")};
    case MenuName::SimulationOptionMenu:
      // Positions 1 to 5 carry the check marks for options 0, 3, 4, 1, 2.
      return {Heading("Alternative transforms:"),
              Command(300, "Judd, 1948"),
              Command(303, "Vi\xE9not, Brettel && Mollon, 1997 - Approximated"),
              Command(304, "Vi\xE9not, Brettel && Mollon, 1999"),
              Command(301, "Yang, Ro, Wong && Lee, 2008"),
              Command(302, "Machado, Oliveira && Fernandes, 2009")};
    case MenuName::OtherEffectsMenu:
      return {Submenu("Colour Swap", MenuName::ColourSwapMenu),
              Submenu("Colour Filter", MenuName::ColourFilterMenu),
              Command(n + RelativeId::Invert, "Invert\tI"),
              Command(n + RelativeId::Greyscale, "Greyscale\tG"),
              Command(n + RelativeId::Brightness, "Brightness\tB"),
              Command(n + RelativeId::Contrast, "Contrast\tO"),
              Command(n + RelativeId::Saturation, "Saturation\tN"),
              Command(n + RelativeId::CircadianLightBlock, "Circadian Light Block\tL")};
    case MenuName::HelpMenu:
      return {Command(705, "Quick Help\tF1"),
              Command(n + RelativeId::UserGuide, "User Guide (Website)"), Separator(),
              Heading("Chromavue Version " + in.VersionText)};
    case MenuName::ViewOptionsMenu:
      return {Command(n + RelativeId::HitTransparent, "Hit Transparent\tH"),
              Command(n + RelativeId::FullScreen, "Full Screen\tF"),
              Command(n + RelativeId::ToggleTransform, "Toggle Colour Transform\tTab"),
              Command(n + RelativeId::ToggleFrame, "Toggle Window Frame\tSpace"),
              Command(n + RelativeId::CopyToClipboard,
                      "Copy to Clipboard (single monitor setup only)\tCtrl C")};
    case MenuName::ColourSpaceMenu:
      return {Command(703, "RGB Cube\tR"),
              Command(704, "Chromaticity Diagram\tC"),
              Command(702, "Photoreceptor Response Curves\tE"),
              Separator(),
              Command(700, "Show/Hide Colour Space Window\tW"),
              Command(701, "Dock to Main Window\tK")};
  }
  return {};
}

int32_t MenuItemPosition(const std::vector<MenuItem>& items, int32_t id) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Kind != MenuItemKind::Separator && items[i].Kind != MenuItemKind::Submenu &&
        items[i].Id == id) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}
