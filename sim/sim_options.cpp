#include "sim/sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/image_io.h"
#include "sim/vision_labels.h"
#include "transform/mode_catalogue.h"
#include "transform/transform_settings.h"

SimOptionsRecord SimOptions;

namespace {

struct NamedValue {
  const char* Name;
  int32_t Value;
};

// JPEG chroma sampling: the value is the number of chroma samples per 2x2 luma block.
const NamedValue Samplings[] = {
    {"444", 4},
    {"420", 1},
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

bool LookupMode(const std::string& name, int32_t* mode) {
  for (const ModeRow& row : ModeCatalogue()) {
    if (row.SimName != nullptr && name == row.SimName) {
      *mode = row.Mode;
      return true;
    }
  }
  return false;
}

std::string ModeNames() {
  std::string names;
  for (const ModeRow& row : ModeCatalogue())
    if (row.SimName != nullptr) names += (names.empty() ? "" : "|") + std::string(row.SimName);
  return names;
}

bool ParseWhole(const std::string& text, size_t maxDigits, uint64_t* value) {
  if (text.empty() || text.size() > maxDigits) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// A whole number from low to high.
bool ParseRange(const std::string& text, int32_t low, int32_t high, int32_t* value) {
  uint64_t v = 0;
  if (!ParseWhole(text, 6, &v) || v < static_cast<uint64_t>(low) ||
      v > static_cast<uint64_t>(high)) {
    return false;
  }
  *value = static_cast<int32_t>(v);
  return true;
}

bool TakesValue(const std::string& option) {
  return option == "--mode" || option == "--severity" || option == "--amount" ||
         option == "--method" || option == "--filter" || option == "--swap" ||
         option == "--custom" || option == "--custom-file" || option == "-o" ||
         option == "--out-dir" || option == "--compare" || option == "--compression" ||
         option == "--quality" || option == "--format" || option == "-j" ||
         option == "--max-pixels" || option == "--subsampling";
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

bool SetOption(const std::string& option, const std::string& value, std::string* error) {
  SimOptionsRecord& o = SimOptions;
  const std::string bad = "invalid value '" + value + "' for " + option;
  if (option == "--mode") {
    o.ModeGiven = true;
    o.AllTypes = value == "all";
    if (o.AllTypes) {
      o.Mode = Protan;
    } else if (!LookupMode(value, &o.Mode)) {
      return Fail(error, bad + " (" + ModeNames() + "|all)");
    }
  } else if (option == "--severity") {
    double p = 0.0;
    if (!ParseDecimal(value, &p) || p < 0.0 || p > 100.0) {
      return Fail(error, bad + " (a percentage from 0 to 100)");
    }
    o.Severity = p / 100.0;
  } else if (option == "--amount") {
    double p = 0.0;
    if (!ParseDecimal(value, &p) || p < -100.0 || p > 100.0) {
      return Fail(error, bad + " (a percentage from -100 to 100)");
    }
    o.AmountGiven = true;
    o.Amount = p / 100.0;
  } else if (option == "--method") {
    if (!MethodFromName(value, &o.SimulationOption)) {
      return Fail(error, bad + " (" + MethodNameList() + ")");
    }
  } else if (option == "--filter") {
    if (!Lookup(Filters, value, &o.FilterId)) return Fail(error, bad + " (" + Names(Filters) + ")");
  } else if (option == "--swap") {
    if (!Lookup(Swaps, value, &o.SwapId)) return Fail(error, bad + " (" + Names(Swaps) + ")");
  } else if (option == "--custom") {
    if (!ParseRange(value, 0, 999999, &o.CustomIndex)) {
      return Fail(error, bad + " (an entry number from 0)");
    }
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
  } else if (option == "--compare") {
    if (value.empty()) return Fail(error, bad);
    o.Compare = value;
  } else if (option == "--compression") {
    if (!ParseRange(value, 0, 9, &o.Compression)) return Fail(error, bad + " (0 to 9)");
  } else if (option == "--quality") {
    if (!ParseRange(value, 1, 100, &o.Quality)) return Fail(error, bad + " (1 to 100)");
  } else if (option == "--subsampling") {
    int32_t samples = 4;
    if (!Lookup(Samplings, value, &samples)) {
      return Fail(error, bad + " (" + Names(Samplings) + ")");
    }
    o.ChromaSubsampled = samples == 1;
  } else if (option == "--format") {
    ImageFormat format = ImageFormat::Png;
    if (!ImageFormatFromName(value, &format)) {
      std::string names;
      for (int f = 0; f < ImageFormatCount; ++f) {
        names += (f == 0 ? "" : "|") + std::string(ImageFormatName(static_cast<ImageFormat>(f)));
      }
      return Fail(error, bad + " (" + names + ")");
    }
    o.Format = static_cast<int32_t>(format);
    o.FormatGiven = true;
  } else if (option == "-j") {
    if (!ParseRange(value, 1, 256, &o.Threads)) return Fail(error, bad + " (1 to 256)");
  } else if (option == "--max-pixels") {
    if (!ParseWhole(value, 12, &o.MaxPixels) || o.MaxPixels == 0) {
      return Fail(error, bad + " (a whole number of pixels)");
    }
  }
  return true;
}

// Checks that hold between options, once all are read.
bool CheckCombination(std::string* error) {
  const SimOptionsRecord& o = SimOptions;
  if (o.Command == SimCommand::None) {
    return Fail(error, "no command given: use 'matrix' or 'image' (see --help)");
  }
  if (o.AllTypes && o.Command == SimCommand::Matrix) {
    return Fail(error, "--mode all applies only to the image command");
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
    if (!o.Output.empty() || !o.OutDir.empty() || !o.Compare.empty()) {
      return Fail(error, "-o, --out-dir and --compare apply only to the image command");
    }
    return true;
  }
  if (o.Inputs.empty()) return Fail(error, "image: no input image given");
  if (o.Output.empty() + o.OutDir.empty() + o.Compare.empty() != 2) {
    return Fail(error, "image: give exactly one of -o OUT, --out-dir DIR and --compare OUT");
  }
  if (o.Inputs.size() != 1 && o.OutDir.empty()) {
    return Fail(error, "image: -o and --compare take exactly one input; use --out-dir for several");
  }
  int stdinInputs = 0;
  for (const std::string& input : o.Inputs) stdinInputs += input == "-";
  if (stdinInputs > 0 && !o.OutDir.empty()) {
    return Fail(error, "image: standard input ('-') has no name to use in --out-dir");
  }
  if (o.Output == "-" && o.AllTypes) {
    return Fail(error, "--mode all writes three files: it cannot use standard output");
  }
  return true;
}

}  // namespace

const char* SimUsage() {
  return "Usage: chromavue-sim matrix [options]\n"
         "       chromavue-sim image [options] IN... (-o OUT | --out-dir DIR | --compare OUT)\n"
         "       chromavue-sim check [options] COLOUR... (see check --help)\n"
         "       chromavue-sim contrast [options] TEXT BACKGROUND... (see contrast --help)\n"
         "       chromavue-sim --help | --version\n"
         "\n"
         "matrix prints the window title and the 5x5 ColorEffect the program would show\n"
         "(and the model's SimulationMatrix and ResultMatrix in the deficiency and normal\n"
         "modes); image applies that ColorEffect to PNG, JPEG and WebP images, keeping size,\n"
         "alpha and, where the output format can hold them, bit depth and colour type. Inputs\n"
         "with an ICC profile are converted to sRGB first; photos are turned upright (EXIF\n"
         "orientation); density, EXIF, XMP and PNG text are kept where the output holds them.\n"
         "\n"
         "Transform options:\n"
         "  --mode M          protan|deutan|tritan|normal|greyscale|invert|brightness|\n"
         "                    contrast|saturation|filter|red-filter|swap|circadian|\n"
         "                    achromatopsia|blue-cone|custom\n"
         "                    (default protan); image also takes all: protan, deutan and\n"
         "                    tritan, written as NAME.protan.EXT, NAME.deutan.EXT, "
         "NAME.tritan.EXT\n"
         "                    (said on stderr with -o); normal: the model's normal observer,\n"
         "                    the lens's Normal mode (the model's matrix, not the identity)\n"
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
         "\n"
         "Image options:\n"
         "  -o OUT            output file (one input); its extension (.png, .jpg, .jpeg,\n"
         "                    .webp) gives the format; - is standard output (PNG unless\n"
         "                    --format); IN - is standard input\n"
         "  --out-dir DIR     output directory, created if missing; each output keeps its\n"
         "                    input's file name and format\n"
         "  --compare OUT     one sheet of labelled panels: the original and the protan,\n"
         "                    deutan and tritan results in a 2x2 grid, or beside the one\n"
         "                    type --mode protan, deutan or tritan names (one input)\n"
         "  --linear          apply the matrix to linear light (sRGB decoded, clipped,\n"
         "                    encoded back) instead of the screen values the lens uses\n"
         "  --format F        png|jpeg|webp: the output format whatever the name says\n"
         "  --compression N   PNG compression 0 (stored) to 9 (default 5)\n"
         "  --quality Q       JPEG and lossy WebP quality 1 to 100 (default 90)\n"
         "  --subsampling S   JPEG chroma: 444 whole (the default) or 420, a quarter\n"
         "                    (smaller files, colour edges blurred)\n"
         "  --lossless        lossless WebP (the default for a lossless WebP input)\n"
         "  --overwrite       allow an output to replace one of the inputs\n"
         "  -j N              threads (default: one per processor), at most what memory allows;\n"
         "                    with several files, files run side by side and end in the order\n"
         "                    given\n"
         "  --max-pixels N    refuse larger images (default 268435456)\n"
         "  --help            this text\n"
         "  --version         the version\n"
         "  --                ends the options: what follows are inputs\n"
         "\n"
         "Exit status: 0 success; 2 bad arguments or input (nothing is written for that\n"
         "input; outputs of earlier inputs stay); 1 a failure while writing, or out of\n"
         "memory. Outputs are written to a temporary file and renamed, so a failure or an\n"
         "interrupt leaves no partial file; standard output gets an image only once it has\n"
         "decoded whole.\n";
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
    if (!optionsEnded && arg == "--version") {
      o.Version = true;
      return true;
    }
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (o.Command == SimCommand::None) {
        if (arg == "matrix") {
          o.Command = SimCommand::Matrix;
        } else if (arg == "image") {
          o.Command = SimCommand::Image;
        } else if (arg == "check" || arg == "contrast") {
          return Fail(error, arg + " takes options of its own: give it first");
        } else {
          return Fail(error, "unknown command '" + arg + "' (matrix, image, check or contrast)");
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
    if (arg == "--linear" || arg == "--overwrite" || arg == "--lossless") {
      (arg == "--linear" ? o.Linear : arg == "--overwrite" ? o.Overwrite : o.Lossless) = true;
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

bool ParseDecimal(const std::string& text, double* value) {
  if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}
