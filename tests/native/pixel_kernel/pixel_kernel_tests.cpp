#include "transform/pixel_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Matrix5 {
  float M[5][5];
};

Matrix5 Identity() {
  Matrix5 m{};
  for (int i = 0; i < 5; ++i) m.M[i][i] = 1.0f;
  return m;
}

const PixelKernelPath AllPaths[] = {PixelKernelPath::Auto, PixelKernelPath::Scalar,
                                    PixelKernelPath::Sse2, PixelKernelPath::Avx2};

std::string PathName(PixelKernelPath path) {
  switch (path) {
    case PixelKernelPath::Auto:
      return "auto";
    case PixelKernelPath::Scalar:
      return "scalar";
    case PixelKernelPath::Sse2:
      return "sse2";
    case PixelKernelPath::Avx2:
      return "avx2";
  }
  return "?";
}

// A BGRA image with its own stride; the padding bytes after each row hold a canary.
struct Image {
  int Width = 0;
  int Height = 0;
  size_t Stride = 0;
  std::vector<uint8_t> Bytes;

  uint8_t* Pixel(int x, int y) { return Bytes.data() + y * Stride + 4 * x; }
  const uint8_t* Pixel(int x, int y) const { return Bytes.data() + y * Stride + 4 * x; }
};

constexpr uint8_t Canary = 0xA5;

Image MakeImage(int width, int height, size_t padding, std::mt19937& rng) {
  Image image;
  image.Width = width;
  image.Height = height;
  image.Stride = 4 * static_cast<size_t>(width) + padding;
  image.Bytes.assign(image.Stride * height, Canary);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 4 * width; ++x) image.Bytes[y * image.Stride + x] = byte(rng);
  }
  return image;
}

Image BlankLike(const Image& like, size_t padding) {
  Image image;
  image.Width = like.Width;
  image.Height = like.Height;
  image.Stride = 4 * static_cast<size_t>(like.Width) + padding;
  image.Bytes.assign(image.Stride * like.Height, Canary);
  return image;
}

Image Reference(const Matrix5& m, const Image& src) {
  Image out = BlankLike(src, 0);
  ApplyColorEffectReference(m.M, src.Bytes.data(), src.Stride, out.Bytes.data(), out.Stride,
                            src.Width, src.Height);
  return out;
}

Image Kernel(PixelKernelPath path, const Matrix5& m, const Image& src, size_t padding = 0) {
  Image out = BlankLike(src, padding);
  ApplyColorEffectPath(path, m.M, src.Bytes.data(), src.Stride, out.Bytes.data(), out.Stride,
                       src.Width, src.Height);
  return out;
}

// Largest per-channel difference between two images' pixels (padding not compared).
int MaxDifference(const Image& a, const Image& b) {
  int worst = 0;
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < 4 * a.Width; ++x) {
      worst = std::max(worst, std::abs(a.Bytes[y * a.Stride + x] - b.Bytes[y * b.Stride + x]));
    }
  }
  return worst;
}

bool PaddingIntact(const Image& image) {
  for (int y = 0; y < image.Height; ++y) {
    for (size_t x = 4 * static_cast<size_t>(image.Width); x < image.Stride; ++x) {
      if (image.Bytes[y * image.Stride + x] != Canary) return false;
    }
  }
  return true;
}

Matrix5 RandomMatrix(std::mt19937& rng, bool touchAlpha) {
  std::uniform_real_distribution<float> weight(-2.0f, 2.0f);
  std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
  Matrix5 m = Identity();
  const int columns = touchAlpha ? 4 : 3;
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < 4; ++i) {
      if (i == 3 && !touchAlpha) continue;
      m.M[i][j] = weight(rng);
    }
    m.M[4][j] = offset(rng);
  }
  return m;
}

// The full swaps and invert map bytes to bytes, so every path must equal the reference.
struct ExactCase {
  const char* Name;
  Matrix5 M;
  // Expected B, G, R, A from the source B, G, R, A.
  void (*Expect)(const uint8_t* in, uint8_t* out);
};

std::vector<ExactCase> ExactCases() {
  std::vector<ExactCase> cases;
  cases.push_back(
      {"identity", Identity(), [](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, 4); }});
  Matrix5 invert = Identity();
  for (int i = 0; i < 3; ++i) {
    invert.M[i][i] = -1.0f;
    invert.M[4][i] = 1.0f;
  }
  cases.push_back({"invert", invert, [](const uint8_t* in, uint8_t* out) {
                     out[0] = 255 - in[0];
                     out[1] = 255 - in[1];
                     out[2] = 255 - in[2];
                     out[3] = in[3];
                   }});
  // Swap of matrix channels a and b (0 R, 1 G, 2 B).
  auto swap = [](int a, int b) {
    Matrix5 m = Identity();
    m.M[a][a] = m.M[b][b] = 0.0f;
    m.M[a][b] = m.M[b][a] = 1.0f;
    return m;
  };
  cases.push_back({"swap red-blue", swap(0, 2), [](const uint8_t* in, uint8_t* out) {
                     out[0] = in[2];
                     out[1] = in[1];
                     out[2] = in[0];
                     out[3] = in[3];
                   }});
  cases.push_back({"swap red-green", swap(0, 1), [](const uint8_t* in, uint8_t* out) {
                     out[0] = in[0];
                     out[1] = in[2];
                     out[2] = in[1];
                     out[3] = in[3];
                   }});
  cases.push_back({"swap green-blue", swap(1, 2), [](const uint8_t* in, uint8_t* out) {
                     out[0] = in[1];
                     out[1] = in[0];
                     out[2] = in[2];
                     out[3] = in[3];
                   }});
  return cases;
}

class PixelKernelTest : public ::testing::Test {
 protected:
  static bool Skip(PixelKernelPath path) { return !PixelKernelPathAvailable(path); }
  std::mt19937 Rng{20240611u};
};

TEST_F(PixelKernelTest, ScalarAndAutoAreAlwaysAvailable) {
  EXPECT_TRUE(PixelKernelPathAvailable(PixelKernelPath::Scalar));
  EXPECT_TRUE(PixelKernelPathAvailable(PixelKernelPath::Auto));
  EXPECT_TRUE(PixelKernelPathAvailable(PixelKernelAutoPath()));
#if defined(__SSE2__)
  EXPECT_TRUE(PixelKernelPathAvailable(PixelKernelPath::Sse2));
  EXPECT_NE(PixelKernelAutoPath(), PixelKernelPath::Scalar);
#endif
}

TEST_F(PixelKernelTest, ExactMatricesEqualReferenceAndExpectedBytesOnEveryPath) {
  const Image src = MakeImage(37, 5, 0, Rng);
  for (const ExactCase& c : ExactCases()) {
    const Image ref = Reference(c.M, src);
    for (int y = 0; y < src.Height; ++y) {
      for (int x = 0; x < src.Width; ++x) {
        uint8_t expected[4];
        c.Expect(src.Pixel(x, y), expected);
        ASSERT_EQ(0, std::memcmp(expected, ref.Pixel(x, y), 4)) << c.Name << " x=" << x;
      }
    }
    for (PixelKernelPath path : AllPaths) {
      if (Skip(path)) continue;
      EXPECT_EQ(0, MaxDifference(ref, Kernel(path, c.M, src))) << c.Name << " " << PathName(path);
    }
  }
}

TEST_F(PixelKernelTest, GreyscaleWeights) {
  Matrix5 grey = Identity();
  for (int j = 0; j < 3; ++j) {
    grey.M[0][j] = 0.2989f;
    grey.M[1][j] = 0.587f;
    grey.M[2][j] = 0.114f;
  }
  // B, G, R, A in; expected grey level: round(255 * weight sum).
  struct Case {
    uint8_t In[4];
    uint8_t Grey;
  };
  const Case cases[] = {
      {{0, 0, 255, 255}, 76},                                 // red: 76.22
      {{0, 255, 0, 255}, 150},                                // green: 149.69
      {{255, 0, 0, 255}, 29},                                 // blue: 29.07
      {{255, 255, 255, 128}, 255},                            // white: 254.97
      {{0, 0, 0, 7}, 0},           {{10, 200, 100, 0}, 148},  // 29.89 + 117.4 + 1.14 = 148.43
  };
  for (PixelKernelPath path : AllPaths) {
    if (Skip(path)) continue;
    for (const Case& c : cases) {
      uint8_t out[4];
      ApplyColorEffectPath(path, grey.M, c.In, 4, out, 4, 1, 1);
      EXPECT_EQ(c.Grey, out[0]) << PathName(path);
      EXPECT_EQ(c.Grey, out[1]) << PathName(path);
      EXPECT_EQ(c.Grey, out[2]) << PathName(path);
      EXPECT_EQ(c.In[3], out[3]) << PathName(path);
    }
  }
  const Image src = MakeImage(64, 8, 0, Rng);
  const Image ref = Reference(grey, src);
  for (PixelKernelPath path : AllPaths) {
    if (Skip(path)) continue;
    EXPECT_LE(MaxDifference(ref, Kernel(path, grey, src)), 1) << PathName(path);
  }
}

TEST_F(PixelKernelTest, OffsetsClampAndAlphaColumnApplies) {
  struct Case {
    const char* Name;
    int Row, Column;
    float Value;
    uint8_t In[4];
    uint8_t Expected[4];
  };
  const Case cases[] = {
      {"red offset +0.5", 4, 0, 0.5f, {10, 20, 30, 40}, {10, 20, 158, 40}},  // 30 + 127.5
      {"red offset +1 saturates", 4, 0, 1.0f, {10, 20, 30, 40}, {10, 20, 255, 40}},
      {"blue offset -1 floors", 4, 2, -1.0f, {200, 20, 30, 40}, {0, 20, 30, 40}},
      {"green offset -0.2", 4, 1, -0.2f, {0, 100, 0, 9}, {0, 49, 0, 9}},  // 100 - 51
      {"alpha offset -0.5", 4, 3, -0.5f, {1, 2, 3, 200}, {1, 2, 3, 73}},  // 200 - 127.5
      {"alpha from red", 0, 3, 1.0f, {0, 0, 100, 50}, {0, 0, 100, 150}},
      {"red from alpha", 3, 0, 1.0f, {0, 0, 100, 50}, {0, 0, 150, 50}},
      {"alpha scaled 2", 3, 3, 2.0f, {0, 0, 0, 200}, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    Matrix5 m = Identity();
    m.M[c.Row][c.Column] = c.Value;
    uint8_t ref[4];
    ApplyColorEffectReference(m.M, c.In, 4, ref, 4, 1, 1);
    EXPECT_EQ(0, std::memcmp(ref, c.Expected, 4)) << c.Name;
    for (PixelKernelPath path : AllPaths) {
      if (Skip(path)) continue;
      // Nine copies so the vector body and the tail both see the pixel.
      std::vector<uint8_t> in, out(36);
      for (int k = 0; k < 9; ++k) in.insert(in.end(), c.In, c.In + 4);
      ApplyColorEffectPath(path, m.M, in.data(), 36, out.data(), 36, 9, 1);
      for (int k = 0; k < 9; ++k) {
        for (int ch = 0; ch < 4; ++ch) {
          EXPECT_LE(std::abs(out[4 * k + ch] - c.Expected[ch]), 1)
              << c.Name << " " << PathName(path) << " ch " << ch;
        }
      }
    }
  }
}

TEST_F(PixelKernelTest, HugeAndNonFiniteElementsClampLikeTheReference) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  struct Case {
    const char* Name;
    float Values[3][4];  // weights of R, G, B (rows) and offset row for output R, G, B
  };
  // Rows 0..2 of columns 0..2 and the offsets: a near-singular inverse has elements near 1e6
  // of both signs, whose float products would cancel badly.
  const Case cases[] = {
      {"near-singular inverse",
       {{1.2e6f, -1.2e6f, 3.0f, 0.0f},
        {-9.9e5f, 9.9e5f, 1.0f, 0.0f},
        {-2.1e5f, 2.1e5f + 1.0f, -3.0f, 0.0f}}},
      {"plus and minus infinity",
       {{inf, 0.0f, -inf, 0.5f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-inf, inf, 1.0f, 0.0f}}},
      {"NaN", {{nan, 0.0f, 0.0f, 0.0f}, {0.0f, nan, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, nan}}},
      {"float max", {{big, -big, big, 0.0f}, {big, big, 0.0f, 0.0f}, {0.0f, -big, 1.0f, big}}},
  };
  const Image src = MakeImage(29, 9, 12, Rng);
  for (const Case& c : cases) {
    Matrix5 m = Identity();
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) m.M[i][j] = c.Values[i][j];
      m.M[4][j] = c.Values[j][3];
    }
    const Image ref = Reference(m, src);
    for (PixelKernelPath path : AllPaths) {
      if (Skip(path)) continue;
      const Image out = Kernel(path, m, src, 8);
      EXPECT_EQ(0, MaxDifference(ref, out)) << c.Name << " " << PathName(path);
      EXPECT_TRUE(PaddingIntact(out)) << c.Name << " " << PathName(path);
    }
  }
  // Defined results for the non-finite inputs: NaN gives 0, signed infinities saturate.
  Matrix5 m = Identity();
  m.M[0][0] = nan;
  m.M[1][1] = inf;
  m.M[2][2] = -inf;
  const uint8_t in[4] = {9, 9, 9, 33};  // B, G, R, A
  uint8_t out[4];
  ApplyColorEffect(m.M, in, 4, out, 4, 1, 1);
  EXPECT_EQ(0, out[0]);    // blue * -inf
  EXPECT_EQ(255, out[1]);  // green * inf
  EXPECT_EQ(0, out[2]);    // red * NaN
  EXPECT_EQ(33, out[3]);
}

TEST_F(PixelKernelTest, LargeButFloatSafeCancellationStaysWithinOne) {
  // Column sums just under the point where the double path takes over.
  Matrix5 m = Identity();
  const float k[3][3] = {
      {300.0f, -299.5f, 0.25f}, {-250.0f, 250.75f, -0.5f}, {100.0f, -101.0f, 2.0f}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.M[i][j] = k[i][j];
  }
  m.M[4][0] = 0.25f;
  const Image src = MakeImage(61, 16, 0, Rng);
  const Image ref = Reference(m, src);
  for (PixelKernelPath path : AllPaths) {
    if (Skip(path)) continue;
    EXPECT_LE(MaxDifference(ref, Kernel(path, m, src)), 1) << PathName(path);
  }
}

// The vector paths change precision with the size of the weights and offsets: matrices on
// either side of each step, with and without the alpha column in use.
struct PrecisionCase {
  const char* Name;
  float R[4];       // column 0 (output red): weights of R, G, B, A
  float Offset[2];  // offsets of output red and output alpha
  bool TouchAlpha;  // output alpha = 0.5 R + 0.75 A + its offset
};

Matrix5 PrecisionMatrix(const PrecisionCase& c) {
  Matrix5 m = Identity();
  for (int i = 0; i < 4; ++i) m.M[i][0] = c.R[i];
  m.M[4][0] = c.Offset[0];
  if (c.TouchAlpha) {
    m.M[0][3] = 0.5f;
    m.M[3][3] = 0.75f;
    m.M[4][3] = c.Offset[1];
  }
  return m;
}

TEST_F(PixelKernelTest, WeightsAndOffsetsAtEachPrecisionStepStayWithinOne) {
  const PrecisionCase cases[] = {
      {"weights just under 4", {3.999f, -2.5f, 0.125f, 0.0f}, {0.1f, 0.0f}, false},
      {"weight 4", {4.0f, -3.5f, 0.3f, 0.0f}, {-0.2f, 0.0f}, false},
      {"weights just under 32", {31.99f, -31.5f, 0.3f, 0.0f}, {0.3f, 0.0f}, false},
      {"weight 32", {32.0f, -31.0f, -0.7f, 0.0f}, {0.0f, 0.0f}, false},
      {"weight -32", {-32.0f, 31.5f, 1.2f, 0.0f}, {0.5f, 0.0f}, false},
      {"offset just under 4", {-1.0f, 0.2f, 0.3f, 0.0f}, {3.99f, 0.0f}, false},
      {"offset 5", {-1.5f, 0.2f, 0.3f, 0.0f}, {5.0f, 0.0f}, false},
      {"offset 40", {-20.0f, -19.0f, 0.3f, 0.0f}, {40.0f, 0.0f}, false},
      {"alpha in use, weights just under 4", {3.999f, -3.999f, 0.5f, 0.25f}, {0.1f, -0.3f}, true},
      {"alpha in use, weight 31", {31.0f, -30.25f, 0.5f, -0.6f}, {0.2f, 0.4f}, true},
      {"alpha in use, weight 300", {300.0f, -299.5f, 0.5f, 0.25f}, {0.1f, -0.3f}, true},
      {"alpha in use, weight -600", {-600.0f, 0.5f, 0.25f, 0.0f}, {300.0f, 0.0f}, true},
      // Offsets near the column limit take the int32 sums close to their range.
      {"alpha in use, offset 1000", {0.5f, -0.25f, 0.125f, 0.0f}, {1000.0f, 0.0f}, true},
      {"alpha in use, offset -1000", {0.5f, 0.25f, 0.125f, 0.0f}, {-1000.0f, 0.0f}, true},
  };
  const Image src = MakeImage(37, 19, 8, Rng);
  for (const PrecisionCase& c : cases) {
    const Matrix5 m = PrecisionMatrix(c);
    const Image ref = Reference(m, src);
    for (PixelKernelPath path : AllPaths) {
      if (Skip(path)) continue;
      const Image out = Kernel(path, m, src, 4);
      EXPECT_LE(MaxDifference(ref, out), 1) << c.Name << " " << PathName(path);
      EXPECT_TRUE(PaddingIntact(out)) << c.Name << " " << PathName(path);
    }
  }
}

TEST_F(PixelKernelTest, WholeNumberMapsAreExactAtEveryPrecisionStep) {
  // Integer weights and offsets that are whole multiples of 1/255 map bytes to whole
  // numbers, so after clamping every path must give exactly the reference's bytes.
  const PrecisionCase cases[] = {
      {"2R - G", {2.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, false},
      {"3G - 2B + 1", {0.0f, 3.0f, -2.0f, 0.0f}, {1.0f, 0.0f}, false},
      {"31R - 30G", {31.0f, -30.0f, 0.0f, 0.0f}, {0.0f, 0.0f}, false},
      {"-17B + 9", {0.0f, 0.0f, -17.0f, 0.0f}, {9.0f, 0.0f}, false},
      {"R + 100/255", {1.0f, 0.0f, 0.0f, 0.0f}, {100.0f / 255.0f, 0.0f}, false},
      {"2R - A, alpha in use", {2.0f, 0.0f, 0.0f, -1.0f}, {0.0f, 0.0f}, true},
      {"-3R + 2, alpha in use", {-3.0f, 0.0f, 0.0f, 0.0f}, {2.0f, -1.0f}, true},
  };
  const Image src = MakeImage(37, 19, 0, Rng);
  for (const PrecisionCase& c : cases) {
    Matrix5 m = PrecisionMatrix(c);
    if (c.TouchAlpha) {
      // Whole-number alpha too: A' = 2A - R + offset.
      m.M[0][3] = -1.0f;
      m.M[3][3] = 2.0f;
    }
    const Image ref = Reference(m, src);
    for (PixelKernelPath path : AllPaths) {
      if (Skip(path)) continue;
      EXPECT_EQ(0, MaxDifference(ref, Kernel(path, m, src))) << c.Name << " " << PathName(path);
    }
  }
}

TEST_F(PixelKernelTest, EveryWidthStrideAndPathMatchesReferenceOnRandomInput) {
  for (int width = 1; width <= 67; ++width) {
    const bool touchAlpha = width % 3 == 0;
    const Matrix5 m = RandomMatrix(Rng, touchAlpha);
    const size_t srcPadding = 4 * static_cast<size_t>(width % 5);
    const Image src = MakeImage(width, 3, srcPadding, Rng);
    const Image ref = Reference(m, src);
    for (PixelKernelPath path : AllPaths) {
      if (Skip(path)) continue;
      const Image out = Kernel(path, m, src, 4 + width % 7);  // also unaligned strides
      EXPECT_LE(MaxDifference(ref, out), 1) << "width " << width << " " << PathName(path);
      EXPECT_TRUE(PaddingIntact(out)) << "width " << width << " " << PathName(path);
    }
  }
}

TEST_F(PixelKernelTest, EveryBufferAlignmentMatchesReference) {
  // The vector paths may treat the first pixels of a row apart to align their stores;
  // rows starting at every byte offset, of widths around the vector steps.
  const Matrix5 m = RandomMatrix(Rng, false);
  for (int width : {17, 24, 40, 71}) {
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    const Image src = MakeImage(width, 2, 0, Rng);
    const Image ref = Reference(m, src);
    for (size_t offset = 0; offset < 32; ++offset) {
      std::vector<uint8_t> buffer(offset + 2 * rowBytes + 8, Canary);
      uint8_t* dst = buffer.data() + offset;
      for (PixelKernelPath path : AllPaths) {
        if (Skip(path)) continue;
        std::fill(buffer.begin(), buffer.end(), Canary);
        ApplyColorEffectPath(path, m.M, src.Bytes.data(), src.Stride, dst, rowBytes, width, 2);
        int worst = 0;
        for (size_t i = 0; i < 2 * rowBytes; ++i) {
          worst = std::max(worst, std::abs(dst[i] - ref.Bytes[i]));
        }
        EXPECT_LE(worst, 1) << "width " << width << " offset " << offset << " " << PathName(path);
        for (size_t i = 0; i < offset; ++i) ASSERT_EQ(Canary, buffer[i]) << offset;
        for (size_t i = offset + 2 * rowBytes; i < buffer.size(); ++i) {
          ASSERT_EQ(Canary, buffer[i]) << offset;
        }
        // In place from the same offset.
        std::memcpy(dst, src.Bytes.data(), 2 * rowBytes);
        ApplyColorEffectPath(path, m.M, dst, rowBytes, dst, rowBytes, width, 2);
        worst = 0;
        for (size_t i = 0; i < 2 * rowBytes; ++i) {
          worst = std::max(worst, std::abs(dst[i] - ref.Bytes[i]));
        }
        EXPECT_LE(worst, 1) << "in place, width " << width << " offset " << offset << " "
                            << PathName(path);
      }
    }
  }
}

TEST_F(PixelKernelTest, SimdPathsMatchReferenceOnRandomMatrices) {
  const Image src = MakeImage(131, 17, 0, Rng);
  for (int trial = 0; trial < 40; ++trial) {
    const Matrix5 m = RandomMatrix(Rng, trial % 2 == 1);
    const Image ref = Reference(m, src);
    for (PixelKernelPath path : {PixelKernelPath::Sse2, PixelKernelPath::Avx2}) {
      if (Skip(path)) continue;
      ASSERT_LE(MaxDifference(ref, Kernel(path, m, src)), 1)
          << "trial " << trial << " " << PathName(path);
    }
  }
}

TEST_F(PixelKernelTest, Avx2PathRunsWhenTheCpuHasIt) {
  if (Skip(PixelKernelPath::Avx2)) GTEST_SKIP() << "no AVX2 and FMA on this CPU";
  EXPECT_EQ(PixelKernelPath::Avx2, PixelKernelAutoPath());
}

TEST_F(PixelKernelTest, InPlaceEqualsOutOfPlace) {
  const Image src = MakeImage(45, 6, 20, Rng);
  for (int trial = 0; trial < 3; ++trial) {
    const Matrix5 m = trial == 0 ? ExactCases()[1].M : RandomMatrix(Rng, trial == 2);
    for (PixelKernelPath path : AllPaths) {
      if (Skip(path)) continue;
      const Image expected = Kernel(path, m, src, 20);
      Image inPlace = src;
      ApplyColorEffectPath(path, m.M, inPlace.Bytes.data(), inPlace.Stride, inPlace.Bytes.data(),
                           inPlace.Stride, inPlace.Width, inPlace.Height);
      EXPECT_EQ(expected.Bytes, inPlace.Bytes) << "trial " << trial << " " << PathName(path);
    }
  }
  // The double path too.
  Matrix5 huge = Identity();
  huge.M[0][0] = 1e6f;
  huge.M[1][0] = -1e6f;
  Image inPlace = src;
  ApplyColorEffect(huge.M, inPlace.Bytes.data(), inPlace.Stride, inPlace.Bytes.data(),
                   inPlace.Stride, inPlace.Width, inPlace.Height);
  EXPECT_EQ(0, MaxDifference(Reference(huge, src), inPlace));
}

TEST_F(PixelKernelTest, EmptyImageTouchesNothing) {
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const Matrix5 m = ExactCases()[1].M;
  ApplyColorEffect(m.M, bytes, 8, bytes, 8, 0, 1);
  ApplyColorEffect(m.M, bytes, 8, bytes, 8, 2, 0);
  ApplyColorEffect(m.M, bytes, 8, bytes, 8, -1, -1);
  const uint8_t same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0, std::memcmp(bytes, same, 8));
}

}  // namespace
