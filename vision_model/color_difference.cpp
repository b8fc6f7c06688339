#include "vision_model/color_difference.h"

#include <cmath>

#include "vision_model/matrix3.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

double Degrees(double radians) { return radians * 180.0 / Pi; }
double Radians(double degrees) { return degrees * Pi / 180.0; }

// The CIELAB companding of a ratio to the white point.
double LabF(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

// The hue angle in degrees, 0..360; 0 for a neutral colour, as the formula asks.
double HueAngle(double b, double a) {
  if (a == 0.0 && b == 0.0) return 0.0;
  const double h = Degrees(std::atan2(b, a));
  return h < 0.0 ? h + 360.0 : h;
}

// The standard gives the XYZ-to-sRGB matrix to four decimals; sRGB to XYZ is its inverse
// (as colorspacious takes it), not a second rounded table.
Matrix3 SrgbToXyzMatrix() {
  Matrix3 toSrgb;
  const double published[9] = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                               0.0415, 0.0557,  -0.2040, 1.0570};
  for (int i = 0; i < 9; ++i) toSrgb.E[i] = published[i];
  Matrix3 toXyz;
  InvertMatrix3(toSrgb, &toXyz);
  return toXyz;
}

}  // namespace

double SrgbDecode(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

LabColor LinearSrgbToLab(const double rgb[3]) {
  static const Matrix3 m = SrgbToXyzMatrix();
  double xyz[3];
  for (int r = 0; r < 3; ++r) {
    xyz[r] = 100.0 * (m.At(r, 0) * rgb[0] + m.At(r, 1) * rgb[1] + m.At(r, 2) * rgb[2]);
  }
  const double x = xyz[0], y = xyz[1], z = xyz[2];
  const double fx = LabF(x / 95.047), fy = LabF(y / 100.0), fz = LabF(z / 108.883);
  LabColor lab;
  lab.L = 116.0 * fy - 16.0;
  lab.A = 500.0 * (fx - fy);
  lab.B = 200.0 * (fy - fz);
  return lab;
}

double Ciede2000(const LabColor& first, const LabColor& second) {
  const double c1 = std::hypot(first.A, first.B), c2 = std::hypot(second.A, second.B);
  const double meanC7 = std::pow((c1 + c2) / 2.0, 7.0);
  const double g = 0.5 * (1.0 - std::sqrt(meanC7 / (meanC7 + std::pow(25.0, 7.0))));
  const double a1 = (1.0 + g) * first.A, a2 = (1.0 + g) * second.A;
  const double cp1 = std::hypot(a1, first.B), cp2 = std::hypot(a2, second.B);
  const double hp1 = HueAngle(first.B, a1), hp2 = HueAngle(second.B, a2);

  const double dL = second.L - first.L;
  const double dC = cp2 - cp1;
  double dh = 0.0;
  if (cp1 * cp2 != 0.0) {
    dh = hp2 - hp1;
    if (dh > 180.0) dh -= 360.0;
    if (dh < -180.0) dh += 360.0;
  }
  const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(Radians(dh / 2.0));

  const double meanL = (first.L + second.L) / 2.0;
  const double meanCp = (cp1 + cp2) / 2.0;
  double meanH = hp1 + hp2;
  if (cp1 * cp2 != 0.0) {
    if (std::fabs(hp1 - hp2) <= 180.0) {
      meanH /= 2.0;
    } else {
      meanH = meanH < 360.0 ? (meanH + 360.0) / 2.0 : (meanH - 360.0) / 2.0;
    }
  }
  const double t =
      1.0 - 0.17 * std::cos(Radians(meanH - 30.0)) + 0.24 * std::cos(Radians(2.0 * meanH)) +
      0.32 * std::cos(Radians(3.0 * meanH + 6.0)) - 0.20 * std::cos(Radians(4.0 * meanH - 63.0));
  const double dTheta = 30.0 * std::exp(-std::pow((meanH - 275.0) / 25.0, 2.0));
  const double meanCp7 = std::pow(meanCp, 7.0);
  const double rc = 2.0 * std::sqrt(meanCp7 / (meanCp7 + std::pow(25.0, 7.0)));
  const double l50 = (meanL - 50.0) * (meanL - 50.0);
  const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sc = 1.0 + 0.045 * meanCp;
  const double sh = 1.0 + 0.015 * meanCp * t;
  const double rt = -std::sin(Radians(2.0 * dTheta)) * rc;
  const double l = dL / sl, c = dC / sc, h = dH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}
