#include "transform/mode_catalogue.h"

#include <string>

#include "transform/color_effect.h"
#include "transform/effects.h"
#include "vision_model/vision_model.h"

namespace {

std::string CvdTitle(const TransformSettingsRecord& s, int32_t type) {
  static const char* const Dichromat[3] = {" Protanope ", " Deuteranope ", " Tritanope "};
  static const char* const Anomalous[3] = {" Protanomalous ", " Deuteranomalous ",
                                           " Tritanomalous "};
  std::string title;
  if (s.Inversion) {
    title = " Inverse Transform -";
  } else if (s.Daltonize) {
    title = " Daltonize -";
  } else {
    title = " Simulation -";
  }
  title += s.Severity >= 1.0 ? Dichromat[type - 1] : Anomalous[type - 1];
  return title;
}

// The model's result as the matrix, the title ended with the severity; the colour-space
// views are to follow the model.
LensTransform ShowModelResult(const TransformSettingsRecord& s, const VisionModelRecord& model,
                              std::string title) {
  LensTransform shown;
  shown.Model = model;
  const Matrix3& result = shown.Model->ResultMatrix;
  for (int r = 0; r < 3; ++r)
    SetColorEffectRow(shown.Effect, r, result.At(r, 0), result.At(r, 1), result.At(r, 2), 0.0);
  title += DecimalText(WholePercent(s.Severity));
  title += "% severity";
  shown.Shown = true;
  shown.Title = title;
  shown.Settings = s;
  shown.Settings.TransformIsOff = false;
  return shown;
}

LensTransform BuildDeficiency(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  TransformSettingsRecord t = s;
  t.DeficiencyType = s.Mode;
  t.ModelSeverity = s.Severity;
  return ShowModelResult(t, ModelOfSettings(t), CvdTitle(t, s.Mode));
}

LensTransform BuildNormal(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  TransformSettingsRecord t = s;
  t.DeficiencyType = 1;
  t.ModelSeverity = s.Severity / 5.0;
  return ShowModelResult(t, ModelOfSettings(t), "Normal  ");
}

LensTransform BuildCustom(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  const CustomTransformList& customs = in.Customs;
  return SelectCustomTransform(s, customs, s.CustomIndex);
}

LensTransform BuildSwap(const TransformInputs& in) {
  const TransformSettingsRecord& s = in.Settings;
  // An identifier without a swap shows the model's last result again, uncomputed.
  LensTransform shown;
  if (BuildColorSwap(s, &shown)) return shown;
  return ShowModelResult(s, in.LastModel != nullptr ? *in.LastModel : ModelOfSettings(s), "");
}

ModeRow Row(int32_t mode, int32_t stored, const char* simName, ModeBuilder build) {
  ModeRow row;
  row.Mode = mode;
  row.StoredIndex = stored;
  row.SimName = simName;
  row.Build = build;
  return row;
}

// A mode whose matrix depends on no amount: no builder, the title and rows are its row's.
ModeRow FixedMatrix(int32_t mode, int32_t stored, const char* simName, const char* title,
                    const double (&rows)[3][4]) {
  ModeRow row = Row(mode, stored, simName, nullptr);
  row.FixedTitle = title;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) row.FixedRows[r][k] = rows[r][k];
  return row;
}

ModeRow Command(ModeRow row, ModeMenuPlace place, int32_t offset, const char* text,
                int32_t key = 0) {
  row.Place = place;
  row.CommandOffset = offset;
  row.MenuText = text;
  row.Key = key;
  return row;
}

ModeRow Marked(ModeRow row, CheckMark mark) {
  row.Mark = mark;
  return row;
}

std::vector<ModeRow> BuildCatalogue() {
  using P = ModeMenuPlace;
  std::vector<ModeRow> rows = {
      Marked(Command(Row(Protan, 1, "protan", BuildDeficiency), P::DeficiencyTypes, 1,
                     "Protan: Long-wave deficient, 2.6% males, 0.04% females", 'P'),
             CheckMark::Protan),
      Marked(Command(Row(Deutan, 2, "deutan", BuildDeficiency), P::DeficiencyTypes, 2,
                     "Deutan: Medium-wave deficient, 6.2% males, 0.36% females", 'D'),
             CheckMark::Deutan),
      Marked(Command(Row(Tritan, 3, "tritan", BuildDeficiency), P::DeficiencyTypes, 3,
                     "Tritan: Short-wave deficient, 0.001% males, 0.03% females", 'T'),
             CheckMark::Tritan),
      Row(Normal, 0, "normal", BuildNormal),
      Command(FixedMatrix(Invert, 5, "invert", "Invert ",
                          {{-1.0, 0.0, 0.0, 1.0}, {0.0, -1.0, 0.0, 1.0}, {0.0, 0.0, -1.0, 1.0}}),
              P::OtherEffects, 5, "Invert", 'I'),
      Command(Row(Greyscale, 4, "greyscale", BuildGreyscale), P::OtherEffects, 4, "Greyscale", 'G'),
      Command(Row(Brightness, 6, "brightness", BuildBrightness), P::OtherEffects, 6, "Brightness",
              'B'),
      Command(Row(Contrast, 7, "contrast", BuildContrast), P::OtherEffects, 7, "Contrast", 'O'),
      Command(Row(Saturation, 8, "saturation", BuildSaturation), P::OtherEffects, 8, "Saturation",
              'N'),
      Row(ColorFilter, 9, "filter", BuildColorFilter),
      Row(RedFilter, 12, "red-filter", BuildRedFilter),
      Row(ColorSwap, 10, "swap", BuildSwap),
      Command(Row(CircadianLightBlock, 11, "circadian", BuildCircadianLightBlock), P::OtherEffects,
              9, "Circadian Light Block", 'L'),
      // Menu only: their initials are taken (A Daltonize, B Brightness).
      Command(Row(Achromatopsia, 13, "achromatopsia", BuildAchromatopsia), P::Monochromacies, 10,
              "Achromatopsia"),
      Command(Row(BlueConeMonochromacy, 14, "blue-cone", BuildBlueConeMonochromacy),
              P::Monochromacies, 11, "Blue Cone Monochromacy"),
      Row(Custom, -1, "custom", BuildCustom),
  };
  for (ModeRow& row : rows) {
    // Ctrl+O is the copy.
    if (row.Mode == Contrast) row.KeyWithoutCtrl = true;
    if (row.Mode == Tritan) row.NeedsTritanLetter = true;
  }
  return rows;
}

}  // namespace

const std::vector<ModeRow>& ModeCatalogue() {
  static const std::vector<ModeRow> rows = BuildCatalogue();
  return rows;
}

const ModeRow* FindModeRow(int32_t mode) {
  for (const ModeRow& row : ModeCatalogue())
    if (row.Mode == mode) return &row;
  return nullptr;
}

LensTransform BuildMode(const ModeRow& row, const TransformInputs& in) {
  if (row.Build != nullptr) return row.Build(in);
  return BuildFixedMatrix(in.Settings, row.FixedTitle, row.FixedRows);
}
