#include "sim/png_fast_read.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> FastEnabled{true};
std::atomic<int> FastKind{-1};  // -1: the best the processor runs
std::atomic<uint64_t> Started{0};

constexpr size_t InputBytes = size_t{32} << 10;
constexpr size_t MinOutputBytes = size_t{64} << 10;

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

const char* InflateFailure(int code) {
  switch (code) {
    case ISAL_INVALID_BLOCK:
      return "IDAT: invalid block type";
    case ISAL_INVALID_SYMBOL:
      return "IDAT: invalid code";
    case ISAL_INVALID_LOOKBACK:
      return "IDAT: invalid distance too far back";
    case ISAL_INCORRECT_CHECKSUM:
      return "IDAT: incorrect data check";
    default:
      return "IDAT: damaged compressed data";
  }
}

}  // namespace

struct PngFastRows::State {
  inflate_state Inflate;
};

void SetPngFastRead(bool enabled, UnfilterKind kind) {
  FastEnabled = enabled;
  FastKind = static_cast<int>(kind);
}

bool PngFastReadEnabled() { return FastEnabled; }

UnfilterKind PngFastReadUnfilterKind() {
  const int chosen = FastKind;
  const UnfilterKind kind = static_cast<UnfilterKind>(chosen);
  return chosen < 0 || !UnfilterKindRuns(kind) ? BestUnfilterKind() : kind;
}

uint64_t PngFastReadImagesStarted() { return Started; }

PngFastRows::~PngFastRows() = default;

std::unique_ptr<PngFastRows> PngFastRows::Create(std::FILE* file, uint32_t firstLength,
                                                 uint32_t width, uint32_t height, int channels,
                                                 int depth, std::string* error) {
  *error = "out of memory";
  std::unique_ptr<PngFastRows> rows(new (std::nothrow) PngFastRows);
  if (!rows) return nullptr;
  rows->File_ = file;
  rows->Bpp_ = channels * depth / 8;
  rows->RowBytes_ = static_cast<size_t>(width) * static_cast<size_t>(rows->Bpp_);
  rows->RowsLeft_ = height;
  rows->Kind_ = PngFastReadUnfilterKind();
  rows->ChunkLeft_ = firstLength;
  rows->Crc_ = crc32_gzip_refl(0, reinterpret_cast<const uint8_t*>("IDAT"), 4);
  rows->InCap_ = InputBytes;
  rows->OutCap_ = rows->RowBytes_ + 1 > MinOutputBytes ? rows->RowBytes_ + 1 : MinOutputBytes;
  rows->State_.reset(new (std::nothrow) State);
  rows->In_.reset(new (std::nothrow) uint8_t[rows->InCap_]);
  rows->Out_.reset(new (std::nothrow) uint8_t[rows->OutCap_]);
  rows->Prev_.reset(new (std::nothrow) uint8_t[rows->RowBytes_]());  // zeros above the top
  if (!rows->State_ || !rows->In_ || !rows->Out_ || !rows->Prev_) return nullptr;
  isal_inflate_init(&rows->State_->Inflate);
  // The zlib header is checked here as zlib and libpng check it; ISA-L sees the deflate data
  // and verifies the Adler-32 after it, with the full 32 KiB window whatever the header says.
  rows->State_->Inflate.crc_flag = ISAL_ZLIB_NO_HDR_VER;
  ++Started;
  return rows;
}

// Reads more image data into the input, moving on to the next IDAT chunk where this one is
// used up (checking its CRC); false at the end of the file or of the IDAT chunks.
bool PngFastRows::NextInput(std::string* error) {
  while (ChunkLeft_ == 0) {
    if (!EndChunk(error)) return false;
    uint8_t head[8];
    if (std::fread(head, 1, sizeof head, File_) != sizeof head) {
      *error = "Read Error";
      return false;
    }
    const uint32_t length = BigEndian32(head);
    if (std::memcmp(head + 4, "IDAT", 4) != 0) {
      *error = "Not enough image data";
      return false;
    }
    if (length > 0x7FFFFFFFu) {
      *error = "PNG unsigned integer out of range";
      return false;
    }
    ChunkLeft_ = length;
    Crc_ = crc32_gzip_refl(0, head + 4, 4);
  }
  const size_t want = ChunkLeft_ < InCap_ ? ChunkLeft_ : InCap_;
  if (std::fread(In_.get(), 1, want, File_) != want) {
    *error = "Read Error";
    return false;
  }
  Crc_ = crc32_gzip_refl(Crc_, In_.get(), want);
  ChunkLeft_ -= static_cast<uint32_t>(want);
  inflate_state& s = State_->Inflate;
  s.next_in = In_.get();
  s.avail_in = static_cast<uint32_t>(want);
  return true;
}

// The current chunk's CRC, once its data is all read.
bool PngFastRows::EndChunk(std::string* error) {
  uint8_t crc[4];
  if (std::fread(crc, 1, sizeof crc, File_) != sizeof crc) {
    *error = "Read Error";
    return false;
  }
  if (BigEndian32(crc) != Crc_) {
    *error = "IDAT: CRC error";
    return false;
  }
  return true;
}

bool PngFastRows::Inflate(uint8_t* out, size_t room, size_t* produced, std::string* error) {
  inflate_state& s = State_->Inflate;
  *produced = 0;
  while (HeaderHave_ < 2) {
    if (s.avail_in == 0) return true;  // the caller supplies input
    Header_[HeaderHave_++] = *s.next_in++;
    --s.avail_in;
    if (HeaderHave_ < 2) continue;
    const unsigned cmf = Header_[0], flg = Header_[1];
    if ((cmf << 8 | flg) % 31 != 0) {
      *error = "IDAT: incorrect header check";
      return false;
    }
    if ((cmf & 15) != 8) {
      *error = "IDAT: unknown compression method";
      return false;
    }
    if ((cmf >> 4) > 7) {
      *error = "IDAT: invalid window size";
      return false;
    }
    if ((flg & 0x20) != 0) {
      *error = "IDAT: missing LZ dictionary";
      return false;
    }
  }
  s.next_out = out;
  s.avail_out = static_cast<uint32_t>(room);
  const int result = isal_inflate(&s);
  *produced = room - s.avail_out;
  if (result < 0) {
    *error = InflateFailure(result);
    return false;
  }
  if (s.block_state == ISAL_BLOCK_FINISH) StreamEnded_ = true;
  return true;
}

// Adds to the output, or ends the stream; reads input as needed.
bool PngFastRows::Pump(std::string* error) {
  for (;;) {
    if (OutStart_ > 0) {
      std::memmove(Out_.get(), Out_.get() + OutStart_, OutEnd_ - OutStart_);
      OutEnd_ -= OutStart_;
      OutStart_ = 0;
    }
    size_t produced = 0;
    if (!Inflate(Out_.get() + OutEnd_, OutCap_ - OutEnd_, &produced, error)) return false;
    OutEnd_ += produced;
    if (produced > 0 || StreamEnded_) return true;
    if (!NextInput(error)) return false;
  }
}

bool PngFastRows::ReadRows(uint8_t* dst, int rows, std::string* error) {
  if (rows <= 0 || static_cast<uint32_t>(rows) > RowsLeft_) {
    *error = "rows past the end";
    return false;
  }
  const uint8_t* prev = Prev_.get();
  for (int y = 0; y < rows; ++y) {
    while (OutEnd_ - OutStart_ < RowBytes_ + 1) {
      if (StreamEnded_) {
        *error = "Not enough image data";
        return false;
      }
      if (!Pump(error)) return false;
    }
    const uint8_t* raw = Out_.get() + OutStart_;
    if (raw[0] > 4) {
      *error = "bad adaptive filter value";
      return false;
    }
    uint8_t* row = dst + static_cast<size_t>(y) * RowBytes_;
    UnfilterRow(Kind_, raw[0], raw + 1, prev, row, RowBytes_, Bpp_);
    prev = row;
    OutStart_ += RowBytes_ + 1;
  }
  std::memcpy(Prev_.get(), prev, RowBytes_);
  RowsLeft_ -= static_cast<uint32_t>(rows);
  return RowsLeft_ > 0 || Finish(error);
}

// As libpng ends the image: the stream is inflated to its end with what follows the last row
// thrown away (a damaged end after complete rows is tolerated, as libpng tolerates it), but
// image data that stops short of the stream's end is refused; then the CRC of the chunk where
// the stream ended. The chunks after it are not read.
bool PngFastRows::Finish(std::string* error) {
  std::string ignored;
  while (!StreamEnded_) {
    OutStart_ = OutEnd_ = 0;
    size_t produced = 0;
    if (!Inflate(Out_.get(), OutCap_, &produced, &ignored)) break;
    if (produced > 0 || StreamEnded_) continue;
    if (!NextInput(error)) return false;
  }
  while (ChunkLeft_ > 0) {
    const size_t want = ChunkLeft_ < InCap_ ? ChunkLeft_ : InCap_;
    if (std::fread(In_.get(), 1, want, File_) != want) {
      *error = "Read Error";
      return false;
    }
    Crc_ = crc32_gzip_refl(Crc_, In_.get(), want);
    ChunkLeft_ -= static_cast<uint32_t>(want);
  }
  State_->Inflate.avail_in = 0;
  return EndChunk(error);
}
