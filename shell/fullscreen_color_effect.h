#pragma once

// MagSetFullscreenColorEffect (Windows 8 and later), which the compositor applies to every
// monitor, the cursor and every window. The Magnification API's loader
// (magnification_api.cpp) finds it with the rest of the DLL; it exists only while the API
// serves the lens: not with the stand-in, not in Wine's own DLL, not on Windows 7.

#include "transform/color_effect.h"

bool DesktopColorEffectAvailable();

// Hands the matrix to the compositor; false where the call is missing.
bool SetDesktopColorEffect(const ColorEffectMatrix& effect);

// The identity, when anything else was handed since the last one. Safe from any thread:
// the console's handler and the unhandled-exception filter call it too. The loader also sets
// the identity right after MagInitialize and before MagUninitialize.
void ClearDesktopColorEffect();
