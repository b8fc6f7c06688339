#pragma once

#include <cstdint>

#include "vision_model/cone_model.h"
#include "vision_model/matrix3.h"
#include "vision_model/spectrum.h"

constexpr int AnomalyTypeCount = 3;   // protan, deutan, tritan
constexpr int AnomalyStepCount = 11;  // severity 0.0, 0.1, ..., 1.0

// The model: deficiency settings in, 3x3 colour matrices out. A value: each user holds its own.
struct VisionModelRecord {
  ConeObserver NormalObserver;
  ConeObserver AnomalousObserver;
  double AnomalyMatrices[AnomalyTypeCount][AnomalyStepCount][9] = {};
  int32_t DeficiencyType = 1;  // 1 protan, 2 deutan, 3 tritan
  double DeficiencySeverity = 1.0;
  int32_t SimulationOption = 0;  // method 0..4
  bool Inversion = false;
  bool Daltonize = false;
  Matrix3 SimulationMatrix;
  Matrix3 ResultMatrix;
};

// Starts a model: the observers' transmittance and the published tables filled in, then
// computed from the default inputs.
void InitVisionModel(VisionModelRecord& model);
VisionModelRecord NewVisionModel();

// Copies the published Machado, Oliveira & Fernandes (2009) matrices
// (vision_model/anomaly_matrices.cpp, generated from the data files).
void FillAnomalyMatrices(double (&matrices)[AnomalyTypeCount][AnomalyStepCount][9]);

// Runs the method chosen by the model's inputs, then the Daltonize or inverse step.
// Inputs that no user interface produces (they can come back from stored settings) are
// first mapped into range and stored so: a method outside 0..4 becomes 0, a type outside
// 1..3 becomes 1 (protan), a severity below 0 or NaN becomes 0 and one above 1 becomes 1.
void ComputeModel(VisionModelRecord& model);

// Stores the five inputs in the model, runs ComputeModel, returns ResultMatrix.
Matrix3 ComputeModelMatrix(VisionModelRecord& model, int32_t deficiencyType, double severity,
                           int32_t simulationOption, bool inversion, bool daltonize);

// Linear RGB to LMS of Vienot, Brettel & Mollon (1999), the matrix method 4 projects in.
Matrix3 VienotRgbToLms();

// Linear between the table steps; the severity is clamped to 0..1 (NaN counts as 0).
Matrix3 InterpolateAnomalyMatrices(const double (&block)[AnomalyStepCount][9], double severity);
void SimulateLmsProjection(VisionModelRecord& model);
void ApplyDaltonize(VisionModelRecord& model);
