#include "rules/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/menu_tree.h"
#include "transform/transform_settings.h"

namespace {

struct Case {
  int32_t N;
  int32_t Id;
  CommandKind Kind;
  int32_t Argument;
};

// The relative identifiers move with n; the fixed ones do not.
const Case Cases[] = {
    // No custom transforms.
    {0, 0, CommandNone, 0},
    {0, 1, CommandSelectMode, Protan},
    {0, 2, CommandSelectMode, Deutan},
    {0, 3, CommandSelectMode, Tritan},
    {0, 4, CommandSelectMode, Greyscale},
    {0, 5, CommandSelectMode, Invert},
    {0, 6, CommandSelectMode, Brightness},
    {0, 7, CommandSelectMode, Contrast},
    {0, 8, CommandSelectMode, Saturation},
    {0, 9, CommandSelectMode, CircadianLightBlock},
    {0, 10, CommandSelectMode, Achromatopsia},
    {0, 11, CommandSelectMode, BlueConeMonochromacy},
    {0, 50, CommandToggleTransform, 0},
    {0, 51, CommandToggleFrame, 0},
    {0, 52, CommandCopyToClipboard, 0},
    {0, 53, CommandHitTransparent, 0},
    {0, 54, CommandFullScreen, 0},
    {0, 55, CommandUserGuide, 0},
    {0, 56, CommandNone, 0},
    {0, 99, CommandNone, 0},
    // Two custom transforms: 2 is k = 0, 3 Protan, 52 the toggle, 57 the user guide.
    {2, 0, CommandCustomTransform, 0},
    {2, 1, CommandCustomTransform, 1},
    {2, 2, CommandNone, 0},
    {2, 3, CommandSelectMode, Protan},
    {2, 5, CommandSelectMode, Tritan},
    {2, 11, CommandSelectMode, CircadianLightBlock},
    {2, 12, CommandSelectMode, Achromatopsia},
    {2, 13, CommandSelectMode, BlueConeMonochromacy},
    {2, 52, CommandToggleTransform, 0},
    {2, 55, CommandHitTransparent, 0},
    {2, 56, CommandFullScreen, 0},
    {2, 57, CommandUserGuide, 0},
    // Three: Protan 4, the user guide 58.
    {3, 2, CommandCustomTransform, 2},
    {3, 4, CommandSelectMode, Protan},
    {3, 58, CommandUserGuide, 0},
    // The largest list that keeps every relative identifier below 100.
    {44, 43, CommandCustomTransform, 43},
    {44, 44, CommandNone, 0},
    {44, 45, CommandSelectMode, Protan},
    {44, 55, CommandSelectMode, BlueConeMonochromacy},
    {44, 99, CommandUserGuide, 0},
    // With 45 the user guide would be 100, which is a colour filter.
    {45, 100, CommandColorFilter, 100},
    // Fixed identifiers, whatever n.
    {3, 100, CommandColorFilter, 100},
    {3, 106, CommandColorFilter, 106},
    {3, 199, CommandColorFilter, 199},
    {3, 200, CommandColorSwap, 200},
    {3, 202, CommandColorSwap, 202},
    {3, 299, CommandColorSwap, 299},
    {3, 300, CommandSimulationOption, 0},
    {3, 304, CommandSimulationOption, 4},
    {3, 309, CommandSimulationOption, 9},
    {3, 310, CommandColorSwap, 310},
    {3, 699, CommandColorSwap, 699},
    {3, 700, CommandColorSpaceShowHide, 0},
    {3, 701, CommandColorSpaceDock, 0},
    {3, 702, CommandSetView, 702},
    {3, 703, CommandSetView, 703},
    {3, 704, CommandSetView, 704},
    {3, 705, CommandQuickHelp, 0},
    {3, 706, CommandSetView, 706},
    {3, 719, CommandSetView, 719},
    {3, 720, CommandColorSwap, 720},
    {3, 775, CommandSimulation, 0},
    {3, 776, CommandDaltonize, 0},
    {3, 777, CommandInverseTransform, 0},
    {3, 778, CommandExactColors, 0},
    {3, 779, CommandColorSwap, 779},
    {3, 789, CommandColorSwap, 789},
    {0, 790, CommandFollowMouse, 0},
    {44, 791, CommandBeforeAfter, 0},
    {3, 792, CommandHighlightColor, 0},
    {3, 793, CommandColorSwap, 793},
    {3, 799, CommandColorSwap, 799},
    {0, 800, CommandShowLens, 0},
    {44, 801, CommandWholeDesktop, 0},
    {3, 802, CommandExit, 0},
    {3, 803, CommandColorSwap, 803},
    {3, 65535, CommandColorSwap, 65535},
    // A custom range that large swallows the fixed identifiers too (never built: the file
    // reader stops at 44 entries).
    {150, 120, CommandCustomTransform, 120},
    {150, 160, CommandColorFilter, 160},
};

TEST(ClassifyCommand, MatchesTheRuleTableForSeveralCustomCounts) {
  for (const Case& c : Cases) {
    const CommandAction a = ClassifyCommand(c.Id, c.N);
    EXPECT_EQ(a.Kind, c.Kind) << "n " << c.N << " id " << c.Id;
    EXPECT_EQ(a.Argument, c.Argument) << "n " << c.N << " id " << c.Id;
  }
}

// Between the modes' offsets and the shell's own, an offset without a row does nothing.
TEST(ClassifyCommand, OffsetsWithoutARowDoNothing) {
  std::set<int32_t> taken;
  for (const CommandRow& row : CommandTable())
    if (row.Relative) taken.insert(row.Id);
  int32_t free = 0;
  for (int32_t n : {0, 2, 44}) {
    for (int32_t k = 1; n + k < FirstColorFilterCommandId; ++k) {
      if (taken.count(k) != 0 || n + k == HeadingCommandId) continue;
      EXPECT_EQ(ClassifyCommand(n + k, n).Kind, CommandNone) << "n " << n << " k " << k;
      ++free;
    }
  }
  EXPECT_GT(free, 0);
}

TEST(ClassifyCommand, HeadingIdentifierNeverActsForSmallLists) {
  for (int32_t n = 0; n <= 43; ++n) {
    EXPECT_EQ(ClassifyCommand(HeadingCommandId, n).Kind, CommandNone) << n;
  }
}

struct KeyCase {
  int32_t Key;
  bool Ctrl, Shift;
  CommandKind Kind;
  int32_t Argument;
};

// Virtual-key codes the table has no name for.
constexpr int32_t F2 = 0x71, Return = 0x0D, Home = 0x24, End = 0x23, Delete = 0x2E;

const KeyCase KeyCases[] = {
    // Letters act whatever the modifiers, but C and O, where Ctrl copies.
    {'P', false, false, CommandSelectMode, Protan},
    {'P', true, false, CommandSelectMode, Protan},
    {'P', false, true, CommandSelectMode, Protan},
    {'D', false, false, CommandSelectMode, Deutan},
    {'T', false, false, CommandSelectMode, Tritan},
    {'G', false, true, CommandSelectMode, Greyscale},
    {'I', true, false, CommandSelectMode, Invert},
    {'B', false, false, CommandSelectMode, Brightness},
    {'N', false, false, CommandSelectMode, Saturation},
    {'L', false, false, CommandSelectMode, CircadianLightBlock},
    {'O', false, false, CommandSelectMode, Contrast},
    {'O', false, true, CommandSelectMode, Contrast},
    {'O', true, false, CommandCopyByKey, 0},
    {'O', true, true, CommandCopyByKey, 0},
    {'C', false, false, CommandSetView, 704},
    {'C', false, true, CommandSetView, 704},
    {'C', true, false, CommandCopyByKey, 0},
    {'A', false, false, CommandDaltonize, 0},
    {'S', false, false, CommandSimulation, 0},
    {'E', false, false, CommandSetView, 702},
    {'R', false, false, CommandSetView, 703},
    {0x70, false, false, CommandQuickHelp, 0},  // F1
    {'W', false, false, CommandColorSpaceByKey, 0},
    {'W', false, true, CommandColorSpaceByKey, 0},
    {'U', false, false, CommandWholeDesktop, 0},
    {'U', false, true, CommandWholeDesktop, 0},
    {'U', true, false, CommandWholeDesktop, 0},
    {'K', false, false, CommandColorSpaceDock, 0},
    {'F', false, false, CommandFullScreen, 0},
    {'H', false, false, CommandHitTransparent, 0},
    {'X', false, false, CommandExactColors, 0},
    {'X', true, true, CommandExactColors, 0},
    // The viewing modes; with Ctrl (paste, undo elsewhere) they do nothing.
    {'M', false, false, CommandFollowMouse, 0},
    {'M', false, true, CommandFollowMouse, 0},
    {'M', true, false, CommandNone, 0},
    {'V', false, false, CommandBeforeAfter, 0},
    {'V', true, false, CommandNone, 0},
    {'Z', false, false, CommandHighlightColor, 0},
    {'Z', false, true, CommandHighlightColor, 0},
    {'Z', true, false, CommandNone, 0},
    {0x09, false, false, CommandToggleTransform, 0},  // Tab
    {0x20, false, false, CommandFrameByKey, 0},       // Space
    {0x1B, true, true, CommandRestoreFrame, 0},       // Esc
    {0x21, false, false, CommandSeverityUp, 0},       // Page Up
    {0x6B, false, false, CommandSeverityUp, 0},       // numeric +
    {0xBB, false, true, CommandSeverityUp, 0},        // + beside the digits
    {0x22, false, false, CommandSeverityDown, 0},     // Page Down
    {0x6D, false, false, CommandSeverityDown, 0},     // numeric -
    {0xBD, true, false, CommandSeverityDown, 0},      // - beside the digits
    // Arrows move by one pixel; with Shift, Ctrl or both they resize.
    {0x25, false, false, CommandMoveLens, StepLeft},
    {0x26, false, false, CommandMoveLens, StepUp},
    {0x27, false, false, CommandMoveLens, StepRight},
    {0x28, false, false, CommandMoveLens, StepDown},
    {0x25, false, true, CommandResizeLens, StepLeft},
    {0x26, true, false, CommandResizeLens, StepUp},
    {0x27, true, true, CommandResizeLens, StepRight},
    {0x28, true, false, CommandResizeLens, StepDown},
    // Keys without a row (the free letters and digits are checked below).
    {F2, false, false, CommandNone, 0},
    {Return, false, false, CommandNone, 0},
    {Home, false, false, CommandNone, 0},
    {End, false, false, CommandNone, 0},
    {Delete, false, false, CommandNone, 0},
    {0, false, false, CommandNone, 0},
    {0xFFFF, false, false, CommandNone, 0},
};

TEST(KeyAction, EveryKeyDoesWhatItsRowSays) {
  for (const KeyCase& c : KeyCases) {
    const CommandAction a = KeyAction(c.Key, c.Ctrl, c.Shift);
    EXPECT_EQ(a.Kind, c.Kind) << "key " << c.Key << " ctrl " << c.Ctrl << " shift " << c.Shift;
    EXPECT_EQ(a.Argument, c.Argument) << "key " << c.Key;
  }
}

// A letter or digit that no row names does nothing, with any modifiers.
TEST(KeyAction, FreeLettersAndDigitsDoNothing) {
  std::set<int32_t> named;
  for (const CommandRow& row : CommandTable()) named.insert(row.Key);
  int32_t free = 0;
  for (int32_t key = '0'; key <= 'Z'; ++key) {
    if ((key > '9' && key < 'A') || named.count(key) != 0) continue;
    for (bool ctrl : {false, true})
      for (bool shift : {false, true})
        EXPECT_EQ(KeyAction(key, ctrl, shift).Kind, CommandNone) << static_cast<char>(key);
    ++free;
  }
  EXPECT_GT(free, 0);
}

// The key a menu item names after its tab is the key that does what the item does (or the
// key's own variant of it), in every menu.
TEST(KeyAction, MenuLabelsNameTheKeysThatDoTheSame) {
  MenuTreeInputs in;
  in.CustomNames = {"one", "two"};
  in.TritanEnabled = true;
  in.ShowSimulationOption = true;
  const std::vector<MenuName> menus = {MenuName::MainMenu, MenuName::OtherEffectsMenu,
                                       MenuName::ViewOptionsMenu, MenuName::HelpMenu,
                                       MenuName::ColorSpaceMenu};
  int labelled = 0;
  int keyed = 0;
  for (const CommandRow& row : CommandTable()) keyed += row.Kind != CommandNone && row.Key != 0;
  for (MenuName menu : menus) {
    for (const MenuItem& item : MenuItems(menu, in)) {
      const size_t tab = item.Text.find('\t');
      if (item.Kind != MenuItemKind::Command || tab == std::string::npos) continue;
      std::string label = item.Text.substr(tab + 1);
      bool ctrl = false;
      if (label.rfind("Ctrl ", 0) == 0) {
        ctrl = true;
        label = label.substr(5);
      }
      int32_t key = 0;
      if (label == "Tab") {
        key = KeyCode::Tab;
      } else if (label == "Space") {
        key = KeyCode::Space;
      } else if (label == "F1") {
        key = KeyCode::F1;
      } else {
        ASSERT_EQ(label.size(), 1u) << item.Text;
        key = label[0];
      }
      const CommandAction byMenu = ClassifyCommand(item.Id, 2);
      const CommandAction byKey = KeyAction(key, ctrl, false);
      const CommandRow* row = FixedCommandRow(item.Id);
      const CommandKind keyVariant = row != nullptr ? row->KeyKind : CommandNone;
      SCOPED_TRACE(item.Text);
      if (byKey.Kind != byMenu.Kind) {
        // Space, W and Ctrl+C have a key variant of the command.
        const std::set<CommandKind> variants = {CommandFrameByKey, CommandColorSpaceByKey,
                                                CommandCopyByKey};
        EXPECT_TRUE(variants.count(byKey.Kind) == 1 || byKey.Kind == keyVariant);
      } else {
        EXPECT_EQ(byKey.Argument, byMenu.Argument);
      }
      ++labelled;
    }
  }
  // Every command with a key shows it in one of these menus.
  EXPECT_EQ(labelled, keyed);
}

// Each command identifier belongs to one row, and every mark to one command but the
// submenu item's.
TEST(CommandTable, IdentifiersAndMarksAreUnique) {
  std::set<int32_t> fixed, relative;
  std::set<int32_t> marks;
  for (const CommandRow& row : CommandTable()) {
    if (row.Kind != CommandNone) {
      std::set<int32_t>& ids = row.Relative ? relative : fixed;
      EXPECT_TRUE(ids.insert(row.Id).second) << row.Id;
      EXPECT_NE(row.Text, nullptr) << row.Id;
    }
    if (row.Marked) {
      EXPECT_TRUE(marks.insert(static_cast<int32_t>(row.Mark)).second);
    }
  }
  EXPECT_EQ(marks.size(), static_cast<size_t>(CheckMarkCount - 1));
  EXPECT_EQ(marks.count(static_cast<int32_t>(CheckMark::OtherEffects)), 0u);
  for (int32_t k : relative) EXPECT_LT(k, 100 - 44) << "n + k must stay below 100 at n 44";
}

}  // namespace
