#include "shell/magnifier_standin_cache.h"

#include "shell/magnifier_standin_state.h"

void StandInEnsureClock() {
  if (StandIn.Frequency <= 1) StartStandInClock();
}

bool StandInCacheFilled() { return StandIn.Cache.Dc != nullptr; }

void StandInMarkExactFromScreen(bool fromScreen) { StandIn.ExactFromScreen = fromScreen; }

void StandInNoteScreenChange() {
  ++StandIn.ScreenChanges;
  for (LensControl& control : StandIn.Controls) {
    if (control.Exact) InvalidateRect(control.Window, nullptr, FALSE);
  }
}

void StandInMarkControlExact(HWND control) {
  if (LensControl* lens = FindControl(control)) lens->Exact = true;
}

void StandInRebuildControl(HWND control) {
  if (LensControl* lens = FindControl(control)) {
    lens->FrameStale = true;
    lens->RootKnown = false;
  }
}

void StandInReleaseCache() {
  for (LensControl& control : StandIn.Controls) {
    FreeBuffer(control.Frame);
    FreeBuffer(control.Beneath);
  }
  FreeBuffer(StandIn.Cache);
  StandIn = {};
}
