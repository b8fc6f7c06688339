#include "sim/check_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "sim/sim_options.h"
#include "sim/vision_labels.h"

CheckOptionsRecord CheckOptions;

namespace {

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool AddColour(const std::string& text, const std::string& source, std::string* error) {
  if (CheckOptions.Colours.size() >= MaxCheckColours) {
    return Fail(error, "check: more than " + std::to_string(MaxCheckColours) + " colours");
  }
  CheckOptions.Colours.push_back(text);
  CheckOptions.Sources.push_back(source);
  return true;
}

// The colour of one line: '#' followed by a space, or by anything but a hex digit, begins a
// comment, so "#abc" is a colour and "# abc" a note.
std::string LineColour(const std::string& line) {
  std::string text = Trimmed(line);
  for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
    if (at + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at + 1]))) {
      return Trimmed(text.substr(0, at));
    }
  }
  return text;
}

// One colour a line ("-": standard input). Lines are bounded so that a file without line
// ends (a device, a binary file) fails instead of filling memory.
bool ReadColourFile(const std::string& path, std::string* error) {
  constexpr size_t longestLine = 1024;
  const bool standard = path == "-";
  std::FILE* in = standard ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) return Fail(error, "cannot read colour file '" + path + "'");
  std::string line;
  int number = 1;
  bool ok = true;
  for (int c = std::getc(in);; c = std::getc(in)) {
    if (c == EOF || c == '\n') {
      const std::string text = LineColour(line);
      if (!text.empty() && !AddColour(text, path + ":" + std::to_string(number), error)) {
        ok = false;
        break;
      }
      if (c == EOF) break;
      line.clear();
      ++number;
    } else if (line.size() >= longestLine) {
      ok = Fail(error, path + ":" + std::to_string(number) + ": line longer than " +
                           std::to_string(longestLine) + " characters");
      break;
    } else {
      line += static_cast<char>(c);
    }
  }
  if (ok && std::ferror(in)) ok = Fail(error, "cannot read colour file '" + path + "'");
  if (!standard) std::fclose(in);
  return ok;
}

bool TakesValue(const std::string& option) {
  return option == "--severity" || option == "--method" || option == "--threshold" ||
         option == "--from" || option == "--sheet" || IsImagePaletteOption(option);
}

}  // namespace

const char* CheckUsage() {
  return "Usage: chromavue-sim check [options] COLOUR... [--from FILE]\n"
         "\n"
         "Checks that the colours of a palette stay apart for normal vision and for protan,\n"
         "deutan and tritan viewers: the CIEDE2000 difference of every pair (CIELAB against\n"
         "the sRGB white point D65), the smallest for each kind of vision, and the pairs\n"
         "closer than the threshold. Colours are #RGB, #RRGGBB or rgb(R, G, B) with R, G, B\n"
         "from 0 to 255 (sRGB).\n"
         "\n"
         "Options:\n"
         "  --from FILE       read colours from FILE (- : standard input), one a line; '#'\n"
         "                    followed by anything but a hex digit starts a comment (may be\n"
         "                    given more than once); at most 256 colours in all\n"
         "  --severity P      severity in percent, 0 to 100 (default 100)\n"
         "  --method M        judd|yang|machado|vienot1997|vienot1999 (default machado)\n"
         "  --gamma           apply the matrix to the screen values, as the lens does, instead\n"
         "                    of linear light\n"
         "  --threshold D     the CIEDE2000 difference below which a pair is confusable\n"
         "                    (default 10, a common floor for chart colours; about 2 is the\n"
         "                    least a trained eye sees side by side)\n"
         "  --json            print the result as JSON instead of a table\n"
         "  --sheet OUT.png   also write swatches in rows (normal, protan, deutan, tritan),\n"
         "                    confusable pairs framed and named (- : PNG on standard output,\n"
         "                    instead of the report)\n"
         "  --image FILE      check the main colours of a picture (PNG, JPEG or WebP: a\n"
         "                    screenshot, a rendered chart) instead of listed colours;\n"
         "                    anti-aliased edges are left out, and the sheet maps each colour\n"
         "  --colours N       how many main colours --image looks for, 2 to 32 (default 8);\n"
         "                    colours a just-noticeable step apart count as one\n"
         "  --help            this text\n"
         "\n"
         "Exit status: 0 every pair is distinguishable for every kind of vision; 3 some pair\n"
         "is not; 2 bad arguments or colours; 1 a failure while writing. In CI:\n"
         "  chromavue-sim check --from palette.txt || exit 1\n";
}

bool ParseCheckOptions(const std::vector<std::string>& args, std::string* error) {
  CheckOptions = {};
  CheckOptionsRecord& o = CheckOptions;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A colour such as "#abc" never starts with '-'.
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (!AddColour(arg, "argument " + std::to_string(i + 1), error)) return false;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      o.Help = true;
      return true;
    } else if (arg == "--gamma") {
      o.Gamma = true;
    } else if (arg == "--json") {
      o.Json = true;
    } else {
      std::string option = arg, value;
      const size_t equals = arg.find('=');
      if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        option = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        if (!TakesValue(option)) return Fail(error, "check: unknown option '" + option + "'");
      } else {
        if (!TakesValue(option)) return Fail(error, "check: unknown option '" + option + "'");
        if (i + 1 >= args.size()) return Fail(error, option + " needs a value");
        value = args[++i];
      }
      const std::string bad = "invalid value '" + value + "' for " + option;
      double number = 0.0;
      if (option == "--severity") {
        if (!ParseDecimal(value, &number) || number < 0.0 || number > 100.0) {
          return Fail(error, bad + " (a percentage from 0 to 100)");
        }
        o.Severity = number / 100.0;
      } else if (option == "--method") {
        if (!MethodFromName(value, &o.SimulationOption)) {
          return Fail(error, bad + " (" + MethodNameList() + ")");
        }
      } else if (option == "--threshold") {
        if (!ParseDecimal(value, &number) || number < 0.0 || number > 1000.0) {
          return Fail(error, bad + " (a CIEDE2000 difference from 0)");
        }
        o.Threshold = number;
      } else if (option == "--from") {
        if (value.empty()) return Fail(error, bad);
        files.push_back(value);
      } else if (option == "--sheet") {
        if (value.empty()) return Fail(error, bad);
        o.Sheet = value;
      } else if (!ParseImagePaletteOption(option, value, &o.Image, error)) {
        return false;
      }
    }
  }
  for (const std::string& file : files) {
    if (!ReadColourFile(file, error)) return false;
  }
  if (!o.Image.Path.empty() || o.Image.Colours != 0) {
    return CheckImagePaletteOptions(o.Image, o.Colours.size(), error);
  }
  if (o.Colours.size() < 2) return Fail(error, "check: give at least two colours");
  return true;
}
