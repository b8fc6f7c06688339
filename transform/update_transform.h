#pragma once

#include "transform/custom_transform.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"

// What the settings select, computed from them and the custom transforms alone: the matrix,
// the title, the check marks, in the CVD and Normal modes the vision model (which the
// colour-space views are then to follow), and the settings with what the computation derived.
LensTransform UpdateTransform(const TransformSettingsRecord& settings,
                              const CustomTransformList& customs);
