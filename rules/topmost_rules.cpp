#include "rules/topmost_rules.h"

#include <cstring>

WindowRole RoleOfWindowClass(const char* className) {
  if (className == nullptr) return WindowRole::Ordinary;
  struct Row {
    const char* Class;
    WindowRole Role;
  };
  // The system's own classes for these windows; IME windows of the input method framework
  // and the older IME class.
  static const Row rows[] = {
      {"#32768", WindowRole::Menu},        {"tooltips_class32", WindowRole::Tooltip},
      {"ComboLBox", WindowRole::DropDown}, {"IME", WindowRole::Ime},
      {"MSCTFIME UI", WindowRole::Ime},
  };
  for (const Row& row : rows) {
    if (std::strcmp(className, row.Class) == 0) return row.Role;
  }
  return WindowRole::Ordinary;
}

namespace {

bool Covers(const WindowAbove& w) { return w.Visible && !w.Cloaked && !w.Own && w.Overlaps; }

void Forget(TopMostFight& fight) { fight = {}; }

}  // namespace

bool ShouldClimbAbove(const std::vector<WindowAbove>& above, LensStacking stacking,
                      TopMostFight& fight, uint32_t nowMs) {
  const WindowAbove* top = nullptr;
  bool rivalCovers = false;
  for (const WindowAbove& w : above) {
    if (!Covers(w)) continue;
    // A framed lens is one window among others: a menu or tooltip of another program
    // opened over it must stay clickable, so the lens waits until it is gone.
    if (stacking == LensStacking::Framed && w.Role != WindowRole::Ordinary) return false;
    if (top == nullptr) top = &w;
    if (fight.Rival != 0 && w.Id == fight.Rival) rivalCovers = true;
  }
  if (top == nullptr) {
    // The lens won, or the window it left above it is gone or moved away: the count of
    // reclaims stays (a rival that comes back soon is still fighting), a yield ends.
    if (fight.Yielded) Forget(fight);
    return false;
  }
  if (fight.Yielded) {
    if (rivalCovers && nowMs - fight.YieldedAtMs < YieldMs) return false;
    Forget(fight);
  }
  if (rivalCovers && fight.Climbed) {
    // The rival stands above the lens again after the lens climbed above it.
    if (fight.Reclaims == 0 || nowMs - fight.FirstReclaimMs >= FightSpanMs) {
      fight.Reclaims = 0;
      fight.FirstReclaimMs = nowMs;
    }
    ++fight.Reclaims;
    if (fight.Reclaims >= MaxReclaims) {
      fight.Yielded = true;
      fight.YieldedAtMs = nowMs;
      return false;
    }
  } else if (top->Id != fight.Rival) {
    Forget(fight);
  }
  fight.Rival = top->Id;
  return true;
}

void NoteClimb(TopMostFight& fight, bool orderChanged, uint32_t nowMs) {
  fight.Climbed = true;
  if (!orderChanged) {
    fight.Yielded = true;
    fight.YieldedAtMs = nowMs;
  }
}
