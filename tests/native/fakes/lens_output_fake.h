#pragma once

// Recording stand-in for transform/lens_output.h, for suites that run the transform logic
// without a window. Reset between tests with LensOutputFake = {}.

#include <cstdint>
#include <map>
#include <string>

#include "transform/color_effect.h"

struct VisionModelRecord;

struct LensOutputFakeRecord {
  std::string Title;
  int TitleCount = 0;
  ColorEffectMatrix Effect;  // last matrix handed to the lens
  int EffectCount = 0;
  std::map<int32_t, bool> MainMenuChecks;  // by position, last state set
  std::map<int32_t, bool> SimulationOptionChecks;
  int FollowModelCount = 0;  // ColorSpaceFollowModel calls
  const VisionModelRecord* LastModel = nullptr;
  std::string ProgramDirectoryValue;  // what ProgramDirectory returns
};

extern LensOutputFakeRecord LensOutputFake;

// True only when the position was last set checked.
bool MainMenuChecked(int32_t position);
bool SimulationOptionChecked(int32_t position);

// Number of positions whose last state is checked.
int MainMenuCheckedCount();
int SimulationOptionCheckedCount();
