// The XMP edit made for an upright output, on any text: what comes out is the packet with
// some of its text taken out, never added to or reordered, and a packet that names no
// orientation comes out as it went in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sim/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string out = XmpWithoutOrientation(in);
  if (in.find("tiff:Orientation") == std::string::npos) FUZZ_CHECK(out == in);
  // A subsequence of the input.
  size_t at = 0;
  for (const char c : out) {
    while (at < in.size() && in[at] != c) ++at;
    FUZZ_CHECK(at < in.size());
    ++at;
  }
  return 0;
}
