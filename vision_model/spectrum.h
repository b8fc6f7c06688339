#pragma once

// A function of wavelength sampled at every whole nanometre from 360 to 760 nm.
constexpr int SpectrumFirstNm = 360;
constexpr int SpectrumLastNm = 760;
constexpr int SpectrumSize = SpectrumLastNm - SpectrumFirstNm + 1;  // 401

struct Spectrum {
  double V[SpectrumSize] = {};
};

// Published tables (vision_model/spectral_tables.cpp, generated from the data files).
void FillCieXBar(Spectrum& table);
void FillCieYBar(Spectrum& table);
void FillCieZBar(Spectrum& table);
void FillLensDensity(Spectrum& table);
void FillMacularDensity(Spectrum& table);
