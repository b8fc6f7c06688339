#include "transform/update_transform.h"

#include <vector>

#include "transform/mode_catalogue.h"

namespace {

// Every mode marks one item of the main menu (the CVD modes two: type and variant), and the
// chosen simulation method is marked in its submenu whatever the mode.
std::vector<CheckMark> MarksOf(const TransformSettingsRecord& s, const ModeRow& row) {
  std::vector<CheckMark> marks;
  static const CheckMark Methods[5] = {CheckMark::MethodJudd, CheckMark::MethodYang,
                                       CheckMark::MethodMachado, CheckMark::MethodVienot1997,
                                       CheckMark::MethodVienot1999};
  if (s.SimulationOption >= 0 && s.SimulationOption < 5)
    marks.push_back(Methods[s.SimulationOption]);
  if (row.Mark != CheckMark::OtherEffects) {
    // Without the t letter there is no Tritan item to mark.
    if (!row.NeedsTritanLetter || s.TritanEnabled) marks.push_back(row.Mark);
    marks.push_back(s.Daltonize   ? CheckMark::Daltonize
                    : s.Inversion ? CheckMark::InverseTransform
                                  : CheckMark::Simulation);
  } else if (s.Mode == ColorSwap && s.SwapId == SwapRedBlueId) {
    marks.push_back(CheckMark::SwapRedAndBlue);
  } else {
    marks.push_back(CheckMark::OtherEffects);
  }
  return marks;
}

}  // namespace

LensTransform UpdateTransform(const TransformSettingsRecord& settings,
                              const CustomTransformList& customs,
                              const VisionModelRecord* lastModel) {
  TransformSettingsRecord s = settings;
  // Only the catalogue has builders; anything else (a corrupted setting) is shown, and
  // from now on kept, as Protan.
  const ModeRow* row = FindModeRow(s.Mode);
  if (row == nullptr) {
    s.Mode = Protan;
    row = FindModeRow(Protan);
  }
  LensTransform shown = BuildMode(*row, {s, customs, lastModel});
  shown.SetsMarks = true;
  shown.Marks = MarksOf(s, *row);
  return shown;
}
