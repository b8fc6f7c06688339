#pragma once

#include <cstdint>
#include <string>

#include "transform/color_swaps.h"

// Values of TransformSettingsRecord.Mode; each has its row in transform/mode_catalogue.cpp.
enum TransformMode : int32_t {
  Custom = 0,
  Protan = 1,
  Deutan = 2,
  Tritan = 3,
  ColorFilter = 4,
  Greyscale = 5,
  Invert = 6,
  Brightness = 7,
  Normal = 8,
  Contrast = 9,
  Saturation = 10,
  ColorSwap = 11,
  CircadianLightBlock = 12,
  RedFilter = 13,
  Achromatopsia = 14,
  BlueConeMonochromacy = 15,
};

constexpr int32_t LastTransformMode = BlueConeMonochromacy;

// What the lens shows and with what amount. Start values are those before LoadSettings.
struct TransformSettingsRecord {
  int32_t Mode = Deutan;
  double Severity = 1.0;
  int32_t DeficiencyType = 1;
  double ModelSeverity = 1.0;
  int32_t SimulationOption = 0;
  bool Daltonize = false;
  bool Inversion = false;
  int32_t FilterId = 100;
  std::string FilterName = "None";
  double FilterGainRed = 1.0;
  double FilterGainGreen = 1.0;
  double FilterGainBlue = 1.0;
  int32_t SwapId = SwapRedBlueId;
  double BrightnessOffset = 0.0;
  double ContrastFactor = 1.0;
  double SaturationFactor = 1.0;
  int32_t CustomIndex = 0;
  bool TransformIsOff = false;
  bool ShowSimulationOption = false;
  bool TritanEnabled = false;
};

struct VisionModelRecord;

// The vision model computed from the model fields of the settings (DeficiencyType,
// ModelSeverity, SimulationOption, Inversion, Daltonize).
VisionModelRecord ModelOfSettings(const TransformSettingsRecord& s);

// One mouse-wheel notch (or + / - key) on the amount of the current mode: BrightnessOffset,
// ContrastFactor or SaturationFactor in their modes (step 0.01), Severity otherwise (step
// 0.05), clamped to the field's range. The caller then runs UpdateTransform.
void StepAmount(TransformSettingsRecord& s, bool up);

// An amount as the whole percentage every title shows: the 0.001 absorbs the rounding
// noise that repeated 0.05 and 0.01 steps leave.
int32_t WholePercent(double amount);

// A whole number as the titles print it ("%d").
std::string DecimalText(int32_t value);
