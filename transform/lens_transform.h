#pragma once

// What the lens shows for the current transform settings, as one value: the transform
// logic computes it and whoever shows it (the Windows shell, chromavue-sim, the tests)
// applies it. Nothing in transform/ reaches a window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transform/check_mark.h"
#include "transform/color_effect.h"
#include "transform/transform_settings.h"
#include "vision_model/vision_model.h"

struct LensTransform {
  // False: nothing to show (a custom transform chosen with no custom file); title and
  // lens stay as they are.
  bool Shown = false;
  std::string Title;  // Windows-1252
  ColorEffectMatrix Effect;
  // True: Marks is the whole set of checked items; every other markable item is cleared.
  // False: the marks stay as they are.
  bool SetsMarks = false;
  std::vector<CheckMark> Marks;
  // The model the colour-space views are to follow; empty when they keep what they show.
  std::optional<VisionModelRecord> Model;
  // The settings the value was built from, with what building derived (a Mode outside the
  // catalogue read as Protan, the model's DeficiencyType and ModelSeverity, the CustomIndex
  // used, TransformIsOff): whoever shows the value keeps them for the next one.
  TransformSettingsRecord Settings;
};

// Whether the value checks the item.
bool HasMark(const LensTransform& transform, CheckMark mark);

// The marks of the simulation methods, which the Simulation Option submenu holds.
bool IsMethodMark(CheckMark mark);
