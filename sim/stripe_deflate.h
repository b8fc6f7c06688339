#pragma once

// Deflate for stripes compressed apart and joined into one zlib stream: each stripe's piece
// starts without history and, unless it ends the stream, ends on a byte boundary after an
// empty stored block (a sync flush), so the pieces simply follow each other. Intel ISA-L
// where the build found it (many times faster than zlib at about the same size), zlib
// otherwise. Safe on any thread: each keeps its own compressor.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class DeflateLibrary : int32_t { Zlib = 0, Isal = 1 };

// ISA-L when built with it, else zlib.
DeflateLibrary PreferredDeflateLibrary();
bool HaveDeflateLibrary(DeflateLibrary library);

// The ISA-L level (0 to 3) a --compression of 1 to 6 runs at; -1 where zlib runs at that
// level instead whatever the library: 0 (stored: ISA-L has no level that only stores) and 7
// to 9, for the smallest files at zlib's speed.
int IsalLevelFor(int compression);

// ISA-L's level 3 reads past the end of its input (it crashed where the data ended at the end
// of a page): callers leave this many readable bytes after the data they pass.
constexpr size_t DeflateReadAhead = 64;

// Appends the raw deflate piece of data at compression (0 to 9) to *out. False when the
// library failed (out of memory); *out is then as it was.
bool DeflatePiece(DeflateLibrary library, int compression, const uint8_t* data, size_t size,
                  bool last, std::vector<uint8_t>* out);

// Adler-32 of data continuing from adler (1: of nothing so far), and the CRC-32 of PNG chunks
// and gzip continuing from crc (0: of nothing): ISA-L's where built with it, else zlib's.
uint32_t Adler32Of(uint32_t adler, const uint8_t* data, size_t size);
uint32_t Crc32Of(uint32_t crc, const uint8_t* data, size_t size);
