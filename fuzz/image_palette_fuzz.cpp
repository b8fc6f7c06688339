// The main colours of any picture (check --image): the first bytes choose how many colours
// are asked, the orientation and the width, the rest are B, G, R, A pixels. At most the
// colours asked come out, most pixels first, every one found in the map, and the map is of the
// upright picture within its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sim/exif.h"
#include "sim/palette_from_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int asked = 2 + data[0] % (MaxImageColors - 1);
  const int orientation = 1 + data[1] % 8;
  const int width = 1 + data[2] % 64;
  const size_t pixels = (size - 3) / 4;
  const int height = static_cast<int>(pixels / static_cast<size_t>(width));
  if (height == 0) return 0;
  const std::vector<uint8_t> bgra(data + 3, data + 3 + static_cast<size_t>(width) * height * 4);
  const ImagePalette found = FindImagePalette(bgra.data(), width, height, orientation, asked);
  FUZZ_CHECK(found.Colors.size() <= static_cast<size_t>(asked));
  uint64_t counted = 0;
  for (size_t i = 0; i < found.Colors.size(); ++i) {
    FUZZ_CHECK(found.Colors[i].Pixels > 0);
    FUZZ_CHECK(i == 0 || found.Colors[i].Pixels <= found.Colors[i - 1].Pixels);
    counted += found.Colors[i].Pixels;
  }
  FUZZ_CHECK(counted <= found.Counted);
  FUZZ_CHECK(found.Counted + found.Edges <= static_cast<uint64_t>(width) * height);
  int uprightW = 0, uprightH = 0;
  OrientedSize(orientation, width, height, &uprightW, &uprightH);
  FUZZ_CHECK(found.MapWidth >= 1 && found.MapWidth <= ImagePaletteMapSide &&
             found.MapWidth <= uprightW);
  FUZZ_CHECK(found.MapHeight >= 1 && found.MapHeight <= ImagePaletteMapSide &&
             found.MapHeight <= uprightH);
  uint32_t seen = 0;
  for (const uint32_t cell : found.MapColors) seen |= cell;
  const uint32_t all = found.Colors.size() >= 32 ? ~0u : (1u << found.Colors.size()) - 1;
  FUZZ_CHECK(seen == all);
  return 0;
}
