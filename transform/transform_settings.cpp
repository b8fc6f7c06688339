#include "transform/transform_settings.h"

#include <cstdio>
#include <initializer_list>

#include "transform/custom_transform.h"
#include "vision_model/vision_model.h"

TransformSettingsRecord TransformSettings;

int32_t CustomBlockSize() {
  const size_t count = CustomTransforms.size();
  return count == 0 ? 0 : static_cast<int32_t>(count) + 2;
}

void ComputeModelFromSettings() {
  const TransformSettingsRecord& s = TransformSettings;
  ComputeModelMatrix(s.DeficiencyType, s.ModelSeverity, s.SimulationOption, s.Inversion,
                     s.Daltonize);
}

void InitTransformSettings() {
  TransformSettingsRecord& s = TransformSettings;
  // The model must hold valid matrices before the first command; the restored Severity
  // reaches it only with the first UpdateTransform.
  ComputeModelFromSettings();

  // Start values are the positions in the fullest menu (Tritan item and the Simulation
  // Option submenu present, no custom block). The submenu stands below the Simulation
  // item, so that item keeps its place without it.
  const int32_t block = CustomBlockSize();
  const int32_t noTritan = s.TritanEnabled ? 0 : 1;
  const int32_t noSubmenu = s.ShowSimulationOption ? 0 : 1;
  s.SimulationItemPos += block - noTritan;
  for (int32_t* position :
       {&s.DaltonizeItemPos, &s.InverseItemPos, &s.SwapRedBlueItemPos, &s.OtherEffectsItemPos})
    *position += block - noTritan - noSubmenu;
}

namespace {

void Step(double& value, double step, double low, double high, bool up) {
  value += up ? step : -step;
  if (value < low) value = low;
  if (value > high) value = high;
}

}  // namespace

void StepAmount(bool up) {
  TransformSettingsRecord& s = TransformSettings;
  switch (s.Mode) {
    case Brightness:
      Step(s.BrightnessOffset, 0.01, -1.0, 1.0, up);
      break;
    case Contrast:
      Step(s.ContrastFactor, 0.01, 0.0, 1.0, up);
      break;
    case Saturation:
      Step(s.SaturationFactor, 0.01, 0.0, 1.0, up);
      break;
    default:
      Step(s.Severity, 0.05, 0.0, 1.0, up);
      break;
  }
}

int32_t WholePercent(double amount) { return static_cast<int32_t>(amount * 100.0 + 0.001); }

std::string DecimalText(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return text;
}
