// Decodes each PNG named on the command line with libpng on one thread, as stored (no
// transforms), and throws the rows away: the floor that chromavue-sim's one-image time is
// measured against (run both as whole processes, e.g. under /usr/bin/time).
//
//   png_decode_floor FILE.png...
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

bool Decode(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    if (!Decode(argv[i])) {
      std::fprintf(stderr, "png_decode_floor: cannot decode %s\n", argv[i]);
      failed = 1;
    }
  }
  return failed;
}
