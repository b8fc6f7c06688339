#include "transform/effects.h"

#include <string>

#include "transform/color_effect.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"
#include "vision_model/monochromacy.h"

namespace {

// Luma weights shared by greyscale and saturation.
constexpr double WeightRed = 0.2989;
constexpr double WeightGreen = 0.587;
constexpr double WeightBlue = 0.114;

LensTransform Show(const TransformSettingsRecord& s, const std::string& title) {
  LensTransform shown;
  shown.Shown = true;
  shown.Title = title;
  shown.Settings = s;
  shown.Settings.TransformIsOff = false;
  return shown;
}

void SetRows(LensTransform& shown, const double (&rows)[3][4]) {
  for (int r = 0; r < 3; ++r)
    SetColorEffectRow(shown.Effect, r, rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
}

void SetDiagonal(LensTransform& shown, double r, double g, double b, double offset) {
  SetRows(shown, {{r, 0.0, 0.0, offset}, {0.0, g, 0.0, offset}, {0.0, 0.0, b, offset}});
}

void SetGreyMatrix(LensTransform& shown, const Matrix3& m) {
  for (int r = 0; r < 3; ++r)
    SetColorEffectRow(shown.Effect, r, m.At(r, 0), m.At(r, 1), m.At(r, 2), 0.0);
}

}  // namespace

LensTransform BuildFixedMatrix(const TransformSettingsRecord& s, const std::string& title,
                               const double (&rows)[3][4]) {
  LensTransform shown = Show(s, title);
  SetRows(shown, rows);
  return shown;
}

LensTransform BuildGreyscale(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const double grey[3][4] = {{WeightRed, WeightGreen, WeightBlue, 0.0},
                             {WeightRed, WeightGreen, WeightBlue, 0.0},
                             {WeightRed, WeightGreen, WeightBlue, 0.0}};
  return BuildFixedMatrix(s, "Greyscale", grey);
}

LensTransform BuildBrightness(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const double b = s.BrightnessOffset;
  // A residue just below zero shows as an unsigned 0: the sign comes only from "%d".
  const std::string amount = b >= 0.0 ? "+" + DecimalText(WholePercent(b))
                                      : DecimalText(static_cast<int32_t>(b * 100.0 - 0.001));
  LensTransform shown = Show(s, "Brightness " + amount + "%");
  SetDiagonal(shown, 1.0, 1.0, 1.0, b);
  return shown;
}

LensTransform BuildContrast(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const double c = s.ContrastFactor;
  LensTransform shown = Show(s, "Contrast " + DecimalText(WholePercent(c)) + "%");
  SetDiagonal(shown, c, c, c, (1.0 - c) * 0.5);
  return shown;
}

LensTransform BuildSaturation(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const double a = s.SaturationFactor;
  const double k = 1.0 - a;
  const double r = WeightRed * k, g = WeightGreen * k, b = WeightBlue * k;
  const double rows[3][4] = {{r + a, g, b, 0.0}, {r, g + a, b, 0.0}, {r, g, b + a, 0.0}};
  return BuildFixedMatrix(s, "Saturation " + DecimalText(WholePercent(a)) + "%", rows);
}

LensTransform BuildCircadianLightBlock(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const double v = s.Severity;
  LensTransform shown =
      Show(s, "Circadian Light Block, Brightness " + DecimalText(WholePercent(v)) + "%");
  SetDiagonal(shown, 0.9 * v + 0.1, 0.585 * v + 0.065, 0.0, 0.0);
  return shown;
}

LensTransform BuildColorFilter(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const double v = s.Severity;
  auto gain = [v](double g) { return (1.0 - g) * (1.0 - v) + g; };
  LensTransform shown = Show(s, DecimalText(WholePercent(v)) + "% " + s.FilterName + " Filter");
  SetDiagonal(shown, gain(s.FilterGainRed), gain(s.FilterGainGreen), gain(s.FilterGainBlue), 0.0);
  return shown;
}

LensTransform BuildRedFilter(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  LensTransform shown = Show(s, "Red Filter");
  SetDiagonal(shown, s.FilterGainRed, s.FilterGainGreen, s.FilterGainBlue, 0.0);
  return shown;
}

LensTransform BuildAchromatopsia(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  LensTransform shown = Show(s, "Achromatopsia");
  SetGreyMatrix(shown, MonochromacyMatrix(AchromatopsiaWeights(), 1.0));
  return shown;
}

LensTransform BuildBlueConeMonochromacy(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const double v = s.Severity;
  LensTransform shown =
      Show(s, "Blue Cone Monochromacy " + DecimalText(WholePercent(v)) + "% severity");
  SetGreyMatrix(shown, MonochromacyMatrix(BlueConeWeights(), v));
  return shown;
}

bool BuildColorSwap(const TransformSettingsRecord& s, LensTransform* shown) {
  const double v = s.Severity;
  const double k = 1.0 - v;
  const std::string p = DecimalText(WholePercent(v));
  switch (s.SwapId) {
    case SwapRedBlueId:
      *shown = BuildFixedMatrix(s, "Swap " + p + "% Red and Blue",
                                {{k, 0.0, v, 0.0}, {0.0, 1.0, 0.0, 0.0}, {v, 0.0, k, 0.0}});
      return true;
    case SwapRedGreenId:
      *shown = BuildFixedMatrix(s, "Swap " + p + "% Red and Green",
                                {{k, v, 0.0, 0.0}, {v, k, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}});
      return true;
    case SwapGreenBlueId:
      *shown = BuildFixedMatrix(s, "Swap " + p + "% Green and Blue",
                                {{1.0, 0.0, 0.0, 0.0}, {0.0, k, v, 0.0}, {0.0, v, k, 0.0}});
      return true;
    case SwapRedBlueFullId:
      *shown = BuildFixedMatrix(s, "Swap Red and Blue",
                                {{0.0, 0.0, 1.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}});
      return true;
    default:
      return false;
  }
}
