#include "shell/common/command_ids.h"

#include <gtest/gtest.h>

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
    {0, 1, CommandProtan, 0},
    {0, 2, CommandDeutan, 0},
    {0, 3, CommandTritan, 0},
    {0, 4, CommandGreyscale, 0},
    {0, 5, CommandInvert, 0},
    {0, 6, CommandBrightness, 0},
    {0, 7, CommandContrast, 0},
    {0, 8, CommandSaturation, 0},
    {0, 9, CommandCircadianLightBlock, 0},
    {0, 10, CommandNone, 0},
    {0, 49, CommandNone, 0},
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
    {2, 3, CommandProtan, 0},
    {2, 5, CommandTritan, 0},
    {2, 11, CommandCircadianLightBlock, 0},
    {2, 52, CommandToggleTransform, 0},
    {2, 55, CommandHitTransparent, 0},
    {2, 56, CommandFullScreen, 0},
    {2, 57, CommandUserGuide, 0},
    // Three: Protan 4, the user guide 58.
    {3, 2, CommandCustomTransform, 2},
    {3, 4, CommandProtan, 0},
    {3, 58, CommandUserGuide, 0},
    // The largest list that keeps every relative identifier below 100.
    {44, 43, CommandCustomTransform, 43},
    {44, 44, CommandNone, 0},
    {44, 45, CommandProtan, 0},
    {44, 99, CommandUserGuide, 0},
    // With 45 the user guide would be 100, which is a colour filter.
    {45, 100, CommandColourFilter, 100},
    // Fixed identifiers, whatever n.
    {3, 100, CommandColourFilter, 100},
    {3, 106, CommandColourFilter, 106},
    {3, 199, CommandColourFilter, 199},
    {3, 200, CommandColourSwap, 200},
    {3, 202, CommandColourSwap, 202},
    {3, 299, CommandColourSwap, 299},
    {3, 300, CommandSimulationOption, 0},
    {3, 304, CommandSimulationOption, 4},
    {3, 309, CommandSimulationOption, 9},
    {3, 310, CommandColourSwap, 310},
    {3, 699, CommandColourSwap, 699},
    {3, 700, CommandColourSpaceShowHide, 0},
    {3, 701, CommandColourSpaceDock, 0},
    {3, 702, CommandSetView, 702},
    {3, 703, CommandSetView, 703},
    {3, 704, CommandSetView, 704},
    {3, 705, CommandQuickHelp, 0},
    {3, 706, CommandSetView, 706},
    {3, 719, CommandSetView, 719},
    {3, 720, CommandColourSwap, 720},
    {3, 775, CommandSimulation, 0},
    {3, 776, CommandDaltonize, 0},
    {3, 777, CommandInverseTransform, 0},
    {3, 778, CommandColourSwap, 778},
    {3, 65535, CommandColourSwap, 65535},
    // A custom range that large swallows the fixed identifiers too (never built: the file
    // reader stops at 44 entries).
    {150, 120, CommandCustomTransform, 120},
    {150, 160, CommandColourFilter, 160},
};

TEST(ClassifyCommand, MatchesTheRuleTableForSeveralCustomCounts) {
  for (const Case& c : Cases) {
    const CommandAction a = ClassifyCommand(c.Id, c.N);
    EXPECT_EQ(a.Kind, c.Kind) << "n " << c.N << " id " << c.Id;
    EXPECT_EQ(a.Argument, c.Argument) << "n " << c.N << " id " << c.Id;
  }
}

TEST(ClassifyCommand, HeadingIdentifierNeverActsForSmallLists) {
  for (int32_t n = 0; n <= 43; ++n) {
    EXPECT_EQ(ClassifyCommand(HeadingCommandId, n).Kind, CommandNone) << n;
  }
}

}  // namespace
