#include <gtest/gtest.h>

#include "tests/native/vision_model/expect_decimals.h"
#include "vision_model/spectrum.h"
#include "vision_model/vision_model.h"

namespace {

int Index(int nm) { return nm - SpectrumFirstNm; }

struct CieCase {
  void (*Fill)(Spectrum&);
  const char* Name;
  int Nm;
  const char* Value;
};

TEST(SpectralTables, CieTellingValues) {
  const CieCase cases[] = {
      {FillCieXBar, "x-bar", 360, "0.0001299"},  {FillCieXBar, "x-bar", 760, "0.000166151"},
      {FillCieXBar, "x-bar", 600, "1.0622"},     {FillCieYBar, "y-bar", 555, "1.0"},
      {FillCieYBar, "y-bar", 760, "0.00006"},    {FillCieZBar, "z-bar", 360, "0.0006061"},
      {FillCieZBar, "z-bar", 649, "0.00000133"},
  };
  for (const CieCase& c : cases) {
    Spectrum table;
    c.Fill(table);
    EXPECT_TRUE(MatchesDecimals(table.V[Index(c.Nm)], c.Value)) << c.Name << " at " << c.Nm;
  }
}

TEST(SpectralTables, YBarPeaksOnlyAt555AndZBarEndsAt650) {
  Spectrum y, z;
  FillCieYBar(y);
  FillCieZBar(z);
  EXPECT_EQ(Index(555), 195);
  EXPECT_EQ(y.V[195], 1.0);
  for (int i = 0; i < SpectrumSize; ++i)
    if (i != 195) {
      EXPECT_LT(y.V[i], 1.0) << SpectrumFirstNm + i << " nm";
    }
  EXPECT_GT(z.V[Index(649)], 0.0);
  for (int nm = 650; nm <= 760; ++nm) EXPECT_EQ(z.V[Index(nm)], 0.0) << nm << " nm";
}

TEST(SpectralTables, FillOverwritesEveryElement) {
  void (*fills[])(Spectrum&) = {FillCieXBar, FillCieYBar, FillCieZBar, FillLensDensity,
                                FillMacularDensity};
  for (auto fill : fills) {
    Spectrum a, b;
    for (double& v : a.V) v = -1.0;
    fill(a);
    fill(b);
    for (int i = 0; i < SpectrumSize; ++i) EXPECT_EQ(a.V[i], b.V[i]) << i;
  }
}

struct DensityRow {
  int Nm;
  const char* Lens;
  const char* Macular;
};

TEST(SpectralTables, DensityTellingValuesEvery10Nm) {
  const DensityRow rows[] = {
      {390, "2.5122", "0.04533"}, {400, "1.7649", "0.0868"},
      {410, "1.13738", "0.1365"}, {420, "0.72398", "0.1981"},
      {430, "0.4876", "0.2618"},  {440, "0.34132", "0.2884"},
      {450, "0.26288", "0.3332"}, {460, "0.2279", "0.35"},
      {470, "0.20458", "0.2996"}, {480, "0.18338", "0.2786"},
      {490, "0.16748", "0.2688"}, {500, "0.1537", "0.2093"},
      {510, "0.1378", "0.1211"},  {520, "0.12296", "0.0525"},
      {530, "0.11024", "0.0175"}, {540, "0.09858", "0.00459"},
      {550, "0.08586", "0"},      {560, "0.0742", "0"},
      {570, "0.06148", "0"},      {580, "0.04876", "0"},
      {590, "0.03812", "0"},      {600, "0.02968", "0"},
      {610, "0.02226", "0"},      {620, "0.01696", "0"},
      {630, "0.01166", "0"},      {640, "0.0053", "0"},
      {650, "0.00318", "0"},      {660, "0", "0"},
  };
  Spectrum lens, macular;
  FillLensDensity(lens);
  FillMacularDensity(macular);
  for (const DensityRow& r : rows) {
    EXPECT_TRUE(MatchesDecimals(lens.V[Index(r.Nm)], r.Lens)) << "lens at " << r.Nm;
    EXPECT_TRUE(MatchesDecimals(macular.V[Index(r.Nm)], r.Macular)) << "macular at " << r.Nm;
  }
}

TEST(SpectralTables, DensitiesHoldThe390ValueBelowAndEndInZeros) {
  Spectrum lens, macular;
  FillLensDensity(lens);
  FillMacularDensity(macular);
  for (int nm = 360; nm < 390; ++nm) {
    EXPECT_EQ(lens.V[Index(nm)], 2.5122) << nm;
    EXPECT_EQ(macular.V[Index(nm)], 0.04533) << nm;
  }
  EXPECT_EQ(lens.V[Index(659)], 0.0001);
  for (int nm = 660; nm <= 760; ++nm) EXPECT_EQ(lens.V[Index(nm)], 0.0) << nm;
  EXPECT_EQ(macular.V[Index(549)], 0.00019);
  for (int nm = 550; nm <= 760; ++nm) EXPECT_EQ(macular.V[Index(nm)], 0.0) << nm;
  // The macular maximum 0.35211 at 458 nm, reached nowhere else.
  EXPECT_EQ(macular.V[Index(458)], 0.35211);
  for (int i = 0; i < SpectrumSize; ++i)
    if (i != Index(458)) {
      EXPECT_LT(macular.V[i], 0.35211) << SpectrumFirstNm + i;
    }
}

struct AnomalyCase {
  int Type;  // 0 protan, 1 deutan, 2 tritan
  int Step;  // severity step / 10
  Matrix3Text Matrix;
};

TEST(AnomalyMatrices, TellingMatrices) {
  const AnomalyCase cases[] = {
      {0,
       1,
       {"0.856167", "0.182038", "-0.038205", "0.029342", "0.955115", "0.015544", "-0.002880",
        "-0.001563", "1.004443"}},
      {0,
       5,
       {"0.458064", "0.679578", "-0.137642", "0.092785", "0.846313", "0.060902", "-0.007494",
        "-0.016807", "1.024301"}},
      {0,
       10,
       {"0.152286", "1.052583", "-0.204868", "0.114503", "0.786281", "0.099216", "-0.003882",
        "-0.048116", "1.051998"}},
      {1,
       5,
       {"0.547494", "0.607765", "-0.155259", "0.181692", "0.781742", "0.036566", "-0.010410",
        "0.027275", "0.983136"}},
      {1,
       10,
       {"0.367322", "0.860646", "-0.227968", "0.280085", "0.672501", "0.047413", "-0.011820",
        "0.042940", "0.968881"}},
      {2,
       5,
       {"1.017277", "0.027029", "-0.044306", "-0.006113", "0.958479", "0.047634", "0.006379",
        "0.248708", "0.744913"}},
      {2,
       10,
       {"1.255528", "-0.076749", "-0.178779", "-0.078411", "0.930809", "0.147602", "0.004733",
        "0.691367", "0.303900"}},
  };
  double matrices[AnomalyTypeCount][AnomalyStepCount][9] = {};
  FillAnomalyMatrices(matrices);
  for (const AnomalyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.Type << " step " << c.Step);
    ExpectMatrixDecimals(MatrixFrom(matrices[c.Type][c.Step]), c.Matrix);
  }
}

TEST(AnomalyMatrices, StepZeroIsIdentityAndEveryRowSumsToOne) {
  double matrices[AnomalyTypeCount][AnomalyStepCount][9] = {};
  FillAnomalyMatrices(matrices);
  for (int t = 0; t < AnomalyTypeCount; ++t) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(matrices[t][0][i], IdentityMatrix3().E[i]) << t;
    for (int k = 0; k < AnomalyStepCount; ++k)
      for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(matrices[t][k][3 * r] + matrices[t][k][3 * r + 1] + matrices[t][k][3 * r + 2],
                    1.0, 1.5e-6)
            << "type " << t << " step " << k << " row " << r;
  }
}

}  // namespace
