#pragma once

#include <cstdint>

// The menu items that can carry a check mark. The shell's table of commands says which
// command (or submenu item) shows each one.
enum class CheckMark : int32_t {
  Protan,
  Deutan,
  Tritan,
  Simulation,
  Daltonize,
  InverseTransform,
  SwapRedAndBlue,
  OtherEffects,  // the "Other Colour Effects" submenu item: every mode without its own mark
  // One per SimulationOption, in its order (0 to 4).
  MethodJudd,
  MethodYang,
  MethodMachado,
  MethodVienot1997,
  MethodVienot1999,
};

constexpr int32_t CheckMarkCount = 13;
