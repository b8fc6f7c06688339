#include "sim/recolor.h"

#include <cmath>
#include <vector>

#include "transform/pixel_kernel.h"

namespace {

double Clip01(double v) {
  v = v > 0.0 ? v : 0.0;  // NaN becomes 0
  return v < 1.0 ? v : 1.0;
}

// 16-bit codes to linear light, built once (8-bit rows go through the kernel's tables).
const std::vector<double>& Decode16() {
  static const std::vector<double> table = [] {
    std::vector<double> t(65536);
    for (int i = 0; i < 65536; ++i) t[i] = SrgbToLinear(i / 65535.0);
    return t;
  }();
  return table;
}

// out_j = sum_i in_i * M[i][j] for the pixel (R, G, B, A, 1).
void Apply(const float m[5][5], const double in[4], double out[4]) {
  for (int j = 0; j < 4; ++j) {
    out[j] = in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + in[3] * m[3][j] + m[4][j];
  }
}

void Rows16(const float m[5][5], bool linear, uint16_t* p, size_t count) {
  const std::vector<double>& decode = Decode16();
  for (size_t i = 0; i < count; ++i, p += 4) {
    double in[4];
    for (int c = 0; c < 3; ++c) in[c] = linear ? decode[p[c]] : p[c] / 65535.0;
    in[3] = p[3] / 65535.0;
    double out[4];
    Apply(m, in, out);
    for (int c = 0; c < 4; ++c) {
      const double v = linear && c < 3 ? LinearToSrgb(Clip01(out[c])) : Clip01(out[c]);
      p[c] = static_cast<uint16_t>(v * 65535.0 + 0.5);
    }
  }
}

}  // namespace

void RecolorRows(const Recoloring& r, StripeLayout layout, uint8_t* pixels, int width, int rows) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(rows);
  if (layout == StripeLayout::Bgra8) {
    // The lens's own kernel either way, so an image and the lens show the same pixels.
    const size_t stride = static_cast<size_t>(width) * 4;
    if (r.Linear) {
      ApplyColorEffectLinear(r.M, pixels, stride, pixels, stride, width, rows);
    } else {
      ApplyColorEffect(r.M, pixels, stride, pixels, stride, width, rows);
    }
  } else if (layout == StripeLayout::Rgba16) {
    Rows16(r.M, r.Linear, reinterpret_cast<uint16_t*>(pixels), count);
  }
}

void RecolorPalette(const Recoloring& r, std::vector<uint8_t>* palette) {
  RecolorRows(r, StripeLayout::Bgra8, palette->data(), static_cast<int>(palette->size() / 4), 1);
}

bool EffectKeepsGrey(const float m[5][5]) {
  // Float elements of a matrix whose columns sum alike in double may differ in the last bit.
  const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-6; };
  const double sum0 = static_cast<double>(m[0][0]) + m[1][0] + m[2][0];
  for (int j = 1; j < 3; ++j) {
    if (!same(static_cast<double>(m[0][j]) + m[1][j] + m[2][j], sum0) || !same(m[3][j], m[3][0]) ||
        !same(m[4][j], m[4][0])) {
      return false;
    }
  }
  return true;
}

bool EffectKeepsOpaque(const float m[5][5]) {
  return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f &&
         m[4][3] == 0.0f;
}

bool EffectMapsColorsOneToOne(const float m[5][5]) {
  bool used[3] = {};
  for (int j = 0; j < 3; ++j) {
    int from = -1;
    for (int i = 0; i < 4; ++i) {
      if (m[i][j] == 0.0f) continue;
      if (i == 3 || from >= 0 || (m[i][j] != 1.0f && m[i][j] != -1.0f)) return false;
      from = i;
    }
    if (from < 0 || used[from] || m[4][j] != (m[from][j] < 0.0f ? 1.0f : 0.0f)) return false;
    used[from] = true;
  }
  return EffectKeepsOpaque(m) && m[0][3] == 0.0f;
}
