#pragma once

// CIELAB and the CIEDE2000 colour difference, for telling whether two sRGB colours can be
// told apart. Lab is taken against the sRGB white point D65 (X 95.047, Y 100, Z 108.883),
// through the IEC 61966-2-1 sRGB matrices, as colorspacious and R's colorspace compute it.

struct LabColor {
  double L = 0.0;
  double A = 0.0;
  double B = 0.0;
};

// The sRGB decoding curve (IEC 61966-2-1) on 0..1.
double SrgbDecode(double v);

// Linear-light sRGB (0..1 per channel) to CIELAB.
LabColor LinearSrgbToLab(const double rgb[3]);

// CIEDE2000 (CIE 142-2001) with kL = kC = kH = 1, as Sharma, Wu and Dalal (2005) give it.
double Ciede2000(const LabColor& first, const LabColor& second);
