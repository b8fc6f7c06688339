// Inflates the image data (the joined IDAT chunks) of the PNG files named on the command line:
// zlib as libpng drives it (one row of output per call), zlib in one call, libdeflate in one
// call (it has no streaming interface, so it needs the whole compressed stream and the whole
// image in memory) and ISA-L streaming as chromavue-sim's PNG reader drives it (32 KiB of
// input and 64 KiB of output at a time). libdeflate and ISA-L are optional here.
//
//   bench_inflate [benchmark options] FILE.png...
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef CHROMAVUE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef CHROMAVUE_HAVE_ISAL
#include <isa-l/igzip_lib.h>

#include <memory>
#endif

namespace {

struct PngData {
  std::string Name;
  std::vector<uint8_t> Stream;  // the zlib stream
  size_t RowBytes = 0;          // with the filter byte
  size_t Height = 0;
};

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool Load(const char* path, PngData* png) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (file.size() < 33 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return false;
  const uint32_t width = BigEndian32(&file[16]);
  const int depth = file[24], type = file[25];
  const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : 4;
  if (file[28] != 0) return false;  // interlaced rows are not one per call
  png->Name = path;
  png->Height = BigEndian32(&file[20]);
  png->RowBytes = 1 + (static_cast<size_t>(width) * channels * depth + 7) / 8;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = BigEndian32(&file[at]);
    if (at + 12 + length > file.size()) return false;
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
      png->Stream.insert(png->Stream.end(), &file[at + 8], &file[at + 8] + length);
    }
    at += 12 + length;
  }
  return !png->Stream.empty();
}

void ZlibByRow(benchmark::State& state, const PngData* png) {
  std::vector<uint8_t> row(png->RowBytes);
  for (auto _ : state) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(png->Stream.data());
    z.avail_in = static_cast<uInt>(png->Stream.size());
    for (size_t y = 0; y < png->Height; ++y) {
      z.next_out = row.data();
      z.avail_out = static_cast<uInt>(row.size());
      if (inflate(&z, Z_SYNC_FLUSH) < 0) state.SkipWithError("zlib failed");
    }
    inflateEnd(&z);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * png->RowBytes * png->Height));
}

void ZlibWhole(benchmark::State& state, const PngData* png) {
  std::vector<uint8_t> image(png->RowBytes * png->Height);
  for (auto _ : state) {
    uLongf size = image.size();
    if (uncompress(image.data(), &size, png->Stream.data(), png->Stream.size()) != Z_OK) {
      state.SkipWithError("zlib failed");
    }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

#ifdef CHROMAVUE_HAVE_LIBDEFLATE
void LibdeflateWhole(benchmark::State& state, const PngData* png) {
  std::vector<uint8_t> image(png->RowBytes * png->Height);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t size = 0;
    if (libdeflate_zlib_decompress(d, png->Stream.data(), png->Stream.size(), image.data(),
                                   image.size(), &size) != LIBDEFLATE_SUCCESS) {
      state.SkipWithError("libdeflate failed");
    }
    benchmark::DoNotOptimize(image.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
#endif

#ifdef CHROMAVUE_HAVE_ISAL
void IsalStreaming(benchmark::State& state, const PngData* png) {
  std::vector<uint8_t> out(size_t{64} << 10);
  std::unique_ptr<inflate_state> s(new inflate_state);
  size_t total = 0;
  for (auto _ : state) {
    isal_inflate_init(s.get());
    s->crc_flag = ISAL_ZLIB;
    size_t at = 0;
    total = 0;
    while (s->block_state != ISAL_BLOCK_FINISH) {
      if (s->avail_in == 0 && at < png->Stream.size()) {
        const size_t piece = std::min(png->Stream.size() - at, size_t{32} << 10);
        s->next_in = const_cast<uint8_t*>(png->Stream.data() + at);
        s->avail_in = static_cast<uint32_t>(piece);
        at += piece;
      }
      s->next_out = out.data();
      s->avail_out = static_cast<uint32_t>(out.size());
      if (isal_inflate(s.get()) < 0) {
        state.SkipWithError("ISA-L failed");
        break;
      }
      total += out.size() - s->avail_out;
      if (s->avail_out == out.size() && s->avail_in == 0 && at == png->Stream.size()) {
        state.SkipWithError("ISA-L: the stream ends early");
        break;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (total != png->RowBytes * png->Height) state.SkipWithError("ISA-L: wrong size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * png->RowBytes * png->Height));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static std::vector<PngData> files;
  files.reserve(static_cast<size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    PngData png;
    if (!Load(argv[i], &png)) {
      std::fprintf(stderr, "bench_inflate: '%s' is not a non-interlaced PNG\n", argv[i]);
      return 2;
    }
    files.push_back(std::move(png));
  }
  for (const PngData& png : files) {
    benchmark::RegisterBenchmark(("zlib_by_row/" + png.Name).c_str(), ZlibByRow, &png);
    benchmark::RegisterBenchmark(("zlib_whole/" + png.Name).c_str(), ZlibWhole, &png);
#ifdef CHROMAVUE_HAVE_LIBDEFLATE
    benchmark::RegisterBenchmark(("libdeflate_whole/" + png.Name).c_str(), LibdeflateWhole, &png);
#endif
#ifdef CHROMAVUE_HAVE_ISAL
    benchmark::RegisterBenchmark(("isal_streaming/" + png.Name).c_str(), IsalStreaming, &png);
#endif
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
