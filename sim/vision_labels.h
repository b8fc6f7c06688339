#pragma once

// How chromavue-sim names a simulation to a person: the palette check's table and sheet and
// the comparison sheet's panels say the same thing the same way.

#include <cstdint>
#include <string>

// The kinds of vision the palette check and the contrast check report: normal vision, the
// three dichromacies of the model and achromatopsia (rod monochromacy).
constexpr int VisionKindCount = 5;
constexpr int AchromatopsiaKind = 4;
// A set of kinds, one bit each (1 << kind).
constexpr unsigned AllVisionKinds = (1u << VisionKindCount) - 1;
// What counts unless --kinds says otherwise: achromatopsia is rare and sees every hue as
// grey, so it is shown but does not fail a palette by default.
constexpr unsigned DefaultCountedKinds = AllVisionKinds & ~(1u << AchromatopsiaKind);

// "normal", "protan", "deutan", "tritan", "achromatopsia" (the --kinds names).
const char* VisionKindName(int kind);
// "Normal", "Protan", ... "Achromatopsia".
const char* VisionKindLabel(int kind);
// A comma list of kind names ("protan,deutan", "all") to a set; false for an unknown name.
bool VisionKindsFromList(const std::string& list, unsigned* kinds, std::string* bad);
// "normal, protan, deutan, tritan".
std::string VisionKindList(unsigned kinds);

// The --method names, in the order of SimulationOption (0 judd .. 4 vienot1999).
bool MethodFromName(const std::string& name, int32_t* simulationOption);
std::string MethodNameList();  // "judd|yang|..."
const char* MethodOptionName(int32_t simulationOption);
const char* MethodLabel(int32_t simulationOption);  // "Machado 2009"

// "Protan", "Deutan" or "Tritan" for type 1, 2 or 3.
const char* DeficiencyLabel(int32_t type);

// A fraction as a percentage without needless decimals: 1 -> "100", 0.375 -> "37.5".
std::string PercentText(double fraction);

// "Protan 100 %, Machado 2009, linear light"; daltonize and inverse name the correction
// shown instead of the simulation.
std::string SimulationLabel(int32_t type, double severity, int32_t simulationOption, bool linear,
                            bool daltonize = false, bool inverse = false);
