#include "vision_model/cone_model.h"

#include <cmath>

#include "vision_model/vision_model.h"

namespace {

// Stockman & Sharpe (2000) photopigment absorbance template: log10 of the absorbance
// as a polynomial in even powers of x = log10(wavelength * 558 / peak).
constexpr double TemplateReferencePeak = 558.0;
constexpr double TemplateCoefficients[8] = {
    -188862.9708,  // constant
    90228.96671,   // x^2
    -2483.531554,  // x^4
    -6675.007924,  // x^6
    1813.525992,   // x^8
    -215.1778885,  // x^10
    12.48755862,   // x^12
    -0.289541501,  // x^14
};

// Display primaries as narrow Gaussian emission spectra.
constexpr double PrimaryWidthNm = 10.0;
constexpr double RedPeakNm = 620.0;
constexpr double GreenPeakNm = 549.0;
constexpr double BluePeakNm = 469.0;

}  // namespace

void FillConeTemplate(Spectrum& table, double peakNm) {
  const double off = std::log10(peakNm / TemplateReferencePeak);
  for (int i = 0; i < SpectrumSize; ++i) {
    const double x = std::log10(static_cast<double>(SpectrumFirstNm + i)) - off;
    const double x2 = x * x;
    double power = 1.0;
    double exponent = 0.0;
    for (double coefficient : TemplateCoefficients) {
      exponent += coefficient * power;
      power *= x2;
    }
    table.V[i] = std::pow(10.0, exponent);
  }
}

void ApplyOpticalDensity(Spectrum& table, double peakDensity) {
  // Also rejects NaN: without pigment there is no self-screening to model.
  if (!(peakDensity > 0.0)) return;
  const double n = 1.0 - std::pow(10.0, -peakDensity);
  for (double& v : table.V) v = (1.0 - std::pow(10.0, -peakDensity * v)) / n;
}

void ApplyPrereceptoralFilter(Spectrum& table, const Spectrum& transmittance) {
  double largest = 0.0;
  for (int i = 0; i < SpectrumSize; ++i) {
    table.V[i] *= transmittance.V[i];
    if (table.V[i] > largest) largest = table.V[i];
  }
  if (largest > 0.0) {
    for (double& v : table.V) v /= largest;
  }
}

void FillOcularTransmittance(Spectrum& table) {
  Spectrum lens, macular;
  FillLensDensity(lens);
  FillMacularDensity(macular);
  for (int i = 0; i < SpectrumSize; ++i) table.V[i] = std::pow(10.0, -(lens.V[i] + macular.V[i]));
}

void FillConeSpectrum(Spectrum& table, double peakNm, double peakDensity,
                      const Spectrum& transmittance) {
  FillConeTemplate(table, peakNm);
  ApplyOpticalDensity(table, peakDensity);
  ApplyPrereceptoralFilter(table, transmittance);
}

void FillGaussianSpectrum(Spectrum& table, double amplitude, double peakNm, double widthNm) {
  for (int i = 0; i < SpectrumSize; ++i) {
    const double d = SpectrumFirstNm + i - peakNm;
    table.V[i] = amplitude * std::exp(-(d * d) / (2.0 * widthNm * widthNm));
  }
}

double SpectralDot(const Spectrum& a, const Spectrum& b) {
  double sum = 0.0;
  for (int i = 0; i < SpectrumSize; ++i) sum += a.V[i] * b.V[i];
  return sum;
}

void ComputeObserverSpectra(ConeObserver& observer, double peakS, double peakM, double peakL,
                            double densityS, double densityM, double densityL) {
  observer.PeakS = peakS;
  observer.PeakM = peakM;
  observer.PeakL = peakL;
  FillConeSpectrum(observer.ConeS, peakS, densityS, observer.Transmittance);
  FillConeSpectrum(observer.ConeM, peakM, densityM, observer.Transmittance);
  FillConeSpectrum(observer.ConeL, peakL, densityL, observer.Transmittance);
}

void ComputeRgbToLms(ConeObserver& observer, const Spectrum& red, const Spectrum& green,
                     const Spectrum& blue) {
  const Spectrum* cones[3] = {&observer.ConeL, &observer.ConeM, &observer.ConeS};
  const Spectrum* primaries[3] = {&red, &green, &blue};
  for (int c = 0; c < 3; ++c) {
    double k[3];
    for (int p = 0; p < 3; ++p) k[p] = SpectralDot(*cones[c], *primaries[p]);
    // Rows normalised so that display white gives the cone response (1, 1, 1). A cone
    // that sees none of the primaries (only an unbuilt observer) keeps a zero row.
    const double sum = k[0] + k[1] + k[2];
    for (int p = 0; p < 3; ++p) observer.RgbToLms.At(c, p) = sum != 0.0 ? k[p] / sum : 0.0;
  }
  // Fails when two cone spectra coincide (complete tritan); LmsToRgb of the anomalous
  // observer is never used, so it may keep its old value.
  InvertMatrix3(observer.RgbToLms, &observer.LmsToRgb);
}

void ComputeConeSimulation(ConeObserver& normal, const ConeObserver& anomalous) {
  normal.ConeSimulation = MultiplyMatrix3(normal.LmsToRgb, anomalous.RgbToLms);
}

void SimulateConeShift(VisionModelRecord& model) {
  const double s = model.DeficiencySeverity;
  Spectrum red, green, blue;
  FillGaussianSpectrum(red, 1.0, RedPeakNm, PrimaryWidthNm);
  FillGaussianSpectrum(green, 1.0, GreenPeakNm, PrimaryWidthNm);
  FillGaussianSpectrum(blue, 1.0, BluePeakNm, PrimaryWidthNm);

  ConeObserver& normal = model.NormalObserver;
  ComputeObserverSpectra(normal, NormalPeakS, NormalPeakM, NormalPeakL, PhotopigmentDensity,
                         PhotopigmentDensity, PhotopigmentDensity);
  ComputeRgbToLms(normal, red, green, blue);

  // Severity times the peak difference, so that at 1.0 the moved peak lands exactly on
  // the other one. An unknown type is treated as protan, like everywhere in the model.
  double peakL = NormalPeakL, peakM = NormalPeakM, peakS = NormalPeakS;
  if (model.DeficiencyType == 2) {
    peakM = NormalPeakM + s * (NormalPeakL - NormalPeakM);
  } else if (model.DeficiencyType == 3) {
    peakS = NormalPeakS + s * (NormalPeakM - NormalPeakS);
  } else {
    peakL = NormalPeakL - s * (NormalPeakL - NormalPeakM);
  }

  ConeObserver& anomalous = model.AnomalousObserver;
  ComputeObserverSpectra(anomalous, peakS, peakM, peakL, PhotopigmentDensity, PhotopigmentDensity,
                         PhotopigmentDensity);
  ComputeRgbToLms(anomalous, red, green, blue);

  ComputeConeSimulation(normal, anomalous);
  model.ResultMatrix = normal.ConeSimulation;
}
