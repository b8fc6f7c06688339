#include <gtest/gtest.h>

#include <cmath>

#include "color_space/matrix4.h"
#include "tests/native/color_space/test_support.h"

namespace {

constexpr float Pi = 3.14159265358979f;

Matrix4 FromRows(std::initializer_list<float> values) {
  Matrix4 m;
  int i = 0;
  for (float v : values) m.M[i / 4][i % 4] = v, ++i;
  return m;
}

TEST(Matrix4, LookAtFromBehindTheOriginIsATranslationAlongZ) {
  Matrix4 view = Matrix4LookAtLH({0, 0, -5.5f}, {0, 0, 0}, {0, 1, 0});
  ExpectMatrixNear(view, FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5.5f, 1}), 1e-6f);
}

TEST(Matrix4, LookAtFollowsThePublishedAxes) {
  // Eye on +x looking at the origin: the camera's z axis is -x, its x axis is +z.
  Matrix4 view = Matrix4LookAtLH({3, 0, 0}, {0, 0, 0}, {0, 1, 0});
  ExpectMatrixNear(view, FromRows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 3, 1}), 1e-6f);
}

TEST(Matrix4, PerspectiveFovMatchesItsDefinition) {
  Matrix4 p = Matrix4PerspectiveFovLH(Pi / 6, 4.0f / 3.0f, 1.0f, 100.0f);
  float yScale = 1.0f / std::tan(Pi / 12);
  ExpectMatrixNear(p,
                   FromRows({yScale * 0.75f, 0, 0, 0, 0, yScale, 0, 0, 0, 0, 100.0f / 99.0f, 1, 0,
                             0, -100.0f / 99.0f, 0}),
                   1e-5f);
}

TEST(Matrix4, AxisRotationAboutTheUnitAxesEqualsTheAxisRotations) {
  for (float angle : {0.3f, -1.2f, 2.5f}) {
    ExpectMatrixNear(Matrix4RotationAxis({1, 0, 0}, angle), Matrix4RotationX(angle), 1e-6f);
    ExpectMatrixNear(Matrix4RotationAxis({0, 2, 0}, angle), Matrix4RotationY(angle), 1e-6f);
    ExpectMatrixNear(Matrix4RotationAxis({0, 0, 0.5f}, angle), Matrix4RotationZ(angle), 1e-6f);
  }
}

TEST(Matrix4, RotationsTurnLeftHanded) {
  // Row vectors: (0,1,0) turned about x by +90 degrees lands on +z; about z, (1,0,0) on +y.
  Vector4 y = Vec4Transform({0, 1, 0, 1}, Matrix4RotationX(Pi / 2));
  EXPECT_NEAR(y.Z, 1.0f, 1e-6f);
  EXPECT_NEAR(y.Y, 0.0f, 1e-6f);
  Vector4 x = Vec4Transform({1, 0, 0, 1}, Matrix4RotationZ(Pi / 2));
  EXPECT_NEAR(x.Y, 1.0f, 1e-6f);
  Vector4 z = Vec4Transform({0, 0, 1, 1}, Matrix4RotationY(Pi / 2));
  EXPECT_NEAR(z.X, 1.0f, 1e-6f);
}

TEST(Matrix4, MultiplyAppliesTheLeftMatrixFirst) {
  Matrix4 a = Matrix4Translation(1, 2, 3);
  Matrix4 b = Matrix4Scaling(2, 2, 2);
  Vector4 v = Vec4Transform({0, 0, 0, 1}, Matrix4Multiply(a, b));
  EXPECT_FLOAT_EQ(v.X, 2);
  EXPECT_FLOAT_EQ(v.Y, 4);
  EXPECT_FLOAT_EQ(v.Z, 6);
  EXPECT_FLOAT_EQ(v.W, 1);
}

TEST(Matrix4, InverseUndoesAGeneralMatrix) {
  Matrix4 m = Matrix4Multiply(
      Matrix4Multiply(Matrix4RotationAxis({1, 2, 3}, 0.7f), Matrix4Scaling(0.5f, 2, 3)),
      Matrix4Multiply(Matrix4Translation(4, -1, 2),
                      Matrix4PerspectiveFovLH(0.9f, 1.5f, 1.0f, 50.0f)));
  Matrix4 inverse;
  float det = 0;
  ASSERT_TRUE(Matrix4Inverse(m, &inverse, &det));
  EXPECT_NE(det, 0.0f);
  ExpectMatrixNear(Matrix4Multiply(m, inverse), Matrix4Identity(), 1e-5f);
}

TEST(Matrix4, InverseOfASingularMatrixFailsAndLeavesTheOutputAlone) {
  Matrix4 singular = Matrix4Scaling(1, 0, 1);
  Matrix4 out = Matrix4Translation(7, 7, 7);
  float det = 5;
  EXPECT_FALSE(Matrix4Inverse(singular, &out, &det));
  EXPECT_EQ(det, 0.0f);
  ExpectMatrixNear(out, Matrix4Translation(7, 7, 7), 0);
}

TEST(Matrix4, TranslationAndScalingActOnPointsNotDirections) {
  Matrix4 t = Matrix4Translation(1, 2, 3);
  Vector4 point = Vec4Transform({1, 1, 1, 1}, t);
  Vector4 direction = Vec4Transform({1, 1, 1, 0}, t);
  EXPECT_FLOAT_EQ(point.X, 2);
  EXPECT_FLOAT_EQ(point.Z, 4);
  EXPECT_FLOAT_EQ(direction.X, 1);
  EXPECT_FLOAT_EQ(direction.Z, 1);
}

}  // namespace
