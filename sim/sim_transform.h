#pragma once

// How the options in SimOptions become transform settings and a matrix.

#include <cstdint>
#include <string>

#include "transform/lens_transform.h"

// Builds transform settings from SimOptions (reading the custom file in the Custom mode) and
// runs the program's own UpdateTransform on them; the value it returns lands in *shown.
bool RunSimTransform(LensTransform* shown, std::string* error);

// The same for one of the deficiency types (1 protan, 2 deutan, 3 tritan) in place of the mode.
bool RunSimTransformForType(int32_t type, LensTransform* shown, std::string* error);

// The mode is computed by the vision model (the deficiency modes and Normal).
bool SimModeUsesModel(int32_t mode);
