#include <cmath>

#include <gtest/gtest.h>

#include "tests/native/vision_model/expect_decimals.h"
#include "vision_model/cone_model.h"
#include "vision_model/vision_model.h"

namespace {

int Index(int nm) { return nm - SpectrumFirstNm; }

int PeakNm(const Spectrum& s) {
  int best = 0;
  for (int i = 1; i < SpectrumSize; ++i)
    if (s.V[i] > s.V[best]) best = i;
  return SpectrumFirstNm + best;
}

class ConeModel : public ::testing::Test {
 protected:
  void SetUp() override { InitVisionModel(VisionModel); }
  VisionModelRecord VisionModel;
};

TEST(ConeTemplate, PeakValueAndShapeOnLogWavelength) {
  Spectrum t;
  FillConeTemplate(t, 558.9);
  EXPECT_TRUE(MatchesDecimals(t.V[Index(559)], "0.99734"));
  EXPECT_EQ(PeakNm(t), 559);

  // Only the ratio wavelength / peak matters: 500 nm peak at w equals 550 nm peak at 1.1 w
  // (to the cancellation of the polynomial, whose terms are about 1e5).
  Spectrum a, b;
  FillConeTemplate(a, 500.0);
  FillConeTemplate(b, 550.0);
  for (int nm : {400, 450, 500, 550, 600, 690}) {
    const double expected = a.V[Index(nm)];
    EXPECT_NEAR(b.V[Index(nm * 11 / 10)], expected, 1e-7 * expected) << nm;
  }
}

TEST(ConeTemplate, OpticalDensity) {
  Spectrum t;
  t.V[0] = 1.0;
  t.V[1] = 0.5;
  t.V[2] = 0.0;
  for (double d : {0.0, -0.35}) {
    Spectrum u = t;
    ApplyOpticalDensity(u, d);
    for (int i = 0; i < SpectrumSize; ++i) EXPECT_EQ(u.V[i], t.V[i]) << "density " << d;
  }
  ApplyOpticalDensity(t, 0.35);
  EXPECT_NEAR(t.V[0], 1.0, 1e-15);
  EXPECT_NEAR(t.V[1], (1.0 - std::pow(10.0, -0.175)) / (1.0 - std::pow(10.0, -0.35)), 1e-15);
  EXPECT_GT(t.V[1], 0.5);  // broadened
  EXPECT_EQ(t.V[2], 0.0);
}

TEST(ConeTemplate, PrereceptoralFilterNormalisesToOne) {
  Spectrum zero, half;
  for (double& v : half.V) v = 0.5;
  ApplyPrereceptoralFilter(zero, half);
  for (double v : zero.V) EXPECT_EQ(v, 0.0);

  Spectrum t, transmittance;
  for (int i = 0; i < SpectrumSize; ++i) {
    t.V[i] = 0.2;
    transmittance.V[i] = i == 100 ? 0.9 : 0.3;
  }
  ApplyPrereceptoralFilter(t, transmittance);
  EXPECT_EQ(t.V[100], 1.0);
  EXPECT_NEAR(t.V[0], 1.0 / 3.0, 1e-15);
}

TEST(ConeTemplate, GaussianAndDot) {
  Spectrum g;
  FillGaussianSpectrum(g, 2.0, 549.0, 10.0);
  EXPECT_EQ(g.V[Index(549)], 2.0);
  EXPECT_NEAR(g.V[Index(539)], 2.0 * std::exp(-0.5), 1e-15);
  EXPECT_NEAR(g.V[Index(569)], 2.0 * std::exp(-2.0), 1e-15);

  Spectrum a, b;
  for (int i = 0; i < SpectrumSize; ++i) {
    a.V[i] = 1.0;
    b.V[i] = i;
  }
  EXPECT_EQ(SpectralDot(a, b), 400.0 * 401.0 / 2.0);  // no wavelength step factor
}

TEST_F(ConeModel, NormalObserver) {
  VisionModel.DeficiencyType = 1;
  VisionModel.DeficiencySeverity = 0.5;
  SimulateConeShift(VisionModel);
  const ConeObserver& n = VisionModel.NormalObserver;
  EXPECT_EQ(n.PeakL, 558.9);
  EXPECT_EQ(n.PeakM, 530.3);
  EXPECT_EQ(n.PeakS, 420.7);
  // The lens and macular pigment move the peaks to longer wavelengths.
  EXPECT_EQ(PeakNm(n.ConeL), 566);
  EXPECT_EQ(PeakNm(n.ConeM), 540);
  EXPECT_EQ(PeakNm(n.ConeS), 440);
  for (const Spectrum* c : {&n.ConeL, &n.ConeM, &n.ConeS}) EXPECT_EQ(c->V[Index(PeakNm(*c))], 1.0);

  ExpectMatrixDecimals(n.RgbToLms, {"0.294750", "0.638188", "0.067062", "0.086088", "0.763229",
                                    "0.150684", "0.000008", "0.004643", "0.995349"});
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(n.RgbToLms.At(r, 0) + n.RgbToLms.At(r, 1) + n.RgbToLms.At(r, 2), 1.0, 1e-15);
  ExpectMatrixNear(MultiplyMatrix3(n.RgbToLms, n.LmsToRgb), IdentityMatrix3(), 1e-12);
  EXPECT_EQ(VisionModel.AnomalousObserver.PeakL, 558.9 - 0.5 * (558.9 - 530.3));
}

struct ConeShiftCase {
  int32_t Type;
  double Severity;
  Matrix3Text Result;
};

TEST_F(ConeModel, SimulateConeShiftResults) {
  const ConeShiftCase cases[] = {
      {1,
       0.5,
       {"0.462624", "0.394319", "0.143058", "0.060668", "0.955483", "-0.016151", "-0.000279",
        "0.000204", "1.000074"}},
      {1,
       1.0,
       {"0.063184", "0.561385", "0.375431", "0.105763", "0.936622", "-0.042385", "-0.000486",
        "0.000291", "1.000195"}},
      {2,
       0.5,
       {"0.665857", "0.139756", "0.194387", "0.154401", "0.935422", "-0.089823", "-0.000717",
        "0.000300", "1.000417"}},
      {2,
       1.0,
       {"0.216326", "0.469615", "0.314059", "0.362121", "0.783000", "-0.145121", "-0.001683",
        "0.001008", "1.000674"}},
      {3,
       0.5,
       {"1.000355", "0.069355", "-0.069710", "-0.000305", "0.940421", "0.059884", "0.001342",
        "0.262151", "0.736507"}},
      {3,
       1.0,
       {"1.022904", "0.201844", "-0.224748", "-0.019676", "0.826607", "0.193069", "0.086573",
        "0.762938", "0.150489"}},
  };
  for (const ConeShiftCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.Type << " severity " << c.Severity);
    VisionModel.DeficiencyType = c.Type;
    VisionModel.DeficiencySeverity = c.Severity;
    SimulateConeShift(VisionModel);
    ExpectMatrixDecimals(VisionModel.ResultMatrix, c.Result);
    ExpectMatrixNear(VisionModel.ResultMatrix, VisionModel.NormalObserver.ConeSimulation, 0.0);
  }
}

TEST_F(ConeModel, FullShiftPutsOnePeakExactlyOnTheOther) {
  struct {
    int32_t Type;
    const Spectrum ConeObserver::*Moved;
    const Spectrum ConeObserver::*Target;
  } cases[] = {{1, &ConeObserver::ConeL, &ConeObserver::ConeM},
               {2, &ConeObserver::ConeM, &ConeObserver::ConeL},
               {3, &ConeObserver::ConeS, &ConeObserver::ConeM}};
  for (const auto& c : cases) {
    VisionModel.DeficiencyType = c.Type;
    VisionModel.DeficiencySeverity = 1.0;
    SimulateConeShift(VisionModel);
    const ConeObserver& a = VisionModel.AnomalousObserver;
    for (int i = 0; i < SpectrumSize; ++i)
      ASSERT_EQ((a.*c.Moved).V[i], (a.*c.Target).V[i]) << "type " << c.Type << " sample " << i;
  }
  // Complete tritan: the anomalous RgbToLms is singular, the result still finite.
  Matrix3 unused;
  EXPECT_FALSE(InvertMatrix3(VisionModel.AnomalousObserver.RgbToLms, &unused));
  EXPECT_TRUE(AllFinite(VisionModel.ResultMatrix));
}

TEST_F(ConeModel, SeverityZeroIsIdentity) {
  for (int32_t type : {1, 2, 3}) {
    VisionModel.DeficiencyType = type;
    VisionModel.DeficiencySeverity = 0.0;
    SimulateConeShift(VisionModel);
    ExpectMatrixNear(VisionModel.ResultMatrix, IdentityMatrix3(), 1e-15);
  }
}

}  // namespace
