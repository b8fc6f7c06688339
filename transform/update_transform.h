#pragma once

#include "transform/custom_transform.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"

// What the settings select, computed from its arguments alone: the matrix, the title, the
// check marks, in the CVD and Normal modes the vision model (which the colour-space views are
// then to follow), and the settings with what the computation derived. lastModel is the model
// the views follow now, which a SwapId without a swap shows again (nullptr: the one the
// settings' model fields compute).
LensTransform UpdateTransform(const TransformSettingsRecord& settings,
                              const CustomTransformList& customs,
                              const VisionModelRecord* lastModel = nullptr);
