// The portable matrix functions against the ones of d3dx9_43.dll, loaded at run time.

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

#include "color_space/matrix4.h"

namespace {

using LookAtFunction = Matrix4*(WINAPI*)(Matrix4*, const Vector3*, const Vector3*, const Vector3*);
using PerspectiveFunction = Matrix4*(WINAPI*)(Matrix4*, float, float, float, float);
using ScalingFunction = Matrix4*(WINAPI*)(Matrix4*, float, float, float);
using AngleFunction = Matrix4*(WINAPI*)(Matrix4*, float);
using AxisFunction = Matrix4*(WINAPI*)(Matrix4*, const Vector3*, float);
using MultiplyFunction = Matrix4*(WINAPI*)(Matrix4*, const Matrix4*, const Matrix4*);
using InverseFunction = Matrix4*(WINAPI*)(Matrix4*, float*, const Matrix4*);
using Vec4TransformFunction = Vector4*(WINAPI*)(Vector4*, const Vector4*, const Matrix4*);

template <typename Function>
Function Find(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void ExpectNear(const Matrix4& ours, const Matrix4& theirs, float tolerance) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(ours.M[i][j], theirs.M[i][j], tolerance) << "[" << i << "][" << j << "]";
    }
  }
}

class D3dxMatrixTest : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("d3dx9_43.dll");
    if (!module_) GTEST_SKIP() << "d3dx9_43.dll not available";
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

const Vector3 Axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-0.3f, 0.8f, -2}};
const float Angles[] = {0.0f, 0.0043633f, -0.5f, 1.0f, 3.0f, -2.2f};

Matrix4 Sample(int k) {
  Matrix4 m = Matrix4Multiply(Matrix4RotationAxis(Axes[k % 5], Angles[k % 6] + 0.3f),
                              Matrix4Scaling(1 + k * 0.1f, 0.7f, 1.3f));
  return Matrix4Multiply(m, Matrix4Translation(k * 0.5f, -1, 2));
}

TEST_F(D3dxMatrixTest, CameraMatricesMatch) {
  auto lookAt = Find<LookAtFunction>(module_, "D3DXMatrixLookAtLH");
  auto perspective = Find<PerspectiveFunction>(module_, "D3DXMatrixPerspectiveFovLH");
  ASSERT_TRUE(lookAt && perspective);
  const Vector3 eyes[] = {{0, 0, -5.5f}, {3, 1, 2}, {-1, 4, -2}};
  const Vector3 ats[] = {{0, 0, 0}, {0.5f, -1, 0}, {2, 2, 2}};
  for (const Vector3& eye : eyes) {
    for (const Vector3& at : ats) {
      Vector3 up = {0, 1, 0};
      Matrix4 theirs;
      lookAt(&theirs, &eye, &at, &up);
      ExpectNear(Matrix4LookAtLH(eye, at, up), theirs, 1e-5f);
    }
  }
  const float cases[][4] = {{0.5235988f, 320.0f / 240, 1, 100},
                            {1.2f, 1.0f, 0.1f, 10},
                            {0.5235988f, 200.0f / 10, 1, 100}};
  for (const auto& c : cases) {
    Matrix4 theirs;
    perspective(&theirs, c[0], c[1], c[2], c[3]);
    ExpectNear(Matrix4PerspectiveFovLH(c[0], c[1], c[2], c[3]), theirs, 1e-4f);
  }
}

TEST_F(D3dxMatrixTest, RotationsScalingAndTranslationMatch) {
  auto rotationX = Find<AngleFunction>(module_, "D3DXMatrixRotationX");
  auto rotationY = Find<AngleFunction>(module_, "D3DXMatrixRotationY");
  auto rotationZ = Find<AngleFunction>(module_, "D3DXMatrixRotationZ");
  auto rotationAxis = Find<AxisFunction>(module_, "D3DXMatrixRotationAxis");
  auto scaling = Find<ScalingFunction>(module_, "D3DXMatrixScaling");
  auto translation = Find<ScalingFunction>(module_, "D3DXMatrixTranslation");
  ASSERT_TRUE(rotationX && rotationY && rotationZ && rotationAxis && scaling && translation);
  for (float angle : Angles) {
    Matrix4 theirs;
    rotationX(&theirs, angle);
    ExpectNear(Matrix4RotationX(angle), theirs, 1e-6f);
    rotationY(&theirs, angle);
    ExpectNear(Matrix4RotationY(angle), theirs, 1e-6f);
    rotationZ(&theirs, angle);
    ExpectNear(Matrix4RotationZ(angle), theirs, 1e-6f);
    for (const Vector3& axis : Axes) {
      rotationAxis(&theirs, &axis, angle);
      ExpectNear(Matrix4RotationAxis(axis, angle), theirs, 1e-6f);
    }
  }
  Matrix4 theirs;
  scaling(&theirs, 4 / 5.5f, 2, -3);
  ExpectNear(Matrix4Scaling(4 / 5.5f, 2, -3), theirs, 0);
  translation(&theirs, 1, -2, 3.5f);
  ExpectNear(Matrix4Translation(1, -2, 3.5f), theirs, 0);
}

TEST_F(D3dxMatrixTest, MultiplyInverseAndVectorTransformMatch) {
  auto multiply = Find<MultiplyFunction>(module_, "D3DXMatrixMultiply");
  auto inverse = Find<InverseFunction>(module_, "D3DXMatrixInverse");
  auto transform = Find<Vec4TransformFunction>(module_, "D3DXVec4Transform");
  ASSERT_TRUE(multiply && inverse && transform);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    Matrix4 a = Sample(k), b = Sample(k + 3);
    Matrix4 theirs;
    multiply(&theirs, &a, &b);
    ExpectNear(Matrix4Multiply(a, b), theirs, 1e-5f);

    float theirDeterminant = 0, ourDeterminant = 0;
    ASSERT_NE(inverse(&theirs, &theirDeterminant, &a), nullptr);
    Matrix4 ours;
    ASSERT_TRUE(Matrix4Inverse(a, &ours, &ourDeterminant));
    ExpectNear(ours, theirs, 1e-4f);
    EXPECT_NEAR(ourDeterminant, theirDeterminant, 1e-4f * std::fabs(theirDeterminant));

    Vector4 v = {0.5f * k, 1, -2, k % 2 ? 0.0f : 1.0f};
    Vector4 theirsV;
    transform(&theirsV, &v, &a);
    Vector4 oursV = Vec4Transform(v, a);
    EXPECT_NEAR(oursV.X, theirsV.X, 1e-5f);
    EXPECT_NEAR(oursV.Y, theirsV.Y, 1e-5f);
    EXPECT_NEAR(oursV.Z, theirsV.Z, 1e-5f);
    EXPECT_NEAR(oursV.W, theirsV.W, 1e-5f);
  }
  // Both refuse a singular matrix.
  Matrix4 singular = Matrix4Scaling(1, 0, 1), out;
  EXPECT_EQ(inverse(&out, nullptr, &singular), nullptr);
  EXPECT_FALSE(Matrix4Inverse(singular, &out));
}

}  // namespace
