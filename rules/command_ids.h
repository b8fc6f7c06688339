#pragma once

// Every command identifier of the program, each written here only. Identifiers below 100
// (but the heading's 99) count from n, the number of custom transforms: custom entry i is
// i, the shell's own commands are n + k. All others are fixed.

#include <cstdint>

// Headings and the version line: never sent.
constexpr int32_t HeadingCommandId = 99;

// The offsets k of the identifiers n + k; the modes' own (1 to 49) are their rows' in
// transform/mode_catalogue.cpp.
namespace CommandOffset {
constexpr int32_t ToggleTransform = 50;
constexpr int32_t ToggleFrame = 51;
constexpr int32_t CopyToClipboard = 52;
constexpr int32_t HitTransparent = 53;
constexpr int32_t FullScreen = 54;
constexpr int32_t UserGuide = 55;
}  // namespace CommandOffset

// Colour filters: 100 to 199, the six of the menu first, then the full-strength red (no menu
// item); the rest keep the last filter's name and gains.
constexpr int32_t FirstColorFilterCommandId = 100;
constexpr int32_t LastMenuColorFilterCommandId = 105;
constexpr int32_t RedFilterFullCommandId = 106;
constexpr int32_t LastColorFilterCommandId = 199;

// Colour swaps: these four, and every identifier no other rule takes.
constexpr int32_t SwapRedBlueCommandId = 200;
constexpr int32_t SwapRedGreenCommandId = 201;
constexpr int32_t SwapGreenBlueCommandId = 202;
constexpr int32_t SwapRedBlueFullCommandId = 203;  // no menu item

// Simulation methods: 300 + SimulationOption; up to 309 are taken, only 300 to 304 select.
constexpr int32_t FirstSimulationOptionId = 300;
constexpr int32_t LastSimulationOptionId = 309;

// The colour-space window. The four views' identifiers are also their view identifiers;
// the rest of 700 to 719 select views that have no command.
constexpr int32_t ColorSpaceShowHideId = 700;
constexpr int32_t ColorSpaceDockId = 701;
constexpr int32_t ViewCurvesId = 702;
constexpr int32_t ViewCubeId = 703;
constexpr int32_t ViewChromaticityId = 704;
constexpr int32_t ViewHelpId = 705;
constexpr int32_t ViewReferenceCurvesId = 706;  // no menu item
constexpr int32_t LastViewId = 719;

constexpr int32_t SimulationId = 775;
constexpr int32_t DaltonizeId = 776;
constexpr int32_t InverseTransformId = 777;
constexpr int32_t ExactColorsId = 778;

// The lens's viewing modes: what it looks at and how it shows it, beside the transform.
constexpr int32_t FollowMouseId = 790;
constexpr int32_t BeforeAfterId = 791;
constexpr int32_t HighlightColorId = 792;

// Beyond the lens: the whole desktop through the transform, the lens shown or hidden, and the
// end of the program.
constexpr int32_t ShowLensId = 800;
constexpr int32_t WholeDesktopId = 801;
constexpr int32_t ExitId = 802;
