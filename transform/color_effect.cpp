#include "transform/color_effect.h"

#include "transform/lens_transform.h"
#include "transform/transform_settings.h"

void SetColorEffectRow(ColorEffectMatrix& effect, int r, double a, double b, double c, double o) {
  effect.M[0][r] = static_cast<float>(a);
  effect.M[1][r] = static_cast<float>(b);
  effect.M[2][r] = static_cast<float>(c);
  effect.M[4][r] = static_cast<float>(o);
}

double ApplySeverityRule(double m, double identity, double s) {
  return identity + s * (m - identity);
}

LensTransform TransformOff(const TransformSettingsRecord& settings) {
  LensTransform off;
  off.Shown = true;
  off.Title = "Transform off, press Tab to turn transform back on";
  off.Settings = settings;
  off.Settings.TransformIsOff = true;
  return off;
}
