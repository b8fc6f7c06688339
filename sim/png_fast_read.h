#pragma once

// The image data of the common PNG (not interlaced, 8 or 16 bits of grey, grey and alpha, RGB
// or RGBA) read without libpng: the IDAT chunks and their CRCs read here, inflated with ISA-L
// and unfiltered with SSE2 or AVX2. libpng reads the chunks before the image data and every
// other kind of PNG. Rows come out as the file stores them, as libpng gives them untransformed.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "sim/png_unfilter.h"

class PngFastRows {
 public:
  ~PngFastRows();
  // The file is positioned at the data of the first IDAT chunk, firstLength bytes long; rows
  // of width pixels, channels samples of depth (8 or 16) bits (libpng has checked that
  // chunk's header). Null, with error set, when out of memory.
  static std::unique_ptr<PngFastRows> Create(std::FILE* file, uint32_t firstLength, uint32_t width,
                                             uint32_t height, int channels, int depth,
                                             std::string* error);
  // The next rows, rowBytes each, into dst. After the last row the rest of the image data is
  // read and its CRC checked. On failure error says why (libpng's words where it has them).
  bool ReadRows(uint8_t* dst, int rows, std::string* error);
  size_t RowBytes() const { return RowBytes_; }

 private:
  PngFastRows() = default;
  bool NextInput(std::string* error);
  bool Inflate(uint8_t* out, size_t room, size_t* produced, std::string* error);
  bool Pump(std::string* error);
  bool Finish(std::string* error);
  bool EndChunk(std::string* error);

  struct State;
  std::FILE* File_ = nullptr;
  size_t RowBytes_ = 0;
  int Bpp_ = 1;
  uint32_t RowsLeft_ = 0;
  uint32_t ChunkLeft_ = 0;  // data bytes of the current IDAT chunk not yet read
  uint32_t Crc_ = 0;        // of the current chunk's type and data so far
  bool StreamEnded_ = false;
  int HeaderHave_ = 0;  // zlib header bytes seen
  uint8_t Header_[2] = {};
  std::unique_ptr<State> State_;
  std::unique_ptr<uint8_t[]> In_, Out_, Prev_;
  size_t InCap_ = 0, OutCap_ = 0, OutStart_ = 0, OutEnd_ = 0;
  UnfilterKind Kind_ = UnfilterKind::Scalar;
};

// Off makes libpng read every PNG, and kind chooses the unfilter (both for the tests and the
// benchmarks); on and BestUnfilterKind() by default.
void SetPngFastRead(bool enabled, UnfilterKind kind);
bool PngFastReadEnabled();
UnfilterKind PngFastReadUnfilterKind();
// How many images this process has started reading here, so that a test can tell which
// reader served.
uint64_t PngFastReadImagesStarted();
