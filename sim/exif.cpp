#include "sim/exif.h"

namespace {

struct TiffReader {
  const uint8_t* Data;
  size_t Size;
  bool Big;  // "MM": Motorola order
  bool Get16(size_t at, uint32_t* v) const {
    if (at > Size || Size - at < 2) return false;
    *v = Big ? (Data[at] << 8 | Data[at + 1]) : (Data[at + 1] << 8 | Data[at]);
    return true;
  }
  bool Get32(size_t at, uint32_t* v) const {
    uint32_t a = 0, b = 0;
    if (!Get16(at, &a) || !Get16(at + 2, &b)) return false;
    *v = Big ? (a << 16 | b) : (b << 16 | a);
    return true;
  }
};

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t v, bool big) {
  (*out)[at] = static_cast<uint8_t>(big ? v >> 8 : v);
  (*out)[at + 1] = static_cast<uint8_t>(big ? v : v >> 8);
}

void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v, bool big) {
  Put16(out, at + (big ? 0 : 2), v >> 16, big);
  Put16(out, at + (big ? 2 : 0), v & 0xFFFF, big);
}

void Zero(std::vector<uint8_t>* out, size_t at, size_t n) {
  for (size_t i = at; i < at + n && i < out->size(); ++i) (*out)[i] = 0;
}

}  // namespace

int ExifOrientation(const uint8_t* tiff, size_t size) {
  if (tiff == nullptr || size < 8) return 1;
  TiffReader r{tiff, size, tiff[0] == 'M'};
  if (!((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'))) return 1;
  uint32_t magic = 0, ifd = 0, count = 0;
  if (!r.Get16(2, &magic) || magic != 42 || !r.Get32(4, &ifd) || !r.Get16(ifd, &count)) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = static_cast<size_t>(ifd) + 2 + static_cast<size_t>(i) * 12;
    uint32_t tag = 0, type = 0, value = 0;
    if (!r.Get16(entry, &tag) || !r.Get16(entry + 2, &type)) return 1;
    if (tag != 274) continue;
    if (type != 3 || !r.Get16(entry + 8, &value)) return 1;  // SHORT, held in the entry
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

void OrientedSize(int orientation, int width, int height, int* outWidth, int* outHeight) {
  const bool swap = orientation >= 5 && orientation <= 8;
  *outWidth = swap ? height : width;
  *outHeight = swap ? width : height;
}

namespace {

// Where an IFD lies: its entry count, its entries and the next IFD's offset.
struct IfdSpan {
  size_t At = 0, End = 0;
  uint32_t Count = 0;
  bool Overlaps(size_t from, size_t to) const { return from < End && At < to; }
};

// An IFD after the header with every entry and the next offset in the block.
bool ReadIfdSpan(const TiffReader& r, uint32_t at, IfdSpan* span) {
  if (at < 8 || !r.Get16(at, &span->Count)) return false;
  span->At = at;
  span->End = static_cast<size_t>(at) + 2 + static_cast<size_t>(span->Count) * 12 + 4;
  return span->End <= r.Size;
}

}  // namespace

std::vector<uint8_t> ExifWithoutOrientation(const uint8_t* tiff, size_t size) {
  if (tiff == nullptr || size < 8 || size > (size_t{1} << 30)) return {};
  if (!((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M'))) return {};
  const bool big = tiff[0] == 'M';
  TiffReader r{tiff, size, big};
  uint32_t magic = 0, ifd = 0, next = 0;
  IfdSpan ifd0;
  if (!r.Get16(2, &magic) || magic != 42 || !r.Get32(4, &ifd) || !ReadIfdSpan(r, ifd, &ifd0) ||
      !r.Get32(ifd0.End - 4, &next)) {
    return {};
  }
  const uint32_t count = ifd0.Count;
  std::vector<uint8_t> out(tiff, tiff + size);
  if (next != 0) {
    // IFD1: the thumbnail. Its image (JPEGInterchangeFormat and its length) and the IFD go;
    // what they would zero must lie after the header and outside IFD0.
    IfdSpan ifd1;
    if (!ReadIfdSpan(r, next, &ifd1) || ifd1.Overlaps(ifd0.At, ifd0.End)) return {};
    uint32_t offset = 0, length = 0;
    for (uint32_t i = 0; i < ifd1.Count; ++i) {
      const size_t entry = ifd1.At + 2 + static_cast<size_t>(i) * 12;
      uint32_t tag = 0, value = 0;
      if (!r.Get16(entry, &tag) || !r.Get32(entry + 8, &value)) return {};
      if (tag == 0x0201) offset = value;
      if (tag == 0x0202) length = value;
    }
    if (offset != 0 && length != 0) {
      if (offset < 8 || offset >= size || length > size - offset ||
          ifd0.Overlaps(offset, static_cast<size_t>(offset) + length)) {
        return {};
      }
      Zero(&out, offset, length);
    }
    Zero(&out, ifd1.At, ifd1.End - ifd1.At);
  }
  // IFD0 anew at the (word-aligned) end, without the orientation, with no next IFD.
  size_t at = out.size() + (out.size() & 1);
  out.resize(at, 0);
  const size_t fresh = at;
  out.resize(at + 2);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = static_cast<size_t>(ifd) + 2 + static_cast<size_t>(i) * 12;
    uint32_t tag = 0;
    if (!r.Get16(entry, &tag)) return {};
    if (tag == 274) continue;
    out.insert(out.end(), tiff + entry, tiff + entry + 12);
    ++kept;
  }
  out.resize(out.size() + 4, 0);
  Put16(&out, fresh, kept, big);
  Zero(&out, ifd0.At, ifd0.End - ifd0.At);
  Put32(&out, 4, static_cast<uint32_t>(fresh), big);
  return out;
}

std::string XmpWithoutOrientation(std::string xmp) {
  // One pass: what is kept is copied to out, so a packet with many orientations costs no
  // more than one with one.
  static const char Name[] = "tiff:Orientation";
  static const char Close[] = "</tiff:Orientation>";
  const size_t nameLength = sizeof Name - 1, closeLength = sizeof Close - 1;
  size_t at = xmp.find(Name);
  if (at == std::string::npos) return xmp;
  std::string out;
  out.reserve(xmp.size());
  size_t copied = 0;  // xmp before this is in out (or dropped)
  for (; at != std::string::npos; at = xmp.find(Name, at + 1)) {
    if (at < copied) continue;
    size_t from = at, to = 0;  // the text dropped: [from, to)
    if (at > 0 && xmp[at - 1] == '<') {
      // <tiff:Orientation>6</tiff:Orientation>
      const size_t end = xmp.find(Close, at);
      if (end == std::string::npos) break;
      from = at - 1;
      to = end + closeLength;
    } else {
      // tiff:Orientation="6" (or '6'), with the space before it; a longer name is not it
      size_t equals = at + nameLength;
      while (equals < xmp.size() && xmp[equals] == ' ') ++equals;
      if (equals >= xmp.size() || xmp[equals] != '=') continue;
      const size_t quote = xmp.find_first_of("\"'", equals);
      const size_t close = quote == std::string::npos ? quote : xmp.find(xmp[quote], quote + 1);
      if (close == std::string::npos) break;
      if (at > copied && xmp[at - 1] == ' ') from = at - 1;
      to = close + 1;
    }
    out.append(xmp, copied, from - copied);
    copied = to;
    at = to - 1;
  }
  out.append(xmp, copied, std::string::npos);
  return out;
}
