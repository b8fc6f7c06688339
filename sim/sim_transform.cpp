// The options of chromavue-sim run through the program's own transform code.
#include "sim/sim_transform.h"

#include <cstdio>

#include "sim/sim_options.h"
#include "transform/color_filters.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "transform/update_transform.h"

namespace {

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

}  // namespace

bool SimModeUsesModel(int32_t mode) {
  return mode == Protan || mode == Deutan || mode == Tritan || mode == Normal;
}

bool RunSimTransform(LensTransform* shown, std::string* error) {
  return RunSimTransformForType(0, shown, error);
}

bool RunSimTransformForType(int32_t type, LensTransform* shown, std::string* error) {
  const SimOptionsRecord& o = SimOptions;
  const int32_t mode = type == 1 ? Protan : type == 2 ? Deutan : type == 3 ? Tritan : o.Mode;
  TransformSettingsRecord s;
  // As if started with the letters s and t: every type and method is offered.
  s.TritanEnabled = true;
  s.ShowSimulationOption = true;
  CustomTransformList customs;
  if (mode == Custom) {
    std::FILE* probe = std::fopen(o.CustomFile.c_str(), "rb");
    if (probe == nullptr) return Fail(error, "cannot read custom file '" + o.CustomFile + "'");
    std::fclose(probe);
    ReadCustomTransformFile(o.CustomFile, customs);
    if (static_cast<size_t>(o.CustomIndex) >= customs.size()) {
      return Fail(error, "custom file '" + o.CustomFile + "' has no entry " +
                             std::to_string(o.CustomIndex) + " (it holds " +
                             std::to_string(customs.size()) + ")");
    }
  }

  s.Mode = mode;
  s.Severity = o.Severity;
  s.SimulationOption = o.SimulationOption;
  s.Daltonize = o.Daltonize;
  s.Inversion = o.Inversion;
  s.FilterId = mode == RedFilter ? RedFilterFullId : o.FilterId;
  SetFilterColor(s, s.FilterId);
  s.SwapId = o.SwapId;
  s.CustomIndex = o.CustomIndex;
  if (o.AmountGiven) {
    if (o.Mode == Brightness) s.BrightnessOffset = o.Amount;
    if (o.Mode == Contrast) s.ContrastFactor = o.Amount;
    if (o.Mode == Saturation) s.SaturationFactor = o.Amount;
  }

  *shown = UpdateTransform(s, customs);
  if (!shown->Shown) {
    return Fail(error, "the transform produced no matrix");
  }
  return true;
}
