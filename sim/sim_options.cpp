#include "sim/sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/sim_lens_output.h"
#include "transform/colour_filters.h"
#include "transform/custom_transform.h"
#include "transform/transform_settings.h"
#include "transform/update_transform.h"

SimOptionsRecord SimOptions;

namespace {

struct NamedValue {
  const char* Name;
  int32_t Value;
};

const NamedValue Modes[] = {
    {"protan", Protan},
    {"deutan", Deutan},
    {"tritan", Tritan},
    {"normal", Normal},
    {"greyscale", Greyscale},
    {"invert", Invert},
    {"brightness", Brightness},
    {"contrast", Contrast},
    {"saturation", Saturation},
    {"filter", ColourFilter},
    {"red-filter", RedFilter},
    {"swap", ColourSwap},
    {"circadian", CircadianLightBlock},
    {"custom", Custom},
};

const NamedValue Methods[] = {
    {"judd", 0}, {"yang", 1}, {"machado", 2}, {"vienot1997", 3}, {"vienot1999", 4},
};

const NamedValue Filters[] = {
    {"red", 100}, {"green", 101}, {"blue", 102}, {"yellow", 103}, {"magenta", 104}, {"cyan", 105},
};

const NamedValue Swaps[] = {
    {"red-blue", 200}, {"red-green", 201}, {"green-blue", 202}, {"red-blue-full", 203}};

template <size_t N>
bool Lookup(const NamedValue (&table)[N], const std::string& name, int32_t* value) {
  for (const NamedValue& row : table) {
    if (name == row.Name) {
      *value = row.Value;
      return true;
    }
  }
  return false;
}

template <size_t N>
std::string Names(const NamedValue (&table)[N]) {
  std::string names;
  for (const NamedValue& row : table) names += (names.empty() ? "" : "|") + std::string(row.Name);
  return names;
}

// A finite decimal number and nothing else.
bool ParseNumber(const std::string& text, double* value) {
  if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseIndex(const std::string& text, int32_t* value) {
  if (text.empty() || text.size() > 6) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

bool TakesValue(const std::string& option) {
  return option == "--mode" || option == "--severity" || option == "--amount" ||
         option == "--method" || option == "--filter" || option == "--swap" ||
         option == "--custom" || option == "--custom-file" || option == "-o" ||
         option == "--out-dir";
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

bool SetOption(const std::string& option, const std::string& value, std::string* error) {
  SimOptionsRecord& o = SimOptions;
  const std::string bad = "invalid value '" + value + "' for " + option;
  if (option == "--mode") {
    if (!Lookup(Modes, value, &o.Mode)) return Fail(error, bad + " (" + Names(Modes) + ")");
  } else if (option == "--severity") {
    double p = 0.0;
    if (!ParseNumber(value, &p) || p < 0.0 || p > 100.0) {
      return Fail(error, bad + " (a percentage from 0 to 100)");
    }
    o.Severity = p / 100.0;
  } else if (option == "--amount") {
    double p = 0.0;
    if (!ParseNumber(value, &p) || p < -100.0 || p > 100.0) {
      return Fail(error, bad + " (a percentage from -100 to 100)");
    }
    o.AmountGiven = true;
    o.Amount = p / 100.0;
  } else if (option == "--method") {
    if (!Lookup(Methods, value, &o.SimulationOption)) {
      return Fail(error, bad + " (" + Names(Methods) + ")");
    }
  } else if (option == "--filter") {
    if (!Lookup(Filters, value, &o.FilterId)) return Fail(error, bad + " (" + Names(Filters) + ")");
  } else if (option == "--swap") {
    if (!Lookup(Swaps, value, &o.SwapId)) return Fail(error, bad + " (" + Names(Swaps) + ")");
  } else if (option == "--custom") {
    if (!ParseIndex(value, &o.CustomIndex)) return Fail(error, bad + " (an entry number from 0)");
    o.CustomIndexGiven = true;
  } else if (option == "--custom-file") {
    if (value.empty()) return Fail(error, bad);
    o.CustomFile = value;
  } else if (option == "-o") {
    if (value.empty()) return Fail(error, bad);
    o.Output = value;
  } else if (option == "--out-dir") {
    if (value.empty()) return Fail(error, bad);
    o.OutDir = value;
  }
  return true;
}

// Checks that hold between options, once all are read.
bool CheckCombination(std::string* error) {
  const SimOptionsRecord& o = SimOptions;
  if (o.Command == SimCommand::None) {
    return Fail(error, "no command given: use 'matrix' or 'image' (see --help)");
  }
  if (o.Daltonize && o.Inversion)
    return Fail(error, "--daltonize and --inverse exclude each other");
  if (o.AmountGiven) {
    if (o.Mode != Brightness && o.Mode != Contrast && o.Mode != Saturation) {
      return Fail(error, "--amount applies only to --mode brightness, contrast or saturation");
    }
    if (o.Mode != Brightness && o.Amount < 0.0) {
      return Fail(error, "--amount for contrast and saturation is a percentage from 0 to 100");
    }
  }
  if (o.Mode == Custom && o.CustomFile.empty()) {
    return Fail(error, "--mode custom needs --custom-file PATH");
  }
  if (o.Mode != Custom && (o.CustomIndexGiven || !o.CustomFile.empty())) {
    return Fail(error, "--custom and --custom-file apply only to --mode custom");
  }
  if (o.Command == SimCommand::Matrix) {
    if (!o.Inputs.empty()) return Fail(error, "unexpected argument '" + o.Inputs[0] + "'");
    if (!o.Output.empty() || !o.OutDir.empty()) {
      return Fail(error, "-o and --out-dir apply only to the image command");
    }
    return true;
  }
  if (o.Inputs.empty()) return Fail(error, "image: no input PNG given");
  if (o.Output.empty() == o.OutDir.empty()) {
    return Fail(error, "image: give exactly one of -o OUT.png and --out-dir DIR");
  }
  if (!o.Output.empty() && o.Inputs.size() != 1) {
    return Fail(error, "image: -o takes exactly one input; use --out-dir for several");
  }
  return true;
}

}  // namespace

const char* SimUsage() {
  return "Usage: chromavue-sim matrix [options]\n"
         "       chromavue-sim image [options] IN.png... (-o OUT.png | --out-dir DIR)\n"
         "\n"
         "matrix prints the window title and the 5x5 ColorEffect the program would show\n"
         "(and the model's SimulationMatrix and ResultMatrix in the deficiency and normal\n"
         "modes); image applies that ColorEffect to PNG files, keeping size and alpha.\n"
         "\n"
         "Options:\n"
         "  --mode M          protan|deutan|tritan|normal|greyscale|invert|brightness|\n"
         "                    contrast|saturation|filter|red-filter|swap|circadian|custom\n"
         "                    (default protan)\n"
         "  --severity P      severity in percent, 0 to 100, decimals allowed (default 100)\n"
         "  --amount P        brightness -100 to 100 (default 0); contrast and saturation\n"
         "                    0 to 100 (default 100)\n"
         "  --method M        judd|yang|machado|vienot1997|vienot1999 (default judd)\n"
         "  --daltonize       the Daltonize correction instead of the simulation\n"
         "  --inverse         the inverse transform instead of the simulation\n"
         "  --filter F        red|green|blue|yellow|magenta|cyan (default red)\n"
         "  --swap S          red-blue|red-green|green-blue|red-blue-full (default red-blue)\n"
         "  --custom N        entry N (from 0) of the custom transform file (default 0)\n"
         "  --custom-file P   the custom transform file (needed by --mode custom)\n"
         "  -o OUT.png        output file (one input only)\n"
         "  --out-dir DIR     output directory; each output keeps its input's file name\n"
         "  --help            this text\n"
         "\n"
         "Bad input prints one line on stderr and exits with 2, writing nothing.\n";
}

bool ParseSimOptions(const std::vector<std::string>& args, std::string* error) {
  SimOptions = {};
  SimOptionsRecord& o = SimOptions;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      o.Help = true;
      return true;
    }
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (o.Command == SimCommand::None) {
        if (arg == "matrix") {
          o.Command = SimCommand::Matrix;
        } else if (arg == "image") {
          o.Command = SimCommand::Image;
        } else {
          return Fail(error, "unknown command '" + arg + "' (matrix or image)");
        }
      } else {
        o.Inputs.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--daltonize") {
      o.Daltonize = true;
      continue;
    }
    if (arg == "--inverse") {
      o.Inversion = true;
      continue;
    }
    std::string option = arg;
    std::string value;
    const size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      option = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      if (!TakesValue(option)) return Fail(error, "unknown option '" + option + "'");
    } else {
      if (!TakesValue(option)) return Fail(error, "unknown option '" + option + "'");
      if (i + 1 >= args.size()) return Fail(error, option + " needs a value");
      value = args[++i];
    }
    if (!SetOption(option, value, error)) return false;
  }
  return CheckCombination(error);
}

bool SimModeUsesModel(int32_t mode) {
  return mode == Protan || mode == Deutan || mode == Tritan || mode == Normal;
}

bool RunSimTransform(std::string* error) {
  const SimOptionsRecord& o = SimOptions;
  TransformSettings = {};
  // As if started with the letters s and t: every type and method is offered.
  TransformSettings.TritanEnabled = true;
  TransformSettings.ShowSimulationOption = true;
  CustomTransforms.clear();
  if (o.Mode == Custom) {
    std::FILE* probe = std::fopen(o.CustomFile.c_str(), "rb");
    if (probe == nullptr) return Fail(error, "cannot read custom file '" + o.CustomFile + "'");
    std::fclose(probe);
    ReadCustomTransformFile(o.CustomFile);
    if (static_cast<size_t>(o.CustomIndex) >= CustomTransforms.size()) {
      return Fail(error, "custom file '" + o.CustomFile + "' has no entry " +
                             std::to_string(o.CustomIndex) + " (it holds " +
                             std::to_string(CustomTransforms.size()) + ")");
    }
  }
  InitTransformSettings();

  TransformSettingsRecord& s = TransformSettings;
  s.Mode = o.Mode;
  s.Severity = o.Severity;
  s.SimulationOption = o.SimulationOption;
  s.Daltonize = o.Daltonize;
  s.Inversion = o.Inversion;
  s.FilterId = o.Mode == RedFilter ? RedFilterFullId : o.FilterId;
  SetFilterColour(s, s.FilterId);
  s.SwapId = o.SwapId;
  s.CustomIndex = o.CustomIndex;
  if (o.AmountGiven) {
    if (o.Mode == Brightness) s.BrightnessOffset = o.Amount;
    if (o.Mode == Contrast) s.ContrastFactor = o.Amount;
    if (o.Mode == Saturation) s.SaturationFactor = o.Amount;
  }

  SimOutput = {};
  UpdateTransform();
  if (!SimOutput.EffectSet || !SimOutput.TitleSet) {
    return Fail(error, "the transform produced no matrix");
  }
  return true;
}
