#include "vision_model/vision_model.h"

namespace {

// Full-severity matrices, rows = output R, G, B; index = deficiency type - 1.
// Method 0: Judd (1948).
constexpr double JuddMatrices[AnomalyTypeCount][9] = {
    {0.12, 0.88, 0, 0.12, 0.88, 0, 0, 0, 1},
    {0.28, 0.72, 0, 0.28, 0.72, 0, 0, 0, 1},
    {0.784, 0.1054, 0.1106, -0.0271, 0.8602, 0.1669, 0.1693, 0.6768, 0.1539},
};
// Method 3: Vienot, Brettel & Mollon (1997), approximated.
constexpr double VienotApproxMatrices[AnomalyTypeCount][9] = {
    {0.222, 1.006, -0.228, 0.191, 0.723, 0.086, -0.01, -0.019, 1.029},
    {0.459, 0.711, -0.17, 0.334, 0.546, 0.12, -0.066, 0.053, 1.013},
    {0.999, 0.093, -0.092, -0.042, 0.883, 0.159, 0.3, 0.795, -0.095},
};

// Method 4: Vienot, Brettel & Mollon (1999). Y is the published inverse of X, kept as a
// constant so that the results match the published digits.
constexpr double RgbToLmsX[9] = {17.8824, 43.5161,   4.11935,  3.45565, 27.1554,
                                 3.86714, 0.0299566, 0.184309, 1.46709};
constexpr double LmsToRgbY[9] = {0.0809444479,    -0.130504409,   0.116721066,
                                 -0.0102485335,   0.0540193266,   -0.113614708,
                                 -0.000365296938, -0.00412161469, 0.693511405};
// Protan and deutan: each the dichromat's plane through black, white and two anchor
// colours, as published. The tritan's is solved in TritanProjection.
constexpr double ConeProjections[2][9] = {
    {0, 2.02344, -2.52581, 0, 1, 0, 0, 0, 1},
    {1, 0, 0, 0.494207, 0, 1.24827, 0, 0, 1},
};

// Moves the error (input minus simulation) into the channels the observer still tells
// apart; red is never corrected.
constexpr double ErrorShiftMatrix[9] = {0, 0, 0, 1.4, 2, 0, 1.4, 0, 2};

Matrix3 ToMatrix3(const double (&e)[9]) {
  Matrix3 m;
  for (int i = 0; i < 9; ++i) m.E[i] = e[i];
  return m;
}

// Index of a type in the per-type tables; anything but 2 and 3 reads as protan, so a
// stray value from stored settings can never reach outside a table.
int TypeIndex(int32_t deficiencyType) {
  return deficiencyType == 2 ? 1 : deficiencyType == 3 ? 2 : 0;
}

// I + s (F - I), element by element.
Matrix3 ScaleFromIdentity(const Matrix3& full, double s) {
  const Matrix3 identity = IdentityMatrix3();
  Matrix3 m;
  for (int i = 0; i < 9; ++i) m.E[i] = identity.E[i] + s * (full.E[i] - identity.E[i]);
  return m;
}

}  // namespace

void InitVisionModel(VisionModelRecord& model) {
  model = {};
  Spectrum transmittance;
  FillOcularTransmittance(transmittance);
  model.NormalObserver.Transmittance = transmittance;
  model.AnomalousObserver.Transmittance = transmittance;
  FillAnomalyMatrices(model.AnomalyMatrices);
  ComputeModel(model);
}

VisionModelRecord NewVisionModel() {
  VisionModelRecord model;
  InitVisionModel(model);
  return model;
}

Matrix3 InterpolateAnomalyMatrices(const double (&block)[AnomalyStepCount][9], double severity) {
  // Clamped so that no severity (stored settings are not range-checked) can index outside
  // the table; the comparison form also sends NaN to 0.
  double s = severity;
  if (!(s >= 0.0)) s = 0.0;
  if (s > 1.0) s = 1.0;
  int k = static_cast<int>(10.0 * s);
  if (k > AnomalyStepCount - 2) k = AnomalyStepCount - 2;
  const double f = 10.0 * s - k;
  Matrix3 m;
  for (int i = 0; i < 9; ++i) m.E[i] = block[k][i] + f * (block[k + 1][i] - block[k][i]);
  return m;
}

// The tritan's plane through black, white and the display's red primary: S = a L + b M
// with a and b chosen so that white and red keep their S, so red, its complement cyan,
// white and black are left unchanged. Solved from X itself (Cramer's rule) so that it
// agrees with the matrix it projects; the row once published for this method made S a
// mix of L and M that folded red onto green.
Matrix3 TritanProjection() {
  const Matrix3 x = ToMatrix3(RgbToLmsX);
  const double whiteL = x.At(0, 0) + x.At(0, 1) + x.At(0, 2);
  const double whiteM = x.At(1, 0) + x.At(1, 1) + x.At(1, 2);
  const double whiteS = x.At(2, 0) + x.At(2, 1) + x.At(2, 2);
  const double redL = x.At(0, 0), redM = x.At(1, 0), redS = x.At(2, 0);
  const double det = whiteL * redM - whiteM * redL;
  Matrix3 p = IdentityMatrix3();
  p.At(2, 0) = (whiteS * redM - whiteM * redS) / det;
  p.At(2, 1) = (whiteL * redS - whiteS * redL) / det;
  p.At(2, 2) = 0.0;
  return p;
}

Matrix3 VienotRgbToLms() { return ToMatrix3(RgbToLmsX); }

void SimulateLmsProjection(VisionModelRecord& model) {
  const int type = TypeIndex(model.DeficiencyType);
  const Matrix3 projection = type == 2 ? TritanProjection() : ToMatrix3(ConeProjections[type]);
  const Matrix3 q =
      MultiplyMatrix3(ToMatrix3(LmsToRgbY), MultiplyMatrix3(projection, ToMatrix3(RgbToLmsX)));
  model.ResultMatrix = ScaleFromIdentity(q, model.DeficiencySeverity);
}

void ApplyDaltonize(VisionModelRecord& model) {
  const Matrix3 identity = IdentityMatrix3();
  Matrix3 error;
  for (int i = 0; i < 9; ++i) error.E[i] = identity.E[i] - model.SimulationMatrix.E[i];
  const Matrix3 correction = MultiplyMatrix3(ToMatrix3(ErrorShiftMatrix), error);
  for (int i = 0; i < 9; ++i) model.ResultMatrix.E[i] = identity.E[i] + correction.E[i];
}

void ComputeModel(VisionModelRecord& model) {
  // Stored settings come back without a range check: map them once here, and store the
  // mapped values so every reader of the model sees the inputs that were computed.
  if (model.SimulationOption < 0 || model.SimulationOption > 4) model.SimulationOption = 0;
  if (model.DeficiencyType < 1 || model.DeficiencyType > 3) model.DeficiencyType = 1;
  if (!(model.DeficiencySeverity >= 0.0)) model.DeficiencySeverity = 0.0;
  if (model.DeficiencySeverity > 1.0) model.DeficiencySeverity = 1.0;

  const int type = TypeIndex(model.DeficiencyType);
  const double s = model.DeficiencySeverity;
  switch (model.SimulationOption) {
    case 1:
      SimulateConeShift(model);
      break;
    case 2:
      model.ResultMatrix = InterpolateAnomalyMatrices(model.AnomalyMatrices[type], s);
      break;
    case 3:
      model.ResultMatrix = ScaleFromIdentity(ToMatrix3(VienotApproxMatrices[type]), s);
      break;
    case 4:
      SimulateLmsProjection(model);
      break;
    default:
      model.ResultMatrix = ScaleFromIdentity(ToMatrix3(JuddMatrices[type]), s);
      break;
  }
  model.SimulationMatrix = model.ResultMatrix;

  if (model.Daltonize) {
    ApplyDaltonize(model);
  } else if (model.Inversion) {
    // A singular simulation (Judd at full protan or deutan severity) has no inverse; the
    // lens still needs nine finite numbers, and the identity shows the screen unchanged.
    if (!InvertMatrix3(model.SimulationMatrix, &model.ResultMatrix))
      model.ResultMatrix = IdentityMatrix3();
  }
}

Matrix3 ComputeModelMatrix(VisionModelRecord& model, int32_t deficiencyType, double severity,
                           int32_t simulationOption, bool inversion, bool daltonize) {
  model.DeficiencyType = deficiencyType;
  model.DeficiencySeverity = severity;
  model.SimulationOption = simulationOption;
  model.Inversion = inversion;
  model.Daltonize = daltonize;
  ComputeModel(model);
  return model.ResultMatrix;
}
