// The EXIF edit made for an upright output, on any block: the orientation read, and the block
// rewritten without it and its thumbnail. A rewritten block keeps the header it had, reads as
// upright and is itself a block the edit accepts; a refused one is empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sim/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int orientation = ExifOrientation(data, size);
  FUZZ_CHECK(orientation >= 1 && orientation <= 8);
  const std::vector<uint8_t> out = ExifWithoutOrientation(data, size);
  if (out.empty()) return 0;
  FUZZ_CHECK(out.size() >= size);
  FUZZ_CHECK(std::memcmp(out.data(), data, 4) == 0);  // byte order and magic
  FUZZ_CHECK(ExifOrientation(out.data(), out.size()) == 1);
  FUZZ_CHECK(!ExifWithoutOrientation(out.data(), out.size()).empty());
  return 0;
}
