#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "rules/menu_tree.h"
#include "rules/command_table.h"
#include "transform/custom_transform.h"
#include "transform/mode_catalogue.h"
#include "transform/transform_settings.h"

namespace {

using K = MenuItemKind;

struct Expected {
  MenuItemKind Kind;
  int32_t Id;
  std::string Text;
  MenuName Submenu = MenuName::MainMenu;
};

void ExpectItems(const std::vector<MenuItem>& items, const std::vector<Expected>& expected) {
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i));
    EXPECT_EQ(items[i].Kind, expected[i].Kind);
    EXPECT_EQ(items[i].Text, expected[i].Text);
    if (expected[i].Kind == K::Submenu) {
      EXPECT_EQ(items[i].Submenu, expected[i].Submenu);
    } else if (expected[i].Kind != K::Separator) {
      EXPECT_EQ(items[i].Id, expected[i].Id);
    }
  }
}

MenuTreeInputs Inputs(int n, bool tritan, bool simulationOption) {
  MenuTreeInputs in;
  for (int i = 0; i < n; ++i) in.CustomNames.push_back("Custom " + std::to_string(i));
  in.TritanEnabled = tritan;
  in.ShowSimulationOption = simulationOption;
  return in;
}

}  // namespace

TEST(MenuTree, MainMenuWithoutCustomTransformsOrOptionLetters) {
  ExpectItems(MenuItems(MenuName::MainMenu, Inputs(0, false, false)),
              {
                  {K::Heading, 99, "Colour Vision Deficiency Type and Severity:\tKey"},
                  {K::Command, 1, "Protan: Long-wave deficient, 2.6% males, 0.04% females\tP"},
                  {K::Command, 2, "Deutan: Medium-wave deficient, 6.2% males, 0.36% females\tD"},
                  {K::Heading, 99, "Severity\tmouse-wheel, +-"},
                  {K::Separator, 0, ""},
                  {K::Heading, 99, "For Colour Normal Viewers:\tKey"},
                  {K::Command, 775, "Simulation\tS"},
                  {K::Separator, 0, ""},
                  {K::Heading, 99, "For Colour Deficient Viewers:\tKey"},
                  {K::Command, 776, "Daltonize\tA"},
                  {K::Command, 777, "Inverse Transform"},
                  {K::Command, 200, "Swap Red and Blue"},
                  {K::Separator, 0, ""},
                  {K::Submenu, 0, "Other Colour Effects", MenuName::OtherEffectsMenu},
                  {K::Submenu, 0, "Colour Space Window", MenuName::ColorSpaceMenu},
                  {K::Submenu, 0, "View Options", MenuName::ViewOptionsMenu},
                  {K::Submenu, 0, "Help", MenuName::HelpMenu},
                  {K::Separator, 0, ""},
                  {K::Command, 802, "Exit"},
              });
}

TEST(MenuTree, MainMenuWithThreeCustomTransformsAndBothLetters) {
  MenuTreeInputs in = Inputs(0, true, true);
  in.CustomNames = {"Mine", "$not adjustable here", ""};
  ExpectItems(MenuItems(MenuName::MainMenu, in),
              {
                  {K::Heading, 99, "Custom Colour Transforms:"},
                  {K::Command, 0, "Mine"},
                  {K::Command, 1, "$not adjustable here"},
                  {K::Command, 2, ""},
                  {K::Separator, 0, ""},
                  {K::Heading, 99, "Colour Vision Deficiency Type and Severity:\tKey"},
                  {K::Command, 4, "Protan: Long-wave deficient, 2.6% males, 0.04% females\tP"},
                  {K::Command, 5, "Deutan: Medium-wave deficient, 6.2% males, 0.36% females\tD"},
                  {K::Command, 6, "Tritan: Short-wave deficient, 0.001% males, 0.03% females\tT"},
                  {K::Heading, 99, "Severity\tmouse-wheel, +-"},
                  {K::Separator, 0, ""},
                  {K::Heading, 99, "For Colour Normal Viewers:\tKey"},
                  {K::Command, 775, "Simulation\tS"},
                  {K::Submenu, 0, "Simulation Option", MenuName::SimulationOptionMenu},
                  {K::Separator, 0, ""},
                  {K::Heading, 99, "For Colour Deficient Viewers:\tKey"},
                  {K::Command, 776, "Daltonize\tA"},
                  {K::Command, 777, "Inverse Transform"},
                  {K::Command, 200, "Swap Red and Blue"},
                  {K::Separator, 0, ""},
                  {K::Submenu, 0, "Other Colour Effects", MenuName::OtherEffectsMenu},
                  {K::Submenu, 0, "Colour Space Window", MenuName::ColorSpaceMenu},
                  {K::Submenu, 0, "View Options", MenuName::ViewOptionsMenu},
                  {K::Submenu, 0, "Help", MenuName::HelpMenu},
                  {K::Separator, 0, ""},
                  {K::Command, 802, "Exit"},
              });
}

TEST(MenuTree, SubmenusWithoutCustomTransforms) {
  const MenuTreeInputs in = Inputs(0, false, false);
  ExpectItems(MenuItems(MenuName::ColorFilterMenu, in), {{K::Command, 100, "Red"},
                                                         {K::Command, 101, "Green"},
                                                         {K::Command, 102, "Blue"},
                                                         {K::Command, 103, "Yellow"},
                                                         {K::Command, 104, "Magenta"},
                                                         {K::Command, 105, "Cyan"}});
  ExpectItems(MenuItems(MenuName::ColorSwapMenu, in),
              {{K::Command, 201, "Swap Red and Green"}, {K::Command, 202, "Swap Green and Blue"}});
  ExpectItems(MenuItems(MenuName::SimulationOptionMenu, in),
              {{K::Heading, 99, "Alternative transforms:"},
               {K::Command, 300, "Judd, 1948"},
               {K::Command, 303, "Vi\xE9not, Brettel && Mollon, 1997 - Approximated"},
               {K::Command, 304, "Vi\xE9not, Brettel && Mollon, 1999"},
               {K::Command, 301, "Yang, Ro, Wong && Lee, 2008"},
               {K::Command, 302, "Machado, Oliveira && Fernandes, 2009"}});
  // The two submenus, then the modes the catalogue places there, in its order, around the
  // separator (the modes' own rows are pinned down in the catalogue's test).
  std::vector<Expected> otherEffects = {
      {K::Submenu, 0, "Colour Swap", MenuName::ColorSwapMenu},
      {K::Submenu, 0, "Colour Filter", MenuName::ColorFilterMenu}};
  for (ModeMenuPlace place : {ModeMenuPlace::OtherEffects, ModeMenuPlace::Monochromacies}) {
    if (place == ModeMenuPlace::Monochromacies) otherEffects.push_back({K::Separator, 0, ""});
    for (const ModeRow& mode : ModeCatalogue()) {
      if (mode.Place != place) continue;
      otherEffects.push_back(
          {K::Command, mode.CommandOffset, MenuTextOf(*ModeCommandRow(mode.Mode))});
    }
  }
  ExpectItems(MenuItems(MenuName::OtherEffectsMenu, in), otherEffects);
  ExpectItems(MenuItems(MenuName::ColorSpaceMenu, in),
              {{K::Command, 703, "RGB Cube\tR"},
               {K::Command, 704, "Chromaticity Diagram\tC"},
               {K::Command, 702, "Photoreceptor Response Curves\tE"},
               {K::Separator, 0, ""},
               {K::Command, 700, "Show/Hide Colour Space Window\tW"},
               {K::Command, 701, "Dock to Main Window\tK"}});
  ExpectItems(MenuItems(MenuName::ViewOptionsMenu, in),
              {{K::Command, 53, "Hit Transparent\tH"},
               {K::Command, 54, "Full Screen\tF"},
               {K::Command, 50, "Toggle Colour Transform\tTab"},
               {K::Command, 51, "Toggle Window Frame\tSpace"},
               {K::Command, 52, "Copy to Clipboard\tCtrl C"},
               {K::Command, 778, "Exact Colours (Linear Light)\tX"},
               {K::Separator, 0, ""},
               {K::Command, 790, "Follow the Mouse\tM"},
               {K::Command, 791, "Before and After\tV"},
               {K::Command, 792, "Highlight a Colour\tZ"},
               {K::Separator, 0, ""},
               {K::Command, 801, "Whole Desktop\tU"}});
  ExpectItems(MenuItems(MenuName::HelpMenu, in),
              {{K::Command, 705, "Quick Help\tF1"},
               {K::Command, 55, "User Guide"},
               {K::Separator, 0, ""},
               {K::Heading, 99, "Chromavue Version 1.1.4 64-bit"}});
}

// Only the identifiers below 100 (other than 99) move with n; fixed ones stay.
TEST(MenuTree, RelativeIdentifiersFollowTheCustomCount) {
  struct Case {
    MenuName Menu;
    int32_t IdAtN0;  // found where it is at n 0
    bool Relative;
  };
  const Case cases[] = {
      {MenuName::MainMenu, 1, true},
      {MenuName::OtherEffectsMenu, 5, true},
      {MenuName::OtherEffectsMenu, 9, true},
      {MenuName::OtherEffectsMenu, 11, true},
      {MenuName::ViewOptionsMenu, 53, true},
      {MenuName::ViewOptionsMenu, 52, true},
      {MenuName::HelpMenu, 55, true},
      {MenuName::HelpMenu, 705, false},
      {MenuName::HelpMenu, 99, false},
      {MenuName::ColorFilterMenu, 100, false},
      {MenuName::SimulationOptionMenu, 99, false},
  };
  for (int n : {0, 3, 44}) {
    const MenuTreeInputs in = Inputs(n, false, false);
    const int32_t block = n == 0 ? 0 : n + 2;
    for (const Case& c : cases) {
      // Where the item is at n 0 (the modes' items move as modes are added).
      const int32_t at0 = MenuItemPosition(MenuItems(c.Menu, Inputs(0, false, false)), c.IdAtN0);
      ASSERT_GE(at0, 0) << c.IdAtN0;
      const int32_t position = c.Menu == MenuName::MainMenu ? at0 + block : at0;
      const std::vector<MenuItem> items = MenuItems(c.Menu, in);
      ASSERT_LT(static_cast<size_t>(position), items.size());
      EXPECT_EQ(items[position].Id, c.Relative ? c.IdAtN0 + n : c.IdAtN0)
          << "n " << n << ", menu " << static_cast<int>(c.Menu) << ", identifier at n 0 "
          << c.IdAtN0;
    }
  }
  // The brief's example: three custom transforms, user guide 58, Protan 4 at position 6.
  const std::vector<MenuItem> main = MenuItems(MenuName::MainMenu, Inputs(3, false, false));
  EXPECT_EQ(MenuItemPosition(main, 4), 6);
  EXPECT_EQ(MenuItemPosition(MenuItems(MenuName::HelpMenu, Inputs(3, false, false)), 58), 1);
}

TEST(MenuTree, VersionLineCarriesTheVersionText) {
  MenuTreeInputs in = Inputs(0, false, false);
  in.VersionText = "9.9 test";
  EXPECT_EQ(MenuItems(MenuName::HelpMenu, in).back().Text, "Chromavue Version 9.9 test");
}

// Every mark the transform logic can set has its item in the menu it belongs to, for every
// combination of option letters and custom counts; the items stand where the check marks
// always stood.
TEST(MenuTree, MarkedItemsStandWhereTheChecksBelong) {
  struct PositionCase {
    bool showSimulationOption;
    bool tritanEnabled;
    int32_t customCount;
    int32_t simulation, daltonize, inverse, swapRedBlue, otherEffects;
  };
  const PositionCase cases[] = {
      {true, true, 0, 7, 11, 12, 13, 15},     {true, false, 0, 6, 10, 11, 12, 14},
      {false, true, 0, 7, 10, 11, 12, 14},    {false, false, 0, 6, 9, 10, 11, 13},
      {true, true, 3, 12, 16, 17, 18, 20},    {false, false, 3, 11, 14, 15, 16, 18},
      {false, false, 44, 52, 55, 56, 57, 59}, {true, false, 1, 9, 13, 14, 15, 17},
      {false, true, 1, 10, 13, 14, 15, 17},
  };
  for (const PositionCase& c : cases) {
    const int32_t n = c.customCount;
    const bool tritan = c.tritanEnabled, simulationOption = c.showSimulationOption;
    SCOPED_TRACE("n " + std::to_string(n) + ", t " + std::to_string(tritan) + ", s " +
                 std::to_string(simulationOption));
    const std::vector<MenuItem> items =
        MenuItems(MenuName::MainMenu, Inputs(n, tritan, simulationOption));
    const int32_t block = CustomBlockSize(n);
    auto at = [&](CheckMark mark) { return MenuItemPosition(items, CommandIdOfMark(mark, n)); };
    EXPECT_EQ(at(CheckMark::Protan), block + 1);
    EXPECT_EQ(at(CheckMark::Deutan), block + 2);
    EXPECT_EQ(at(CheckMark::Tritan), tritan ? block + 3 : -1);
    EXPECT_EQ(at(CheckMark::Simulation), c.simulation);
    EXPECT_EQ(at(CheckMark::Daltonize), c.daltonize);
    EXPECT_EQ(at(CheckMark::InverseTransform), c.inverse);
    EXPECT_EQ(at(CheckMark::SwapRedAndBlue), c.swapRedBlue);
    EXPECT_EQ(CommandIdOfMark(CheckMark::OtherEffects, n), -1);
    const int32_t other = SubmenuItemPosition(items, MenuName::OtherEffectsMenu);
    EXPECT_EQ(other, c.otherEffects);
    ASSERT_GE(other, 0);
    EXPECT_EQ(items[static_cast<size_t>(other)].Text, "Other Colour Effects");
    EXPECT_EQ(items.size(), static_cast<size_t>(19 + block + tritan + simulationOption));
    if (simulationOption) {
      EXPECT_EQ(items[static_cast<size_t>(c.simulation) + 1].Submenu,
                MenuName::SimulationOptionMenu);
    }
  }
}

// The notification icon's menu: its own two items, then the lens's menu, which ends with Exit.
TEST(MenuTree, NotifyIconMenuPutsTheLensAndTheWholeDesktopFirst) {
  ExpectItems(NotifyIconExtraItems(), {{K::Command, 800, "Show Lens"},
                                       {K::Command, 801, "Whole Desktop\tU"},
                                       {K::Separator, 0, ""}});
  const std::vector<MenuItem> main = MenuItems(MenuName::MainMenu, Inputs(2, true, true));
  ASSERT_FALSE(main.empty());
  EXPECT_EQ(main.back().Id, ExitId);
  EXPECT_EQ(main.back().Text, "Exit");
}

TEST(MenuTree, CustomBlockSizeCountsHeadingEntriesAndSeparator) {
  EXPECT_EQ(CustomBlockSize(0), 0);
  EXPECT_EQ(CustomBlockSize(1), 3);
  EXPECT_EQ(CustomBlockSize(44), 46);
}

// Simulation option v sits at the position UpdateTransform checks for it.
TEST(MenuTree, SimulationOptionPositions) {
  const std::vector<MenuItem> items =
      MenuItems(MenuName::SimulationOptionMenu, Inputs(0, false, true));
  const int32_t positionOfOption[] = {1, 4, 5, 2, 3};
  const CheckMark markOfOption[] = {CheckMark::MethodJudd, CheckMark::MethodYang,
                                    CheckMark::MethodMachado, CheckMark::MethodVienot1997,
                                    CheckMark::MethodVienot1999};
  for (int32_t option = 0; option < 5; ++option) {
    EXPECT_EQ(MenuItemPosition(items, 300 + option), positionOfOption[option]);
    EXPECT_EQ(CommandIdOfMark(markOfOption[option], 7), 300 + option);
  }
}

TEST(MenuTree, SubmenusAreBuiltBeforeTheMenusThatHoldThem) {
  std::set<MenuName> built;
  for (MenuName menu : SubmenuBuildOrder) {
    for (const MenuItem& item : MenuItems(menu, Inputs(2, true, true))) {
      if (item.Kind == K::Submenu) {
        EXPECT_TRUE(built.count(item.Submenu)) << static_cast<int>(menu);
      }
    }
    built.insert(menu);
  }
  EXPECT_EQ(built.size(), 7u);
  EXPECT_FALSE(built.count(MenuName::MainMenu));
  for (const MenuItem& item : MenuItems(MenuName::MainMenu, Inputs(2, true, true))) {
    if (item.Kind == K::Submenu) {
      EXPECT_TRUE(built.count(item.Submenu));
    }
  }
}

// Every command identifier appears once across the whole tree (headings share 99).
TEST(MenuTree, CommandIdentifiersAreUnique) {
  for (int n : {0, 2, 44}) {
    std::multiset<int32_t> ids;
    const MenuTreeInputs in = Inputs(n, true, true);
    std::vector<MenuName> menus(std::begin(SubmenuBuildOrder), std::end(SubmenuBuildOrder));
    menus.push_back(MenuName::MainMenu);
    for (MenuName menu : menus) {
      for (const MenuItem& item : MenuItems(menu, in)) {
        if (item.Kind == K::Command) ids.insert(item.Id);
      }
    }
    for (int32_t id : ids) EXPECT_EQ(ids.count(id), 1u) << "n " << n << ", id " << id;
    // At 44 entries the user guide reaches 99, which the dispatch still reads as n + 55.
    if (n < 44) {
      EXPECT_EQ(ids.count(99), 0u);
    }
  }
}
