#pragma once

// What the fuzz targets share: inputs as files for readers that take a path, and checks
// that libFuzzer reports as crashes.

#include <cstddef>
#include <cstdint>
#include <string>

// A path that opens to exactly these bytes. One memory file per process, rewritten for each
// input, so no disk is touched and readers run unchanged.
std::string InputAsFile(const uint8_t* data, size_t size);

// Ends the run with the message on stderr; libFuzzer keeps the input as a crash.
[[noreturn]] void FuzzFailure(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : FuzzFailure(#condition, __FILE__, __LINE__))

// Every kernel path this CPU has, on a fixed set of pixels, lies within 1 of the
// double-precision reference for the matrix.
void CheckKernelPaths(const float m[5][5]);
