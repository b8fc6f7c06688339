#pragma once

// Test pictures written by libpng as they are stored: any colour type, depth and interlace.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A PNG written by libpng from rows of stored bytes (bytes: height rows one after another),
// with `extra` setting whatever else the file should carry (chunks, filters) before the
// header is written. An interlaced image hands libpng the whole rows once per pass.
inline bool WriteStoredPng(const std::string& path, int width, int height, int depth, int colorType,
                           const std::vector<uint8_t>& bytes, int interlace = 0,
                           const std::function<void(png_structp, png_infop)>& extra = nullptr) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (extra) extra(png, info);
  png_write_info(png, info);
  const int passes = interlace != 0 ? png_set_interlace_handling(png) : 1;
  const size_t rowBytes = bytes.size() / static_cast<size_t>(height);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      png_write_row(png, bytes.data() + static_cast<size_t>(y) * rowBytes);
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}
