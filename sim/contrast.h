#pragma once

// The contrast check: the WCAG 2.x contrast ratio of text on its background, for normal
// vision and as each kind of deficient vision sees the two colours.

#include <string>
#include <vector>

#include "sim/check_options.h"
#include "sim/palette_check.h"

// WCAG 2.x relative luminance of linear-light sRGB (0..1).
double RelativeLuminance(const double linear[3]);

// (lighter + 0.05) / (darker + 0.05), 1 to 21.
double ContrastRatio(double luminance, double otherLuminance);

// The ratio to two decimals, as contrast checkers print it (#777777 on white: "4.48"), but
// never rounded up to a minimum it fails (4.499 against 4.5 is "4.49", not "4.50").
std::string RatioText(double ratio, double min);

struct ContrastRow {
  ContrastPairInput Pair;
  double Ratio[VisionKindCount] = {};
  uint8_t SeenText[VisionKindCount][3] = {};
  uint8_t SeenBackground[VisionKindCount][3] = {};
};

struct ContrastCheckRecord {
  std::vector<ContrastRow> Rows;
  double Min = DefaultMinContrast;
  unsigned Kinds = DefaultCountedKinds;
  bool Passes = true;  // every pair reaches Min for every kind that counts
};

bool RowFails(const ContrastCheckRecord& check, const ContrastRow& row, int kind);
bool RowCounts(const ContrastCheckRecord& check, const ContrastRow& row, int kind);

ContrastCheckRecord CheckContrast(const std::vector<ContrastPairInput>& pairs, double severity,
                                  int32_t simulationOption, bool gamma, double min,
                                  unsigned kinds = DefaultCountedKinds);

std::string ContrastTable(const ContrastCheckRecord& check, const CheckSettings& settings);
std::string ContrastJson(const ContrastCheckRecord& check, const CheckSettings& settings);

// `chromavue-sim contrast`: the arguments after "contrast"; returns the exit status.
int RunContrastCommand(const std::vector<std::string>& args);
