#include "sim/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Larger images are refused rather than risk an allocation that cannot be met.
constexpr uint64_t MaxPixels = uint64_t{1} << 28;

// libpng reports errors by longjmp; the message is kept here for the caller.
struct PngErrorRecord {
  char Message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
  PngErrorRecord* record = static_cast<PngErrorRecord*>(png_get_error_ptr(png));
  std::snprintf(record->Message, sizeof record->Message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything between setjmp and the end is plain data or owned by the caller, so the
// longjmp of an error skips no destructor.
bool DecodePng(std::FILE* file, BgraImage* image, PngErrorRecord* failure) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  png_bytep* volatile rows = nullptr;  // volatile: set after setjmp, read after longjmp
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (static_cast<uint64_t>(width) * height > MaxPixels) {
    png_error(png, "image too large");
  }
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (hasTransparency) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    png_error(png, "unexpected pixel layout");
  }
  image->Width = static_cast<int>(width);
  image->Height = static_cast<int>(height);
  image->Pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * height));
  for (png_uint_32 y = 0; y < height; ++y) {
    rows[y] = image->Pixels.data() + static_cast<size_t>(y) * width * 4;
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_free(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool EncodePng(std::FILE* file, const BgraImage& image, PngErrorRecord* failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  png_bytep* volatile rows = nullptr;  // volatile: set after setjmp, read after longjmp
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width),
               static_cast<png_uint_32>(image.Height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * image.Height));
  for (int y = 0; y < image.Height; ++y) {
    rows[y] = const_cast<png_bytep>(image.Pixels.data()) + static_cast<size_t>(y) * image.Width * 4;
  }
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_free(png, rows);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReadPngFile(const std::string& path, BgraImage* image, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  png_byte signature[8] = {};
  const size_t got = std::fread(signature, 1, sizeof signature, file);
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    std::fclose(file);
    *error = "'" + path + "' is not a PNG file";
    return false;
  }
  std::rewind(file);
  PngErrorRecord failure{};
  const bool ok = DecodePng(file, image, &failure);
  std::fclose(file);
  if (!ok) {
    *error = "'" + path + "' is not a readable PNG file: " +
             (failure.Message[0] ? failure.Message : "out of memory");
  }
  return ok;
}

bool WritePngFileAtomically(const std::string& path, const BgraImage& image, std::string* error) {
  std::string temp = DirectoryOf(path) + "/." + BaseNameOf(path) + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    *error = "cannot create a file in '" + DirectoryOf(path) + "': " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the permissions a new file normally gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temp.c_str());
    *error = "cannot write '" + temp + "'";
    return false;
  }
  PngErrorRecord failure{};
  std::string cause;
  if (!EncodePng(file, image, &failure)) {
    cause = failure.Message[0] ? failure.Message : "out of memory";
  } else if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
    cause = std::strerror(errno);
  }
  if (std::fclose(file) != 0 && cause.empty()) cause = std::strerror(errno);
  if (cause.empty() && std::rename(temp.c_str(), path.c_str()) != 0) cause = std::strerror(errno);
  if (cause.empty()) return true;
  unlink(temp.c_str());
  *error = "cannot write '" + path + "': " + cause;
  return false;
}
