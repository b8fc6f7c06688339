#include "sim/jpeg_join.h"

#include <cstring>

namespace {

constexpr uint8_t Soi = 0xD8, Eoi = 0xD9, Sos = 0xDA, Sof0 = 0xC0, Rst0 = 0xD0;

}  // namespace

bool SplitJpegStripe(const std::vector<uint8_t>& jpeg, JpegStripeParts* parts) {
  const size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != Soi) return false;
  if (jpeg[n - 2] != 0xFF || jpeg[n - 1] != Eoi) return false;
  size_t at = 2;
  parts->FrameBegin = 2;
  parts->HeightAt = 0;
  for (;;) {
    if (at + 4 > n || jpeg[at] != 0xFF) return false;
    const uint8_t marker = jpeg[at + 1];
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > n - 2) return false;
    if (marker == Sof0) {
      if (length < 8 || parts->HeightAt != 0) return false;
      parts->HeightAt = at + 5;
    } else if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC) {
      return false;  // not a baseline frame
    }
    at += 2 + length;
    if (marker == Sos) break;
  }
  if (parts->HeightAt == 0) return false;
  parts->DataBegin = at;
  parts->DataEnd = n - 2;
  return true;
}

void AppendJpegStripe(const std::vector<uint8_t>& jpeg, const JpegStripeParts& parts,
                      int firstMcuRow, int imageHeight, bool last, std::vector<uint8_t>* out) {
  if (firstMcuRow == 0) {
    const size_t frame = out->size();
    out->insert(out->end(), jpeg.begin() + static_cast<std::ptrdiff_t>(parts.FrameBegin),
                jpeg.begin() + static_cast<std::ptrdiff_t>(parts.DataBegin));
    uint8_t* height = out->data() + frame + (parts.HeightAt - parts.FrameBegin);
    height[0] = static_cast<uint8_t>(imageHeight >> 8);
    height[1] = static_cast<uint8_t>(imageHeight);
  } else {
    // The marker that ends the interval of the MCU row above (RST0 after the first row).
    out->push_back(0xFF);
    out->push_back(static_cast<uint8_t>(Rst0 + ((firstMcuRow - 1) & 7)));
  }
  const size_t data = out->size();
  out->insert(out->end(), jpeg.begin() + static_cast<std::ptrdiff_t>(parts.DataBegin),
              jpeg.begin() + static_cast<std::ptrdiff_t>(parts.DataEnd));
  if (firstMcuRow % 8 != 0) {
    // Entropy-coded data stuffs every 0xFF it holds with a zero, so 0xFF D0 to D7 are the
    // stripe's own restart markers, numbered from its first row.
    uint8_t* p = out->data() + data;
    uint8_t* const end = out->data() + out->size();
    while (p + 1 < end) {
      uint8_t* ff = static_cast<uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p - 1)));
      if (ff == nullptr) break;
      if ((ff[1] & 0xF8) == Rst0) ff[1] = static_cast<uint8_t>(Rst0 + ((ff[1] + firstMcuRow) & 7));
      p = ff + 2;
    }
  }
  if (last) {
    out->push_back(0xFF);
    out->push_back(Eoi);
  }
}
