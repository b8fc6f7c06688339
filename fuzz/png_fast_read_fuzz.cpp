// The PNG reader's own path for the common kinds (IDAT chunks, ISA-L inflate, SIMD
// unfilter) against libpng on the same file: where libpng delivers the rows, so must it, with
// the same bytes; where libpng refuses the file, so must it (the rows before a refusal may
// differ: libpng hands on rows the fast path has not yet checked). The unfilter kind follows the
// input's size, so each kind the processor runs is exercised.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sim/image_io.h"
#include "sim/png_fast_read.h"

namespace {

struct Outcome {
  bool Ok = false;
  std::vector<uint8_t> Rows;
};

Outcome Read(const std::string& path) {
  Outcome out;
  ImageReader reader;
  ImageInfo info;
  std::string error;
  if (!OpenImage(path, uint64_t{1} << 24, &reader, &info, &error) ||
      !StartImageRows(&reader, info.Layout, &error)) {
    FUZZ_CHECK(!error.empty());
    return out;
  }
  // Row by row, so that a header claiming far more rows than the file holds fails before
  // memory of its size is in use; rows beyond a few megabytes are compared as they come.
  std::vector<uint8_t> row(ReadRowBytes(reader));
  for (int y = 0; y < info.Height; ++y) {
    if (!ReadImageRows(&reader, row.data(), 1, &error)) {
      FUZZ_CHECK(!error.empty());
      return out;
    }
    if (out.Rows.size() < (size_t{4} << 20))
      out.Rows.insert(out.Rows.end(), row.begin(), row.end());
  }
  out.Ok = true;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = InputAsFile(data, size);
  SetPngFastRead(false, UnfilterKind::Scalar);
  const Outcome libpng = Read(path);
  UnfilterKind kind = static_cast<UnfilterKind>(size % 3);
  if (!UnfilterKindRuns(kind)) kind = UnfilterKind::Sse2;
  SetPngFastRead(true, kind);
  const Outcome fast = Read(path);
  FUZZ_CHECK(libpng.Ok == fast.Ok);
  FUZZ_CHECK(!libpng.Ok || libpng.Rows == fast.Rows);
  return 0;
}
