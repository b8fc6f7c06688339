#include "sim/palette_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "sim/bitmap_font.h"
#include "sim/check_options.h"
#include "sim/image_io.h"
#include "sim/palette_from_image.h"
#include "sim/recolor.h"
#include "sim/sim_exit.h"
#include "transform/pixel_kernel.h"
#include "sim/sheet_canvas.h"
#include "sim/vision_labels.h"
#include "vision_model/color_difference.h"
#include "vision_model/monochromacy.h"
#include "vision_model/vision_model.h"

namespace {

double Clip01(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

uint8_t Byte(double encoded) { return static_cast<uint8_t>(Clip01(encoded) * 255.0 + 0.5); }

std::string Number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// "#d62728" or "#d62728 (brand red)".
std::string Named(const PaletteColor& color) {
  return HexText(color.Rgb) + (color.Name.empty() ? "" : " (" + color.Name + ")");
}

// Names go into the table as they are, but never a control byte that could rewrite the
// terminal's line.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 (RFC 3629: no overlongs,
// no surrogates, nothing past U+10FFFF).
size_t Utf8Length(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char u = static_cast<unsigned char>(text[at + k]);
    if (u < (k == 1 ? low : 0x80) || u > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u));
      out += escaped;
    } else if (u < 0x80) {
      out += c;
    } else if (const size_t length = Utf8Length(text, i)) {
      // UTF-8 as it is (JSON is UTF-8): names in any language stay readable.
      out.append(text, i, length);
      i += length - 1;
    } else {
      // A byte that is no part of UTF-8: the replacement character, so that the output
      // stays valid JSON whatever the input held.
      out += "\\ufffd";
    }
  }
  return out + "\"";
}

int ComplainLine(const std::string& message, int code) {
  const std::string line = "chromavue-sim: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return code;
}

bool ParsePaletteColor(const std::string& text, PaletteColor* color) {
  std::string why;
  CssColor css;
  if (!SplitColorEntry(text, &color->Text, &color->Name, &why) ||
      !ParseCssColor(color->Text, &css, &why)) {
    return false;
  }
  const uint8_t white[3] = {255, 255, 255};
  CompositeOver(css, white, color->Rgb);
  return true;
}

std::string HexText(const uint8_t rgb[3]) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

void VisionKindMatrices(double severity, int32_t simulationOption, Matrix3 matrices[]) {
  VisionModelRecord model = NewVisionModel();
  matrices[0] = MonochromacyMatrix(AchromatopsiaWeights(), 0.0);  // the identity
  for (int kind = 1; kind <= 3; ++kind) {
    matrices[kind] = ComputeModelMatrix(model, kind, severity, simulationOption, false, false);
  }
  matrices[AchromatopsiaKind] = MonochromacyMatrix(AchromatopsiaWeights(), severity);
}

LabColor SeenColor(const Matrix3& m, bool gamma, const uint8_t rgb[3], uint8_t shown[3],
                   double linear[3]) {
  double encoded[3];
  for (int c = 0; c < 3; ++c) {
    encoded[c] = rgb[c] / 255.0;
    linear[c] = SrgbDecode(encoded[c]);
  }
  const double* in = gamma ? encoded : linear;
  double out[3];
  for (int r = 0; r < 3; ++r) {
    out[r] = Clip01(m.At(r, 0) * in[0] + m.At(r, 1) * in[1] + m.At(r, 2) * in[2]);
  }
  for (int c = 0; c < 3; ++c) {
    linear[c] = gamma ? SrgbDecode(out[c]) : out[c];
    encoded[c] = gamma ? out[c] : LinearToSrgb(out[c]);
    shown[c] = Byte(encoded[c]);
  }
  return LinearSrgbToLab(linear);
}

bool PairBelow(const PaletteCheckRecord& check, const PalettePair& pair, int kind) {
  return pair.Difference[kind] < check.Threshold;
}

bool PairCounts(const PaletteCheckRecord& check, const PalettePair& pair, int kind) {
  return PairBelow(check, pair, kind) && !pair.Allowed && (check.Kinds & (1u << kind)) != 0;
}

PaletteCheckRecord CheckPalette(const std::vector<PaletteColor>& colors, double severity,
                                int32_t simulationOption, bool gamma, double threshold,
                                unsigned kinds, const std::vector<std::pair<int, int>>& allowed) {
  PaletteCheckRecord check;
  check.Colors = colors;
  check.Threshold = threshold;
  check.Kinds = kinds;
  std::vector<LabColor> lab[VisionKindCount];
  Matrix3 matrices[VisionKindCount];
  VisionKindMatrices(severity, simulationOption, matrices);
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    for (const PaletteColor& color : colors) {
      std::vector<uint8_t> shown(3);
      double linear[3];
      if (kind == 0) {
        // Normal vision is the colour as given, exactly.
        for (int c = 0; c < 3; ++c) {
          shown[c] = color.Rgb[c];
          linear[c] = SrgbDecode(color.Rgb[c] / 255.0);
        }
        lab[kind].push_back(LinearSrgbToLab(linear));
      } else {
        lab[kind].push_back(SeenColor(matrices[kind], gamma, color.Rgb, shown.data(), linear));
      }
      check.Seen[kind].push_back(shown);
    }
  }
  std::vector<bool> allowedPair;
  const size_t n = colors.size();
  if (!allowed.empty()) {
    allowedPair.assign(n * n, false);
    for (const auto& a : allowed) allowedPair[static_cast<size_t>(a.first) * n + a.second] = true;
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      PalettePair pair;
      pair.First = static_cast<int>(i);
      pair.Second = static_cast<int>(j);
      pair.Allowed = !allowedPair.empty() && allowedPair[i * n + j];
      const size_t index = check.Pairs.size();
      for (int kind = 0; kind < VisionKindCount; ++kind) {
        pair.Difference[kind] = Ciede2000(lab[kind][i], lab[kind][j]);
        if (PairCounts(check, pair, kind)) check.Distinguishable = false;
        if (index == 0 ||
            pair.Difference[kind] < check.Pairs[check.Closest[kind]].Difference[kind]) {
          check.Closest[kind] = index;
        }
      }
      check.Pairs.push_back(pair);
    }
  }
  return check;
}

std::string SettingsLine(const CheckSettings& s) {
  return std::string(MethodLabel(s.SimulationOption)) + ", severity " + PercentText(s.Severity) +
         " %, " + (s.Gamma ? "screen values" : "linear light") + ", alpha over " +
         HexText(s.Background);
}

std::string ColorCountLine(size_t colors, const char* what) {
  std::string line = std::to_string(colors) + " " + what;
  std::string files;
  for (const ColorFileSummary& file : CheckOptions.Read) {
    files += (files.empty() ? "" : "; ") +
             (file.Path == "-" ? std::string("standard input") : Printable(file.Path)) + ": " +
             std::to_string(file.Colors) + " read";
    if (file.Tokens) files += ", " + std::to_string(file.Skipped) + " not colours skipped";
  }
  return line + (files.empty() ? "" : " (" + files + ")");
}

std::string PaletteTable(const PaletteCheckRecord& check, const CheckSettings& settings) {
  const unsigned shownOnly = AllVisionKinds & ~check.Kinds;
  std::string text = ColorCountLine(check.Colors.size(), "colours") + "\n" +
                     SettingsLine(settings) + "\nCIEDE2000 below " + Number("%g", check.Threshold) +
                     " is confusable (*) for " + VisionKindList(check.Kinds);
  bool anyAllowed = false;
  for (const PalettePair& pair : check.Pairs) anyAllowed = anyAllowed || pair.Allowed;
  if (shownOnly != 0 || anyAllowed) {
    text +=
        "; shown, not counted (~): " + std::string(shownOnly ? VisionKindList(shownOnly) : "") +
        (anyAllowed ? std::string(shownOnly ? ", " : "") + "allowed pairs (--allow, aliases)" : "");
  }
  text += "\n\n";
  bool anyName = false;
  for (const PaletteColor& c : check.Colors) anyName = anyName || !c.Name.empty();
  const char* headings[VisionKindCount] = {"normal", "protan", "deutan", "tritan", "achromat"};
  std::string head = "pair             ";
  for (const char* h : headings) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%8s ", h);
    head += cell;
  }
  text += head.substr(0, head.find_last_not_of(' ') + 1) + (anyName ? "  names" : "") + "\n";
  for (const PalettePair& pair : check.Pairs) {
    std::string row =
        HexText(check.Colors[pair.First].Rgb) + " " + HexText(check.Colors[pair.Second].Rgb) + "  ";
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      const char mark = PairCounts(check, pair, kind)  ? '*'
                        : PairBelow(check, pair, kind) ? '~'
                                                       : ' ';
      row += Number("%8.2f", pair.Difference[kind]) + mark;
    }
    if (anyName) {
      const std::string& a = check.Colors[pair.First].Name;
      const std::string& b = check.Colors[pair.Second].Name;
      row += "  " + (a.empty() ? "-" : Printable(a)) + " / " + (b.empty() ? "-" : Printable(b));
    }
    text += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
  }
  std::string smallest = "smallest         ";
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    smallest += Number("%8.2f ", check.Pairs[check.Closest[kind]].Difference[kind]);
  }
  text += smallest.substr(0, smallest.find_last_not_of(' ') + 1) + "\n\n";
  int confusable = 0;
  std::string list;
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    for (const PalettePair& pair : check.Pairs) {
      if (!PairCounts(check, pair, kind)) continue;
      ++confusable;
      list += std::string("  ") + VisionKindName(kind) + "  " +
              Printable(Named(check.Colors[pair.First])) + " and " +
              Printable(Named(check.Colors[pair.Second])) +
              Number("  %.2f\n", pair.Difference[kind]);
    }
  }
  if (confusable == 0) {
    return text + "Every pair is distinguishable for every kind of vision that counts.\n";
  }
  return text + "Confusable (" + std::to_string(confusable) +
         (confusable == 1 ? " case" : " cases") + "):\n" + list;
}

std::string PaletteJson(const PaletteCheckRecord& check, const CheckSettings& settings) {
  std::string j = "{\n  \"method\": \"" + std::string(MethodOptionName(settings.SimulationOption)) +
                  "\",\n  \"severity\": " + PercentText(settings.Severity) +
                  ",\n  \"linear\": " + (settings.Gamma ? "false" : "true") +
                  ",\n  \"background\": \"" + HexText(settings.Background) +
                  "\",\n  \"threshold\": " + Number("%.17g", check.Threshold) + ",\n  \"from\": [";
  for (size_t i = 0; i < CheckOptions.Read.size(); ++i) {
    const ColorFileSummary& file = CheckOptions.Read[i];
    j += std::string(i ? ", " : "") + "{\"file\": " + JsonString(file.Path) +
         ", \"colours\": " + std::to_string(file.Colors) +
         ", \"skipped\": " + std::to_string(file.Skipped) + "}";
  }
  j += "],\n  \"colours\": [";
  for (size_t i = 0; i < check.Colors.size(); ++i) {
    j += std::string(i ? ", " : "") + "{\"input\": " + JsonString(check.Colors[i].Text) +
         ", \"hex\": \"" + HexText(check.Colors[i].Rgb) + "\"" +
         ", \"name\": " + JsonString(check.Colors[i].Name) + "}";
  }
  j += "],\n  \"allowed\": [";
  bool firstAllowed = true;
  for (const PalettePair& pair : check.Pairs) {
    if (!pair.Allowed) continue;
    j += std::string(firstAllowed ? "" : ", ") + "[" + std::to_string(pair.First) + ", " +
         std::to_string(pair.Second) + "]";
    firstAllowed = false;
  }
  j += "],\n  \"kinds\": {";
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    const PalettePair& closest = check.Pairs[check.Closest[kind]];
    j += std::string(kind ? "," : "") + "\n    \"" + VisionKindName(kind) +
         "\": {\"counts\": " + ((check.Kinds & (1u << kind)) ? "true" : "false") +
         ", \"smallest\": " + Number("%.4f", closest.Difference[kind]) + ", \"closest\": [" +
         std::to_string(closest.First) + ", " + std::to_string(closest.Second) + "], \"seen\": [";
    for (size_t i = 0; i < check.Seen[kind].size(); ++i) {
      j += std::string(i ? ", " : "") + "\"" + HexText(check.Seen[kind][i].data()) + "\"";
    }
    j += "], \"confusable\": [";
    bool first = true;
    for (const PalettePair& pair : check.Pairs) {
      if (!PairBelow(check, pair, kind) || pair.Allowed) continue;
      j += std::string(first ? "" : ", ") + "[" + std::to_string(pair.First) + ", " +
           std::to_string(pair.Second) + "]";
      first = false;
    }
    j += "]}";
  }
  j += "\n  },\n  \"pairs\": [";
  for (size_t p = 0; p < check.Pairs.size(); ++p) {
    const PalettePair& pair = check.Pairs[p];
    j += std::string(p ? "," : "") + "\n    {\"colours\": [" + std::to_string(pair.First) + ", " +
         std::to_string(pair.Second) + "]";
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      j += std::string(", \"") + VisionKindName(kind) +
           "\": " + Number("%.4f", pair.Difference[kind]);
    }
    j += "}";
  }
  return j + "\n  ],\n  \"distinguishable\": " + (check.Distinguishable ? "true" : "false") +
         "\n}\n";
}

namespace {

// A name in lines of at most `columns` characters, at most `lines` of them, the last cut
// with ".." when the name is longer.
std::vector<std::string> NameLines(const std::string& name, size_t columns, size_t lines) {
  std::vector<std::string> out;
  for (size_t at = 0; at < name.size() && out.size() < lines; at += columns) {
    out.push_back(name.substr(at, columns));
  }
  if (!out.empty() && name.size() > columns * lines) {
    out.back() = out.back().substr(0, columns - 2) + "..";
  }
  return out;
}

}  // namespace

bool WritePaletteSheet(const PaletteCheckRecord& check, const CheckSettings& settings,
                       const std::string& path, std::string* error) {
  constexpr int scale = 2, pad = 16, gap = 16, swatchW = 96, swatchH = 64;
  constexpr int nameLines = 2;
  const int line = GlyphHeight * scale, smallLine = GlyphHeight + 2;
  const int n = static_cast<int>(check.Colors.size());
  std::string rowLabels[VisionKindCount];
  int labelW = TextWidth("smallest 000.00", scale);
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    rowLabels[kind] = VisionKindLabel(kind);
    if (kind > 0) rowLabels[kind] += " " + PercentText(settings.Severity) + " %";
    if ((check.Kinds & (1u << kind)) == 0) rowLabels[kind] += " *";
    labelW = std::max(labelW, TextWidth(rowLabels[kind], scale));
  }
  std::string title = std::string(MethodLabel(settings.SimulationOption)) + ", " +
                      (settings.Gamma ? "screen values" : "linear light") +
                      "; framed: CIEDE2000 below " + Number("%g", check.Threshold);
  if ((check.Kinds & AllVisionKinds) != AllVisionKinds) title += "; * not counted";
  const int swatchesX = pad + labelW + gap;
  // As many swatches a row as fit in the widest sheet, the rest in further blocks.
  const int perRow =
      std::max(1, std::min(n, (MaxSheetWidth - swatchesX - pad + gap) / (swatchW + gap)));
  const int blocks = (n + perRow - 1) / perRow;
  const int headerH = 2 * line + 4 + 4 + nameLines * smallLine + gap;
  const int rowH = swatchH + 8 + line + gap;
  const int blockH = headerH + VisionKindCount * rowH + gap;
  const int firstBlockY = pad + line + gap;
  const int width = std::min(
      MaxSheetWidth,
      std::max(swatchesX + perRow * (swatchW + gap) - gap, TextWidth(title, scale) + pad) + pad);
  const int height = firstBlockY + blocks * blockH + pad;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 28)) {
    *error = "too many colours for a sheet";
    return false;
  }
  SheetCanvas canvas;
  StartCanvas(&canvas, width, height, SheetBackground);
  DrawText(&canvas, pad, pad, title, scale, SheetInk);
  for (int block = 0; block < blocks; ++block) {
    const int top = firstBlockY + block * blockH;
    const int first = block * perRow, last = std::min(n, first + perRow);
    for (int i = first; i < last; ++i) {
      const int x = swatchesX + (i - first) * (swatchW + gap);
      DrawText(&canvas, x, top, std::to_string(i + 1), scale, SheetInk);
      DrawText(&canvas, x, top + line + 4, HexText(check.Colors[i].Rgb), scale, SheetInk);
      const std::vector<std::string> name = NameLines(
          check.Colors[i].Name, static_cast<size_t>((swatchW + 1) / GlyphAdvance), nameLines);
      for (size_t l = 0; l < name.size(); ++l) {
        DrawText(&canvas, x, top + 2 * line + 8 + static_cast<int>(l) * smallLine, name[l], 1,
                 SheetInk);
      }
    }
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      const int y = top + headerH + kind * rowH;
      DrawText(&canvas, pad, y + (swatchH - 2 * line - 6) / 2, rowLabels[kind], scale, SheetInk);
      const double smallest = check.Pairs[check.Closest[kind]].Difference[kind];
      DrawText(&canvas, pad, y + (swatchH - 2 * line - 6) / 2 + line + 6,
               Number("smallest %.2f", smallest), scale, SheetInk);
      for (int i = first; i < last; ++i) {
        const int x = swatchesX + (i - first) * (swatchW + gap);
        std::string partners;
        for (const PalettePair& pair : check.Pairs) {
          if (!PairCounts(check, pair, kind) || (pair.First != i && pair.Second != i)) continue;
          partners += (partners.empty() ? "~" : ",") +
                      std::to_string((pair.First == i ? pair.Second : pair.First) + 1);
        }
        if (!partners.empty()) {
          // Black outside, white inside: the frame shows against any swatch and background.
          FillBox(&canvas, x - 5, y - 5, swatchW + 10, swatchH + 10, SheetInk);
          FillBox(&canvas, x - 2, y - 2, swatchW + 4, swatchH + 4, {255, 255, 255});
          const size_t fits = static_cast<size_t>((swatchW + 1) / (GlyphAdvance * scale));
          if (partners.size() > fits) partners = partners.substr(0, fits - 1) + "+";
          DrawText(&canvas, x, y + swatchH + 8, partners, scale, SheetInk);
        }
        const std::vector<uint8_t>& seen = check.Seen[kind][i];
        FillBox(&canvas, x, y, swatchW, swatchH, {seen[0], seen[1], seen[2]});
      }
    }
  }
  return WriteCanvas(canvas, path, error);
}

int RunCheckCommand(const std::vector<std::string>& args) {
  std::string error;
  if (!ParseCheckOptions(args, &error)) return ComplainLine(error, ExitBadInput);
  const CheckOptionsRecord& o = CheckOptions;
  if (o.Help) {
    std::fputs(CheckUsage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : ExitWriteFailed;
  }
  std::vector<PaletteColor> palette = o.Palette;
  ImagePalette fromImage;  // --image: the colours found in the picture, and where
  if (!o.Image.Path.empty() && !ColorsFromImage(o.Image, &fromImage, &palette, &error)) {
    return ComplainLine(error, ExitBadInput);
  }
  if (!o.Sheet.empty() && o.Sheet != "-") {
    ImageFormat format;
    if (!ImageFormatFromExtension(o.Sheet, &format)) {
      return ComplainLine(
          QuotedInput(o.Sheet) + " has no image extension (" + ImageExtensionList() + ")",
          ExitBadInput);
    }
  }
  CheckSettings settings;
  settings.Severity = o.Severity;
  settings.SimulationOption = o.SimulationOption;
  settings.Gamma = o.Gamma;
  std::copy(o.Background, o.Background + 3, settings.Background);
  const PaletteCheckRecord check = CheckPalette(palette, o.Severity, o.SimulationOption, o.Gamma,
                                                o.Threshold, o.Kinds, o.Allowed);
  const std::string report = o.Json ? PaletteJson(check, settings) : PaletteTable(check, settings);
  // The sheet on standard output leaves no room for the report.
  if (o.Sheet != "-") {
    std::fwrite(report.data(), 1, report.size(), stdout);
    if (std::fflush(stdout) != 0) return ExitWriteFailed;
  }
  if (!o.Sheet.empty() && !o.Image.Path.empty() &&
      !WriteImagePaletteSheet(check, fromImage, o.Image.Path, o.Severity, o.SimulationOption,
                              o.Gamma, o.Sheet, &error)) {
    return ComplainLine(error, ExitWriteFailed);
  }
  if (!o.Sheet.empty() && o.Image.Path.empty() &&
      !WritePaletteSheet(check, settings, o.Sheet, &error)) {
    return ComplainLine(error, ExitWriteFailed);
  }
  return check.Distinguishable ? 0 : ExitConfusable;
}
