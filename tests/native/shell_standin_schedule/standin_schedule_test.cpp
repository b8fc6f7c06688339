#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rules/standin_schedule.h"

namespace {

// One tick is a millisecond here; the stand-in's own timing at 60 Hz.
StandInSchedule Schedule() {
  StandInSchedule s;
  s.Frame = 16;
  s.Expose = 100;
  s.Moving = 250;
  s.IdleGrab = 100;
  s.IdleWake = 500;
  return s;
}

ScreenRect R(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

std::string Text(const std::vector<CoveredArea>& covered) {
  std::string t;
  for (const CoveredArea& a : covered) {
    char part[96];
    std::snprintf(part, sizeof part, "[%d,%d,%d,%d @%lld]", a.Rect.Left, a.Rect.Top, a.Rect.Right,
                  a.Rect.Bottom, static_cast<long long>(a.LeftAt));
    t += part;
  }
  return t;
}

}  // namespace

TEST(StandInSchedule, CoveredAreasExpireOnlyAfterTheyWereSeenFree) {
  const ScreenRect lens = R(100, 100, 200, 100);
  const ScreenRect moved = R(110, 100, 200, 100);
  const ScreenRect menu = R(400, 300, 150, 200);
  struct Step {
    const char* Name;
    std::vector<ScreenRect> Own;
    int64_t Now;
    std::vector<CoveredArea> Expected;
  };
  // One history, step by step: each step sees what the previous ones left.
  const Step steps[] = {
      {"a new window is covered", {lens}, 0, {{lens, 0}}},
      {"still there: nothing changes", {lens}, 50, {{lens, 0}}},
      {"moved: the old place starts to expire", {moved}, 60, {{lens, 60}, {moved, 0}}},
      {"a menu opens meanwhile", {moved, menu}, 100, {{lens, 60}, {moved, 0}, {menu, 0}}},
      {"expiry counts from the first free sighting",
       {moved},
       159,
       {{lens, 60}, {moved, 0}, {menu, 159}}},
      {"the old place expires at exactly Expose", {moved}, 160, {{moved, 0}, {menu, 159}}},
      {"back over an expiring area: covered again", {moved, menu}, 200, {{moved, 0}, {menu, 0}}},
      {"nothing of ours: every area expires in turn", {}, 210, {{moved, 210}, {menu, 210}}},
      {"and goes", {}, 310, {}},
  };
  std::vector<CoveredArea> covered;
  for (const Step& s : steps) {
    RecordCovered(covered, s.Own, s.Now, Schedule().Expose);
    EXPECT_EQ(Text(covered), Text(s.Expected)) << s.Name;
  }
}

TEST(StandInSchedule, ALongDragIsMergedIntoItsBoundingBox) {
  std::vector<CoveredArea> covered;
  int64_t now = 0;
  for (int32_t step = 0; step <= static_cast<int32_t>(MaxCoveredAreas); ++step) {
    RecordCovered(covered, {R(step, 2 * step, 50, 40)}, now, Schedule().Expose);
    now += 1;
  }
  const int32_t last = static_cast<int32_t>(MaxCoveredAreas);
  // The box of every place the window was, expiring from now, then the window itself.
  const std::vector<CoveredArea> expected = {
      {{0, 0, last + 50, 2 * last + 40}, now - 1},
      {R(last, 2 * last, 50, 40), 0},
  };
  EXPECT_EQ(Text(covered), Text(expected));
}

TEST(StandInSchedule, JumpsAreResizesOrStepsBeyondTheMargin) {
  struct Case {
    const char* Name;
    ScreenRect After;
    bool Jump;
  };
  const ScreenRect before = R(100, 100, 300, 200);
  const Case cases[] = {
      {"still", before, false},
      {"step right within the margin", R(164, 100, 300, 200), false},
      {"step left just beyond it", R(35, 100, 300, 200), true},
      {"diagonal within it", R(40, 160, 300, 200), false},
      {"down beyond it", R(100, 165, 300, 200), true},
      {"one pixel wider", R(100, 100, 301, 200), true},
      {"one pixel lower", R(100, 100, 300, 199), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsJump(before, c.After, 64), c.Jump) << c.Name;
}

TEST(StandInSchedule, WhenTheScreenIsRead) {
  struct Case {
    const char* Name;
    GrabTimes Times;
    int64_t Now;
    GrabKind Expected;
  };
  auto times = [](bool fullPending, int64_t fullDue, int64_t lastMove, int64_t lastGrab) {
    GrabTimes t;
    t.FullPending = fullPending;
    t.FullDue = fullDue;
    t.LastMove = lastMove;
    t.LastGrab = lastGrab;
    return t;
  };
  const Case cases[] = {
      {"still lens, read lately", times(false, 0, 0, 950), 1000, GrabKind::None},
      {"still lens, idle read due", times(false, 0, 0, 900), 1000, GrabKind::Band},
      {"moving lens: every refresh", times(false, 0, 800, 999), 1000, GrabKind::Band},
      {"moved just too long ago", times(false, 0, 750, 999), 1000, GrabKind::None},
      {"full read due", times(true, 1000, 0, 999), 1000, GrabKind::Full},
      {"full read pending, not yet due", times(true, 1001, 990, 999), 1000, GrabKind::Band},
      {"full read not yet due, still lens", times(true, 1001, 0, 999), 1000, GrabKind::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(GrabDue(c.Times, Schedule(), c.Now)), static_cast<int>(c.Expected))
        << c.Name;
  }
}

TEST(StandInSchedule, RefreshesAtMostOncePerFrame) {
  GrabTimes t;
  EXPECT_TRUE(RefreshDue(t, Schedule(), 0)) << "the first refresh";
  t.Refreshed = true;
  t.LastRefresh = 1000;
  EXPECT_FALSE(RefreshDue(t, Schedule(), 1015));
  EXPECT_TRUE(RefreshDue(t, Schedule(), 1016));
}

TEST(StandInSchedule, WakesForThePendingWorkOrTheIdleLook) {
  struct Case {
    const char* Name;
    bool FullPending;
    int64_t FullDue;
    std::vector<CoveredArea> Covered;
    int64_t Expected;
  };
  // Last grab and refresh at 1000: the idle look is at 1500, a frame later is 1016.
  const Case cases[] = {
      {"nothing pending: the idle look", false, 0, {}, 1500},
      {"full read first", true, 1100, {}, 1100},
      {"the earliest expiry", false, 0, {{R(0, 0, 9, 9), 980}, {R(9, 9, 9, 9), 950}}, 1050},
      {"covered areas do not wake", false, 0, {{R(0, 0, 9, 9), 0}}, 1500},
      {"an expiry before the full read", true, 1300, {{R(0, 0, 9, 9), 1100}}, 1200},
      {"never before the next frame", true, 900, {}, 1016},
  };
  for (const Case& c : cases) {
    GrabTimes t;
    t.FullPending = c.FullPending;
    t.FullDue = c.FullDue;
    t.LastGrab = 1000;
    t.LastRefresh = 1000;
    t.Refreshed = true;
    EXPECT_EQ(NextWake(t, c.Covered, Schedule()), c.Expected) << c.Name;
  }
}
