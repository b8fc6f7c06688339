#include "tests/native/fakes/lens_output_fake.h"

#include "transform/lens_output.h"

LensOutputFakeRecord LensOutputFake;

void SetLensTitle(const std::string& title) {
  LensOutputFake.Title = title;
  ++LensOutputFake.TitleCount;
}

void SetLensColorEffect(const ColorEffectMatrix& effect) {
  LensOutputFake.Effect = effect;
  ++LensOutputFake.EffectCount;
}

void SetMainMenuCheck(int32_t position, bool checked) {
  LensOutputFake.MainMenuChecks[position] = checked;
}

void SetSimulationOptionCheck(int32_t position, bool checked) {
  LensOutputFake.SimulationOptionChecks[position] = checked;
}

void ColorSpaceFollowModel(const VisionModelRecord& model) {
  LensOutputFake.LastModel = &model;
  ++LensOutputFake.FollowModelCount;
}

std::string ProgramDirectory() { return LensOutputFake.ProgramDirectoryValue; }

namespace {

bool Checked(const std::map<int32_t, bool>& checks, int32_t position) {
  const auto it = checks.find(position);
  return it != checks.end() && it->second;
}

int CheckedCount(const std::map<int32_t, bool>& checks) {
  int count = 0;
  for (const auto& entry : checks) count += entry.second ? 1 : 0;
  return count;
}

}  // namespace

bool MainMenuChecked(int32_t position) { return Checked(LensOutputFake.MainMenuChecks, position); }

bool SimulationOptionChecked(int32_t position) {
  return Checked(LensOutputFake.SimulationOptionChecks, position);
}

int MainMenuCheckedCount() { return CheckedCount(LensOutputFake.MainMenuChecks); }

int SimulationOptionCheckedCount() { return CheckedCount(LensOutputFake.SimulationOptionChecks); }
