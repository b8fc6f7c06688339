#pragma once

// 3x3 matrix of doubles, row-major: row = output channel, column = input channel,
// applied to a colour as a column vector.
struct Matrix3 {
  double E[9] = {};

  double& At(int r, int c) { return E[3 * r + c]; }
  double At(int r, int c) const { return E[3 * r + c]; }
};

Matrix3 IdentityMatrix3();

// Product a x b.
Matrix3 MultiplyMatrix3(Matrix3 a, Matrix3 b);

// Inverse by the adjugate. Returns false, leaving *inverse untouched, only when the
// determinant is exactly 0.0: a nearly singular matrix is inverted, however large
// the result.
bool InvertMatrix3(Matrix3 m, Matrix3* inverse);
