// chromavue-sim check and contrast: their arguments parsed, the --from files read and every
// colour parsed, and when accepted the check run and reported. Input: the arguments one a
// line up to the first empty line ("contrast" first for that command); the rest is the file
// every --from names.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sim/check_options.h"
#include "sim/contrast.h"
#include "sim/palette_check.h"
#include "sim/palette_from_image.h"

namespace {

// One line, whole: nothing in it may cut or break the message.
bool OneLine(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c == '\0' || c == '\n' || c == '\r') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::string file;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      args.push_back(text.substr(start));
      break;
    }
    if (end == start) {
      file = text.substr(end + 1);
      break;
    }
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const bool contrast = !args.empty() && args[0] == "contrast";
  if (contrast) args.erase(args.begin());
  // Every file named is this input's file; standard input is never read.
  const std::string path = InputAsFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--from" && i + 1 < args.size()) args[i + 1] = path;
    if (args[i].compare(0, 7, "--from=") == 0) args[i] = "--from=" + path;
  }

  std::string error;
  const bool accepted =
      contrast ? ParseContrastOptions(args, &error) : ParseCheckOptions(args, &error);
  if (!accepted) {
    FUZZ_CHECK(OneLine(error));
    return 0;
  }
  const CheckOptionsRecord& o = CheckOptions;
  if (o.Help) return 0;
  FUZZ_CHECK(o.Severity >= 0.0 && o.Severity <= 1.0);
  FUZZ_CHECK(o.Threshold >= 0.0 && o.MinContrast >= 1.0 && o.MinContrast <= 21.0);
  FUZZ_CHECK((o.Kinds & ~AllVisionKinds) == 0 && o.Kinds != 0);
  CheckSettings settings;
  settings.Severity = o.Severity;
  settings.SimulationOption = o.SimulationOption;
  settings.Gamma = o.Gamma;
  if (contrast) {
    FUZZ_CHECK(!o.Pairs.empty());
    // Small enough to run every input through the whole report.
    if (o.Pairs.size() > 64) return 0;
    const ContrastCheckRecord check =
        CheckContrast(o.Pairs, o.Severity, o.SimulationOption, o.Gamma, o.MinContrast, o.Kinds);
    for (const ContrastRow& row : check.Rows) {
      for (double ratio : row.Ratio) FUZZ_CHECK(ratio >= 1.0 && ratio <= 21.0 + 1e-9);
    }
    FUZZ_CHECK(!ContrastTable(check, settings).empty());
    FUZZ_CHECK(!ContrastJson(check, settings).empty());
    return 0;
  }
  // With --image the palette comes from the picture, later (image_palette_fuzz's part).
  if (!o.Image.Path.empty()) {
    FUZZ_CHECK(o.Palette.empty() &&
               (o.Image.Colors == 0 || (o.Image.Colors >= 2 && o.Image.Colors <= MaxImageColors)));
    return 0;
  }
  FUZZ_CHECK(o.Palette.size() >= 2 && o.Palette.size() <= MaxCheckColors);
  for (const auto& pair : o.Allowed) {
    FUZZ_CHECK(pair.first >= 0 && pair.first < pair.second &&
               static_cast<size_t>(pair.second) < o.Palette.size());
  }
  if (o.Palette.size() > 24) return 0;
  const PaletteCheckRecord check = CheckPalette(o.Palette, o.Severity, o.SimulationOption, o.Gamma,
                                                o.Threshold, o.Kinds, o.Allowed);
  FUZZ_CHECK(check.Pairs.size() == o.Palette.size() * (o.Palette.size() - 1) / 2);
  for (const PalettePair& pair : check.Pairs) {
    for (double d : pair.Difference) FUZZ_CHECK(std::isfinite(d) && d >= 0.0);
  }
  FUZZ_CHECK(!PaletteTable(check, settings).empty());
  FUZZ_CHECK(!PaletteJson(check, settings).empty());
  return 0;
}
