// chromavue-sim's image readers on any file: each reader of the table gets every input, so
// one corpus of seeds in all formats serves them all. A reader either refuses with a
// message or gives an image whose pixels fill its size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sim/png_file.h"

namespace {

struct ImageReader {
  const char* Format;
  bool (*Read)(const std::string& path, BgraImage* image, std::string* error);
};

const ImageReader Readers[] = {
    {"PNG", ReadPngFile},
    {"PNG, JPEG or WebP", ReadImageFile},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = InputAsFile(data, size);
  for (const ImageReader& reader : Readers) {
    BgraImage image;
    std::string error;
    if (!reader.Read(path, &image, &error)) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    FUZZ_CHECK(image.Width > 0 && image.Height > 0);
    FUZZ_CHECK(image.Pixels.size() ==
               static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 4);
  }
  return 0;
}
