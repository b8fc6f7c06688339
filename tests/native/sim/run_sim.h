#pragma once

// chromavue-sim run as a separate process, with standard output and error caught in files,
// for every test that runs the program.
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/native/sim/png_fixture.h"

struct SimRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
  long PeakKilobytes = 0;
};

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with stdout and stderr caught in files in dir; standard input is the file
// named, or empty.
inline SimRun RunSim(const std::filesystem::path& dir, const std::vector<std::string>& args,
                     const std::string& input = "/dev/null") {
  const std::filesystem::path out = dir / "stdout", err = dir / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open(input.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    static char program[] = CHROMAVUE_SIM_PATH;
    argv.push_back(program);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  SimRun run;
  run.PeakKilobytes = usage.ru_maxrss;
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadWhole(out);
  run.Err = ReadWhole(err);
  return run;
}

class SimProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "chromavue-sheet-test.XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    Dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  SimRun Run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    return RunSim(Dir, args, input);
  }

  std::string InDir(const std::string& name) { return (Dir / name).string(); }

  std::filesystem::path Dir;
};

// 8-bit RGBA files through libpng's simplified API.
inline bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
}

inline bool WritePng(const std::string& path, int width, const std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(rgba.size() / 4 / static_cast<size_t>(width));
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// Any PNG as R, G, B, A samples at the file's own depth (8-bit values 0-255, 16-bit values
// 0-65535), with no gamma step, and what the file stored.
struct PngSamples {
  std::vector<uint16_t> Samples;
  int Width = 0, Height = 0, ColorType = 0, BitDepth = 0;
};

inline bool ReadPngSamples(const std::string& path, PngSamples* out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out->ColorType = png_get_color_type(png, info);
  out->BitDepth = png_get_bit_depth(png, info);
  out->Width = static_cast<int>(png_get_image_width(png, info));
  out->Height = static_cast<int>(png_get_image_height(png, info));
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, out->BitDepth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<uint8_t> bytes(rowBytes * static_cast<size_t>(out->Height));
  for (int y = 0; y < out->Height; ++y) png_read_row(png, bytes.data() + y * rowBytes, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  const bool wide = out->BitDepth == 16;
  out->Samples.clear();
  for (size_t i = 0; i < bytes.size(); i += wide ? 2 : 1) {
    out->Samples.push_back(wide ? static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]) : bytes[i]);
  }
  return true;
}
