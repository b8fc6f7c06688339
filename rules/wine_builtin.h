#pragma once

// Wine's own DLLs say so in their DOS header: the text "Wine builtin DLL" right after the
// 64-byte header, in the stub before the PE header. Such a DLL may export a function that
// only aborts the process, so the program treats it as no DLL at all where Windows would
// have the real one. Portable, so the byte rule is tested natively.

#include <cstddef>
#include <cstdint>

// The DOS header's fixed part; its last field (e_lfanew, at 0x3C) is where the PE header
// starts.
constexpr size_t DosHeaderSize = 64;

// True when `image` (its first `size` bytes, all readable) is a PE image whose DOS stub
// holds Wine's builtin marker, the PE header following it within those bytes. Reads
// nothing outside them.
bool IsWineBuiltinImage(const uint8_t* image, size_t size);
