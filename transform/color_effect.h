#pragma once

// The 5x5 matrix through which the lens shows the screen, in the layout of MAGCOLOREFFECT:
// a pixel is the row vector (R, G, B, A, 1) and output j = sum over i of in_i * M[i][j].
// Builders write only rows 0, 1, 2, 4 of columns 0, 1, 2; alpha and column 4 stay identity.
struct ColorEffectMatrix {
  float M[5][5] = {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                   {0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
                   {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
                   {0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
                   {0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
};

// Stores the row (a, b, c, o) of output channel r (a R + b G + c B + o) into column r of
// the active block, each value rounded to float.
void SetColorEffectRow(ColorEffectMatrix& effect, int r, double a, double b, double c, double o);

// Blends one active element with the identity: I + s (m - I).
double ApplySeverityRule(double m, double identity, double s);

struct LensTransform;
struct TransformSettingsRecord;

// What the lens shows with the transform switched off: the identity, the settings with
// TransformIsOff set (check marks and views unchanged).
LensTransform TransformOff(const TransformSettingsRecord& settings);
