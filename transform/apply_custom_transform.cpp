#include <string>

#include "transform/color_effect.h"
#include "transform/custom_transform.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"

LensTransform SelectCustomTransform(const TransformSettingsRecord& s,
                                    const CustomTransformList& list, int32_t i) {
  LensTransform shown;
  shown.Settings = s;
  const size_t count = list.size();
  if (i < 0 || static_cast<size_t>(i) >= count) i = 0;
  if (count == 0) return shown;
  const CustomTransform& e = list[static_cast<size_t>(i)];
  const double severity = e.Adjustable ? s.Severity : 1.0;
  for (int r = 0; r < 3; ++r) {
    double v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = ApplySeverityRule(e.Coefficients[r][k], k == r ? 1.0 : 0.0, severity);
    SetColorEffectRow(shown.Effect, r, v[0], v[1], v[2], v[3]);
  }
  shown.Settings.CustomIndex = i;
  shown.Settings.TransformIsOff = false;
  shown.Shown = true;
  shown.Title = e.Adjustable ? e.Name + "   " + DecimalText(WholePercent(severity)) +
                                   "% (mouse-wheel adjusts %)"
                             : e.Name;
  return shown;
}
