#include "sim/upright_image.h"

#include <cstring>

#include "sim/exif.h"

void UprightImage::Row(int y, uint8_t* dst) const {
  int w = 0, h = 0;
  OrientedSize(Orientation, Width, Height, &w, &h);
  for (int x = 0; x < w; ++x, dst += PixelBytes) {
    int sx = 0, sy = 0;
    OrientedSource(Orientation, Width, Height, x, y, &sx, &sy);
    std::memcpy(dst, &Pixels[(static_cast<size_t>(sy) * Width + sx) * PixelBytes], PixelBytes);
  }
}

bool DecodeUpright(ImageReader* reader, const ImageInfo& in, const ColorConversion& toSrgb,
                   UprightImage* image, std::string* error) {
  image->Orientation = in.Orientation;
  image->Width = in.Width;
  image->Height = in.Height;
  image->PixelBytes = in.Layout == StripeLayout::Rgba16 ? 8 : 4;
  const size_t rowBytes = StripeRowBytes(in);
  image->Pixels.resize(rowBytes * static_cast<size_t>(in.Height));
  std::vector<uint8_t> packed(ReadRowBytes(*reader));
  for (int y = 0; y < in.Height; ++y) {
    uint8_t* row = image->Pixels.data() + static_cast<size_t>(y) * rowBytes;
    if (RowsNeedUnpacking(*reader)) {
      if (!ReadImageRows(reader, packed.data(), 1, error)) return false;
      UnpackImageRows(*reader, packed.data(), row, 1);
    } else if (!ReadImageRows(reader, row, 1, error)) {
      return false;
    }
    ConvertRowsToSrgb(toSrgb, row, in.Width, 1);
  }
  return true;
}
