#include "color_space/matrix4.h"

#include <cmath>

namespace {

Vector3 Subtract(const Vector3& a, const Vector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float Dot(const Vector3& a, const Vector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// A zero vector stays zero, as D3DXVec3Normalize leaves it.
Vector3 Normalise(const Vector3& v) {
  float length = std::sqrt(Dot(v, v));
  if (length == 0.0f) return {};
  return {v.X / length, v.Y / length, v.Z / length};
}

}  // namespace

Matrix4 Matrix4Identity() {
  Matrix4 m;
  for (int i = 0; i < 4; ++i) m.M[i][i] = 1.0f;
  return m;
}

Matrix4 Matrix4Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j] +
                    a.M[i][3] * b.M[3][j];
    }
  }
  return out;
}

// Inverse by cofactors (the adjugate divided by the determinant).
bool Matrix4Inverse(const Matrix4& m, Matrix4* inverse, float* determinant) {
  const float* a = &m.M[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (determinant) *determinant = det;
  if (det == 0.0f) return false;
  for (int i = 0; i < 16; ++i) (&inverse->M[0][0])[i] = inv[i] / det;
  return true;
}

Matrix4 Matrix4Scaling(float sx, float sy, float sz) {
  Matrix4 m = Matrix4Identity();
  m.M[0][0] = sx;
  m.M[1][1] = sy;
  m.M[2][2] = sz;
  return m;
}

Matrix4 Matrix4Translation(float x, float y, float z) {
  Matrix4 m = Matrix4Identity();
  m.M[3][0] = x;
  m.M[3][1] = y;
  m.M[3][2] = z;
  return m;
}

Matrix4 Matrix4RotationX(float angle) {
  Matrix4 m = Matrix4Identity();
  float c = std::cos(angle), s = std::sin(angle);
  m.M[1][1] = c;
  m.M[1][2] = s;
  m.M[2][1] = -s;
  m.M[2][2] = c;
  return m;
}

Matrix4 Matrix4RotationY(float angle) {
  Matrix4 m = Matrix4Identity();
  float c = std::cos(angle), s = std::sin(angle);
  m.M[0][0] = c;
  m.M[0][2] = -s;
  m.M[2][0] = s;
  m.M[2][2] = c;
  return m;
}

Matrix4 Matrix4RotationZ(float angle) {
  Matrix4 m = Matrix4Identity();
  float c = std::cos(angle), s = std::sin(angle);
  m.M[0][0] = c;
  m.M[0][1] = s;
  m.M[1][0] = -s;
  m.M[1][1] = c;
  return m;
}

// Rodrigues' formula, transposed for row vectors: about (1,0,0), (0,1,0) and (0,0,1) it
// equals RotationX, RotationY and RotationZ.
Matrix4 Matrix4RotationAxis(const Vector3& axis, float angle) {
  Vector3 n = Normalise(axis);
  float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  Matrix4 m = Matrix4Identity();
  m.M[0][0] = t * n.X * n.X + c;
  m.M[0][1] = t * n.X * n.Y + s * n.Z;
  m.M[0][2] = t * n.X * n.Z - s * n.Y;
  m.M[1][0] = t * n.Y * n.X - s * n.Z;
  m.M[1][1] = t * n.Y * n.Y + c;
  m.M[1][2] = t * n.Y * n.Z + s * n.X;
  m.M[2][0] = t * n.Z * n.X + s * n.Y;
  m.M[2][1] = t * n.Z * n.Y - s * n.X;
  m.M[2][2] = t * n.Z * n.Z + c;
  return m;
}

Matrix4 Matrix4LookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
  Vector3 zAxis = Normalise(Subtract(at, eye));
  Vector3 xAxis = Normalise(Cross(up, zAxis));
  Vector3 yAxis = Cross(zAxis, xAxis);
  Matrix4 m;
  m.M[0][0] = xAxis.X;
  m.M[1][0] = xAxis.Y;
  m.M[2][0] = xAxis.Z;
  m.M[0][1] = yAxis.X;
  m.M[1][1] = yAxis.Y;
  m.M[2][1] = yAxis.Z;
  m.M[0][2] = zAxis.X;
  m.M[1][2] = zAxis.Y;
  m.M[2][2] = zAxis.Z;
  m.M[3][0] = -Dot(xAxis, eye);
  m.M[3][1] = -Dot(yAxis, eye);
  m.M[3][2] = -Dot(zAxis, eye);
  m.M[3][3] = 1.0f;
  return m;
}

Matrix4 Matrix4PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  float yScale = 1.0f / std::tan(fovY / 2.0f);
  float xScale = yScale / aspect;
  Matrix4 m;
  m.M[0][0] = xScale;
  m.M[1][1] = yScale;
  m.M[2][2] = zFar / (zFar - zNear);
  m.M[2][3] = 1.0f;
  m.M[3][2] = -zNear * zFar / (zFar - zNear);
  return m;
}

Vector4 Vec4Transform(const Vector4& v, const Matrix4& m) {
  Vector4 out;
  out.X = v.X * m.M[0][0] + v.Y * m.M[1][0] + v.Z * m.M[2][0] + v.W * m.M[3][0];
  out.Y = v.X * m.M[0][1] + v.Y * m.M[1][1] + v.Z * m.M[2][1] + v.W * m.M[3][1];
  out.Z = v.X * m.M[0][2] + v.Y * m.M[1][2] + v.Z * m.M[2][2] + v.W * m.M[3][2];
  out.W = v.X * m.M[0][3] + v.Y * m.M[1][3] + v.Z * m.M[2][3] + v.W * m.M[3][3];
  return out;
}
