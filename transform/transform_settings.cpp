#include "transform/transform_settings.h"

#include <cstdio>

#include "vision_model/vision_model.h"

VisionModelRecord ModelOfSettings(const TransformSettingsRecord& s) {
  VisionModelRecord model = NewVisionModel();
  ComputeModelMatrix(model, s.DeficiencyType, s.ModelSeverity, s.SimulationOption, s.Inversion,
                     s.Daltonize);
  return model;
}

namespace {

void Step(double& value, double step, double low, double high, bool up) {
  value += up ? step : -step;
  if (value < low) value = low;
  if (value > high) value = high;
}

}  // namespace

void StepAmount(TransformSettingsRecord& s, bool up) {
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
