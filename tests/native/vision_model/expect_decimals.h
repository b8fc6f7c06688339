#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vision_model/matrix3.h"

// Compares a computed value with a published decimal text to the decimals that text
// gives: the value must round to it (half a unit of the last decimal, plus a hair for the
// binary representation of the text itself).
inline ::testing::AssertionResult MatchesDecimals(double actual, const char* text) {
  const char* point = std::strchr(text, '.');
  const int decimals = point ? static_cast<int>(std::strlen(point + 1)) : 0;
  const double expected = std::strtod(text, nullptr);
  const double tolerance = 0.5 * std::pow(10.0, -decimals) * (1.0 + 1e-9);
  if (std::isfinite(actual) && std::fabs(actual - expected) <= tolerance)
    return ::testing::AssertionSuccess();
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.12g is not %s to %d decimals", actual, text, decimals);
  return ::testing::AssertionFailure() << buffer;
}

// Nine decimal texts, row-major.
struct Matrix3Text {
  const char* E[9];
};

inline void ExpectMatrixDecimals(const Matrix3& m, const Matrix3Text& expected) {
  for (int i = 0; i < 9; ++i)
    EXPECT_TRUE(MatchesDecimals(m.E[i], expected.E[i]))
        << "element [" << i / 3 << "][" << i % 3 << "]";
}

inline void ExpectMatrixNear(const Matrix3& m, const Matrix3& expected, double tolerance) {
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(m.E[i], expected.E[i], tolerance) << "element [" << i / 3 << "][" << i % 3 << "]";
}

inline bool AllFinite(const Matrix3& m) {
  for (double v : m.E)
    if (!std::isfinite(v)) return false;
  return true;
}

inline Matrix3 MatrixFrom(const double (&e)[9]) {
  Matrix3 m;
  for (int i = 0; i < 9; ++i) m.E[i] = e[i];
  return m;
}
