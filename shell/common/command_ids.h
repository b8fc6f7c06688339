#pragma once

// What a WM_COMMAND identifier means. Identifiers below 100 (but 99) count from n, the
// number of custom transforms; all others are fixed. The rules are tried in a fixed order,
// so identifiers that no menu sends still have a meaning.

#include <cstdint>

#include "transform/colour_filters.h"

enum CommandKind : int32_t {
  CommandNone = 0,
  CommandCustomTransform,  // Argument: index of the custom transform
  CommandProtan,
  CommandDeutan,
  CommandTritan,  // acts only with the 't' option letter
  CommandGreyscale,
  CommandInvert,
  CommandBrightness,
  CommandContrast,
  CommandSaturation,
  CommandCircadianLightBlock,
  CommandToggleTransform,
  CommandToggleFrame,
  CommandCopyToClipboard,
  CommandHitTransparent,
  CommandFullScreen,
  CommandUserGuide,
  CommandSimulationOption,  // Argument: id - 300 (0 to 9; only 0 to 4 select a method)
  CommandColourSpaceShowHide,
  CommandColourSpaceDock,
  CommandQuickHelp,
  CommandSetView,  // Argument: the view identifier
  CommandDaltonize,
  CommandSimulation,
  CommandInverseTransform,
  CommandColourFilter,  // Argument: the filter identifier (100 to 199)
  CommandColourSwap,    // Argument: the swap identifier
};

struct CommandAction {
  CommandKind Kind = CommandNone;
  int32_t Argument = 0;
};

// Fixed identifiers.
constexpr int32_t HeadingCommandId = 99;
constexpr int32_t FirstColourSwapId = 200;
constexpr int32_t FirstSimulationOptionId = 300;
constexpr int32_t ColourSpaceShowHideId = 700;
constexpr int32_t ColourSpaceDockId = 701;
constexpr int32_t ViewCurvesId = 702;
constexpr int32_t ViewCubeId = 703;
constexpr int32_t ViewChromaticityId = 704;
constexpr int32_t ViewHelpId = 705;
constexpr int32_t SimulationId = 775;
constexpr int32_t DaltonizeId = 776;
constexpr int32_t InverseTransformId = 777;

// Offsets k of the identifiers n + k.
constexpr int32_t ProtanOffset = 1;
constexpr int32_t DeutanOffset = 2;
constexpr int32_t TritanOffset = 3;
constexpr int32_t GreyscaleOffset = 4;
constexpr int32_t InvertOffset = 5;
constexpr int32_t BrightnessOffsetK = 6;
constexpr int32_t ContrastOffset = 7;
constexpr int32_t SaturationOffset = 8;
constexpr int32_t CircadianLightBlockOffset = 9;
constexpr int32_t ToggleTransformOffset = 50;
constexpr int32_t ToggleFrameOffset = 51;
constexpr int32_t CopyToClipboardOffset = 52;
constexpr int32_t HitTransparentOffset = 53;
constexpr int32_t FullScreenOffset = 54;
constexpr int32_t UserGuideOffset = 55;

// The meaning of identifier id (the low word of WM_COMMAND's wParam) with n custom
// transforms.
CommandAction ClassifyCommand(int32_t id, int32_t n);
