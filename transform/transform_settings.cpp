#include "transform/transform_settings.h"

#include "transform/custom_transform.h"
#include "vision_model/vision_model.h"

TransformSettingsRecord TransformSettings;

int32_t CustomBlockSize() {
  const size_t count = CustomTransforms.size();
  return count == 0 ? 0 : static_cast<int32_t>(count) + 2;
}

void InitTransformSettings() {
  TransformSettingsRecord& s = TransformSettings;
  // The model must hold valid matrices before the first command; the restored Severity
  // reaches it only with the first UpdateTransform.
  VisionModel.DeficiencyType = s.DeficiencyType;
  VisionModel.DeficiencySeverity = s.ModelSeverity;
  VisionModel.SimulationOption = s.SimulationOption;
  VisionModel.Inversion = s.Inversion;
  VisionModel.Daltonize = s.Daltonize;
  ComputeModel(VisionModel);

  // Start values are the positions in the fullest menu (Tritan item and the Simulation
  // Option submenu present, no custom block).
  if (!s.TritanEnabled) {
    s.SimulationItemPos -= 1;
    s.DaltonizeItemPos -= 1;
    s.InverseItemPos -= 1;
    s.SwapRedBlueItemPos -= 1;
    s.OtherEffectsItemPos -= 1;
  }
  if (!s.ShowSimulationOption) {
    // The submenu stands below the Simulation item, so that item keeps its place.
    s.DaltonizeItemPos -= 1;
    s.InverseItemPos -= 1;
    s.SwapRedBlueItemPos -= 1;
    s.OtherEffectsItemPos -= 1;
  }
  const int32_t block = CustomBlockSize();
  s.SimulationItemPos += block;
  s.DaltonizeItemPos += block;
  s.InverseItemPos += block;
  s.SwapRedBlueItemPos += block;
  s.OtherEffectsItemPos += block;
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
