// chromavue-sim's image reader on any file: the striped reader that the image command uses,
// which tells PNG, JPEG and WebP apart by their content, so one corpus of seeds in all
// formats serves them all. It either refuses with a message or delivers every row of its
// size; a colour profile it carries is prepared and applied as the image command does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sim/color_profile.h"
#include "sim/image_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = InputAsFile(data, size);
  ImageReader reader;
  ImageInfo info;
  std::string error;
  if (!OpenImage(path, uint64_t{1} << 28, &reader, &info, &error) ||
      !StartImageRows(&reader, StripeLayout::Bgra8, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(info.Width > 0 && info.Height > 0);
  ColorConversion toSrgb;
  if (!info.IccProfile.empty()) {
    std::string refused;
    FUZZ_CHECK(PrepareToSrgb(info.IccProfile, StripeLayout::Bgra8, &toSrgb, &refused) ||
               !refused.empty());
  }
  // One row at a time, so that a header claiming far more rows than the file holds fails
  // before memory of its size is in use.
  std::vector<uint8_t> read(ReadRowBytes(reader)), row(static_cast<size_t>(info.Width) * 4);
  for (int y = 0; y < info.Height; ++y) {
    if (!ReadImageRows(&reader, read.data(), 1, &error)) {
      FUZZ_CHECK(!error.empty());
      return 0;
    }
    if (RowsNeedUnpacking(reader)) {
      UnpackImageRows(reader, read.data(), row.data(), 1);
      ConvertRowsToSrgb(toSrgb, row.data(), info.Width, 1);
    } else {
      ConvertRowsToSrgb(toSrgb, read.data(), info.Width, 1);
    }
  }
  return 0;
}
