#include "rules/capture_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint32_t> Pattern() {
  std::vector<uint32_t> p;
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) p.push_back(CapturePatternColor(x, y));
  }
  return p;
}

std::vector<uint32_t> Filled(uint32_t rgb) {
  return std::vector<uint32_t>(static_cast<size_t>(CapturePatternSize) * CapturePatternSize, rgb);
}

}  // namespace

// What a capture of the probe's place may hold, and whether the probe takes it for the
// pattern (the program's windows were in the capture) or for what lies beneath them.
TEST(CaptureProbe, TellsThePatternFromWhatLiesBeneath) {
  std::vector<uint32_t> quantised = Pattern();
  for (uint32_t& p : quantised) p &= 0xF8FCF8;  // a 16-bit display
  std::vector<uint32_t> covered = Pattern();
  for (int y = 0; y < CapturePatternSize / 2; ++y) {
    for (int x = 0; x < CapturePatternSize / 2; ++x) covered[y * CapturePatternSize + x] = 0xFFFFFF;
  }
  std::vector<uint32_t> halfCovered = Pattern();
  for (size_t i = 0; i < halfCovered.size() / 2; ++i) halfCovered[i] = 0x202020;
  std::vector<uint32_t> shifted;  // the pattern one cell off: not where it was drawn
  for (int y = 0; y < CapturePatternSize; ++y) {
    for (int x = 0; x < CapturePatternSize; ++x) shifted.push_back(CapturePatternColor(x + 4, y));
  }
  const struct {
    const char* Name;
    std::vector<uint32_t> Capture;
    bool Shows;
  } cases[] = {
      {"the pattern", Pattern(), true},
      {"the pattern at 16 bits", quantised, true},
      {"a quarter covered by a tooltip", covered, true},
      {"half covered", halfCovered, false},
      {"white desktop", Filled(0xFFFFFF), false},
      {"black desktop", Filled(0x000000), false},
      {"magenta desktop", Filled(0xFF00FF), false},
      {"the pattern shifted by a cell", shifted, false},
      {"a capture of another size", std::vector<uint32_t>(10, 0), false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptureShowsPattern(c.Capture), c.Shows) << c.Name;
}

TEST(CaptureProbe, NeighbouringCellsDiffer) {
  for (int y = 0; y < CapturePatternSize; y += 4) {
    for (int x = 0; x < CapturePatternSize; x += 4) {
      if (x + 4 < CapturePatternSize) {
        EXPECT_NE(CapturePatternColor(x, y), CapturePatternColor(x + 4, y)) << x << "," << y;
      }
      if (y + 4 < CapturePatternSize) {
        EXPECT_NE(CapturePatternColor(x, y), CapturePatternColor(x, y + 4)) << x << "," << y;
      }
    }
  }
}

// The probe's course over sequences of captures: seen / absent ('s' / 'a'), a failed read
// ('f'). The pattern must be seen before the exclusion and then be missing twice in a row.
TEST(CaptureProbe, TakesTheExclusionOnlyAfterAPositiveControlAndTwoMisses) {
  const struct {
    const char* Captures;
    ProbeStage Ends;
  } cases[] = {
      {"saa", ProbeStage::Works},
      {"ssaa", ProbeStage::Works},        // a stale frame after the exclusion
      {"sasaa", ProbeStage::Works},       // misses must come in a row
      {"aaaaa", ProbeStage::Control},     // no verdict yet
      {"aaaaaaaaaa", ProbeStage::Fails},  // the lens never showed: something covers it
      {"aaaasaa", ProbeStage::Works},     // the lens's first frames were late
      {"ssssssssss", ProbeStage::Excluded},
      {"sssssssssss", ProbeStage::Fails},  // the exclusion is ignored
      {"sa", ProbeStage::Excluded},
      {"f", ProbeStage::Fails},
      {"saf", ProbeStage::Fails},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Captures);
    ProbeCourse course;
    for (const char* p = c.Captures; *p != '\0'; ++p) {
      course = NextProbeStep(course, *p != 'f', *p == 's');
    }
    EXPECT_EQ(static_cast<int>(course.Stage), static_cast<int>(c.Ends));
  }
  // A verdict stays.
  ProbeCourse done;
  done.Stage = ProbeStage::Works;
  EXPECT_EQ(static_cast<int>(NextProbeStep(done, false, true).Stage),
            static_cast<int>(ProbeStage::Works));
}

// Where the pattern goes: the lens's centre unless one of the program's windows (the status
// window sits there in some modes) or the screen's edge is in the way.
TEST(CaptureProbe, PutsThePatternWhereNothingOfOursCoversIt) {
  const ScreenRect screen = {0, 0, 1600, 1024};
  const ScreenRect lens = {100, 100, 500, 400};  // 400 x 300
  const struct {
    const char* Name;
    std::vector<ScreenRect> Ours;
    ScreenRect Screen;
    bool Found;
    ScreenPoint At;
  } cases[] = {
      {"nothing over it", {}, screen, true, {284, 234}},
      {"status window in the middle", {{250, 200, 350, 300}}, screen, true, {184, 159}},
      {"a window over the top half", {{100, 100, 500, 250}}, screen, true, {184, 309}},
      {"covered everywhere", {{0, 0, 1600, 1024}}, screen, false, {0, 0}},
      {"lens off the left of the screen", {}, {300, 0, 1600, 1024}, true, {384, 159}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ScreenPoint at;
    ASSERT_EQ(ChooseProbeSpot(lens, c.Ours, c.Screen, &at), c.Found);
    if (!c.Found) continue;
    EXPECT_EQ(at.X, c.At.X);
    EXPECT_EQ(at.Y, c.At.Y);
  }
  ScreenPoint at;
  EXPECT_FALSE(ChooseProbeSpot({0, 0, 20, 400}, {}, screen, &at));  // too narrow
}

TEST(CaptureProbe, AsksForCaptureBltOnlyWithoutComposition) {
  EXPECT_EQ(ScreenReadRop(true), 0x00CC0020u);
  EXPECT_EQ(ScreenReadRop(false), 0x40CC0020u);
}

// A still lens reading the screen itself: a frame apart at most, and only on a reported
// change or once the last read is old enough.
TEST(CaptureProbe, ReadsAStillScreenOnlyOnAReportedChangeOrWhenOld) {
  const struct {
    int64_t Now;
    bool Change;
    bool Due;
  } cases[] = {
      {105, true, false},                       // within the frame of the last read
      {116, true, true},                        // a change reported, a frame later
      {116, false, false},                      // nothing reported
      {199, false, false}, {200, false, true},  // the last read is too old to trust
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Now);
    EXPECT_EQ(DirectReadDue(c.Now, 100, c.Change, 16, 100), c.Due);
  }
}
