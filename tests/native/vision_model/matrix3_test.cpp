#include <gtest/gtest.h>

#include "tests/native/vision_model/expect_decimals.h"
#include "vision_model/matrix3.h"

namespace {

TEST(Matrix3, LayoutAndIdentity) {
  Matrix3 m;
  m.At(1, 2) = 5.0;
  EXPECT_EQ(m.E[5], 5.0);
  const Matrix3 i = IdentityMatrix3();
  const double expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(i.E[k], expected[k]);
}

TEST(Matrix3, MultiplyIsRowTimesColumnInOrder) {
  const Matrix3 a = MatrixFrom({1, 2, 3, 4, 5, 6, 7, 8, 10});
  const Matrix3 b = MatrixFrom({0, 1, 0, 0, 0, 1, 1, 0, 0});  // permutation
  const double ab[9] = {3, 1, 2, 6, 4, 5, 10, 7, 8};
  const double ba[9] = {4, 5, 6, 7, 8, 10, 1, 2, 3};
  ExpectMatrixNear(MultiplyMatrix3(a, b), MatrixFrom(ab), 0.0);
  ExpectMatrixNear(MultiplyMatrix3(b, a), MatrixFrom(ba), 0.0);
}

TEST(Matrix3, InverseOfRegularMatrices) {
  Matrix3 inverse;
  ASSERT_TRUE(InvertMatrix3(IdentityMatrix3(), &inverse));
  ExpectMatrixNear(inverse, IdentityMatrix3(), 0.0);

  const Matrix3 a = MatrixFrom({1, 2, 3, 4, 5, 6, 7, 8, 10});  // det -3
  ASSERT_TRUE(InvertMatrix3(a, &inverse));
  const double expected[9] = {-2.0 / 3, -4.0 / 3, 1, -2.0 / 3, 11.0 / 3, -2, 1, -2, 1};
  ExpectMatrixNear(inverse, MatrixFrom(expected), 1e-14);
  ExpectMatrixNear(MultiplyMatrix3(a, inverse), IdentityMatrix3(), 1e-14);
}

TEST(Matrix3, InverseFailsOnlyOnAnExactlyZeroDeterminant) {
  const Matrix3 sentinel = MatrixFrom({9, 9, 9, 9, 9, 9, 9, 9, 9});
  Matrix3 inverse = sentinel;
  EXPECT_FALSE(InvertMatrix3(MatrixFrom({0.12, 0.88, 0, 0.12, 0.88, 0, 0, 0, 1}), &inverse));
  ExpectMatrixNear(inverse, sentinel, 0.0);  // untouched on failure
  EXPECT_FALSE(InvertMatrix3(Matrix3{}, &inverse));

  // Nearly singular (determinant about -1.4e-7): inverted, with elements in the millions.
  const Matrix3 nearly = MatrixFrom({0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216,
                                     -0.003882, -0.048116, 1.051998});
  ASSERT_TRUE(InvertMatrix3(nearly, &inverse));
  double largest = 0.0;
  for (double v : inverse.E) largest = std::fmax(largest, std::fabs(v));
  EXPECT_GT(largest, 1e6);
  EXPECT_TRUE(AllFinite(inverse));
}

}  // namespace
