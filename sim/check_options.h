#pragma once

// The command lines of `chromavue-sim check` and `chromavue-sim contrast`, apart from the
// image and matrix commands' options: both have their own defaults (Machado 2009 in linear
// light). The options are one table (check_options.cpp): a new option is one row there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/css_color.h"
#include "sim/palette_from_image.h"
#include "sim/vision_labels.h"

// Pairs closer than this CIEDE2000 difference count as confusable: large enough that chart
// colours stay apart at a glance, not only side by side.
constexpr double DefaultCheckThreshold = 10.0;

// WCAG 2.x level AA for body text.
constexpr double DefaultMinContrast = 4.5;

// Enough for any palette a person reads; it bounds the pairs (32,640) and the sheet's size.
constexpr size_t MaxCheckColors = 256;

// The largest --from file read (token files are read whole).
constexpr size_t MaxColorFileBytes = size_t{4} << 20;

enum class CheckCommandKind { Check, Contrast };

// What one --from file gave.
struct ColorFileSummary {
  std::string Path;
  size_t Colors = 0;
  size_t Skipped = 0;   // tokens or properties that are not colours
  bool Tokens = false;  // a token or CSS file (which can skip), not a list
};

// A text colour on its background, both composited: the background over --background,
// the text over its background.
struct ContrastPairInput {
  PaletteColor Text;
  PaletteColor Background;
};

struct CheckOptionsRecord {
  CheckCommandKind Command = CheckCommandKind::Check;
  bool Help = false;
  double Severity = 1.0;         // fraction
  int32_t SimulationOption = 2;  // Machado 2009
  bool Gamma = false;            // apply the matrix to the screen values, as the lens does
  double Threshold = DefaultCheckThreshold;
  double MinContrast = DefaultMinContrast;
  bool Json = false;
  std::string Sheet;                        // --sheet
  uint8_t Background[3] = {255, 255, 255};  // --background: what alpha is composited over
  unsigned Kinds = DefaultCountedKinds;     // --kinds: what counts for the exit status
  std::vector<std::string> Allow;           // --allow A:B, as given
  std::vector<std::string> Colors;          // entries as given, arguments first, then each file's
  std::vector<std::string> Names;           // the name a token file gives each entry, or empty
  std::vector<std::string> Sources;         // where each entry came from, for messages
  std::vector<std::string> Origins;  // a token's or property's origin after aliases, or empty
  std::vector<std::string> Files;    // --from, in order
  std::vector<ColorFileSummary> Read;
  // The result: the palette (check) or the pairs (contrast), and the pairs --allow names
  // (indices into Palette, first < second) with the pairs of an alias and what it names.
  std::vector<PaletteColor> Palette;
  std::vector<ContrastPairInput> Pairs;
  std::vector<std::pair<int, int>> Allowed;
  ImagePaletteOptions Image;  // --image, --colours: the colours of a picture instead
};

extern CheckOptionsRecord CheckOptions;

// The text `check --help` and `contrast --help` print.
const char* CheckUsage();
const char* ContrastUsage();

// Fills CheckOptions from the arguments after "check", reading the --from files and
// parsing every colour. False, with one line of explanation in *error naming the first
// input it cannot accept, on anything it cannot accept.
bool ParseCheckOptions(const std::vector<std::string>& args, std::string* error);

// The same for the arguments after "contrast": a text colour and one or more backgrounds,
// or --from files of pairs ("TEXT BACKGROUND", a name after them).
bool ParseContrastOptions(const std::vector<std::string>& args, std::string* error);

// Where an entry came from as a message begins: "'#12345': " for an argument,
// "palette.txt: line 3: '#12345': " for a file's.
std::string EntryPlace(const std::string& source, const std::string& text);
