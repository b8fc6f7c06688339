// The popup menus as Windows holds them, read back item by item.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/menu_tree.h"
#include "shell/menus.h"
#include "shell/shell_state.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "shell/show_transform.h"
#include "tests/windows/transform_session.h"
#include "transform/lens_transform.h"
#include "transform/update_transform.h"

namespace {

const MenuName AllMenus[] = {MenuName::MainMenu,         MenuName::ColorFilterMenu,
                             MenuName::ColorSwapMenu,    MenuName::SimulationOptionMenu,
                             MenuName::OtherEffectsMenu, MenuName::HelpMenu,
                             MenuName::ViewOptionsMenu,  MenuName::ColorSpaceMenu};

std::string ItemText(HMENU menu, int position) {
  char text[256] = {};
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

std::set<int> CheckedPositions(HMENU menu) {
  std::set<int> checked;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) checked.insert(i);
  }
  return checked;
}

class MenusTest : public testing::Test {
 protected:
  void SetUp() override {
    DestroyMenus();
    StoreTransformSettings({});
    SetCustomTransforms({});
  }
  void TearDown() override {
    DestroyMenus();
    SetCustomTransforms({});
    StoreTransformSettings({});
  }
  // As at start: option letters, custom list, positions, then the two builders.
  void Build(std::vector<std::string> names, bool tritan, bool simulationOption) {
    CustomTransformList customs;
    for (const std::string& name : names) {
      CustomTransform entry;
      entry.Name = name;
      customs.push_back(entry);
    }
    TransformSettingsRecord settings;
    settings.TritanEnabled = tritan;
    settings.ShowSimulationOption = simulationOption;
    StartSession(settings, customs);
    BuildSubmenus();
    BuildMainMenu();
  }
};

}  // namespace

// Every menu, item by item, against the tree: text, identifier and flags as Windows
// reports them.
TEST_F(MenusTest, EveryItemReadsBackAsBuilt) {
  const std::vector<std::string> threeNames = {"First & one", "Vi\xE9not mine", "Third\tx"};
  for (bool withCustom : {false, true}) {
    for (bool tritan : {false, true}) {
      for (bool simulationOption : {false, true}) {
        SCOPED_TRACE(std::string("custom ") + (withCustom ? "3" : "0") + ", t " +
                     (tritan ? "1" : "0") + ", s " + (simulationOption ? "1" : "0"));
        Build(withCustom ? threeNames : std::vector<std::string>{}, tritan, simulationOption);
        MenuTreeInputs in;
        if (withCustom) in.CustomNames = threeNames;
        in.TritanEnabled = tritan;
        in.ShowSimulationOption = simulationOption;
        for (MenuName menu : AllMenus) {
          const HMENU handle = MenuHandle(menu);
          ASSERT_TRUE(IsMenu(handle));
          const std::vector<MenuItem> items = MenuItems(menu, in);
          ASSERT_EQ(GetMenuItemCount(handle), static_cast<int>(items.size()));
          for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            SCOPED_TRACE("menu " + std::to_string(static_cast<int>(menu)) + ", position " +
                         std::to_string(i));
            const MenuItem& item = items[static_cast<size_t>(i)];
            const UINT state = GetMenuState(handle, static_cast<UINT>(i), MF_BYPOSITION);
            const UINT id = GetMenuItemID(handle, i);
            switch (item.Kind) {
              case MenuItemKind::Command:
                EXPECT_EQ(ItemText(handle, i), item.Text);
                EXPECT_EQ(id, static_cast<UINT>(item.Id));
                EXPECT_EQ(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP), 0u);
                break;
              case MenuItemKind::Heading:
                EXPECT_EQ(ItemText(handle, i), item.Text);
                EXPECT_EQ(id, 99u);
                EXPECT_TRUE(state & MF_GRAYED);
                EXPECT_FALSE(state & MF_SEPARATOR);
                break;
              case MenuItemKind::Separator:
                EXPECT_TRUE(state & MF_SEPARATOR);
                break;
              case MenuItemKind::Submenu:
                EXPECT_EQ(ItemText(handle, i), item.Text);
                EXPECT_TRUE(state & MF_POPUP);
                EXPECT_EQ(GetSubMenu(handle, i), MenuHandle(item.Submenu));
                EXPECT_EQ(id, static_cast<UINT>(-1));
                break;
            }
          }
        }
        // The builders' own marks: Judd, and the Protan item.
        EXPECT_EQ(CheckedPositions(ShellState.Menus.SimulationOptionMenu), std::set<int>{1});
        EXPECT_EQ(
            CheckedPositions(ShellState.Menus.MainMenu),
            std::set<int>{CustomBlockSize(static_cast<int32_t>(Session().CustomTransforms.size())) +
                          1});
      }
    }
  }
}

// The facts a user sees, independent of the tree: the plain menu and the one with three
// custom transforms.
TEST_F(MenusTest, KnownPositionsAndTexts) {
  Build({}, false, false);
  const HMENU main = ShellState.Menus.MainMenu;
  ASSERT_EQ(GetMenuItemCount(main), 19);
  EXPECT_EQ(ItemText(main, 16), "Help");
  EXPECT_EQ(GetSubMenu(main, 16), ShellState.Menus.HelpMenu);
  EXPECT_EQ(ItemText(main, 18), "Exit");
  EXPECT_EQ(GetMenuItemID(main, 18), static_cast<UINT>(ExitId));
  EXPECT_EQ(ItemText(main, 9), "Daltonize\tA");
  EXPECT_EQ(ItemText(main, 13), "Other Colour Effects");
  EXPECT_EQ(GetMenuItemID(main, 1), 1u);
  EXPECT_EQ(ItemText(ShellState.Menus.HelpMenu, 3), "Chromavue Version 1.1.4 64-bit");
  EXPECT_EQ(ItemText(ShellState.Menus.SimulationOptionMenu, 2),
            "Vi\xE9not, Brettel && Mollon, 1997 - Approximated");
  EXPECT_EQ(GetMenuItemID(ShellState.Menus.HelpMenu, 1), 55u);

  Build({"a", "b", "c"}, false, false);
  const HMENU withCustom = ShellState.Menus.MainMenu;
  EXPECT_EQ(ItemText(withCustom, 0), "Custom Colour Transforms:");
  EXPECT_EQ(GetMenuItemID(withCustom, 3), 2u);
  EXPECT_EQ(GetMenuItemID(withCustom, 6), 4u);  // Protan
  EXPECT_EQ(GetMenuItemID(ShellState.Menus.HelpMenu, 1), 58u);
  EXPECT_EQ(GetMenuItemID(ShellState.Menus.OtherEffectsMenu, 2), 8u);  // Invert, n + 5
  // Found by its text: the modes' items move as modes are added.
  const HMENU other = ShellState.Menus.OtherEffectsMenu;
  int blueCone = -1;
  for (int i = 0; i < GetMenuItemCount(other); ++i)
    if (ItemText(other, i) == "Blue Cone Monochromacy") blueCone = i;
  ASSERT_GE(blueCone, 0);
  EXPECT_EQ(GetMenuItemID(other, blueCone), 14u);  // n + 11
}

// Rebuilding and destroying release every handle exactly once, also the Simulation
// Option submenu that the main menu does not hold without the s letter.
TEST_F(MenusTest, RebuildAndDestroyReleaseEveryMenu) {
  Build({"x"}, true, false);
  std::vector<HMENU> first;
  for (MenuName menu : AllMenus) first.push_back(MenuHandle(menu));
  Build({"x"}, true, false);
  for (MenuName menu : AllMenus) ASSERT_TRUE(IsMenu(MenuHandle(menu)));
  for (HMENU old : first) {
    bool reused = false;
    for (MenuName menu : AllMenus) reused = reused || MenuHandle(menu) == old;
    if (!reused) {
      EXPECT_FALSE(IsMenu(old));
    }
  }
  // The new main menu holds the new Help submenu.
  bool holdsHelp = false;
  for (int i = 0; i < GetMenuItemCount(ShellState.Menus.MainMenu); ++i) {
    holdsHelp = holdsHelp || GetSubMenu(ShellState.Menus.MainMenu, i) == ShellState.Menus.HelpMenu;
  }
  EXPECT_TRUE(holdsHelp);
  std::vector<HMENU> second;
  for (MenuName menu : AllMenus) second.push_back(MenuHandle(menu));
  DestroyMenus();
  for (MenuName menu : AllMenus) EXPECT_EQ(MenuHandle(menu), nullptr);
  for (HMENU old : second) EXPECT_FALSE(IsMenu(old));
  DestroyMenus();  // nothing left: a no-op
}

// Check marks after a sequence of commands, as each transform shown sets them.
TEST_F(MenusTest, CheckMarksFollowTheSettings) {
  struct Step {
    const char* What;
    int32_t Mode;
    bool Daltonize, Inversion;
    int32_t SwapId, Option;
    std::set<int> Main;  // checked positions without custom block, without letters
    std::set<int> Simulation;
  };
  const Step steps[] = {
      {"deutan simulation", Deutan, false, false, 200, 0, {2, 6}, {1}},
      {"deutan daltonize", Deutan, true, false, 200, 0, {2, 9}, {1}},
      {"protan inverse, Machado", Protan, false, true, 200, 2, {1, 10}, {5}},
      {"greyscale", Greyscale, false, false, 200, 2, {13}, {5}},
      {"swap red and blue", ColorSwap, false, false, 200, 4, {11}, {3}},
      {"swap red and green", ColorSwap, false, false, 201, 3, {13}, {2}},
      {"normal", Normal, false, false, 200, 1, {13}, {4}},
      // Tritan restored without the t letter: position 3 is the Severity heading.
      {"tritan without t", Tritan, false, false, 200, 0, {6}, {1}},
  };
  for (int n : {0, 2}) {
    Build(std::vector<std::string>(static_cast<size_t>(n), "c"), false, true);
    const int block = CustomBlockSize(static_cast<int32_t>(Session().CustomTransforms.size()));
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.What) + ", n " + std::to_string(n));
      EditTransformSettings([&](TransformSettingsRecord& s) {
        s.Mode = step.Mode;
        s.Daltonize = step.Daltonize;
        s.Inversion = step.Inversion;
        s.SwapId = step.SwapId;
        s.SimulationOption = step.Option;
      });
      ShowCurrentTransform();
      std::set<int> expected;
      // With the s letter every item from the Daltonize heading on moves down by one.
      for (int p : step.Main) expected.insert(block + (p >= 8 ? p + 1 : p));
      EXPECT_EQ(CheckedPositions(ShellState.Menus.MainMenu), expected);
      EXPECT_EQ(CheckedPositions(ShellState.Menus.SimulationOptionMenu), step.Simulation);
    }
  }
  // With the t letter the Tritan item itself carries the mark.
  Build({}, true, false);
  EditTransformSettings([&](TransformSettingsRecord& s) { s.Mode = Tritan; });
  ShowCurrentTransform();
  EXPECT_EQ(CheckedPositions(ShellState.Menus.MainMenu), (std::set<int>{3, 7}));
  EXPECT_EQ(ItemText(ShellState.Menus.MainMenu, 3),
            "Tritan: Short-wave deficient, 0.001% males, 0.03% females\tT");
}
