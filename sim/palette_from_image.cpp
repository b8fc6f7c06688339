#include "sim/palette_from_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/bitmap_font.h"
#include "sim/color_profile.h"
#include "sim/css_color.h"
#include "sim/exif.h"
#include "sim/image_io.h"
#include "sim/sheet_canvas.h"
#include "sim/upright_image.h"
#include "sim/vision_labels.h"

namespace {

struct Oklab {
  float L = 0, A = 0, B = 0;
};

float SquaredDistance(const Oklab& p, const Oklab& q) {
  const float dl = p.L - q.L, da = p.A - q.A, db = p.B - q.B;
  return dl * dl + da * da + db * db;
}

float Distance(const Oklab& p, const Oklab& q) { return std::sqrt(SquaredDistance(p, q)); }

// sRGB to OKLab (Björn Ottosson's matrices).
Oklab ToOklab(uint8_t r8, uint8_t g8, uint8_t b8) {
  static const std::vector<float> linear = [] {
    std::vector<float> table(256);
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      table[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
  }();
  const float r = linear[r8], g = linear[g8], b = linear[b8];
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Neighbours this far apart in OKLab (about 5 CIEDE2000 units) make a pixel between them a
// mix; a step of less is a gradient or noise, and colours closer than a just-noticeable step
// are one.
constexpr float EdgeContrast = 0.05f;
constexpr float SameColor = 0.03f;

// The picture's pixels composited over white, and the OKLab of three rows at a time (a row
// and its neighbours), so that a large picture costs little beyond its own pixels.
struct Picture {
  const uint8_t* Bgra = nullptr;
  int Width = 0, Height = 0;
  std::vector<Oklab> Rows[3];
  int RowsHeld[3] = {-1, -1, -1};
  // Pictures hold few colours: a small cache of the last conversions saves most cube roots.
  struct Cached {
    uint32_t Key = 0xFFFFFFFF;
    Oklab Lab;
  };
  std::vector<Cached> Cache = std::vector<Cached>(4096);

  size_t At(int x, int y) const { return static_cast<size_t>(y) * Width + x; }
  bool Opaque(size_t i) const { return Bgra[i * 4 + 3] > 0; }
  void Rgb(size_t i, uint8_t rgb[3]) const {
    const uint8_t* q = Bgra + i * 4;
    const int alpha = q[3];
    for (int c = 0; c < 3; ++c) {
      rgb[c] = static_cast<uint8_t>((q[2 - c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
  }
  // Row y's OKLab (y within the picture), converting it when it is not held.
  const std::vector<Oklab>& Lab(int y) {
    const int slot = y % 3;
    if (RowsHeld[slot] == y) return Rows[slot];
    std::vector<Oklab>& row = Rows[slot];
    row.resize(static_cast<size_t>(Width));
    for (int x = 0; x < Width; ++x) {
      uint8_t rgb[3];
      Rgb(At(x, y), rgb);
      const uint32_t key = static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
      Cached& cached = Cache[(key * 2654435761u) >> 20];
      if (cached.Key != key) cached = {key, ToOklab(rgb[0], rgb[1], rgb[2])};
      row[static_cast<size_t>(x)] = cached.Lab;
    }
    RowsHeld[slot] = y;
    return row;
  }
};

// Whether the pixel lies between two neighbours on a line through it, they being clearly
// apart and it clearly away from each: an anti-aliased mix of two colours.
bool IsEdge(Picture* p, int x, int y) {
  static const int Steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  const Oklab& c = p->Lab(y)[static_cast<size_t>(x)];
  for (const auto& step : Steps) {
    const int ax = x - step[0], ay = y - step[1], bx = x + step[0], by = y + step[1];
    if (ax < 0 || bx >= p->Width || ay < 0 || ay >= p->Height || by < 0 || by >= p->Height) {
      continue;
    }
    const Oklab& a = p->Lab(ay)[static_cast<size_t>(ax)];
    const Oklab& b = p->Lab(by)[static_cast<size_t>(bx)];
    const float ab = Distance(a, b);
    if (ab < EdgeContrast) continue;
    const float ac = Distance(a, c), cb = Distance(c, b);
    const float least = std::max(0.1f * ab, 0.5f * SameColor);
    if (ac >= least && cb >= least && ac + cb <= 1.1f * ab) return true;
  }
  return false;
}

// 32 levels a channel: few enough bins to cluster quickly, fine enough to keep chart colours
// apart. Each bin holds its pixels' mean and, by majority vote, its commonest exact colour.
constexpr int BinBits = 5;
constexpr size_t BinCount = size_t{1} << (3 * BinBits);

struct Bin {
  uint64_t Count = 0;
  double L = 0, A = 0, B = 0;
  uint32_t Candidate = 0;
  int64_t Votes = 0;
};

size_t BinOf(const uint8_t rgb[3]) {
  constexpr int shift = 8 - BinBits;
  return static_cast<size_t>(rgb[0] >> shift) << (2 * BinBits) |
         static_cast<size_t>(rgb[1] >> shift) << BinBits | (rgb[2] >> shift);
}

struct Point {
  Oklab Lab;
  double Weight = 0;
  size_t Bin = 0;
};

// Weighted k-means with a fixed start: the heaviest point, then each time the point that
// adds most (weight times squared distance to the nearest centre), while it lies at least a
// just-noticeable step from every centre.
std::vector<int> Cluster(const std::vector<Point>& points, int k, std::vector<Oklab>* centres) {
  std::vector<int> label(points.size(), 0);
  if (points.empty()) return label;
  std::vector<float> nearest(points.size(), 1e30f);
  size_t first = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].Weight > points[first].Weight) first = i;
  }
  centres->assign(1, points[first].Lab);
  while (static_cast<int>(centres->size()) < k) {
    double best = -1;
    size_t pick = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      nearest[i] = std::min(nearest[i], Distance(points[i].Lab, centres->back()));
      const double gain = points[i].Weight * nearest[i] * nearest[i];
      if (nearest[i] >= SameColor && gain > best) best = gain, pick = i;
    }
    if (best < 0) break;
    centres->push_back(points[pick].Lab);
  }
  for (int round = 0; round < 100; ++round) {
    bool moved = false;
    for (size_t i = 0; i < points.size(); ++i) {
      int closest = 0;
      float d = SquaredDistance(points[i].Lab, (*centres)[0]);
      for (size_t c = 1; c < centres->size(); ++c) {
        const float e = SquaredDistance(points[i].Lab, (*centres)[c]);
        if (e < d) d = e, closest = static_cast<int>(c);
      }
      moved = moved || label[i] != closest;
      label[i] = closest;
    }
    if (!moved && round > 0) break;
    std::vector<double> sum(centres->size() * 4, 0.0);
    for (size_t i = 0; i < points.size(); ++i) {
      double* s = &sum[static_cast<size_t>(label[i]) * 4];
      s[0] += points[i].Weight;
      s[1] += points[i].Weight * points[i].Lab.L;
      s[2] += points[i].Weight * points[i].Lab.A;
      s[3] += points[i].Weight * points[i].Lab.B;
    }
    for (size_t c = 0; c < centres->size(); ++c) {
      const double* s = &sum[c * 4];
      if (s[0] > 0) {
        (*centres)[c] = {static_cast<float>(s[1] / s[0]), static_cast<float>(s[2] / s[0]),
                         static_cast<float>(s[3] / s[0])};
      }
    }
  }
  return label;
}

}  // namespace

ImagePalette FindImagePalette(const uint8_t* bgra, int width, int height, int orientation,
                              int colors) {
  ImagePalette found;
  if (bgra == nullptr || width <= 0 || height <= 0) return found;
  Picture p;
  p.Bgra = bgra;
  p.Width = width;
  p.Height = height;
  std::vector<Bin> bins(BinCount);
  // Each pixel's bin, for the map; LeftOut: transparent or an edge.
  constexpr uint16_t LeftOut = 0xFFFF;
  static_assert(BinCount <= LeftOut, "bins fit 16 bits");
  std::vector<uint16_t> binOfPixel(static_cast<size_t>(width) * height, LeftOut);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = p.At(x, y);
      if (!p.Opaque(i)) continue;
      if (IsEdge(&p, x, y)) {
        ++found.Edges;
        continue;
      }
      uint8_t rgb[3];
      p.Rgb(i, rgb);
      const size_t b = BinOf(rgb);
      binOfPixel[i] = static_cast<uint16_t>(b);
      Bin& bin = bins[b];
      const Oklab& lab = p.Lab(y)[static_cast<size_t>(x)];
      ++bin.Count;
      bin.L += lab.L, bin.A += lab.A, bin.B += lab.B;
      const uint32_t exact = static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
      if (bin.Votes == 0) bin.Candidate = exact;
      bin.Votes += bin.Candidate == exact ? 1 : -1;
      ++found.Counted;
    }
  }
  std::vector<Point> points;
  std::vector<int32_t> pointOfBin(BinCount, -1);
  for (size_t b = 0; b < BinCount; ++b) {
    const Bin& bin = bins[b];
    if (bin.Count == 0) continue;
    const double n = static_cast<double>(bin.Count);
    pointOfBin[b] = static_cast<int32_t>(points.size());
    points.push_back({{static_cast<float>(bin.L / n), static_cast<float>(bin.A / n),
                       static_cast<float>(bin.B / n)},
                      n,
                      b});
  }
  std::vector<Oklab> centres;
  const std::vector<int> label = Cluster(points, std::max(1, colors), &centres);
  // Each cluster: its pixels and its heaviest bin, whose commonest colour stands for it.
  struct Found {
    uint64_t Pixels = 0;
    size_t Heaviest = 0;
    int Cluster = 0;
  };
  std::vector<Found> clusters(centres.size());
  for (size_t c = 0; c < clusters.size(); ++c) clusters[c].Cluster = static_cast<int>(c);
  for (size_t i = 0; i < points.size(); ++i) {
    Found& f = clusters[static_cast<size_t>(label[i])];
    f.Pixels += bins[points[i].Bin].Count;
    if (f.Pixels == bins[points[i].Bin].Count ||
        bins[points[i].Bin].Count > bins[f.Heaviest].Count) {
      f.Heaviest = points[i].Bin;
    }
  }
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const Found& a, const Found& b) { return a.Pixels > b.Pixels; });
  // Kept: clusters of a thousandth of the pixels or more, each a step from those before it
  // (k-means can leave two centres closer than their start). rank: cluster to colour index.
  std::vector<int> rank(centres.size(), -1);
  std::vector<Oklab> kept;
  for (const Found& f : clusters) {
    if (f.Pixels == 0 || f.Pixels * 1000 < found.Counted) continue;
    const uint32_t exact = bins[f.Heaviest].Candidate;
    const uint8_t rgb[3] = {static_cast<uint8_t>(exact >> 16), static_cast<uint8_t>(exact >> 8),
                            static_cast<uint8_t>(exact)};
    const Oklab lab = ToOklab(rgb[0], rgb[1], rgb[2]);
    int same = -1;
    for (size_t k = 0; k < kept.size() && same < 0; ++k) {
      if (Distance(kept[k], lab) < SameColor) same = static_cast<int>(k);
    }
    if (same >= 0) {
      found.Colors[static_cast<size_t>(same)].Pixels += f.Pixels;
      rank[static_cast<size_t>(f.Cluster)] = same;
      continue;
    }
    rank[static_cast<size_t>(f.Cluster)] = static_cast<int>(found.Colors.size());
    ImagePaletteColor color;
    std::copy(rgb, rgb + 3, color.Rgb);
    color.Pixels = f.Pixels;
    found.Colors.push_back(color);
    kept.push_back(lab);
  }
  // Merging may have reordered them: most pixels first again, and the clusters told.
  std::vector<int> order(found.Colors.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&found](int a, int b) {
    return found.Colors[static_cast<size_t>(a)].Pixels >
           found.Colors[static_cast<size_t>(b)].Pixels;
  });
  std::vector<int> place(order.size());
  std::vector<ImagePaletteColor> sorted;
  for (size_t i = 0; i < order.size(); ++i) {
    place[static_cast<size_t>(order[i])] = static_cast<int>(i);
    sorted.push_back(found.Colors[static_cast<size_t>(order[i])]);
  }
  found.Colors.swap(sorted);
  for (int& r : rank) {
    if (r >= 0) r = place[static_cast<size_t>(r)];
  }
  // The map: the upright picture in cells of about equal size, each with the colours in it.
  int uprightW = 0, uprightH = 0;
  OrientedSize(orientation, width, height, &uprightW, &uprightH);
  const double cell =
      std::max(1.0, static_cast<double>(std::max(uprightW, uprightH)) / ImagePaletteMapSide);
  found.MapWidth = std::max(1, static_cast<int>(std::ceil(uprightW / cell)));
  found.MapHeight = std::max(1, static_cast<int>(std::ceil(uprightH / cell)));
  const size_t cells = static_cast<size_t>(found.MapWidth) * found.MapHeight;
  found.MapRgb.assign(cells * 3, 0);
  found.MapColors.assign(cells, 0);
  for (int y = 0; y < uprightH; ++y) {
    const int my = std::min(found.MapHeight - 1, static_cast<int>(y / cell));
    for (int x = 0; x < uprightW; ++x) {
      const int mx = std::min(found.MapWidth - 1, static_cast<int>(x / cell));
      int sx = 0, sy = 0;
      OrientedSource(orientation, width, height, x, y, &sx, &sy);
      const uint16_t bin = binOfPixel[p.At(sx, sy)];
      if (bin == LeftOut) continue;
      const int c = rank[static_cast<size_t>(label[static_cast<size_t>(pointOfBin[bin])])];
      if (c >= 0) found.MapColors[static_cast<size_t>(my) * found.MapWidth + mx] |= 1u << c;
    }
  }
  // Each cell shows the pixel at its centre.
  for (int my = 0; my < found.MapHeight; ++my) {
    for (int mx = 0; mx < found.MapWidth; ++mx) {
      const int x = std::min(uprightW - 1, static_cast<int>((mx + 0.5) * cell));
      const int y = std::min(uprightH - 1, static_cast<int>((my + 0.5) * cell));
      int sx = 0, sy = 0;
      OrientedSource(orientation, width, height, x, y, &sx, &sy);
      uint8_t rgb[3];
      p.Rgb(p.At(sx, sy), rgb);
      std::copy(rgb, rgb + 3, &found.MapRgb[(static_cast<size_t>(my) * found.MapWidth + mx) * 3]);
    }
  }
  return found;
}

bool ParseImagePaletteOption(const std::string& option, const std::string& value,
                             ImagePaletteOptions* options, std::string* error) {
  if (option == "--image") {
    if (value.empty()) {
      *error = "invalid value '' for --image";
      return false;
    }
    options->Path = value;
    return true;
  }
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || end != value.c_str() + value.size() || n < 2 || n > MaxImageColors) {
    *error = "invalid value " + QuotedInput(value) + " for --colours (a whole number from 2 to " +
             std::to_string(MaxImageColors) + ")";
    return false;
  }
  options->Colors = static_cast<int>(n);
  return true;
}

bool CheckImagePaletteOptions(const ImagePaletteOptions& options, size_t colorCount,
                              std::string* error) {
  if (options.Path.empty()) {
    *error = "check: --colours counts the colours of --image, which is missing";
    return false;
  }
  if (colorCount != 0) {
    *error = "check: give colours or --image, not both";
    return false;
  }
  return true;
}

bool ColorsFromImage(const ImagePaletteOptions& options, ImagePalette* found,
                     std::vector<PaletteColor>* colors, std::string* error) {
  // More than an 8K screen holds; the picture and what is kept of each pixel take 6 bytes a
  // pixel, so this bounds the memory to about 200 MB.
  constexpr uint64_t MostPixels = uint64_t{1} << 25;
  ImageReader reader;
  ImageInfo info;
  if (!OpenImage(options.Path, MostPixels, &reader, &info, error) ||
      !StartImageRows(&reader, StripeLayout::Bgra8, error)) {
    // The image command's limit is an option; this one is not.
    static const std::string Option = " (--max-pixels)";
    if (error->size() > Option.size() &&
        error->compare(error->size() - Option.size(), Option.size(), Option) == 0) {
      error->replace(error->size() - Option.size(), Option.size(), " that check --image reads");
    }
    return false;
  }
  info.Layout = StripeLayout::Bgra8;
  ColorConversion toSrgb;
  if (!info.IccProfile.empty() &&
      !PrepareToSrgb(info.IccProfile, StripeLayout::Bgra8, &toSrgb, error)) {
    *error = "'" + options.Path + "': " + *error;
    return false;
  }
  UprightImage image;
  if (!DecodeUpright(&reader, info, toSrgb, &image, error)) return false;
  const int asked = options.Colors != 0 ? options.Colors : DefaultImageColors;
  *found = FindImagePalette(image.Pixels.data(), info.Width, info.Height, info.Orientation, asked);
  if (found->Colors.size() < 2) {
    *error = "'" + options.Path + "' holds fewer than two colours once its edges are left out";
    return false;
  }
  colors->clear();
  for (const ImagePaletteColor& c : found->Colors) {
    PaletteColor color;
    std::copy(c.Rgb, c.Rgb + 3, color.Rgb);
    color.Text = HexText(c.Rgb);
    colors->push_back(color);
  }
  return true;
}

namespace {

bool Confusable(const PaletteCheckRecord& check, int color, int kind, std::string* partners) {
  for (const PalettePair& pair : check.Pairs) {
    if (pair.Difference[kind] >= check.Threshold) continue;
    if (pair.First != color && pair.Second != color) continue;
    *partners += (partners->empty() ? "~" : ",") +
                 std::to_string((pair.First == color ? pair.Second : pair.First) + 1);
  }
  return !partners->empty();
}

}  // namespace

bool WriteImagePaletteSheet(const PaletteCheckRecord& check, const ImagePalette& found,
                            const std::string& imageName, double severity, int32_t simulationOption,
                            bool gamma, const std::string& path, std::string* error) {
  constexpr int scale = 2, pad = 16, gap = 16, column = ImagePaletteMapSide, swatchH = 40;
  constexpr int perRow = 8;  // 8 columns keep the sheet under 2,048 pixels wide
  const int line = GlyphHeight * scale;
  const int n = static_cast<int>(check.Colors.size());
  std::string rowLabels[VisionKindCount];
  int labelW = 0;
  for (int kind = 0; kind < VisionKindCount; ++kind) {
    // Normal vision and achromatopsia have no severity.
    rowLabels[kind] = VisionKindLabel(kind);
    if (kind != 0 && kind != AchromatopsiaKind)
      rowLabels[kind] += " " + PercentText(severity) + " %";
    labelW = std::max(labelW, TextWidth(rowLabels[kind], scale));
  }
  char threshold[32];
  std::snprintf(threshold, sizeof threshold, "%g", check.Threshold);
  // The file's own name, shortened: the title must not widen the sheet past 2,048 pixels.
  std::string name = imageName.substr(imageName.rfind('/') + 1);
  if (name.size() > 40) name = name.substr(0, 37) + "...";
  const std::string title = "Colours of " + name + ": " + MethodLabel(simulationOption) + ", " +
                            (gamma ? "screen values" : "linear light") +
                            "; framed: CIEDE2000 below " + threshold;
  const int columnsX = pad + labelW + gap;
  const int columns = std::min(n, perRow);
  const int rows = (n + perRow - 1) / perRow;
  // A block of columns: number and share, hex, the map, then a swatch per kind of vision.
  const int cellSize = std::max(1, column / std::max(found.MapWidth, found.MapHeight));
  const int mapH = cellSize * found.MapHeight;
  const int swatchesY = 2 * (line + 4) + mapH + gap;
  const int blockH = swatchesY + VisionKindCount * (swatchH + gap);
  const int width =
      std::max(columnsX + columns * (column + gap), pad + TextWidth(title, scale) + pad);
  const int height = pad + line + gap + rows * blockH + pad;
  SheetCanvas canvas;
  StartCanvas(&canvas, width, height, SheetBackground);
  DrawText(&canvas, pad, pad, title, scale, SheetInk);
  for (int i = 0; i < n; ++i) {
    const int x = columnsX + (i % perRow) * (column + gap);
    const int top = pad + line + gap + (i / perRow) * blockH;
    const double share = found.Counted ? 100.0 * found.Colors[i].Pixels / found.Counted : 0.0;
    char label[48];
    std::snprintf(label, sizeof label, "%d  %.0f %%", i + 1, share);
    DrawText(&canvas, x, top, label, scale, SheetInk);
    DrawText(&canvas, x, top + line + 4, HexText(check.Colors[i].Rgb), scale, SheetInk);
    // Where the colour lies: its cells in the picture's own colours, the rest faded towards a
    // grey far from the colour, so that even a white or a black shows.
    const uint8_t* rgb = check.Colors[i].Rgb;
    const bool light = rgb[0] * 2 + rgb[1] * 5 + rgb[2] > 8 * 140;
    const int fade = light ? 72 : 232;
    const int mapY = top + 2 * (line + 4);
    for (int my = 0; my < found.MapHeight; ++my) {
      for (int mx = 0; mx < found.MapWidth; ++mx) {
        const size_t m = static_cast<size_t>(my) * found.MapWidth + mx;
        const uint8_t* c = &found.MapRgb[m * 3];
        SheetColor shown{c[0], c[1], c[2]};
        if ((found.MapColors[m] >> i & 1) == 0) {
          const int grey = (c[0] * 2 + c[1] * 5 + c[2]) / 8;
          const uint8_t v = static_cast<uint8_t>((grey + 3 * fade) / 4);
          shown = {v, v, v};
        }
        FillBox(&canvas, x + mx * cellSize, mapY + my * cellSize, cellSize, cellSize, shown);
      }
    }
    for (int kind = 0; kind < VisionKindCount; ++kind) {
      const int y = top + swatchesY + kind * (swatchH + gap);
      if (i % perRow == 0) {
        DrawText(&canvas, pad, y + (swatchH - line) / 2, rowLabels[kind], scale, SheetInk);
      }
      std::string partners;
      if (Confusable(check, i, kind, &partners)) {
        FillBox(&canvas, x - 5, y - 5, column + 10, swatchH + 10, SheetInk);
        FillBox(&canvas, x - 2, y - 2, column + 4, swatchH + 4, {255, 255, 255});
      }
      const std::vector<uint8_t>& seen = check.Seen[kind][static_cast<size_t>(i)];
      FillBox(&canvas, x, y, column, swatchH, {seen[0], seen[1], seen[2]});
      if (!partners.empty()) {
        const size_t fits = static_cast<size_t>((column - 8) / (GlyphAdvance * scale));
        if (partners.size() > fits) partners = partners.substr(0, fits - 1) + "+";
        const bool dark = seen[0] * 2 + seen[1] * 5 + seen[2] < 8 * 128;
        DrawText(&canvas, x + 4, y + (swatchH - line) / 2, partners, scale,
                 dark ? SheetColor{255, 255, 255} : SheetInk);
      }
    }
  }
  if (!WriteCanvas(canvas, path, error)) return false;
  return true;
}
