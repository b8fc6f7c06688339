#include "sim/palette_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "sim/bitmap_font.h"
#include "sim/check_options.h"
#include "sim/image_io.h"
#include "sim/palette_from_image.h"
#include "sim/recolour.h"
#include "sim/sim_exit.h"
#include "transform/pixel_kernel.h"
#include "sim/sheet_canvas.h"
#include "sim/vision_labels.h"
#include "vision_model/colour_difference.h"
#include "vision_model/vision_model.h"

namespace {

const char* const KindNames[VisionKindCount] = {"normal", "protan", "deutan", "tritan"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SkipSpaces(const std::string& text, size_t* at) {
  while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
}

// A whole number 0 to 255 at *at.
bool TakeChannel(const std::string& text, size_t* at, uint8_t* value) {
  SkipSpaces(text, at);
  int v = 0, digits = 0;
  while (*at < text.size() && std::isdigit(static_cast<unsigned char>(text[*at])) && digits < 4) {
    v = v * 10 + (text[(*at)++] - '0');
    ++digits;
  }
  if (digits == 0 || digits > 3 || v > 255) return false;
  *value = static_cast<uint8_t>(v);
  SkipSpaces(text, at);
  return true;
}

double Clip01(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

uint8_t Byte(double encoded) { return static_cast<uint8_t>(Clip01(encoded) * 255.0 + 0.5); }

// How a viewer of the model sees one colour: linear light for the difference, 8-bit sRGB
// for the sheet.
LabColour Seen(const Matrix3* m, bool gamma, const uint8_t rgb[3], uint8_t shown[3]) {
  double encoded[3], linear[3];
  for (int c = 0; c < 3; ++c) {
    encoded[c] = rgb[c] / 255.0;
    linear[c] = SrgbDecode(encoded[c]);
  }
  if (m != nullptr) {
    const double* in = gamma ? encoded : linear;
    double out[3];
    for (int r = 0; r < 3; ++r) {
      out[r] = Clip01(m->At(r, 0) * in[0] + m->At(r, 1) * in[1] + m->At(r, 2) * in[2]);
    }
    for (int c = 0; c < 3; ++c) {
      linear[c] = gamma ? SrgbDecode(out[c]) : out[c];
      encoded[c] = gamma ? out[c] : LinearToSrgb(out[c]);
    }
  }
  for (int c = 0; c < 3; ++c) shown[c] = Byte(encoded[c]);
  return LinearSrgbToLab(linear);
}

std::string Number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      // Anything but printable ASCII as a code point of its byte, so the output stays
      // valid JSON whatever the input held.
      out += Number("\\u%04x", u);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Settings(double severity, int32_t simulationOption, bool gamma) {
  return std::string(MethodLabel(simulationOption)) + " at " + PercentText(severity) + " % in " +
         (gamma ? "screen values" : "linear light");
}

bool Below(const PaletteCheckRecord& check, const PalettePair& pair, int kind) {
  return pair.Difference[kind] < check.Threshold;
}

}  // namespace

bool ParsePaletteColour(const std::string& text, PaletteColour* colour) {
  colour->Text = text;
  if (!text.empty() && text[0] == '#') {
    const size_t digits = text.size() - 1;
    if (digits != 3 && digits != 6) return false;
    for (size_t i = 1; i < text.size(); ++i) {
      if (HexDigit(text[i]) < 0) return false;
    }
    for (int c = 0; c < 3; ++c) {
      colour->Rgb[c] =
          digits == 3
              ? static_cast<uint8_t>(HexDigit(text[1 + c]) * 17)
              : static_cast<uint8_t>(HexDigit(text[1 + 2 * c]) * 16 + HexDigit(text[2 + 2 * c]));
    }
    return true;
  }
  if (text.size() < 4) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != "rgb"[i]) return false;
  }
  size_t at = 3;
  SkipSpaces(text, &at);
  if (at >= text.size() || text[at++] != '(') return false;
  for (int c = 0; c < 3; ++c) {
    if (!TakeChannel(text, &at, &colour->Rgb[c])) return false;
    if (at >= text.size() || text[at++] != (c < 2 ? ',' : ')')) return false;
  }
  return at == text.size();
}

std::string HexText(const uint8_t rgb[3]) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

const char* VisionKindName(int kind) {
  return kind >= 0 && kind < VisionKindCount ? KindNames[kind] : "?";
}

PaletteCheckRecord CheckPalette(const std::vector<PaletteColour>& colours, double severity,
                                int32_t simulationOption, bool gamma, double threshold) {
  PaletteCheckRecord check;
  check.Colours = colours;
  check.Threshold = threshold;
  std::vector<LabColour> lab[VisionKindCount];
  VisionModelRecord model = NewVisionModel();
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    Matrix3 m;
    if (kind > 0) m = ComputeModelMatrix(model, kind, severity, simulationOption, false, false);
    for (const PaletteColour& colour : colours) {
      std::vector<uint8_t> shown(3);
      lab[kind].push_back(Seen(kind > 0 ? &m : nullptr, gamma, colour.Rgb, shown.data()));
      check.Seen[kind].push_back(shown);
    }
  }
  for (size_t i = 0; i < colours.size(); ++i) {
    for (size_t j = i + 1; j < colours.size(); ++j) {
      PalettePair pair;
      pair.First = static_cast<int>(i);
      pair.Second = static_cast<int>(j);
      for (int kind = 0; kind < VisionKindCount; ++kind) {
        pair.Difference[kind] = Ciede2000(lab[kind][i], lab[kind][j]);
        if (pair.Difference[kind] < threshold) check.Distinguishable = false;
        const size_t index = check.Pairs.size();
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

std::string PaletteTable(const PaletteCheckRecord& check, double severity, int32_t simulationOption,
                         bool gamma) {
  std::string text = std::to_string(check.Colours.size()) + " colours, " +
                     Settings(severity, simulationOption, gamma) + "; CIEDE2000 below " +
                     Number("%g", check.Threshold) + " is confusable (*)\n\n";
  text += "pair               normal  protan  deutan  tritan\n";
  for (const PalettePair& pair : check.Pairs) {
    std::string row = HexText(check.Colours[pair.First].Rgb) + " " +
                      HexText(check.Colours[pair.Second].Rgb) + "  ";
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      row += Number(" %6.2f", pair.Difference[kind]) + (Below(check, pair, kind) ? "*" : " ");
    }
    text += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
  }
  std::string smallest = "smallest         ";
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    smallest += Number(" %6.2f", check.Pairs[check.Closest[kind]].Difference[kind]) +
                (kind + 1 < VisionKindCount ? " " : "");
  }
  text += smallest + "\n\n";
  int confusable = 0;
  std::string list;
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    for (const PalettePair& pair : check.Pairs) {
      if (!Below(check, pair, kind)) continue;
      ++confusable;
      list += std::string("  ") + KindNames[kind] + "  " + HexText(check.Colours[pair.First].Rgb) +
              " and " + HexText(check.Colours[pair.Second].Rgb) +
              Number("  %.2f\n", pair.Difference[kind]);
    }
  }
  if (confusable == 0) return text + "Every pair is distinguishable for every kind of vision.\n";
  return text + "Confusable (" + std::to_string(confusable) +
         (confusable == 1 ? " case" : " cases") + "):\n" + list;
}

std::string PaletteJson(const PaletteCheckRecord& check, double severity, int32_t simulationOption,
                        bool gamma) {
  std::string j = "{\n  \"method\": \"" + std::string(MethodOptionName(simulationOption)) +
                  "\",\n  \"severity\": " + PercentText(severity) +
                  ",\n  \"linear\": " + (gamma ? "false" : "true") +
                  ",\n  \"threshold\": " + Number("%.17g", check.Threshold) + ",\n  \"colours\": [";
  for (size_t i = 0; i < check.Colours.size(); ++i) {
    j += std::string(i ? ", " : "") + "{\"input\": " + JsonString(check.Colours[i].Text) +
         ", \"hex\": \"" + HexText(check.Colours[i].Rgb) + "\"}";
  }
  j += "],\n  \"kinds\": {";
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    const PalettePair& closest = check.Pairs[check.Closest[kind]];
    j += std::string(kind ? "," : "") + "\n    \"" + KindNames[kind] +
         "\": {\"smallest\": " + Number("%.4f", closest.Difference[kind]) + ", \"closest\": [" +
         std::to_string(closest.First) + ", " + std::to_string(closest.Second) + "], \"seen\": [";
    for (size_t i = 0; i < check.Seen[kind].size(); ++i) {
      j += std::string(i ? ", " : "") + "\"" + HexText(check.Seen[kind][i].data()) + "\"";
    }
    j += "], \"confusable\": [";
    bool first = true;
    for (const PalettePair& pair : check.Pairs) {
      if (!Below(check, pair, kind)) continue;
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
      j += std::string(", \"") + KindNames[kind] + "\": " + Number("%.4f", pair.Difference[kind]);
    }
    j += "}";
  }
  return j + "\n  ],\n  \"distinguishable\": " + (check.Distinguishable ? "true" : "false") +
         "\n}\n";
}

bool WritePaletteSheet(const PaletteCheckRecord& check, double severity, int32_t simulationOption,
                       bool gamma, const std::string& path, std::string* error) {
  constexpr int scale = 2, pad = 16, gap = 16, swatchW = 96, swatchH = 64;
  const int line = GlyphHeight * scale;
  const int n = static_cast<int>(check.Colours.size());
  std::string rowLabels[VisionKindCount] = {"Normal"};
  int labelW = TextWidth(rowLabels[0], scale);
  for (int kind = 1; kind < VisionKindCount; ++kind) {
    rowLabels[kind] = std::string(DeficiencyLabel(kind)) + " " + PercentText(severity) + " %";
    labelW = std::max(labelW, TextWidth(rowLabels[kind], scale));
  }
  const std::string title = std::string(MethodLabel(simulationOption)) + ", " +
                            (gamma ? "screen values" : "linear light") +
                            "; framed: CIEDE2000 below " + Number("%g", check.Threshold);
  const int swatchesX = pad + labelW + gap;
  const int smallestX = swatchesX + n * (swatchW + gap);
  const int rowH = swatchH + 8 + line + gap;
  const int firstRowY = pad + line + gap + 2 * line + 4 + gap;
  const int width =
      std::max(smallestX + TextWidth("smallest 000.00", scale), pad + TextWidth(title, scale)) +
      pad;
  const int height = firstRowY + VisionKindCount * rowH + pad;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 28)) {
    *error = "too many colours for a sheet";
    return false;
  }
  SheetCanvas canvas;
  StartCanvas(&canvas, width, height, SheetBackground);
  DrawText(&canvas, pad, pad, title, scale, SheetInk);
  for (int i = 0; i < n; ++i) {
    const int x = swatchesX + i * (swatchW + gap);
    DrawText(&canvas, x, pad + line + gap, std::to_string(i + 1), scale, SheetInk);
    DrawText(&canvas, x, pad + 2 * line + gap + 4, HexText(check.Colours[i].Rgb), scale, SheetInk);
  }
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    const int y = firstRowY + kind * rowH;
    DrawText(&canvas, pad, y + (swatchH - line) / 2, rowLabels[kind], scale, SheetInk);
    for (int i = 0; i < n; ++i) {
      const int x = swatchesX + i * (swatchW + gap);
      std::string partners;
      for (const PalettePair& pair : check.Pairs) {
        if (!Below(check, pair, kind) || (pair.First != i && pair.Second != i)) continue;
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
    const double smallest = check.Pairs[check.Closest[kind]].Difference[kind];
    DrawText(&canvas, smallestX, y + (swatchH - line) / 2, Number("smallest %.2f", smallest), scale,
             SheetInk);
  }
  return WriteCanvas(canvas, path, error);
}

int RunCheckCommand(const std::vector<std::string>& args) {
  std::string error;
  const auto complain = [](const std::string& message, int code) {
    std::fprintf(stderr, "chromavue-sim: %s\n", message.c_str());
    return code;
  };
  if (!ParseCheckOptions(args, &error)) return complain(error, ExitBadInput);
  const CheckOptionsRecord& o = CheckOptions;
  if (o.Help) {
    std::fputs(CheckUsage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : ExitWriteFailed;
  }
  std::vector<PaletteColour> colours(o.Colours.size());
  ImagePalette fromImage;  // --image: the colours found in the picture, and where
  if (!o.Image.Path.empty() && !ColoursFromImage(o.Image, &fromImage, &colours, &error)) {
    return complain(error, ExitBadInput);
  }
  for (size_t i = 0; i < o.Colours.size(); ++i) {
    if (!ParsePaletteColour(o.Colours[i], &colours[i])) {
      return complain(o.Sources[i] + ": '" + o.Colours[i] +
                          "' is not a colour (#RGB, #RRGGBB or rgb(R, G, B), 0 to 255)",
                      ExitBadInput);
    }
  }
  if (!o.Sheet.empty() && o.Sheet != "-") {
    ImageFormat format;
    if (!ImageFormatFromExtension(o.Sheet, &format)) {
      return complain("'" + o.Sheet + "' has no image extension (" + ImageExtensionList() + ")",
                      ExitBadInput);
    }
  }
  const PaletteCheckRecord check =
      CheckPalette(colours, o.Severity, o.SimulationOption, o.Gamma, o.Threshold);
  const std::string report = o.Json ? PaletteJson(check, o.Severity, o.SimulationOption, o.Gamma)
                                    : PaletteTable(check, o.Severity, o.SimulationOption, o.Gamma);
  // The sheet on standard output leaves no room for the report.
  if (o.Sheet != "-") {
    std::fwrite(report.data(), 1, report.size(), stdout);
    if (std::fflush(stdout) != 0) return ExitWriteFailed;
  }
  if (!o.Sheet.empty() && !o.Image.Path.empty() &&
      !WriteImagePaletteSheet(check, fromImage, o.Image.Path, o.Severity, o.SimulationOption,
                              o.Gamma, o.Sheet, &error)) {
    return complain(error, ExitWriteFailed);
  }
  if (!o.Sheet.empty() && o.Image.Path.empty() &&
      !WritePaletteSheet(check, o.Severity, o.SimulationOption, o.Gamma, o.Sheet, &error)) {
    return complain(error, ExitWriteFailed);
  }
  return check.Distinguishable ? 0 : ExitConfusable;
}
