/*
 * Measures how well text stands out from its background, for normal vision and each kind of
 * deficient vision, and reports it as a table or as JSON. RunContrastCommand parses the arguments,
 * CheckContrast turns the pairs into rows of ratios with one overall verdict, and one of the two
 * writers formats that record without measuring again. Verdicts compare the unrounded ratio with
 * the minimum; rounding happens only as text is written, where Shown keeps the figure from
 * contradicting the verdict. A kind left out of Kinds is still measured and shown, but cannot fail
 * the check.
 */
#include "sim/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/sim_exit.h"

namespace {

// The format must take exactly one string. Text beyond 31 characters is cut by snprintf.
std::string Cell(const char* format, const char* text) {
  char cell[32];
  std::snprintf(cell, sizeof cell, format, text);
  return cell;
}

// Cut, not rounded, at 1/scale.
double Cut(double ratio, double scale) { return std::floor(ratio * scale) / scale; }

// Rounded at 1/scale, or cut where rounding would reach the minimum the ratio fails.
double Shown(double ratio, double min, double scale) {
  // In the JSON, 4.49996 against 4.5 at scale 10000 would round to 4.5 and look like a pass, so it
  // is cut to 4.4999. A ratio that passes is simply rounded.
  const double rounded = std::round(ratio * scale) / scale;
  return ratio < min && rounded >= min ? Cut(ratio, scale) : rounded;
}

// A control character in a name would upset the table's lines, so it becomes '?'. Without the
// cast, where char is signed, the bytes of a UTF-8 name from 0x80 up would compare below 0x20 and
// be replaced too.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out;
}

std::string ColorJson(const PaletteColor& color) {
  return "{\"input\": " + JsonString(color.Text) + ", \"hex\": \"" + HexText(color.Rgb) +
         "\", \"name\": " + JsonString(color.Name) + "}";
}

}  // namespace

// The weights add up to 1, so white gives 1 and black 0, the limits ContrastRatio relies on for
// its range.
double RelativeLuminance(const double linear[3]) {
  return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

// The arguments may come in either order. White and black give 1.05 / 0.05 = 21, equal colours
// give 1, and the 0.05 keeps black from dividing by zero.
double ContrastRatio(double luminance, double otherLuminance) {
  const double lighter = std::max(luminance, otherLuminance);
  const double darker = std::min(luminance, otherLuminance);
  return (lighter + 0.05) / (darker + 0.05);
}

std::string RatioText(double ratio, double min) {
  const double shown = Shown(ratio, min, 100.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", shown);
  return text;
}

// A ratio exactly equal to Min passes.
bool RowFails(const ContrastCheckRecord& check, const ContrastRow& row, int kind) {
  return row.Ratio[kind] < check.Min;
}

bool RowCounts(const ContrastCheckRecord& check, const ContrastRow& row, int kind) {
  return RowFails(check, row, kind) && (check.Kinds & (1u << kind)) != 0;
}

ContrastCheckRecord CheckContrast(const std::vector<ContrastPairInput>& pairs, double severity,
                                  int32_t simulationOption, bool gamma, double min,
                                  unsigned kinds) {
  ContrastCheckRecord check;
  check.Min = min;
  check.Kinds = kinds;
  // The matrices depend on the settings alone, so one set serves all the pairs.
  Matrix3 matrices[VisionKindCount];
  VisionKindMatrices(severity, simulationOption, matrices);
  for (const ContrastPairInput& pair : pairs) {
    ContrastRow row;
    row.Pair = pair;
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      double text[3], background[3];
      SeenColor(matrices[kind], gamma, pair.Text.Rgb, row.SeenText[kind], text);
      SeenColor(matrices[kind], gamma, pair.Background.Rgb, row.SeenBackground[kind], background);
      // The ratio comes from the doubles SeenColor fills, not from the bytes the row keeps for
      // display, so working it out again from the printed hex colours can give a slightly
      // different figure.
      row.Ratio[kind] = ContrastRatio(RelativeLuminance(text), RelativeLuminance(background));
      // Passes starts out true and is only cleared here, so an empty list of pairs passes.
      if (RowCounts(check, row, kind)) check.Passes = false;
    }
    check.Rows.push_back(row);
  }
  return check;
}

std::string ContrastTable(const ContrastCheckRecord& check, const CheckSettings& settings) {
  const unsigned shownOnly = AllVisionKinds & ~check.Kinds;
  char min[32];
  std::snprintf(min, sizeof min, "%g", check.Min);
  std::string text = ColorCountLine(check.Rows.size(), check.Rows.size() == 1 ? "pair" : "pairs") +
                     "\n" + SettingsLine(settings) + "\nWCAG 2.x contrast below " + min +
                     " fails (*) for " + VisionKindList(check.Kinds);
  if (shownOnly != 0) text += "; shown, not counted (~): " + VisionKindList(shownOnly);
  text += "\n\n";
  bool anyName = false;
  for (const ContrastRow& row : check.Rows) {
    anyName = anyName || !row.Pair.Text.Name.empty() || !row.Pair.Background.Name.empty();
  }
  const char* headings[VisionKindCount] = {"normal", "protan", "deutan", "tritan", "achromat"};
  std::string head = "text    background";
  // Eight columns and a space, to match the eight columns and a mark in each row below; change
  // both together.
  for (const char* h : headings) head += Cell("%8s ", h);
  text += head.substr(0, head.find_last_not_of(' ') + 1) + (anyName ? "  names" : "") + "\n";
  int failing = 0;
  for (const ContrastRow& row : check.Rows) {
    std::string line = HexText(row.Pair.Text.Rgb) + " " + HexText(row.Pair.Background.Rgb) + "   ";
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      // RowCounts implies RowFails, so it has to be tested first or '*' would never appear.
      const char mark = RowCounts(check, row, kind) ? '*' : RowFails(check, row, kind) ? '~' : ' ';
      line += Cell("%8s", RatioText(row.Ratio[kind], check.Min).c_str()) + mark;
      // This counts cases, not pairs: a pair that fails for two counted kinds adds 2.
      failing += RowCounts(check, row, kind);
    }
    if (anyName) {
      line += "  " + (row.Pair.Text.Name.empty() ? "-" : Printable(row.Pair.Text.Name)) + " / " +
              (row.Pair.Background.Name.empty() ? "-" : Printable(row.Pair.Background.Name));
    }
    text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  if (failing == 0) {
    return text + "\nEvery pair reaches " + min + ":1 for every kind of vision that counts.\n";
  }
  return text + "\n" + std::to_string(failing) + (failing == 1 ? " case falls" : " cases fall") +
         " below " + min + ":1.\n";
}

std::string ContrastJson(const ContrastCheckRecord& check, const CheckSettings& settings) {
  char number[40];
  // Seventeen significant digits read back as the same double. The buffer is used again for the
  // ratios, once this text has been copied into j.
  std::snprintf(number, sizeof number, "%.17g", check.Min);
  std::string j = "{\n  \"method\": \"" + std::string(MethodOptionName(settings.SimulationOption)) +
                  "\",\n  \"severity\": " + PercentText(settings.Severity) +
                  ",\n  \"linear\": " + (settings.Gamma ? "false" : "true") +
                  ",\n  \"background\": \"" + HexText(settings.Background) +
                  "\",\n  \"min\": " + number + ",\n  \"counts\": [";
  bool first = true;
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    if ((check.Kinds & (1u << kind)) == 0) continue;
    j += std::string(first ? "" : ", ") + "\"" + VisionKindName(kind) + "\"";
    first = false;
  }
  j += "],\n  \"pairs\": [";
  for (size_t r = 0; r < check.Rows.size(); ++r) {
    const ContrastRow& row = check.Rows[r];
    j += std::string(r ? "," : "") + "\n    {\"text\": " + ColorJson(row.Pair.Text) +
         ", \"background\": " + ColorJson(row.Pair.Background);
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      std::snprintf(number, sizeof number, "%.4f", Shown(row.Ratio[kind], check.Min, 10000.0));
      // This "passes" ignores Kinds, so a kind that does not count can say false while the verdict
      // at the end says true.
      j += std::string(",\n      \"") + VisionKindName(kind) + "\": {\"ratio\": " + number +
           ", \"passes\": " + (RowFails(check, row, kind) ? "false" : "true") + ", \"seen\": [\"" +
           HexText(row.SeenText[kind]) + "\", \"" + HexText(row.SeenBackground[kind]) + "\"]}";
    }
    j += "}";
  }
  return j + "\n  ],\n  \"passes\": " + (check.Passes ? "true" : "false") + "\n}\n";
}

int RunContrastCommand(const std::vector<std::string>& args) {
  std::string error;
  if (!ParseContrastOptions(args, &error)) return ComplainLine(error, ExitBadInput);
  const CheckOptionsRecord& o = CheckOptions;
  if (o.Help) {
    std::fputs(ContrastUsage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : ExitWriteFailed;
  }
  CheckSettings settings;
  settings.Severity = o.Severity;
  settings.SimulationOption = o.SimulationOption;
  settings.Gamma = o.Gamma;
  std::copy(o.Background, o.Background + 3, settings.Background);
  const ContrastCheckRecord check =
      CheckContrast(o.Pairs, o.Severity, o.SimulationOption, o.Gamma, o.MinContrast, o.Kinds);
  const std::string report =
      o.Json ? ContrastJson(check, settings) : ContrastTable(check, settings);
  std::fwrite(report.data(), 1, report.size(), stdout);
  // A failed flush outranks the verdict, so a report that did not get out is not taken for a pass.
  if (std::fflush(stdout) != 0) return ExitWriteFailed;
  return check.Passes ? 0 : ExitConfusable;
}
