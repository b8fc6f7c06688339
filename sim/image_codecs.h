#pragma once

// What image_io.cpp shares with the codec files: the reader's and writer's state and each
// codec's operations. Nothing outside sim/image_*.cpp includes this.

#include <csetjmp>
#include <cstdio>
#include <string>

#include "sim/image_io.h"

struct ImageReaderState {
  ImageFormat Format = ImageFormat::Png;
  std::FILE* File = nullptr;
  bool OwnsFile = false;
  std::string Name;  // as the user gave it, for messages
  uint64_t MaxPixels = 0;
  ImageInfo Info;
  StripeLayout Layout = StripeLayout::Bgra8;
  int RowsRead = 0;
  // Non-zero when rows arrive as the file stores them (PackedChannels samples of PackedDepth
  // bits) and UnpackImageRows turns them into the layout.
  size_t PackedRowBytes = 0;
  int PackedChannels = 0;
  int PackedDepth = 8;
  void* Codec = nullptr;  // the codec's own state
  void (*CloseCodec)(ImageReaderState* state) = nullptr;
};

struct ImageWriterState {
  std::FILE* File = nullptr;
  ImageInfo Info;
  EncodeOptions Options;
  int RowsWritten = 0;
  StripeRowsWanted WantedRows;  // set by begin
  void* Codec = nullptr;
  void (*CloseCodec)(ImageWriterState* state) = nullptr;
};

// The eight bytes every PNG file starts with.
extern const uint8_t PngSignature[8];

// Each codec: open reads the header into state->Info (the file is positioned at its start);
// start sets the row layout; read delivers rows. Errors are whole sentences about the file.
bool PngOpen(ImageReaderState* state, std::string* error);
bool PngStart(ImageReaderState* state, std::string* error);
bool PngReadRows(ImageReaderState* state, uint8_t* dst, int rows, std::string* error);
void PngUnpack(const ImageReaderState& state, const uint8_t* src, uint8_t* dst, int rows);
bool PngBegin(ImageWriterState* state, std::string* error);
void PngPrepare(const ImageWriterState& state, Stripe* stripe);
bool PngCommit(ImageWriterState* state, Stripe* stripe, std::string* error);
bool PngEnd(ImageWriterState* state, std::string* error);

bool JpegOpen(ImageReaderState* state, std::string* error);
bool JpegStart(ImageReaderState* state, std::string* error);
bool JpegReadRows(ImageReaderState* state, uint8_t* dst, int rows, std::string* error);
bool JpegBegin(ImageWriterState* state, std::string* error);
void JpegPrepare(const ImageWriterState& state, Stripe* stripe);
bool JpegCommit(ImageWriterState* state, Stripe* stripe, std::string* error);
bool JpegEnd(ImageWriterState* state, std::string* error);

bool WebpOpen(ImageReaderState* state, std::string* error);
bool WebpStart(ImageReaderState* state, std::string* error);
bool WebpReadRows(ImageReaderState* state, uint8_t* dst, int rows, std::string* error);
bool WebpBegin(ImageWriterState* state, std::string* error);
bool WebpCommit(ImageWriterState* state, Stripe* stripe, std::string* error);
bool WebpEnd(ImageWriterState* state, std::string* error);

// "'NAME' is not a readable KIND file: DETAIL".
std::string UnreadableMessage(const ImageReaderState& state, const char* kind,
                              const std::string& detail);

// Takes the ICC profile a reader found into state->Info once it has checked that the profile
// fits the image (CheckColorProfile, with state->Info.Grey); if not, says so naming the file.
bool TakeColorProfile(ImageReaderState* state, const uint8_t* profile, size_t size,
                      std::string* error);

// Whether an image of width x height is within the reader's --max-pixels; if not, says so.
bool WithinPixelLimit(const ImageReaderState& state, uint64_t width, uint64_t height,
                      std::string* error);
