// The stored settings as any registry could hold them: decoded as the start does, put on
// the lens, encoded as the exit does, and decoded at a second start. The second start must
// show what the first showed (title and matrix) and keep every stored field; a third save
// writes what the second did. This is how a filter mode entered from a stored selection
// without a stored "Filter" must come back: "None Filter", not the red filter that a stored
// FilterId of 100 would bring.
//
// Input: byte 0 the number of custom transforms (modulo 45), byte 1 flags (1 the tritan
// letter, 2 the simulation option letter, 4 no key at all), then per stored value in the
// codec's order one byte (bit 0: present) and its 32-bit value, little-endian. Missing bytes
// read as zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "rules/lens_placement.h"
#include "rules/settings_codec.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "transform/update_transform.h"

namespace {

struct Start {
  bool KeyMissing = false;
  bool Present[StoredValueCount] = {};
  int32_t Stored[StoredValueCount] = {};
};

struct Shown {
  TransformSettingsRecord Settings;
  PersistedShellFields Shell;
  StoredLensPlacement Lens;
  std::string Title;
  bool Visible = false;  // the transform had something to show
  ColorEffectMatrix Effect;
  std::vector<CheckMark> Marks;
};

class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  uint8_t Byte() { return Next < Size ? Data[Next++] : 0; }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    int32_t value;
    std::memcpy(&value, &v, sizeof value);
    return value;
  }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Next = 0;
};

// The start-up steps that touch the settings, from start values: option letters, the
// custom transforms' count, LoadSettings and the first UpdateTransform.
Shown RunStart(const Start& start, int32_t customCount, uint8_t letters) {
  TransformSettingsRecord settings;
  settings.TritanEnabled = (letters & 1) != 0;
  settings.ShowSimulationOption = (letters & 2) != 0;
  const CustomTransformList customs(static_cast<size_t>(customCount));
  Shown shown;
  SettingsFields fields{settings, shown.Shell, shown.Lens, customCount};
  settings.CustomIndex = 0;
  if (start.KeyMissing) {
    DecodeMissingKey(fields);
  } else {
    for (int i = 0; i < StoredValueCount; ++i) {
      if (start.Present[i]) {
        StoredValues[i].Decode(start.Stored[i], fields);
      } else {
        StoredValues[i].Absent(fields);
      }
    }
  }
  const LensTransform transform = UpdateTransform(settings, customs);
  shown.Settings = transform.Settings;
  shown.Title = transform.Title;
  shown.Visible = transform.Shown;
  shown.Effect = transform.Effect;
  shown.Marks = transform.Marks;
  return shown;
}

Start Save(const Shown& shown, int32_t customCount) {
  PersistedShellFields shell = shown.Shell;
  StoredLensPlacement lens = shown.Lens;
  TransformSettingsRecord settings = shown.Settings;
  const SettingsFields fields{settings, shell, lens, customCount};
  Start saved;
  for (int i = 0; i < StoredValueCount; ++i) {
    saved.Present[i] = true;
    saved.Stored[i] = StoredValues[i].Encode(fields);
  }
  return saved;
}

// Where the stored lens opens, on a single monitor and on monitors around the primary: on a
// monitor (enough of it to take hold of), at least the smallest size and no larger than the
// virtual screen; or the start rectangle when the stored one is incomplete.
void CheckRestoredLens(const StoredLensRectangle& lens) {
  auto monitor = [](int32_t left, int32_t top, int32_t width, int32_t height, bool primary) {
    MonitorFacts m;
    m.Monitor = {left, top, left + width, top + height};
    m.Work = m.Monitor;
    m.Primary = primary;
    return m;
  };
  const MonitorList layouts[] = {
      {monitor(0, 0, 1280, 1024, true)},
      {monitor(-1920, -200, 1920, 1080, false), monitor(0, 0, 1280, 1024, true),
       monitor(1280, -768, 1024, 768, false)},
  };
  const ScreenRect start = {390, 312, 890, 712};
  for (const MonitorList& monitors : layouts) {
    const ScreenRect r = RestoredLensRectangle(monitors, lens, start);
    if (!lens.Complete()) {
      FUZZ_CHECK(r == start);
      continue;
    }
    const ScreenRect bounds = VirtualScreenBounds(monitors);
    FUZZ_CHECK(r.Width() >= MinRestoredLensSide && r.Height() >= MinRestoredLensSide);
    FUZZ_CHECK(r.Width() <= bounds.Width() && r.Height() <= bounds.Height());
    bool onMonitor = false;
    for (const MonitorFacts& m : monitors) {
      const ScreenRect part = Intersection(r, m.Monitor);
      if (part.Width() >= MinVisibleLensPart && part.Height() >= MinVisibleLensPart) {
        onMonitor = true;
      }
    }
    FUZZ_CHECK(onMonitor);
  }
}

bool SameMatrix(const ColorEffectMatrix& a, const ColorEffectMatrix& b) {
  return std::memcmp(a.M, b.M, sizeof a.M) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputBytes input(data, size);
  const int32_t customCount = input.Byte() % (MaxCustomTransforms + 1);
  const uint8_t flags = input.Byte();
  Start first;
  first.KeyMissing = (flags & 4) != 0;
  for (int i = 0; i < StoredValueCount; ++i) {
    first.Present[i] = (input.Byte() & 1) != 0;
    first.Stored[i] = input.Int32();
  }

  const Shown one = RunStart(first, customCount, flags);
  const Start saved = Save(one, customCount);
  const Shown two = RunStart(saved, customCount, flags);

  FUZZ_CHECK(two.Title == one.Title);
  FUZZ_CHECK(two.Visible == one.Visible);
  FUZZ_CHECK(two.Marks == one.Marks);
  FUZZ_CHECK(SameMatrix(two.Effect, one.Effect));
  const TransformSettingsRecord& a = one.Settings;
  const TransformSettingsRecord& b = two.Settings;
  FUZZ_CHECK(b.Mode == a.Mode);
  FUZZ_CHECK(b.CustomIndex == a.CustomIndex);
  FUZZ_CHECK(WholePercent(b.Severity) == WholePercent(a.Severity));
  FUZZ_CHECK(b.SimulationOption == a.SimulationOption);
  FUZZ_CHECK(b.Daltonize == a.Daltonize && b.Inversion == a.Inversion);
  FUZZ_CHECK(b.SwapId == a.SwapId);
  // Outside the two filter modes the stored "Filter" is the filter last chosen, which need
  // not be the one whose name and gains the settings hold.
  if (a.Mode == ColorFilter || a.Mode == RedFilter) {
    FUZZ_CHECK(b.FilterGainRed == a.FilterGainRed && b.FilterGainGreen == a.FilterGainGreen &&
               b.FilterGainBlue == a.FilterGainBlue);
  }
  if (a.Mode == ColorFilter) FUZZ_CHECK(b.FilterName == a.FilterName);
  FUZZ_CHECK(two.Shell.ColorSpaceShown == one.Shell.ColorSpaceShown);
  FUZZ_CHECK(two.Shell.ViewId == one.Shell.ViewId);
  FUZZ_CHECK(two.Shell.WholeDesktop == one.Shell.WholeDesktop);
  for (const HotkeySetting PersistedShellFields::*hotkey :
       {&PersistedShellFields::WholeDesktopHotkey, &PersistedShellFields::ShowLensHotkey}) {
    FUZZ_CHECK((two.Shell.*hotkey).Key == (one.Shell.*hotkey).Key &&
               (two.Shell.*hotkey).Modifiers == (one.Shell.*hotkey).Modifiers);
  }
  FUZZ_CHECK(two.Lens.FullScreen == one.Lens.FullScreen);
  if (one.Lens.Rect.Complete()) {
    FUZZ_CHECK(two.Lens.Rect.Left == one.Lens.Rect.Left && two.Lens.Rect.Top == one.Lens.Rect.Top &&
               two.Lens.Rect.Width == one.Lens.Rect.Width &&
               two.Lens.Rect.Height == one.Lens.Rect.Height);
  }
  CheckRestoredLens(one.Lens.Rect);

  const Start again = Save(two, customCount);
  FUZZ_CHECK(std::memcmp(again.Stored, saved.Stored, sizeof saved.Stored) == 0);
  return 0;
}
