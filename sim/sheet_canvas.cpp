#include "sim/sheet_canvas.h"

#include "sim/bitmap_font.h"
#include "sim/image_io.h"
#include "sim/output_file.h"

void StartCanvas(SheetCanvas* canvas, int width, int height, SheetColor background) {
  canvas->Width = width;
  canvas->Height = height;
  canvas->Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
  FillBox(canvas, 0, 0, width, height, background);
}

void FillBox(SheetCanvas* canvas, int x, int y, int width, int height, SheetColor color) {
  const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int x1 = x + width > canvas->Width ? canvas->Width : x + width;
  const int y1 = y + height > canvas->Height ? canvas->Height : y + height;
  for (int row = y0; row < y1; ++row) {
    uint8_t* p = canvas->Pixels.data() + (static_cast<size_t>(row) * canvas->Width + x0) * 4;
    for (int col = x0; col < x1; ++col, p += 4) {
      p[0] = color.B;
      p[1] = color.G;
      p[2] = color.R;
      p[3] = 255;
    }
  }
}

void DrawText(SheetCanvas* canvas, int x, int y, const std::string& text, int scale,
              SheetColor ink) {
  const int width = TextWidth(text, scale), height = GlyphHeight * scale;
  for (int dy = 0; dy < height; ++dy) {
    for (int dx = 0; dx < width; ++dx) {
      if (TextInk(text, scale, dx, dy)) FillBox(canvas, x + dx, y + dy, 1, 1, ink);
    }
  }
}

bool WriteCanvas(const SheetCanvas& canvas, const std::string& path, std::string* error) {
  ImageInfo info;
  info.Width = canvas.Width;
  info.Height = canvas.Height;
  info.Layout = StripeLayout::Bgra8;
  if (path != "-" && !ImageFormatFromExtension(path, &info.Format)) {
    *error = "'" + path + "' has no image extension (" + ImageExtensionList() + ")";
    return false;
  }
  EncodeOptions options;
  options.Lossless = true;
  OutputFile file;
  if (!OpenOutput(path, &file, error)) return false;
  ImageWriter writer;
  Stripe stripe;
  stripe.Rows = canvas.Height;
  stripe.Last = true;
  stripe.Pixels = canvas.Pixels;
  std::string why;
  bool written = BeginImage(file.File, info, options, &writer, &why);
  if (written) {
    PrepareStripe(writer, &stripe);
    written = CommitStripe(&writer, &stripe, &why) && EndImage(&writer, &why);
  }
  if (!written) {
    AbandonOutput(&file);
    *error = "cannot write '" + path + "': " + why;
    return false;
  }
  return FinishOutput(&file, error);
}
