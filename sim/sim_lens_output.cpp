// chromavue-sim's implementation of the lens seam: it keeps the title and the matrix and has
// no menus and no colour-space window.
#include "sim/sim_lens_output.h"

#include <unistd.h>

#include <climits>

#include "transform/lens_output.h"

SimOutputRecord SimOutput;

void SetLensTitle(const std::string& title) {
  SimOutput.Title = title;
  SimOutput.TitleSet = true;
}

void SetLensColorEffect(const ColorEffectMatrix& effect) {
  SimOutput.Effect = effect;
  SimOutput.EffectSet = true;
}

void SetMainMenuCheck(int32_t, bool) {}

void SetSimulationOptionCheck(int32_t, bool) {}

void ColorSpaceFollowModel(const VisionModelRecord&) {}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}
