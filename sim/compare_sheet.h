#pragma once

// The --compare sheet: the original and each chosen deficiency type side by side, each panel
// labelled with what it shows, with a gutter around every panel. The sheet is streamed in
// stripes of rows like any other output: each row of panels reads the input once more, unless
// the picture had to be decoded whole to be turned upright. The panels show it in sRGB.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/color_profile.h"
#include "sim/image_io.h"
#include "sim/recolor.h"
#include "sim/sheet_canvas.h"
#include "sim/upright_image.h"

struct ComparePanel {
  std::string Label;
  bool Original = false;
  Recoloring Color;  // unless Original
};

struct CompareSheetRecord {
  std::vector<ComparePanel> Panels;  // the original first, in reading order
  int Columns = 1;
  int PanelRows = 1;
  int ImageWidth = 0;
  int ImageHeight = 0;
  int Scale = 1;        // of the label font
  int Gutter = 0;       // around and between the panels
  int LabelHeight = 0;  // the band above each image
  int CellWidth = 0;    // the image, or its label where that is wider
  int Width = 0;
  int Height = 0;
  std::vector<SheetCanvas> Labels;  // each panel's label, as wide as its text
};

// The panels the options ask for: every type, or the one --mode names; the method, severity,
// linear light and a Daltonize or inverse step as given. False, with a message, for options
// the sheet cannot show.
bool PlanCompareSheet(CompareSheetRecord* sheet, std::string* error);

// Lays the panels out for an image of this size and draws the labels. False when the
// sheet would exceed what maxPixels allows for its panels.
bool LayOutCompareSheet(int imageWidth, int imageHeight, uint64_t maxPixels,
                        CompareSheetRecord* sheet, std::string* error);

// The input once for each row of panels: the caller's reader for the first, opened here for
// the others; or, for a picture turned upright, that whole image for every row.
struct CompareSources {
  ImageReader* First = nullptr;
  const UprightImage* Upright = nullptr;
  const ColorConversion* ToSrgb = nullptr;  // of rows read, not of the upright image
  std::vector<std::unique_ptr<ImageReader>> More;
  std::vector<uint8_t> Packed;
  std::vector<uint8_t> Row;
};

// upright, when given, is the picture decoded whole and stands in for every reader; toSrgb
// converts the rows read (it is not ready for an untagged image).
bool OpenCompareSources(const std::string& path, uint64_t maxPixels, StripeLayout layout,
                        const CompareSheetRecord& sheet, ImageReader* first,
                        const UprightImage* upright, const ColorConversion* toSrgb,
                        CompareSources* sources, std::string* error);

// Fills the stripe's rows of the sheet (Bgra8 or Rgba16), reading rows as they are needed.
bool FillCompareStripe(const CompareSheetRecord& sheet, StripeLayout layout,
                       CompareSources* sources, Stripe* stripe, std::string* error);
