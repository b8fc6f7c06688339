#include "sim/stripe_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#ifdef CHROMAVUE_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace {

// One raw-deflate stream per thread and level, reset for each stripe: setting one up costs
// more than compressing a small stripe.
struct ZlibDeflater {
  z_stream Z{};
  int Level = -1;
  ~ZlibDeflater() {
    if (Level >= 0) deflateEnd(&Z);
  }
};

bool ZlibPiece(int level, const uint8_t* data, size_t size, bool last, std::vector<uint8_t>* out) {
  thread_local ZlibDeflater d;
  if (d.Level != level) {
    if (d.Level >= 0) deflateEnd(&d.Z);
    d.Z = z_stream{};
    d.Level =
        deflateInit2(&d.Z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK ? level : -1;
  } else {
    deflateReset(&d.Z);
  }
  if (d.Level < 0) return false;
  z_stream& z = d.Z;
  const size_t start = out->size();
  out->resize(start + deflateBound(&z, size) + 16);
  z.next_in = const_cast<Bytef*>(data);
  z.next_out = out->data() + start;
  int result = Z_OK;
  size_t left = size;
  // zlib counts in 32 bits: feed it in parts.
  do {
    const uInt part = static_cast<uInt>(std::min<size_t>(left, UINT_MAX / 2));
    z.avail_in = part;
    left -= part;
    z.avail_out = static_cast<uInt>(std::min<size_t>(
        UINT_MAX / 2, out->size() - static_cast<size_t>(z.next_out - out->data())));
    result = deflate(&z, left > 0 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
  } while (left > 0 && result == Z_OK && z.avail_in == 0);
  const bool done = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
  if (!done) {
    out->resize(start);
    return false;
  }
  out->resize(static_cast<size_t>(z.next_out - out->data()));
  return true;
}

#ifdef CHROMAVUE_HAVE_ISAL
// Room for the piece: incompressible data is stored, a few bytes per 64 KiB block more.
size_t PieceBound(size_t size) { return size + size / 1024 + 1024; }

// ISA-L's levels need a buffer of their own (its hash tables and tokens), kept per thread; the
// small size: the large one cost 3.5 MiB of peak memory on a 12 MP image for 0.1 % of size.
bool IsalPiece(int level, const uint8_t* data, size_t size, bool last, std::vector<uint8_t>* out) {
  static const uint32_t LevelBufferBytes[4] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_SMALL,
                                               ISAL_DEF_LVL2_SMALL, ISAL_DEF_LVL3_SMALL};
  struct Deflater {
    isal_zstream Z;
    std::unique_ptr<uint8_t[]> LevelBuffer;
    uint32_t LevelBufferSize = 0;
  };
  thread_local std::unique_ptr<Deflater> d;
  if (!d) d.reset(new Deflater);
  const uint32_t want = LevelBufferBytes[level];
  if (d->LevelBufferSize < want) {
    d->LevelBuffer.reset(new uint8_t[want]);
    d->LevelBufferSize = want;
  }
  isal_zstream& z = d->Z;
  // isal_deflate_init leaves the input and output fields as they were: start from zeros.
  std::memset(&z, 0, sizeof z);
  isal_deflate_init(&z);
  z.level = static_cast<uint32_t>(level);
  z.level_buf = d->LevelBuffer.get();
  z.level_buf_size = want;
  z.gzip_flag = IGZIP_DEFLATE;
  z.next_in = const_cast<uint8_t*>(data);
  const size_t start = out->size();
  out->resize(start + PieceBound(size));
  size_t written = start;
  size_t left = size;
  for (;;) {
    // ISA-L counts in 32 bits too.
    const uint32_t part = static_cast<uint32_t>(std::min<size_t>(left, UINT32_MAX / 2));
    z.avail_in = part;
    left -= part;
    z.end_of_stream = last && left == 0;
    z.flush = left == 0 && !last ? SYNC_FLUSH : NO_FLUSH;
    do {
      if (out->size() - written < 64) out->resize(out->size() + out->size() / 2 + 1024);
      z.next_out = out->data() + written;
      z.avail_out = static_cast<uint32_t>(std::min<size_t>(UINT32_MAX / 2, out->size() - written));
      if (isal_deflate(&z) != COMP_OK) {
        out->resize(start);
        return false;
      }
      written = static_cast<size_t>(z.next_out - out->data());
      // All output is out once ISA-L leaves room in the buffer with no input left.
    } while (z.avail_in > 0 || z.avail_out == 0);
    if (left == 0) break;
  }
  if (last && z.internal_state.state != ZSTATE_END) {
    out->resize(start);
    return false;
  }
  out->resize(written);
  return true;
}
#endif

}  // namespace

DeflateLibrary PreferredDeflateLibrary() {
#ifdef CHROMAVUE_HAVE_ISAL
  return DeflateLibrary::Isal;
#else
  return DeflateLibrary::Zlib;
#endif
}

bool HaveDeflateLibrary(DeflateLibrary library) {
  return library == DeflateLibrary::Zlib || library == PreferredDeflateLibrary();
}

int IsalLevelFor(int compression) {
  // 1 to 6 onto ISA-L's four (the README gives the sizes each gives on photos); 5, the
  // default, its best.
  static const int Levels[10] = {-1, 0, 1, 1, 2, 3, 3, -1, -1, -1};
  return Levels[std::clamp(compression, 0, 9)];
}

bool DeflatePiece(DeflateLibrary library, int compression, const uint8_t* data, size_t size,
                  bool last, std::vector<uint8_t>* out) {
  compression = std::clamp(compression, 0, 9);
#ifdef CHROMAVUE_HAVE_ISAL
  if (library == DeflateLibrary::Isal && IsalLevelFor(compression) >= 0) {
    return IsalPiece(IsalLevelFor(compression), data, size, last, out);
  }
#else
  (void)library;
#endif
  return ZlibPiece(compression, data, size, last, out);
}

uint32_t Adler32Of(uint32_t adler, const uint8_t* data, size_t size) {
#ifdef CHROMAVUE_HAVE_ISAL
  return isal_adler32(adler, data, size);
#else
  return static_cast<uint32_t>(adler32_z(adler, data, size));
#endif
}

uint32_t Crc32Of(uint32_t crc, const uint8_t* data, size_t size) {
#ifdef CHROMAVUE_HAVE_ISAL
  return crc32_gzip_refl(crc, data, size);
#else
  return static_cast<uint32_t>(crc32_z(crc, data, size));
#endif
}
