#pragma once

#include "transform/color_effect.h"
#include "transform/custom_transform.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"
#include "vision_model/vision_model.h"

// The shell's one record of the transform: what the transform logic is computed from, and
// what it last returned that is still on screen. Only show_transform.cpp writes it; whatever
// re-sends the matrix or the model reads it here.
struct TransformSessionRecord {
  TransformSettingsRecord Settings;
  CustomTransformList CustomTransforms;        // read once at start
  ColorEffectMatrix Effect;                    // the matrix the lens shows
  VisionModelRecord Model = NewVisionModel();  // the model the colour-space views follow
};

const TransformSessionRecord& Session();

// Starts the session: the settings as loaded, the custom transforms, and the model computed
// from the settings' model fields, so that it holds valid matrices before the first command.
void StartSession(const TransformSettingsRecord& settings, CustomTransformList customs);

// Keeps the settings for the next transform without showing anything.
void StoreTransformSettings(const TransformSettingsRecord& settings);

// Keeps what the value carries (its settings, its matrix when it shows one, its model when
// it has one), then puts it on screen, in this order: the menus' check marks, the lens's
// title, the lens's matrix (the Magnification API or the stand-in), the colour-space views.
// Each part waits for its window or menu: before they exist it is skipped.
void ShowTransform(const LensTransform& transform);

// ShowTransform(UpdateTransform(settings, the session's custom transforms and model)).
void ShowSettings(const TransformSettingsRecord& settings);

// The session's own settings, computed and shown.
void ShowCurrentTransform();
