#pragma once

// The little of EXIF that chromavue-sim reads: the orientation (TIFF tag 274) of IFD0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The orientation 1 to 8 of an EXIF block (a TIFF header onwards: "II*\0" or "MM\0*"), or 1
// when it has none or is damaged.
int ExifOrientation(const uint8_t* tiff, size_t size);

// The same block with no orientation and no thumbnail (IFD1 and its image), for an output
// whose pixels are upright; empty when the block is damaged (an IFD, an entry or the
// thumbnail outside the block or inside the header, IFD1 or the thumbnail overlapping IFD0).
// IFD0 is written anew at the end without the orientation, so that every offset into the
// block, maker notes included, stays valid; the old IFD0 and the thumbnail are zeroed.
std::vector<uint8_t> ExifWithoutOrientation(const uint8_t* tiff, size_t size);

// An XMP packet without its tiff:Orientation (as an attribute or an element), in one pass.
std::string XmpWithoutOrientation(std::string xmp);

// The size an image of width x height has once turned upright (5 to 8 swap the two).
void OrientedSize(int orientation, int width, int height, int* outWidth, int* outHeight);

// Where the pixel (x, y) of the upright image lies in the stored image of width x height.
inline void OrientedSource(int orientation, int width, int height, int x, int y, int* sx, int* sy) {
  switch (orientation) {
    case 2:
      *sx = width - 1 - x, *sy = y;
      break;
    case 3:
      *sx = width - 1 - x, *sy = height - 1 - y;
      break;
    case 4:
      *sx = x, *sy = height - 1 - y;
      break;
    case 5:
      *sx = y, *sy = x;
      break;
    case 6:
      *sx = y, *sy = height - 1 - x;
      break;
    case 7:
      *sx = width - 1 - y, *sy = height - 1 - x;
      break;
    case 8:
      *sx = width - 1 - y, *sy = x;
      break;
    default:
      *sx = x, *sy = y;
      break;
  }
}
