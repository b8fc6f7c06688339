#pragma once

// The command line of `chromavue-sim check`, apart from the image and matrix commands'
// options: the palette check has its own defaults (Machado 2009 in linear light).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/palette_from_image.h"

// Pairs closer than this CIEDE2000 difference count as confusable: large enough that chart
// colours stay apart at a glance, not only side by side.
constexpr double DefaultCheckThreshold = 10.0;

// Enough for any palette a person reads; it bounds the pairs (32,640) and the sheet's width.
constexpr size_t MaxCheckColours = 256;

struct CheckOptionsRecord {
  bool Help = false;
  double Severity = 1.0;         // fraction
  int32_t SimulationOption = 2;  // Machado 2009
  bool Gamma = false;            // apply the matrix to the screen values, as the lens does
  double Threshold = DefaultCheckThreshold;
  bool Json = false;
  std::string Sheet;                 // --sheet
  std::vector<std::string> Colours;  // as given, arguments first, then each --from file's
  std::vector<std::string> Sources;  // where each colour came from, for messages
  ImagePaletteOptions Image;         // --image, --colours: the colours of a picture instead
};

extern CheckOptionsRecord CheckOptions;

// The text `check --help` prints.
const char* CheckUsage();

// Fills CheckOptions from the arguments after "check", reading the --from files. False,
// with one line of explanation in *error, on anything it cannot accept.
bool ParseCheckOptions(const std::vector<std::string>& args, std::string* error);
