#include "rules/standin_schedule.h"

#include <algorithm>
#include <cstdlib>

void RecordCovered(std::vector<CoveredArea>& covered, const std::vector<ScreenRect>& own,
                   int64_t now, int64_t expose) {
  for (CoveredArea& area : covered) {
    const bool still = std::find(own.begin(), own.end(), area.Rect) != own.end();
    if (still) {
      area.LeftAt = 0;
    } else if (area.LeftAt == 0) {
      area.LeftAt = now;
    }
  }
  covered.erase(std::remove_if(covered.begin(), covered.end(),
                               [&](const CoveredArea& a) {
                                 return a.LeftAt != 0 && now - a.LeftAt >= expose;
                               }),
                covered.end());
  for (const ScreenRect& rect : own) {
    const bool known = std::any_of(covered.begin(), covered.end(),
                                   [&](const CoveredArea& a) { return a.Rect == rect; });
    if (!known) covered.push_back({rect, 0});
  }
  // A long drag leaves many rectangles; their bounding box keeps the list short and still
  // excludes everything they covered. The windows still there are added again.
  if (covered.size() > MaxCoveredAreas) {
    ScreenRect box = covered[0].Rect;
    for (const CoveredArea& area : covered) {
      box.Left = std::min(box.Left, area.Rect.Left);
      box.Top = std::min(box.Top, area.Rect.Top);
      box.Right = std::max(box.Right, area.Rect.Right);
      box.Bottom = std::max(box.Bottom, area.Rect.Bottom);
    }
    covered.assign(1, {box, now});
    for (const ScreenRect& rect : own) covered.push_back({rect, 0});
  }
}

bool IsJump(const ScreenRect& before, const ScreenRect& after, int32_t margin) {
  return before.Width() != after.Width() || before.Height() != after.Height() ||
         std::abs(after.Left - before.Left) > margin || std::abs(after.Top - before.Top) > margin;
}

GrabKind GrabDue(const GrabTimes& times, const StandInSchedule& schedule, int64_t now) {
  if (times.FullPending && now >= times.FullDue) return GrabKind::Full;
  // While a lens moves its neighbourhood is read every frame; a still lens cannot show
  // what changes around it, so then a slower pace keeps the cache fresh enough.
  if (now - times.LastMove < schedule.Moving) return GrabKind::Band;
  if (now - times.LastGrab >= schedule.IdleGrab) return GrabKind::Band;
  return GrabKind::None;
}

bool RefreshDue(const GrabTimes& times, const StandInSchedule& schedule, int64_t now) {
  return !times.Refreshed || now - times.LastRefresh >= schedule.Frame;
}

int64_t NextWake(const GrabTimes& times, const std::vector<CoveredArea>& covered,
                 const StandInSchedule& schedule) {
  int64_t due = -1;
  if (times.FullPending) due = times.FullDue;
  for (const CoveredArea& area : covered) {
    if (area.LeftAt != 0 && (due < 0 || area.LeftAt + schedule.Expose < due)) {
      due = area.LeftAt + schedule.Expose;
    }
  }
  // Without messages the program would not call again: look again now and then, so a
  // lens that starts moving after a long pause finds recent content beside it.
  const int64_t idle = times.LastGrab + schedule.IdleWake;
  if (due < 0 || idle < due) due = idle;
  return std::max(due, times.LastRefresh + schedule.Frame);
}
