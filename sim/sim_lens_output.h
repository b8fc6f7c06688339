#pragma once

// What the transform logic handed to the lens, as chromavue-sim records it.

#include <string>

#include "transform/color_effect.h"

struct SimOutputRecord {
  std::string Title;  // Windows-1252 bytes, as SetWindowTextA would get them
  bool TitleSet = false;
  ColorEffectMatrix Effect;
  bool EffectSet = false;
};

extern SimOutputRecord SimOutput;
