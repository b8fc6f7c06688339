#pragma once

// Reverses PNG's row filters (None, Sub, Up, Average, Paeth) for 1 to 8 bytes per pixel:
// a scalar reference and SSE2 and AVX2 versions that give the same bytes, the fastest the
// processor runs chosen at run time.

#include <cstddef>
#include <cstdint>

enum class UnfilterKind { Scalar, Sse2, Avx2 };

// The fastest kind this processor runs (SSE2 is the x86-64 baseline).
UnfilterKind BestUnfilterKind();
bool UnfilterKindRuns(UnfilterKind kind);

// out = raw with filter (0 to 4) undone against prev, the row above as reconstructed (all
// zeros above the first row); bpp is the bytes per pixel rounded up (1 to 8). raw, prev and
// out are rowBytes long and out overlaps neither.
void UnfilterRow(UnfilterKind kind, int filter, const uint8_t* raw, const uint8_t* prev,
                 uint8_t* out, size_t rowBytes, int bpp);
