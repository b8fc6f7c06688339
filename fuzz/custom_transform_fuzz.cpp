// The custom transform file as a user could write it: read, then every entry (and indices
// beside the list) put on the lens and run through the pixel kernel.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "transform/lens_transform.h"
#include "transform/color_effect.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"

namespace {

bool Finite(const ColorEffectMatrix& effect) {
  for (const auto& row : effect.M)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CustomTransformList customs;
  ReadCustomTransformFile(InputAsFile(data, size), customs);
  const size_t count = customs.size();
  FUZZ_CHECK(count <= MaxCustomTransforms);
  // An entry is at least an empty name line and three rows "0 0 0 0", each ended but the
  // file's last.
  FUZZ_CHECK(count == 0 || count * 25 - 1 <= size);
  for (const CustomTransform& entry : customs)
    for (const auto& row : entry.Coefficients)
      for (float v : row) FUZZ_CHECK(std::isfinite(v));

  const int32_t outside[] = {-1, static_cast<int32_t>(count)};
  for (double severity : {1.0, 0.35, 0.0}) {
    for (size_t i = 0; i < count + 2; ++i) {
      const int32_t index = i < count ? static_cast<int32_t>(i) : outside[i - count];
      TransformSettingsRecord settings;
      settings.Severity = severity;
      const LensTransform shown = SelectCustomTransform(settings, customs, index);
      FUZZ_CHECK(!shown.SetsMarks && !shown.Model);
      if (count == 0) {
        FUZZ_CHECK(!shown.Shown);
        continue;
      }
      const CustomTransform& entry = customs[i < count ? i : 0];
      FUZZ_CHECK(shown.Settings.CustomIndex == (i < count ? index : 0));
      FUZZ_CHECK(shown.Shown);
      FUZZ_CHECK(shown.Title.compare(0, entry.Name.size(), entry.Name) == 0);
      FUZZ_CHECK(Finite(shown.Effect));
      // The kernel's promise holds for whatever matrix a file can bring.
      CheckKernelPaths(shown.Effect.M);
    }
  }
  return 0;
}
