// The linear-light kernel against its double reference, and the reference against the
// sRGB curves of IEC 61966-2-1 written here apart from the kernel's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "transform/pixel_kernel.h"

namespace {

struct Matrix5 {
  float M[5][5];
};

Matrix5 Identity() {
  Matrix5 m{};
  for (int i = 0; i < 5; ++i) m.M[i][i] = 1.0f;
  return m;
}

// Rows of a 3x3 (output R, G, B) into the 5x5 layout (column = output), alpha passed.
Matrix5 FromRows(const double (&r)[3][3]) {
  Matrix5 m = Identity();
  for (int out = 0; out < 3; ++out)
    for (int in = 0; in < 3; ++in) m.M[in][out] = static_cast<float>(r[out][in]);
  return m;
}

const PixelKernelPath AllPaths[] = {PixelKernelPath::Auto, PixelKernelPath::Scalar,
                                    PixelKernelPath::Sse2, PixelKernelPath::Avx2};

const char* PathName(PixelKernelPath path) {
  return path == PixelKernelPath::Auto     ? "auto"
         : path == PixelKernelPath::Scalar ? "scalar"
         : path == PixelKernelPath::Sse2   ? "sse2"
                                           : "avx2";
}

double Decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double Encode(double v) {
  v = std::min(1.0, std::max(0.0, v));
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

constexpr uint8_t Canary = 0xA5;

// BGRA pixels with a stride; the padding holds a canary.
struct Image {
  int Width = 0;
  int Height = 0;
  size_t Stride = 0;
  std::vector<uint8_t> Bytes;
};

Image Blank(int width, int height, size_t padding) {
  Image image;
  image.Width = width;
  image.Height = height;
  image.Stride = 4 * static_cast<size_t>(width) + padding;
  image.Bytes.assign(image.Stride * height, Canary);
  return image;
}

Image Random(int width, int height, size_t padding, std::mt19937& rng) {
  Image image = Blank(width, height, padding);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 4 * width; ++x) image.Bytes[y * image.Stride + x] = rng() & 0xFF;
  return image;
}

// One pixel per colour, B, G, R, A in memory.
Image FromColors(const std::vector<std::array<uint8_t, 4>>& bgra) {
  Image image = Blank(static_cast<int>(bgra.size()), 1, 0);
  for (size_t i = 0; i < bgra.size(); ++i) std::memcpy(&image.Bytes[4 * i], bgra[i].data(), 4);
  return image;
}

Image Reference(const Matrix5& m, const Image& src) {
  Image out = Blank(src.Width, src.Height, 0);
  ApplyColorEffectLinearReference(m.M, src.Bytes.data(), src.Stride, out.Bytes.data(), out.Stride,
                                  src.Width, src.Height);
  return out;
}

Image Kernel(PixelKernelPath path, const Matrix5& m, const Image& src, size_t padding = 0) {
  Image out = Blank(src.Width, src.Height, padding);
  ApplyColorEffectLinearPath(path, m.M, src.Bytes.data(), src.Stride, out.Bytes.data(), out.Stride,
                             src.Width, src.Height);
  return out;
}

int MaxDifference(const Image& a, const Image& b) {
  int worst = 0;
  for (int y = 0; y < a.Height; ++y)
    for (int x = 0; x < 4 * a.Width; ++x)
      worst = std::max(worst, std::abs(a.Bytes[y * a.Stride + x] - b.Bytes[y * b.Stride + x]));
  return worst;
}

bool PaddingIntact(const Image& image) {
  for (int y = 0; y < image.Height; ++y)
    for (size_t x = 4 * static_cast<size_t>(image.Width); x < image.Stride; ++x)
      if (image.Bytes[y * image.Stride + x] != Canary) return false;
  return true;
}

// Machado, Oliveira & Fernandes (2009), deutan, severity 1.0.
const double MachadoDeutan[3][3] = {{0.367322, 0.860646, -0.227968},
                                    {0.280085, 0.672501, 0.047413},
                                    {-0.011820, 0.042940, 0.968881}};

struct NamedMatrix {
  std::string Name;
  Matrix5 M;
};

std::vector<NamedMatrix> Matrices() {
  std::vector<NamedMatrix> list;
  list.push_back({"identity", Identity()});
  list.push_back({"machado deutan", FromRows(MachadoDeutan)});
  Matrix5 offsets = FromRows(MachadoDeutan);
  offsets.M[4][0] = 0.05f;
  offsets.M[4][2] = -0.3f;
  list.push_back({"offsets", offsets});
  Matrix5 alpha = FromRows(MachadoDeutan);
  alpha.M[3][0] = 0.4f;  // alpha into red
  alpha.M[1][3] = 0.5f;  // green into alpha
  alpha.M[3][3] = 0.5f;
  alpha.M[4][3] = 0.1f;
  list.push_back({"alpha column", alpha});
  Matrix5 invert = Identity();
  for (int i = 0; i < 3; ++i) {
    invert.M[i][i] = -1.0f;
    invert.M[4][i] = 1.0f;
  }
  list.push_back({"invert", invert});
  // Large weights that cancel, still on the float paths.
  Matrix5 cancel = Identity();
  cancel.M[0][0] = 20.5f;
  cancel.M[1][0] = -20.0f;
  cancel.M[2][1] = 15.0f;
  cancel.M[1][1] = -14.25f;
  list.push_back({"cancelling", cancel});
  // A near-singular inverse: computed in double.
  Matrix5 huge = Identity();
  huge.M[0][0] = 8.0e5f;
  huge.M[1][0] = -7.99999e5f;
  huge.M[0][1] = -3.0e6f;
  huge.M[1][1] = 3.0e6f;
  list.push_back({"near-singular", huge});
  Matrix5 nan = Identity();
  nan.M[0][2] = std::numeric_limits<float>::quiet_NaN();
  nan.M[4][1] = std::numeric_limits<float>::infinity();
  list.push_back({"non-finite", nan});
  return list;
}

class PixelKernelLinearTest : public ::testing::Test {
 protected:
  std::mt19937 Rng{20261218u};
};

TEST_F(PixelKernelLinearTest, ReferenceFollowsTheSrgbCurves) {
  // Expected codes from the curves written above.
  struct Case {
    const char* Name;
    double Scale;  // every colour channel times this in linear light
    uint8_t In;
    uint8_t Out;
  };
  const Case cases[] = {
      {"half of white", 0.5, 255, 188},  // 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354
      {"half of mid grey", 0.5, 128, 92},        {"near black stays linear", 0.5, 8, 4},
      {"twice a dark grey", 2.0, 50, 71},        {"clipped", 3.0, 200, 255},
      {"negative clips to black", -1.0, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Matrix5 m = Identity();
    for (int i = 0; i < 3; ++i) m.M[i][i] = static_cast<float>(c.Scale);
    const Image src = FromColors({{c.In, c.In, c.In, 77}});
    const Image out = Reference(m, src);
    const int expected = static_cast<int>(Encode(c.Scale * Decode(c.In / 255.0)) * 255.0 + 0.5);
    EXPECT_EQ(expected, c.Out);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out.Bytes[k], c.Out) << k;
    EXPECT_EQ(out.Bytes[3], 77);
  }
  // A whole matrix on every 8-bit level of each channel.
  const Matrix5 m = FromRows(MachadoDeutan);
  std::vector<std::array<uint8_t, 4>> colors;
  for (int v = 0; v < 256; ++v) {
    colors.push_back({static_cast<uint8_t>(v), 0, 0, 255});
    colors.push_back({0, static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), 255});
  }
  const Image src = FromColors(colors);
  const Image out = Reference(m, src);
  for (size_t p = 0; p < colors.size(); ++p) {
    const uint8_t* s = &src.Bytes[4 * p];
    const double lin[3] = {Decode(s[2] / 255.0), Decode(s[1] / 255.0), Decode(s[0] / 255.0)};
    for (int r = 0; r < 3; ++r) {
      const double v = MachadoDeutan[r][0] * lin[0] + MachadoDeutan[r][1] * lin[1] +
                       MachadoDeutan[r][2] * lin[2];
      EXPECT_NEAR(out.Bytes[4 * p + 2 - r], Encode(v) * 255.0, 0.5 + 1e-4) << p << " row " << r;
    }
  }
}

TEST_F(PixelKernelLinearTest, EveryPathStaysWithinOneOfTheReferenceOnATableOfColors) {
  // Primaries, secondaries, greys, the dark end where the curve is steepest, and alphas.
  std::vector<std::array<uint8_t, 4>> colors;
  const uint8_t levels[] = {0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 20, 50, 64, 127, 128, 188, 254, 255};
  for (uint8_t b : levels)
    for (uint8_t g : levels)
      for (uint8_t r : {0, 1, 3, 11, 128, 255})
        colors.push_back({b, g, r, static_cast<uint8_t>((b * 7 + g) & 0xFF)});
  const Image src = FromColors(colors);
  for (const NamedMatrix& m : Matrices()) {
    const Image ref = Reference(m.M, src);
    for (PixelKernelPath path : AllPaths) {
      SCOPED_TRACE(m.Name + " " + PathName(path));
      EXPECT_LE(MaxDifference(Kernel(path, m.M, src), ref), 1);
    }
  }
}

TEST_F(PixelKernelLinearTest, IdentityAndAlphaAreExactOnEveryPath) {
  // Every 8-bit level survives the decode and encode tables unchanged.
  std::vector<std::array<uint8_t, 4>> colors;
  for (int v = 0; v < 256; ++v) {
    const uint8_t c = static_cast<uint8_t>(v);
    colors.push_back({c, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v * 3), c});
  }
  const Image src = FromColors(colors);
  for (PixelKernelPath path : AllPaths) {
    SCOPED_TRACE(PathName(path));
    EXPECT_EQ(Kernel(path, Identity(), src).Bytes, src.Bytes);
  }
}

TEST_F(PixelKernelLinearTest, EveryPathStaysWithinOneOnRandomImagesAndMatrices) {
  std::uniform_real_distribution<float> weight(-1.5f, 1.5f);
  std::uniform_real_distribution<float> offset(-0.5f, 0.5f);
  for (int trial = 0; trial < 12; ++trial) {
    Matrix5 m = Identity();
    const bool alpha = trial % 3 == 2;
    for (int j = 0; j < (alpha ? 4 : 3); ++j) {
      for (int i = 0; i < (alpha ? 4 : 3); ++i) m.M[i][j] = weight(Rng);
      m.M[4][j] = offset(Rng);
    }
    // Widths around every vector length, so each path's tail is exercised.
    const int width = 1 + trial * 3;
    const Image src = Random(width, 9, trial % 2 ? 12 : 0, Rng);
    const Image ref = Reference(m, src);
    for (PixelKernelPath path : AllPaths) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " " << PathName(path));
      const Image out = Kernel(path, m, src, 8);
      EXPECT_LE(MaxDifference(out, ref), 1);
      EXPECT_TRUE(PaddingIntact(out));
    }
  }
  // A larger image through the typical lens matrix.
  const Image big = Random(301, 67, 4, Rng);
  const Matrix5 m = FromRows(MachadoDeutan);
  const Image ref = Reference(m, big);
  for (PixelKernelPath path : AllPaths) {
    SCOPED_TRACE(PathName(path));
    EXPECT_LE(MaxDifference(Kernel(path, m, big), ref), 1);
  }
}

TEST_F(PixelKernelLinearTest, WeightsThatCancelNearBlackStayWithinOneOnEveryPair) {
  // Bright inputs cancelling to a dark output multiply any decode error by the weights and
  // then by the steepest part of the encode curve. Colour weights adding up to just below 8
  // (the most the AVX2 unit's curves take) and just above it (the tables), over every pair
  // of red and green levels, with blue at a few levels.
  struct Case {
    const char* Name;
    float Red, Green, Blue, Offset;
  };
  const Case cases[] = {
      {"red minus green, at the limit", 3.99f, -3.98f, 0.0f, 0.0f},
      {"green minus red, over the limit", -4.1f, 4.05f, 0.0f, 0.0f},
      {"three-way, at the limit", 2.6f, -2.7f, 2.69f, 0.001f},
      {"dark offset", 0.9f, -0.8f, 0.2f, -0.0001f},
  };
  std::vector<std::array<uint8_t, 4>> colors;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (uint8_t b : {0, 9, 200})
        colors.push_back({b, static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255});
  const Image src = FromColors(colors);
  for (const Case& c : cases) {
    Matrix5 m = Identity();
    for (int out = 0; out < 3; ++out) {
      m.M[0][out] = c.Red;
      m.M[1][out] = c.Green;
      m.M[2][out] = c.Blue;
      m.M[4][out] = c.Offset;
    }
    const Image ref = Reference(m, src);
    for (PixelKernelPath path : AllPaths) {
      SCOPED_TRACE(std::string(c.Name) + " " + PathName(path));
      EXPECT_LE(MaxDifference(Kernel(path, m, src), ref), 1);
    }
  }
}

TEST_F(PixelKernelLinearTest, InPlaceEqualsOutOfPlace) {
  const Image src = Random(45, 6, 0, Rng);
  const Matrix5 m = FromRows(MachadoDeutan);
  for (PixelKernelPath path : AllPaths) {
    SCOPED_TRACE(PathName(path));
    Image inPlace = src;
    ApplyColorEffectLinearPath(path, m.M, inPlace.Bytes.data(), inPlace.Stride,
                               inPlace.Bytes.data(), inPlace.Stride, src.Width, src.Height);
    EXPECT_EQ(inPlace.Bytes, Kernel(path, m, src).Bytes);
  }
}

TEST_F(PixelKernelLinearTest, StripesGiveTheSamePixelsAsOneCall) {
  // Heights around the stripe size and the thread count, padded strides, in place too; the
  // same pool serves every call, with more and then fewer threads.
  const Matrix5 m = FromRows(MachadoDeutan);
  for (int height : {1, 15, 16, 17, 63, 200}) {
    for (int threads : {0, 1, 2, 3, 7, 64, 2}) {
      SCOPED_TRACE(testing::Message() << "height " << height << " threads " << threads);
      const Image src = Random(37, height, 8, Rng);
      const Image whole = Kernel(PixelKernelPath::Auto, m, src, 4);
      Image striped = Blank(src.Width, height, 4);
      ApplyColorEffectLinearStripes(PixelKernelPath::Auto, m.M, src.Bytes.data(), src.Stride,
                                    striped.Bytes.data(), striped.Stride, src.Width, height,
                                    threads);
      EXPECT_EQ(striped.Bytes, whole.Bytes);
      Image inPlace = src;
      ApplyColorEffectLinearStripes(PixelKernelPath::Auto, m.M, inPlace.Bytes.data(),
                                    inPlace.Stride, inPlace.Bytes.data(), inPlace.Stride, src.Width,
                                    height, threads);
      EXPECT_EQ(MaxDifference(inPlace, whole), 0);
    }
  }
  // Callers on several threads at once take turns and each gets its own frame.
  const Image src = Random(64, 96, 0, Rng);
  const Image whole = Kernel(PixelKernelPath::Auto, m, src);
  std::vector<Image> outs(4, Blank(src.Width, src.Height, 0));
  std::vector<std::thread> callers;
  for (Image& out : outs) {
    callers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        ApplyColorEffectLinearStripes(PixelKernelPath::Auto, m.M, src.Bytes.data(), src.Stride,
                                      out.Bytes.data(), out.Stride, src.Width, src.Height, 3);
      }
    });
  }
  for (std::thread& t : callers) t.join();
  for (const Image& out : outs) EXPECT_EQ(out.Bytes, whole.Bytes);
}

TEST_F(PixelKernelLinearTest, EmptyImageTouchesNothing) {
  Image out = Blank(4, 2, 0);
  const Image src = Random(4, 2, 0, Rng);
  const Matrix5 m = Identity();
  for (PixelKernelPath path : AllPaths) {
    ApplyColorEffectLinearPath(path, m.M, src.Bytes.data(), src.Stride, out.Bytes.data(),
                               out.Stride, 0, 2);
    ApplyColorEffectLinearPath(path, m.M, src.Bytes.data(), src.Stride, out.Bytes.data(),
                               out.Stride, 4, 0);
    ApplyColorEffectLinearPath(path, m.M, src.Bytes.data(), src.Stride, out.Bytes.data(),
                               out.Stride, -3, 2);
  }
  EXPECT_TRUE(
      std::all_of(out.Bytes.begin(), out.Bytes.end(), [](uint8_t b) { return b == Canary; }));
}

TEST_F(PixelKernelLinearTest, LinearLightDiffersFromScreenValues) {
  // Half of white in linear light is code 188; on screen values it is 127.5.
  Matrix5 m = Identity();
  for (int i = 0; i < 3; ++i) m.M[i][i] = 0.5f;
  const Image src = FromColors({{255, 255, 255, 255}});
  Image linear = Blank(1, 1, 0), screen = Blank(1, 1, 0);
  ApplyColorEffectLinear(m.M, src.Bytes.data(), 4, linear.Bytes.data(), 4, 1, 1);
  ApplyColorEffect(m.M, src.Bytes.data(), 4, screen.Bytes.data(), 4, 1, 1);
  EXPECT_EQ(linear.Bytes[0], 188);
  EXPECT_NEAR(screen.Bytes[0], 127.5, 0.5);
}

}  // namespace
