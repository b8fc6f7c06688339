#include "vision_model/matrix3.h"

Matrix3 IdentityMatrix3() {
  Matrix3 m;
  m.At(0, 0) = 1.0;
  m.At(1, 1) = 1.0;
  m.At(2, 2) = 1.0;
  return m;
}

Matrix3 MultiplyMatrix3(Matrix3 a, Matrix3 b) {
  Matrix3 p;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += a.At(r, k) * b.At(k, c);
      p.At(r, c) = sum;
    }
  }
  return p;
}

bool InvertMatrix3(Matrix3 m, Matrix3* inverse) {
  const double m00 = m.At(0, 0), m01 = m.At(0, 1), m02 = m.At(0, 2);
  const double m10 = m.At(1, 0), m11 = m.At(1, 1), m12 = m.At(1, 2);
  const double m20 = m.At(2, 0), m21 = m.At(2, 1), m22 = m.At(2, 2);
  const double c00 = m11 * m22 - m12 * m21;
  const double c01 = m12 * m20 - m10 * m22;
  const double c02 = m10 * m21 - m11 * m20;
  const double det = m00 * c00 + m01 * c01 + m02 * c02;
  // Exactly zero only: near-singular simulations are still inverted (large elements).
  if (det == 0.0) return false;
  Matrix3 inv;
  inv.At(0, 0) = c00 / det;
  inv.At(0, 1) = (m21 * m02 - m22 * m01) / det;
  inv.At(0, 2) = (m01 * m12 - m02 * m11) / det;
  inv.At(1, 0) = c01 / det;
  inv.At(1, 1) = (m00 * m22 - m02 * m20) / det;
  inv.At(1, 2) = (m02 * m10 - m00 * m12) / det;
  inv.At(2, 0) = c02 / det;
  inv.At(2, 1) = (m01 * m20 - m00 * m21) / det;
  inv.At(2, 2) = (m00 * m11 - m01 * m10) / det;
  *inverse = inv;
  return true;
}
