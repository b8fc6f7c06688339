#pragma once

// 4x4 float matrices and 4-vectors in the Direct3D convention: row vectors, v' = v * M,
// left-handed. The functions follow the published definitions of their D3DX 9 namesakes
// (D3DXMatrixLookAtLH and so on) so that the camera maths runs and is tested without D3DX.

struct Matrix4 {
  float M[4][4] = {};  // M[row][column], the memory layout of D3DXMATRIX (_11 .. _44)
};

struct Vector3 {
  float X = 0.0f, Y = 0.0f, Z = 0.0f;
};

struct Vector4 {
  float X = 0.0f, Y = 0.0f, Z = 0.0f, W = 0.0f;
};

Matrix4 Matrix4Identity();

// D3DXMatrixMultiply: a * b (apply a first, then b).
Matrix4 Matrix4Multiply(const Matrix4& a, const Matrix4& b);

// D3DXMatrixInverse. Returns false, leaving *inverse untouched, when the determinant is 0.
bool Matrix4Inverse(const Matrix4& m, Matrix4* inverse, float* determinant = nullptr);

Matrix4 Matrix4Scaling(float sx, float sy, float sz);
Matrix4 Matrix4Translation(float x, float y, float z);
Matrix4 Matrix4RotationX(float angle);
Matrix4 Matrix4RotationY(float angle);
Matrix4 Matrix4RotationZ(float angle);

// D3DXMatrixRotationAxis: rotation by angle about the (normalised) axis.
Matrix4 Matrix4RotationAxis(const Vector3& axis, float angle);

// D3DXMatrixLookAtLH.
Matrix4 Matrix4LookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);

// D3DXMatrixPerspectiveFovLH: fovY in radians, aspect = width / height.
Matrix4 Matrix4PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

// D3DXVec4Transform: v * m.
Vector4 Vec4Transform(const Vector4& v, const Matrix4& m);
