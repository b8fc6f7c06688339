#include "sim/compare_sheet.h"

#include <algorithm>
#include <cstring>

#include "sim/bitmap_font.h"
#include "sim/sim_options.h"
#include "sim/sim_transform.h"
#include "sim/vision_labels.h"
#include "transform/lens_transform.h"
#include "transform/transform_settings.h"

namespace {

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

size_t PixelBytes(StripeLayout layout) { return layout == StripeLayout::Rgba16 ? 8 : 4; }

// Bgra8 canvas pixels into a row of the layout.
void CopyCanvasRow(const uint8_t* bgra, StripeLayout layout, int width, uint8_t* dst) {
  if (layout != StripeLayout::Rgba16) {
    std::memcpy(dst, bgra, static_cast<size_t>(width) * 4);
    return;
  }
  for (int x = 0; x < width; ++x, bgra += 4, dst += 8) {
    const uint16_t rgba[4] = {
        static_cast<uint16_t>(bgra[2] * 257), static_cast<uint16_t>(bgra[1] * 257),
        static_cast<uint16_t>(bgra[0] * 257), static_cast<uint16_t>(bgra[3] * 257)};
    std::memcpy(dst, rgba, sizeof rgba);
  }
}

void FillBackground(StripeLayout layout, int width, uint8_t* dst) {
  const uint8_t background[4] = {SheetBackground.B, SheetBackground.G, SheetBackground.R, 255};
  for (int x = 0; x < width; ++x)
    CopyCanvasRow(background, layout, 1, dst + x * PixelBytes(layout));
}

bool ReadOneRow(ImageReader* reader, CompareSources* sources, std::string* error) {
  if (!RowsNeedUnpacking(*reader)) return ReadImageRows(reader, sources->Row.data(), 1, error);
  sources->Packed.resize(ReadRowBytes(*reader));
  if (!ReadImageRows(reader, sources->Packed.data(), 1, error)) return false;
  UnpackImageRows(*reader, sources->Packed.data(), sources->Row.data(), 1);
  return true;
}

}  // namespace

bool PlanCompareSheet(CompareSheetRecord* sheet, std::string* error) {
  const SimOptionsRecord& o = SimOptions;
  const bool oneType = o.ModeGiven && !o.AllTypes;
  if (oneType && o.Mode != Protan && o.Mode != Deutan && o.Mode != Tritan) {
    return Fail(error,
                "--compare shows deficiency types: give --mode protan, deutan, tritan or all");
  }
  *sheet = {};
  ComparePanel original;
  original.Label = "Original";
  original.Original = true;
  sheet->Panels.push_back(original);
  for (int32_t type = 1; type <= 3; ++type) {
    if (oneType && type != o.Mode) continue;
    ComparePanel panel;
    LensTransform typed;
    if (!RunSimTransformForType(type, &typed, error)) return false;
    std::memcpy(panel.Color.M, typed.Effect.M, sizeof panel.Color.M);
    panel.Color.Linear = o.Linear;
    panel.Label =
        SimulationLabel(type, o.Severity, o.SimulationOption, o.Linear, o.Daltonize, o.Inversion);
    sheet->Panels.push_back(panel);
  }
  sheet->Columns = 2;
  sheet->PanelRows = static_cast<int>((sheet->Panels.size() + 1) / 2);
  return true;
}

bool LayOutCompareSheet(int imageWidth, int imageHeight, uint64_t maxPixels,
                        CompareSheetRecord* sheet, std::string* error) {
  CompareSheetRecord& s = *sheet;
  s.ImageWidth = imageWidth;
  s.ImageHeight = imageHeight;
  // Labels grow with the picture so that they stay readable beside it on screen.
  s.Scale = std::max(1, std::min(4, (imageWidth + 160) / 320));
  int labelWidth = 0;
  for (;; --s.Scale) {
    labelWidth = 0;
    for (const ComparePanel& panel : s.Panels) {
      labelWidth = std::max(labelWidth, TextWidth(panel.Label, s.Scale));
    }
    // Smaller labels rather than a sheet wider than its pictures.
    if (s.Scale == 1 || labelWidth <= imageWidth) break;
  }
  s.Gutter = 8 * s.Scale;
  s.LabelHeight = (GlyphHeight + 4) * s.Scale;
  s.CellWidth = std::max(imageWidth, labelWidth);
  const uint64_t width = static_cast<uint64_t>(s.Columns) * s.CellWidth +
                         static_cast<uint64_t>(s.Columns + 1) * s.Gutter;
  const uint64_t height = static_cast<uint64_t>(s.PanelRows) * (s.LabelHeight + imageHeight) +
                          static_cast<uint64_t>(s.PanelRows + 1) * s.Gutter;
  const uint64_t allowed = maxPixels * (s.Panels.size() + 1);
  if (width > (1u << 24) || height > (1u << 30) || width * height > allowed) {
    return Fail(error, "the sheet would be too large");
  }
  s.Width = static_cast<int>(width);
  s.Height = static_cast<int>(height);
  s.Labels.assign(s.Panels.size(), SheetCanvas());
  for (size_t p = 0; p < s.Panels.size(); ++p) {
    const std::string& label = s.Panels[p].Label;
    StartCanvas(&s.Labels[p], std::min(TextWidth(label, s.Scale), s.CellWidth), s.LabelHeight,
                SheetBackground);
    DrawText(&s.Labels[p], 0, 2 * s.Scale, label, s.Scale, SheetInk);
  }
  return true;
}

bool OpenCompareSources(const std::string& path, uint64_t maxPixels, StripeLayout layout,
                        const CompareSheetRecord& sheet, ImageReader* first,
                        const UprightImage* upright, const ColorConversion* toSrgb,
                        CompareSources* sources, std::string* error) {
  sources->First = first;
  sources->Upright = upright;
  sources->ToSrgb = toSrgb;
  sources->More.clear();
  for (int row = 1; upright == nullptr && row < sheet.PanelRows; ++row) {
    sources->More.push_back(std::make_unique<ImageReader>());
    ImageInfo again;
    if (!OpenImage(path, maxPixels, sources->More.back().get(), &again, error) ||
        !StartImageRows(sources->More.back().get(), layout, error)) {
      return false;
    }
  }
  sources->Row.resize(static_cast<size_t>(sheet.ImageWidth) * PixelBytes(layout));
  return true;
}

bool FillCompareStripe(const CompareSheetRecord& sheet, StripeLayout layout,
                       CompareSources* sources, Stripe* stripe, std::string* error) {
  const size_t pixel = PixelBytes(layout);
  const size_t rowBytes = static_cast<size_t>(sheet.Width) * pixel;
  const int block = sheet.Gutter + sheet.LabelHeight + sheet.ImageHeight;
  stripe->Pixels.resize(rowBytes * static_cast<size_t>(stripe->Rows));
  for (int y = 0; y < stripe->Rows; ++y) {
    uint8_t* dst = stripe->Pixels.data() + static_cast<size_t>(y) * rowBytes;
    const int sheetRow = stripe->FirstRow + y;
    const int panelRow = sheetRow / block;
    const int within = sheetRow % block - sheet.Gutter;
    if (panelRow >= sheet.PanelRows || within < 0) {
      FillBackground(layout, sheet.Width, dst);
    } else if (within < sheet.LabelHeight) {
      FillBackground(layout, sheet.Width, dst);
      for (int column = 0; column < sheet.Columns; ++column) {
        const size_t index = static_cast<size_t>(panelRow * sheet.Columns + column);
        if (index >= sheet.Labels.size()) break;
        const SheetCanvas& label = sheet.Labels[index];
        const int left = sheet.Gutter + column * (sheet.CellWidth + sheet.Gutter);
        CopyCanvasRow(label.Pixels.data() + static_cast<size_t>(within) * label.Width * 4, layout,
                      label.Width, dst + static_cast<size_t>(left) * pixel);
      }
    } else {
      if (sources->Upright != nullptr) {
        sources->Upright->Row(within - sheet.LabelHeight, sources->Row.data());
      } else {
        ImageReader* reader = panelRow == 0 ? sources->First : sources->More[panelRow - 1].get();
        if (!ReadOneRow(reader, sources, error)) return false;
        if (sources->ToSrgb != nullptr) {
          ConvertRowsToSrgb(*sources->ToSrgb, sources->Row.data(), sheet.ImageWidth, 1);
        }
      }
      FillBackground(layout, sheet.Width, dst);
      for (int column = 0; column < sheet.Columns; ++column) {
        const size_t index = static_cast<size_t>(panelRow * sheet.Columns + column);
        if (index >= sheet.Panels.size()) break;
        uint8_t* cell =
            dst +
            static_cast<size_t>(sheet.Gutter + column * (sheet.CellWidth + sheet.Gutter)) * pixel;
        std::memcpy(cell, sources->Row.data(), sources->Row.size());
        const ComparePanel& panel = sheet.Panels[index];
        if (!panel.Original) RecolorRows(panel.Color, layout, cell, sheet.ImageWidth, 1);
      }
    }
  }
  return true;
}
