#pragma once

// `check --image FILE --colours N`: the main colours of a picture (a screenshot, a rendered
// chart), found in OKLab, a perceptual space, so that they can be checked as a palette; and
// where each lies, for the sheet.
//
// Anti-aliased edges are left out: a pixel that lies in colour between its two neighbours
// on some line through it (left and right, above and below, or a diagonal), those neighbours
// being clearly apart, is a mix of the two and no colour of the picture. The pixels left are
// counted in a histogram and clustered by k-means (weighted, with a fixed start, so the same
// picture always gives the same colours); each colour found is the commonest exact colour at
// the heart of its cluster, so a flat chart colour comes out exactly as drawn.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/palette_check.h"

constexpr int DefaultImageColors = 8;
constexpr int MaxImageColors = 32;

struct ImagePaletteOptions {
  std::string Path;  // --image
  int Colors = 0;    // --colours; 0: not given (DefaultImageColors)
};

struct ImagePaletteColor {
  uint8_t Rgb[3] = {};
  uint64_t Pixels = 0;  // in its cluster
};

struct ImagePalette {
  std::vector<ImagePaletteColor> Colors;  // most pixels first
  uint64_t Counted = 0;                   // opaque pixels that are not edges
  uint64_t Edges = 0;                     // left out as mixes
  // The upright picture shrunk to MapWidth x MapHeight (R, G, B per cell), and for each cell
  // a bit per colour found in it.
  int MapWidth = 0, MapHeight = 0;
  std::vector<uint8_t> MapRgb;
  std::vector<uint32_t> MapColors;
};

// The longest side of the map.
constexpr int ImagePaletteMapSide = 128;

// At most `colours` main colours of a picture of B, G, R, A rows (sRGB, as stored, with its
// EXIF orientation for the map). Clusters closer than a just-noticeable step are one colour
// and stray ones (under a thousandth of the pixels) are dropped, so a picture of three flat
// colours gives three whatever is asked.
ImagePalette FindImagePalette(const uint8_t* bgra, int width, int height, int orientation,
                              int colors);

// For ParseCheckOptions: the value of --image or --colours.
bool ParseImagePaletteOption(const std::string& option, const std::string& value,
                             ImagePaletteOptions* options, std::string* error);
// Once every argument is read: --image stands instead of colours, and --colours needs it.
bool CheckImagePaletteOptions(const ImagePaletteOptions& options, size_t colorCount,
                              std::string* error);

// Reads the picture (converted to sRGB by its profile) and finds its colours, as the
// palette to check. False with one line in *error for a file that cannot be used.
bool ColorsFromImage(const ImagePaletteOptions& options, ImagePalette* found,
                     std::vector<PaletteColor>* colors, std::string* error);

// The sheet of a picture's colours: each colour with a map of where it lies, and beneath it
// the colour as each kind of vision sees it, framed where some pair is confusable.
bool WriteImagePaletteSheet(const PaletteCheckRecord& check, const ImagePalette& found,
                            const std::string& imageName, double severity, int32_t simulationOption,
                            bool gamma, const std::string& path, std::string* error);
