#include "sim/check_options.h"

#include <cstdio>
#include <unordered_map>

#include "sim/design_tokens.h"
#include "sim/sim_options.h"

CheckOptionsRecord CheckOptions;

namespace {

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// Enough for a page's or a design system's text and background pairs.
constexpr size_t MaxContrastPairs = 4096;

constexpr unsigned ForCheck = 1, ForContrast = 2, ForBoth = ForCheck | ForContrast;

std::string Bad(const std::string& option, const std::string& value) {
  return "invalid value " + QuotedInput(value) + " for " + option;
}

bool SetSeverity(const std::string& option, const std::string& value, std::string* error) {
  double number = 0.0;
  if (!ParseDecimal(value, &number) || number < 0.0 || number > 100.0) {
    return Fail(error, Bad(option, value) + " (a percentage from 0 to 100)");
  }
  CheckOptions.Severity = number / 100.0;
  return true;
}

bool SetMethod(const std::string& option, const std::string& value, std::string* error) {
  if (!MethodFromName(value, &CheckOptions.SimulationOption)) {
    return Fail(error, Bad(option, value) + " (" + MethodNameList() + ")");
  }
  return true;
}

bool SetThreshold(const std::string& option, const std::string& value, std::string* error) {
  double number = 0.0;
  if (!ParseDecimal(value, &number) || number < 0.0 || number > 1000.0) {
    return Fail(error, Bad(option, value) + " (a CIEDE2000 difference from 0)");
  }
  CheckOptions.Threshold = number;
  return true;
}

bool SetMinContrast(const std::string& option, const std::string& value, std::string* error) {
  double number = 0.0;
  if (!ParseDecimal(value, &number) || number < 1.0 || number > 21.0) {
    return Fail(error, Bad(option, value) + " (a contrast ratio from 1 to 21)");
  }
  CheckOptions.MinContrast = number;
  return true;
}

bool AddFile(const std::string& option, const std::string& value, std::string* error) {
  if (value.empty()) return Fail(error, Bad(option, value));
  CheckOptions.Files.push_back(value);
  return true;
}

bool SetSheet(const std::string& option, const std::string& value, std::string* error) {
  if (value.empty()) return Fail(error, Bad(option, value));
  CheckOptions.Sheet = value;
  return true;
}

bool SetBackground(const std::string& option, const std::string& value, std::string* error) {
  CssColor color;
  std::string why;
  if (!ParseCssColor(value, &color, &why)) return Fail(error, Bad(option, value) + ": " + why);
  if (color.Alpha != 1.0) return Fail(error, Bad(option, value) + ": the background is opaque");
  const uint8_t black[3] = {0, 0, 0};
  CompositeOver(color, black, CheckOptions.Background);
  return true;
}

bool SetKinds(const std::string& option, const std::string& value, std::string* error) {
  std::string bad;
  if (!VisionKindsFromList(value, &CheckOptions.Kinds, &bad)) {
    return Fail(error, Bad(option, value) + ": " + QuotedInput(bad) +
                           " is not a kind of vision (normal, protan, deutan, tritan, "
                           "achromatopsia or all, separated by commas)");
  }
  return true;
}

bool AddAllow(const std::string& option, const std::string& value, std::string* error) {
  if (value.find(':') == std::string::npos) {
    return Fail(error, Bad(option, value) + " (two colours or names, A:B)");
  }
  CheckOptions.Allow.push_back(value);
  return true;
}

bool SetImagePalette(const std::string& option, const std::string& value, std::string* error) {
  return ParseImagePaletteOption(option, value, &CheckOptions.Image, error);
}

using ApplyOption = bool (*)(const std::string& option, const std::string& value,
                             std::string* error);

struct OptionRow {
  const char* Name;
  unsigned Commands;  // ForCheck, ForContrast
  ApplyOption Apply;  // null: a flag, set by Flag()
};

// Every option of the two commands. A flag has no Apply.
const OptionRow Options[] = {
    {"--help", ForBoth, nullptr},
    {"-h", ForBoth, nullptr},
    {"--gamma", ForBoth, nullptr},
    {"--json", ForBoth, nullptr},
    {"--severity", ForBoth, SetSeverity},
    {"--method", ForBoth, SetMethod},
    {"--from", ForBoth, AddFile},
    {"--background", ForBoth, SetBackground},
    {"--kinds", ForBoth, SetKinds},
    {"--threshold", ForCheck, SetThreshold},
    {"--sheet", ForCheck, SetSheet},
    {"--allow", ForCheck, AddAllow},
    {"--min", ForContrast, SetMinContrast},
    {"--image", ForCheck, SetImagePalette},
    {"--colours", ForCheck, SetImagePalette},
};

void Flag(const std::string& name) {
  if (name == "--help" || name == "-h") CheckOptions.Help = true;
  if (name == "--gamma") CheckOptions.Gamma = true;
  if (name == "--json") CheckOptions.Json = true;
}

const OptionRow* FindOption(const std::string& name, unsigned command) {
  for (const OptionRow& row : Options) {
    if (name == row.Name && (row.Commands & command) != 0) return &row;
  }
  return nullptr;
}

bool AddEntry(const std::string& text, const std::string& name, const std::string& source,
              const std::string& origin, size_t limit, std::string* error) {
  if (CheckOptions.Colors.size() >= limit) {
    return Fail(error,
                (CheckOptions.Command == CheckCommandKind::Check ? "check: more than "
                                                                 : "contrast: more than ") +
                    std::to_string(limit) +
                    (CheckOptions.Command == CheckCommandKind::Check ? " colours" : " pairs"));
  }
  CheckOptions.Colors.push_back(text);
  CheckOptions.Names.push_back(name);
  CheckOptions.Sources.push_back(source);
  CheckOptions.Origins.push_back(origin);
  return true;
}

// The whole file, bounded so that a device or a huge file fails instead of filling memory.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  const bool standard = path == "-";
  std::FILE* in = standard ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) return Fail(error, "cannot read colour file " + QuotedInput(path));
  text->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, in);
    text->append(buffer, got);
    if (text->size() > MaxColorFileBytes) {
      ok = Fail(error, QuotedInput(path) + ": larger than " +
                           std::to_string(MaxColorFileBytes >> 20) + " MB");
      break;
    }
    if (got < sizeof buffer) break;
  }
  if (ok && std::ferror(in)) ok = Fail(error, "cannot read colour file " + QuotedInput(path));
  if (!standard) std::fclose(in);
  return ok;
}

bool ReadFiles(size_t limit, std::string* error) {
  CheckOptionsRecord& o = CheckOptions;
  for (const std::string& path : o.Files) {
    std::string text, why;
    if (!ReadWholeFile(path, &text, error)) return false;
    // A UTF-8 byte order mark, as some Windows editors and exports write, is no part of it.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    const TokenFileFormat format = TokenFileFormatOf(path, text);
    if (o.Command == CheckCommandKind::Contrast && format != TokenFileFormat::List) {
      return Fail(error, QuotedInput(path) +
                             ": contrast reads pairs from a list, a text colour and its "
                             "background a line");
    }
    TokenFileRecord record;
    if (!ReadTokenText(text, format, &record, &why)) return Fail(error, path + ": " + why);
    for (const TokenEntry& entry : record.Entries) {
      const std::string origin = entry.Origin.empty() ? "" : path + "\n" + entry.Origin;
      if (!AddEntry(entry.Text, entry.Name, path + ": " + entry.Where, origin, limit, error)) {
        return false;
      }
    }
    o.Read.push_back(
        {path, record.Entries.size(), record.Skipped, format != TokenFileFormat::List});
  }
  return true;
}

// The arguments: options from the table, the rest entries.
bool ParseArguments(const std::vector<std::string>& args, unsigned command, size_t limit,
                    std::string* error) {
  const char* commandName = command == ForCheck ? "check" : "contrast";
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A colour never starts with '-'.
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (!AddEntry(arg, "", "", "", limit, error)) return false;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg, value;
    const size_t equals = arg.find('=');
    const bool joined = arg.compare(0, 2, "--") == 0 && equals != std::string::npos;
    if (joined) name = arg.substr(0, equals);
    const OptionRow* row = FindOption(name, command);
    if (row == nullptr) {
      return Fail(error, std::string(commandName) + ": unknown option " + QuotedInput(name));
    }
    if (row->Apply == nullptr) {
      if (joined) return Fail(error, name + " takes no value");
      Flag(name);
      if (CheckOptions.Help) return true;
      continue;
    }
    if (joined) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= args.size()) return Fail(error, name + " needs a value");
      value = args[++i];
    }
    if (!row->Apply(name, value, error)) return false;
  }
  return true;
}

// One colour of an entry and its name: a list line or an argument is split, a token's value
// is the colour alone.
bool ParseEntryColor(const std::string& text, const std::string& tokenName,
                     const std::string& source, const uint8_t background[3], PaletteColor* color,
                     CssColor* css, std::string* error) {
  std::string why;
  if (tokenName.empty()) {
    if (!SplitColorEntry(text, &color->Text, &color->Name, &why)) {
      return Fail(error, EntryPlace(source, text) + why);
    }
  } else {
    color->Text = text;
    color->Name = tokenName;
  }
  if (!ParseCssColor(color->Text, css, &why)) {
    return Fail(error, EntryPlace(source, color->Text) + why);
  }
  CompositeOver(*css, background, color->Rgb);
  return true;
}

// The colours a side of --allow names: those of that name, else those of that colour.
bool AllowSide(const std::string& side, std::vector<int>* indices) {
  const std::vector<PaletteColor>& palette = CheckOptions.Palette;
  indices->clear();
  for (size_t i = 0; i < palette.size(); ++i) {
    if (!palette[i].Name.empty() && palette[i].Name == side)
      indices->push_back(static_cast<int>(i));
  }
  if (!indices->empty()) return true;
  CssColor css;
  std::string why;
  if (!ParseCssColor(side, &css, &why)) return false;
  uint8_t rgb[3];
  CompositeOver(css, CheckOptions.Background, rgb);
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint8_t* p = palette[i].Rgb;
    if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) indices->push_back(static_cast<int>(i));
  }
  return !indices->empty();
}

bool ResolveAllowed(std::string* error) {
  CheckOptionsRecord& o = CheckOptions;
  // An alias is its token's colour by design: that pair is no finding.
  std::unordered_map<std::string, std::vector<int>> byOrigin;
  for (size_t i = 0; i < o.Origins.size(); ++i) {
    if (!o.Origins[i].empty()) byOrigin[o.Origins[i]].push_back(static_cast<int>(i));
  }
  for (const auto& same : byOrigin) {
    for (size_t a = 0; a < same.second.size(); ++a) {
      for (size_t b = a + 1; b < same.second.size(); ++b) {
        o.Allowed.emplace_back(same.second[a], same.second[b]);
      }
    }
  }
  for (const std::string& allow : o.Allow) {
    // Names may hold ':' too: the first split whose two sides both name colours.
    bool matched = false;
    std::string unmatched;
    for (size_t colon = allow.find(':'); colon != std::string::npos && !matched;
         colon = allow.find(':', colon + 1)) {
      std::vector<int> first, second;
      const std::string a = allow.substr(0, colon), b = allow.substr(colon + 1);
      const bool okA = AllowSide(a, &first), okB = AllowSide(b, &second);
      if (!okA || !okB) {
        if (unmatched.empty()) unmatched = !okA ? a : b;
        continue;
      }
      matched = true;
      for (int i : first) {
        for (int j : second) {
          if (i != j) o.Allowed.emplace_back(i < j ? i : j, i < j ? j : i);
        }
      }
    }
    if (!matched) {
      return Fail(error, "--allow " + QuotedInput(allow) + ": " + QuotedInput(unmatched) +
                             " names no colour of the palette");
    }
  }
  return true;
}

}  // namespace

std::string EntryPlace(const std::string& source, const std::string& text) {
  return (source.empty() ? "" : source + ": ") + QuotedInput(text) + ": ";
}

const char* CheckUsage() {
  return "Usage: chromavue-sim check [options] COLOUR... [--from FILE]\n"
         "\n"
         "Checks that the colours of a palette stay apart for normal vision, for protan,\n"
         "deutan and tritan viewers and for achromatopsia: the CIEDE2000 difference of every\n"
         "pair (CIELAB against the sRGB white point D65), the smallest for each kind of\n"
         "vision, and the pairs closer than the threshold.\n"
         "\n"
         "Colours are CSS colours: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() and\n"
         "hsl()/hsla() (comma or space syntax, numbers or percentages) or a CSS name such as\n"
         "rebeccapurple; alpha is composited over --background. Anything after a colour is\n"
         "its name ('#e03c31 brand red'), shown in the table, the JSON and the sheet.\n"
         "\n"
         "Options:\n"
         "  --from FILE       read colours from FILE (- : standard input; may be given more\n"
         "                    than once): design tokens (W3C format, .json or .tokens: every\n"
         "                    token of $type color, its path its name, aliases followed), CSS\n"
         "                    custom properties (.css: --brand-red: #d62728;), or a list, one\n"
         "                    colour a line and '#' followed by anything but a hex digit a\n"
         "                    comment; what is not a colour is skipped and counted; at most\n"
         "                    256 colours in all\n"
         "  --severity P      severity in percent, 0 to 100 (default 100)\n"
         "  --method M        judd|yang|machado|vienot1997|vienot1999 (default machado; the\n"
         "                    image command's default is judd on screen values, as the lens)\n"
         "  --gamma           apply the matrix to the screen values, as the lens does, instead\n"
         "                    of linear light\n"
         "  --background C    what alpha is composited over (default white)\n"
         "  --threshold D     the CIEDE2000 difference below which a pair is confusable\n"
         "                    (default 10, a common floor for chart colours; about 2 is the\n"
         "                    least a trained eye sees side by side)\n"
         "  --kinds LIST      the kinds of vision that count for the exit status, separated\n"
         "                    by commas: normal, protan, deutan, tritan, achromatopsia or all\n"
         "                    (default all but achromatopsia; every kind is shown)\n"
         "  --allow A:B       a pair that may be alike, by name or colour (may be given more\n"
         "                    than once)\n"
         "  --json            print the result as JSON instead of a table\n"
         "  --sheet OUT.png   also write swatches in rows (one per kind of vision), wrapped\n"
         "                    at 2,048 pixels, confusable pairs framed and named (- : PNG on\n"
         "                    standard output, instead of the report)\n"
         "  --image FILE      check the main colours of a picture (PNG, JPEG or WebP: a\n"
         "                    screenshot, a rendered chart) instead of listed colours;\n"
         "                    anti-aliased edges are left out, and the sheet maps each colour\n"
         "  --colours N       how many main colours --image looks for, 2 to 32 (default 8);\n"
         "                    colours a just-noticeable step apart count as one\n"
         "  --help            this text\n"
         "\n"
         "Exit status: 0 every pair is distinguishable for every kind that counts;\n"
         "3 some pair is not; 2 bad arguments or colours; 1 a failure while writing. In CI:\n"
         "  chromavue-sim check --from tokens.json || exit 1\n";
}

const char* ContrastUsage() {
  return "Usage: chromavue-sim contrast [options] TEXT BACKGROUND... [--from FILE]\n"
         "\n"
         "The WCAG 2.x contrast ratio of a text colour on each background, for normal vision\n"
         "and as protan, deutan and tritan viewers and achromatopsia see the two colours\n"
         "(simulated, then the relative luminance). Colours are CSS colours as for check; a\n"
         "text colour with alpha is composited over its background, a background with alpha\n"
         "over --background.\n"
         "\n"
         "Options:\n"
         "  --from FILE       read pairs from FILE (- : standard input), a text colour and its\n"
         "                    background a line, a name after them\n"
         "  --min R           the ratio a pair needs (default 4.5, WCAG AA for body text; 3\n"
         "                    for large text, 7 for AAA)\n"
         "  --kinds LIST      the kinds of vision that count for the exit status (default all\n"
         "                    but achromatopsia)\n"
         "  --severity P, --method M, --gamma, --background C   as for check\n"
         "  --json            print the result as JSON instead of a table\n"
         "  --help            this text\n"
         "\n"
         "Exit status: 0 every pair reaches the ratio for every kind that counts; 3 some pair\n"
         "does not; 2 bad arguments or colours; 1 a failure while writing.\n";
}

bool ParseCheckOptions(const std::vector<std::string>& args, std::string* error) {
  CheckOptions = {};
  CheckOptionsRecord& o = CheckOptions;
  if (!ParseArguments(args, ForCheck, MaxCheckColors, error)) return false;
  if (o.Help) return true;
  if (!ReadFiles(MaxCheckColors, error)) return false;
  // Every entry is read before the count is judged, so a typo is named as such.
  o.Palette.resize(o.Colors.size());
  for (size_t i = 0; i < o.Colors.size(); ++i) {
    CssColor css;
    if (!ParseEntryColor(o.Colors[i], o.Names[i], o.Sources[i], o.Background, &o.Palette[i], &css,
                         error)) {
      return false;
    }
  }
  if (!o.Image.Path.empty() || o.Image.Colors != 0) {
    if (!o.Allow.empty()) return Fail(error, "check: --allow names listed colours, not --image's");
    return CheckImagePaletteOptions(o.Image, o.Colors.size(), error);
  }
  if (o.Palette.size() < 2) return Fail(error, "check: give at least two colours");
  return ResolveAllowed(error);
}

bool ParseContrastOptions(const std::vector<std::string>& args, std::string* error) {
  CheckOptions = {};
  CheckOptionsRecord& o = CheckOptions;
  o.Command = CheckCommandKind::Contrast;
  if (!ParseArguments(args, ForContrast, MaxContrastPairs + 1, error)) return false;
  if (o.Help) return true;
  const size_t given = o.Colors.size();
  if (given == 1) {
    return Fail(error, "contrast: " + QuotedInput(o.Colors[0]) +
                           " needs a background after it (TEXT BACKGROUND...)");
  }
  if (!ReadFiles(MaxContrastPairs + 1, error)) return false;
  // The arguments: the text colour, then its backgrounds.
  CssColor text;
  PaletteColor textColor;
  const uint8_t black[3] = {0, 0, 0};
  if (given > 0 && !ParseEntryColor(o.Colors[0], "", "", black, &textColor, &text, error)) {
    return false;
  }
  for (size_t i = given > 0 ? 1 : 0; i < o.Colors.size(); ++i) {
    ContrastPairInput pair;
    CssColor css;
    std::string textPart = textColor.Text, rest = o.Colors[i];
    CssColor textCss = text;
    pair.Text = textColor;
    if (i >= given) {
      // A file's line: the text colour, then the background and its name.
      TakeColorToken(o.Colors[i], &textPart, &rest);
      std::string why;
      pair.Text.Text = textPart;
      pair.Text.Name.clear();
      if (!ParseCssColor(textPart, &textCss, &why)) {
        return Fail(error, EntryPlace(o.Sources[i], textPart) + why);
      }
      if (rest.empty()) {
        return Fail(error, EntryPlace(o.Sources[i], o.Colors[i]) +
                               "a line holds a text colour and its background");
      }
    }
    if (!ParseEntryColor(rest, "", o.Sources[i], o.Background, &pair.Background, &css, error)) {
      return false;
    }
    CompositeOver(textCss, pair.Background.Rgb, pair.Text.Rgb);
    o.Pairs.push_back(pair);
  }
  if (o.Pairs.empty()) return Fail(error, "contrast: give a text colour and a background");
  if (o.Pairs.size() > MaxContrastPairs) {
    return Fail(error, "contrast: more than " + std::to_string(MaxContrastPairs) + " pairs");
  }
  return true;
}
