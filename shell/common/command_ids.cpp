#include "shell/common/command_ids.h"

CommandAction ClassifyCommand(int32_t id, int32_t n) {
  if (id < n) return {CommandCustomTransform, id};
  if (id < 100) {
    switch (id - n) {
      case ProtanOffset:
        return {CommandProtan, 0};
      case DeutanOffset:
        return {CommandDeutan, 0};
      case TritanOffset:
        return {CommandTritan, 0};
      case GreyscaleOffset:
        return {CommandGreyscale, 0};
      case InvertOffset:
        return {CommandInvert, 0};
      case BrightnessOffsetK:
        return {CommandBrightness, 0};
      case ContrastOffset:
        return {CommandContrast, 0};
      case SaturationOffset:
        return {CommandSaturation, 0};
      case CircadianLightBlockOffset:
        return {CommandCircadianLightBlock, 0};
      case ToggleTransformOffset:
        return {CommandToggleTransform, 0};
      case ToggleFrameOffset:
        return {CommandToggleFrame, 0};
      case CopyToClipboardOffset:
        return {CommandCopyToClipboard, 0};
      case HitTransparentOffset:
        return {CommandHitTransparent, 0};
      case FullScreenOffset:
        return {CommandFullScreen, 0};
      case UserGuideOffset:
        return {CommandUserGuide, 0};
      default:
        return {CommandNone, 0};
    }
  }
  if (id >= 300 && id <= 309) return {CommandSimulationOption, id - FirstSimulationOptionId};
  if (id >= 700 && id <= 719) {
    if (id == ColourSpaceShowHideId) return {CommandColourSpaceShowHide, 0};
    if (id == ColourSpaceDockId) return {CommandColourSpaceDock, 0};
    if (id == ViewHelpId) return {CommandQuickHelp, 0};
    return {CommandSetView, id};
  }
  if (id == DaltonizeId) return {CommandDaltonize, 0};
  if (id == SimulationId) return {CommandSimulation, 0};
  if (id == InverseTransformId) return {CommandInverseTransform, 0};
  if (id >= 100 && id <= 199) return {CommandColourFilter, id};
  return {CommandColourSwap, id};
}
