#pragma once

#include "vision_model/matrix3.h"
#include "vision_model/spectrum.h"

struct VisionModelRecord;

// Everything the cone model knows about one observer.
struct ConeObserver {
  Spectrum ConeL;
  Spectrum ConeM;
  Spectrum ConeS;
  Spectrum Transmittance;
  double PeakL = 0.0;
  double PeakM = 0.0;
  double PeakS = 0.0;
  Matrix3 RgbToLms;
  Matrix3 LmsToRgb;
  Matrix3 ConeSimulation;
};

constexpr double NormalPeakL = 558.9;
constexpr double NormalPeakM = 530.3;
constexpr double NormalPeakS = 420.7;
constexpr double PhotopigmentDensity = 0.35;

void FillConeTemplate(Spectrum& table, double peakNm);
void ApplyOpticalDensity(Spectrum& table, double peakDensity);
void ApplyPrereceptoralFilter(Spectrum& table, const Spectrum& transmittance);
// 10^-(lens + macular density): the share of light that reaches the cones.
void FillOcularTransmittance(Spectrum& table);
// A cone's normalised sensitivity: the template at peakNm, its self-screening at
// peakDensity, then the filter in front of the retina.
void FillConeSpectrum(Spectrum& table, double peakNm, double peakDensity,
                      const Spectrum& transmittance);
void FillGaussianSpectrum(Spectrum& table, double amplitude, double peakNm, double widthNm);
double SpectralDot(const Spectrum& a, const Spectrum& b);
void ComputeObserverSpectra(ConeObserver& observer, double peakS, double peakM, double peakL,
                            double densityS, double densityM, double densityL);
void ComputeRgbToLms(ConeObserver& observer, const Spectrum& red, const Spectrum& green,
                     const Spectrum& blue);
void ComputeConeSimulation(ConeObserver& normal, const ConeObserver& anomalous);

// Simulation method 1: the normal observer's LmsToRgb after the anomalous observer's
// RgbToLms, one photopigment peak moved in proportion to the severity.
void SimulateConeShift(VisionModelRecord& model);
