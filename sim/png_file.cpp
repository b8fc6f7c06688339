#include "sim/png_file.h"

#include "sim/image_io.h"

namespace {

bool ReadWhole(const std::string& path, bool pngOnly, BgraImage* image, std::string* error) {
  ImageReader reader;
  ImageInfo info;
  if (!OpenImage(path, uint64_t{1} << 28, &reader, &info, error)) return false;
  if (pngOnly && info.Format != ImageFormat::Png) {
    *error = "'" + path + "' is not a PNG file";
    return false;
  }
  if (!StartImageRows(&reader, StripeLayout::Bgra8, error)) return false;
  std::vector<uint8_t> packed(ReadRowBytes(reader));
  const size_t rowBytes = static_cast<size_t>(info.Width) * 4;
  image->Width = info.Width;
  image->Height = info.Height;
  image->Pixels.clear();
  // Grown row by row, so that a header claiming far more rows than the file holds fails
  // before a buffer of its size exists.
  for (int y = 0; y < info.Height; ++y) {
    image->Pixels.resize(rowBytes * static_cast<size_t>(y + 1));
    uint8_t* row = image->Pixels.data() + rowBytes * static_cast<size_t>(y);
    if (!RowsNeedUnpacking(reader)) {
      if (!ReadImageRows(&reader, row, 1, error)) return false;
    } else {
      if (!ReadImageRows(&reader, packed.data(), 1, error)) return false;
      UnpackImageRows(reader, packed.data(), row, 1);
    }
  }
  return true;
}

}  // namespace

bool ReadPngFile(const std::string& path, BgraImage* image, std::string* error) {
  return ReadWhole(path, true, image, error);
}

bool ReadImageFile(const std::string& path, BgraImage* image, std::string* error) {
  return ReadWhole(path, false, image, error);
}
