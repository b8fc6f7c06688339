#pragma once

// The palette check: how far apart the colours of a palette stay for normal vision and for
// each kind of deficient vision, in CIEDE2000.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/css_color.h"
#include "sim/vision_labels.h"
#include "vision_model/color_difference.h"
#include "vision_model/matrix3.h"

// "#RGB", "#RRGGBB", rgb(), hsl(), a CSS name (any CSS colour, alpha over white), then an
// optional name.
bool ParsePaletteColor(const std::string& text, PaletteColor* color);

// "#rrggbb".
std::string HexText(const uint8_t rgb[3]);

// What each kind of viewer sees: the model's ResultMatrix (type, severity, method) for the
// dichromacies, the achromatopsia matrix at that severity, the identity for normal vision.
void VisionKindMatrices(double severity, int32_t simulationOption, Matrix3 matrices[]);

// One colour as the viewer of matrix m sees it, in linear light or, with gamma, on the
// screen values, clipped to the sRGB gamut: its 8-bit sRGB value in shown, its linear
// light in linear (0..1), its CIELAB returned.
LabColor SeenColor(const Matrix3& m, bool gamma, const uint8_t rgb[3], uint8_t shown[3],
                   double linear[3]);

struct PalettePair {
  int First = 0;
  int Second = 0;
  double Difference[VisionKindCount] = {};
  bool Allowed = false;  // --allow: may be alike
};

struct PaletteCheckRecord {
  std::vector<PaletteColor> Colors;
  // Each colour as each kind of vision sees it, as sRGB 0..255 (normal: as given).
  std::vector<std::vector<uint8_t>> Seen[VisionKindCount];
  std::vector<PalettePair> Pairs;        // every pair, first < second, in order
  size_t Closest[VisionKindCount] = {};  // index into Pairs of the smallest difference
  double Threshold = 0.0;
  unsigned Kinds = DefaultCountedKinds;  // those that count
  bool Distinguishable =
      true;  // no pair but an allowed one below the threshold for a kind that counts
};

// Whether the pair is closer than the threshold for this kind, and whether that counts.
bool PairBelow(const PaletteCheckRecord& check, const PalettePair& pair, int kind);
bool PairCounts(const PaletteCheckRecord& check, const PalettePair& pair, int kind);

// Simulates each kind and measures every pair. Needs at least two colours. allowed holds
// pairs of indices (first < second) that may be alike.
PaletteCheckRecord CheckPalette(const std::vector<PaletteColor>& colors, double severity,
                                int32_t simulationOption, bool gamma, double threshold,
                                unsigned kinds = DefaultCountedKinds,
                                const std::vector<std::pair<int, int>>& allowed = {});

// How the simulation was run, for the reports and the sheet's title.
struct CheckSettings {
  double Severity = 1.0;
  int32_t SimulationOption = 2;
  bool Gamma = false;
  uint8_t Background[3] = {255, 255, 255};
};

// "Machado 2009, severity 100 %, linear light, alpha over #ffffff".
std::string SettingsLine(const CheckSettings& settings);

// "3 colours (tokens.json: 3 colours read, 2 other tokens skipped)" and the like: the
// header's first line, from CheckOptions' files.
std::string ColorCountLine(size_t colors, const char* what);

// The report for a person, and for machines.
std::string PaletteTable(const PaletteCheckRecord& check, const CheckSettings& settings);
std::string PaletteJson(const PaletteCheckRecord& check, const CheckSettings& settings);

// The widest sheet drawn: wider palettes wrap into more rows.
constexpr int MaxSheetWidth = 2048;

// Swatches in rows, one row per kind of vision, labelled, named, confusable pairs framed;
// wrapped into blocks no wider than MaxSheetWidth.
bool WritePaletteSheet(const PaletteCheckRecord& check, const CheckSettings& settings,
                       const std::string& path, std::string* error);

// `chromavue-sim check`: the arguments after "check"; returns the exit status.
int RunCheckCommand(const std::vector<std::string>& args);

// A message on standard error, whole whatever bytes it holds; returns code.
int ComplainLine(const std::string& message, int code);

// JSON string syntax for any bytes.
std::string JsonString(const std::string& text);
