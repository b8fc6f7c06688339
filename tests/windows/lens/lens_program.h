#pragma once

// The program's own loop run inside a lens test, on the real API or the stand-in, and
// another program's top-most popup put over its lens.

#include <functional>

#include "transform/color_effect.h"

enum class LensPath { RealApi, StandIn };

// Runs the program's own loop on this thread, the shell made as at start, while `observe`
// drives it from a second thread and then ends the loop. Leaves the lens initialised.
void RunLoopObserved(LensPath path, const std::function<void()>& observe);

// Another program's top-most popup over the lens (a menu, a tooltip): within a second
// the lens stands above it again, without being activated, framed as at start and in the
// modes where the user cannot click the lens to bring it back.
void ExpectCoveredLensComesBackOnTop(LensPath path);

// Polite on top: another program's window over the lens that DWM cloaks, a menu (over a
// framed lens and over a hit-transparent one), a window that keeps reclaiming the top,
// and a climb that leaves the order unchanged; each looked at three seconds later.
void ExpectPoliteOnTop(LensPath path);

// The lens's menu opens at the point WM_CONTEXTMENU names, and from the keyboard (lParam
// -1, the Menu key) at the lens's centre.
void ExpectContextMenuOpensWhereAsked();

// The transform session for tests that cannot include the transform settings (their mode
// names clash with the tests' own): its model follows its settings, and the matrix it shows.
void StartTransformRecords();
ColorEffectMatrix ShownColorEffect();
