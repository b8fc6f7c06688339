#pragma once

// The few platform operations the transform logic needs. Link-time seam: the Windows shell,
// chromavue-sim and the tests' recording fake each provide one implementation.

#include <cstdint>
#include <string>

#include "transform/color_effect.h"

struct VisionModelRecord;

// Sets the main window's title (SetWindowTextA). Text is Windows-1252.
void SetLensTitle(const std::string& title);

// Hands the whole matrix to the lens (MagSetColorEffect on the magnifier control).
void SetLensColorEffect(const ColorEffectMatrix& effect);

// Sets or clears the check mark of the main popup menu item at a zero-based position
// (CheckMenuItem, MF_BYPOSITION). A position with no item is ignored.
void SetMainMenuCheck(int32_t position, bool checked);

// The same for the "Simulation Option" submenu.
void SetSimulationOptionCheck(int32_t position, bool checked);

// Lets the colour-space views follow the model's new simulation (ColorSpaceView's
// ApplyTransform).
void ColorSpaceFollowModel(const VisionModelRecord& model);

// Directory of the running executable, with or without a trailing separator; empty when
// unknown (the custom file is then looked for in the current directory).
std::string ProgramDirectory();
