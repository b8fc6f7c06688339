#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "tests/native/vision_model/expect_decimals.h"
#include "vision_model/vision_model.h"

namespace {

const Matrix3Text JuddProtan = {"0.12", "0.88", "0", "0.12", "0.88", "0", "0", "0", "1"};

class Simulation : public ::testing::Test {
 protected:
  void SetUp() override { InitVisionModel(VisionModel); }
  VisionModelRecord VisionModel;
};

// A new model comes with its tables: nothing needs to have run before.
TEST(VisionModelStart, NewModelHoldsItsTables) {
  const VisionModelRecord model = NewVisionModel();
  EXPECT_EQ(model.NormalObserver.Transmittance.V[SpectrumSize - 1], 1.0);
  EXPECT_EQ(model.AnomalyMatrices[2][10][0], 1.255528);
}

TEST_F(Simulation, InitialState) {
  EXPECT_EQ(VisionModel.DeficiencyType, 1);
  EXPECT_EQ(VisionModel.DeficiencySeverity, 1.0);
  EXPECT_EQ(VisionModel.SimulationOption, 0);
  EXPECT_FALSE(VisionModel.Inversion);
  EXPECT_FALSE(VisionModel.Daltonize);
  ExpectMatrixDecimals(VisionModel.ResultMatrix, JuddProtan);
  ExpectMatrixDecimals(VisionModel.SimulationMatrix, JuddProtan);
  // The cone model stays unbuilt until method 1 first runs.
  EXPECT_EQ(VisionModel.NormalObserver.PeakL, 0.0);
  EXPECT_EQ(VisionModel.AnomalousObserver.ConeL.V[200], 0.0);
}

TEST_F(Simulation, Transmittance) {
  const Spectrum& t = VisionModel.NormalObserver.Transmittance;
  EXPECT_NEAR(t.V[0], std::pow(10.0, -(2.5122 + 0.04533)), 1e-15);
  EXPECT_NEAR(t.V[100], std::pow(10.0, -(0.2279 + 0.35)), 1e-15);
  for (int nm = 660; nm <= 760; ++nm) EXPECT_EQ(t.V[nm - SpectrumFirstNm], 1.0) << nm;
  for (int i = 0; i < SpectrumSize; ++i)
    EXPECT_EQ(VisionModel.AnomalousObserver.Transmittance.V[i], t.V[i]) << i;
}

TEST_F(Simulation, SeverityZeroIsIdentityForEveryMethodAndType) {
  for (int32_t method = 0; method <= 4; ++method) {
    for (int32_t type = 1; type <= 3; ++type) {
      SCOPED_TRACE(testing::Message() << "method " << method << " type " << type);
      const Matrix3 m = ComputeModelMatrix(VisionModel, type, 0.0, method, false, false);
      ExpectMatrixNear(m, IdentityMatrix3(), method == 1 ? 1e-15 : 0.0);
    }
  }
}

struct MethodCase {
  int32_t Method;
  int32_t Type;
  double Severity;
  Matrix3Text Result;
};

TEST_F(Simulation, MethodResults) {
  const MethodCase cases[] = {
      // Fixed matrices at full severity give F itself.
      {0, 1, 1.0, {"0.12", "0.88", "0", "0.12", "0.88", "0", "0", "0", "1"}},
      {0, 2, 1.0, {"0.28", "0.72", "0", "0.28", "0.72", "0", "0", "0", "1"}},
      {0,
       3,
       1.0,
       {"0.784", "0.1054", "0.1106", "-0.0271", "0.8602", "0.1669", "0.1693", "0.6768", "0.1539"}},
      {3,
       1,
       1.0,
       {"0.222", "1.006", "-0.228", "0.191", "0.723", "0.086", "-0.01", "-0.019", "1.029"}},
      {3,
       2,
       1.0,
       {"0.459", "0.711", "-0.17", "0.334", "0.546", "0.12", "-0.066", "0.053", "1.013"}},
      {3,
       3,
       1.0,
       {"0.999", "0.093", "-0.092", "-0.042", "0.883", "0.159", "0.3", "0.795", "-0.095"}},
      {2,
       1,
       1.0,
       {"0.152286", "1.052583", "-0.204868", "0.114503", "0.786281", "0.099216", "-0.003882",
        "-0.048116", "1.051998"}},
      {2,
       2,
       1.0,
       {"0.367322", "0.860646", "-0.227968", "0.280085", "0.672501", "0.047413", "-0.011820",
        "0.042940", "0.968881"}},
      {2,
       3,
       1.0,
       {"1.255528", "-0.076749", "-0.178779", "-0.078411", "0.930809", "0.147602", "0.004733",
        "0.691367", "0.303900"}},
      {4,
       1,
       1.0,
       {"0.112382", "0.887612", "-0.000001", "0.112383", "0.887618", "0.000000", "0.004006",
        "-0.004006", "1.000000"}},
      {4,
       2,
       1.0,
       {"0.292751", "0.707252", "0.000001", "0.292750", "0.707249", "-0.000000", "-0.022336",
        "0.022337", "1.000000"}},
      // Tritan: the plane through black, white and red (see TritanPlane below).
      {4,
       3,
       1.0,
       {"1.000000", "0.144613", "-0.144613", "0.000000", "0.859235", "0.140765", "0.000000",
        "0.859235", "0.140765"}},
      {1,
       1,
       1.0,
       {"0.063184", "0.561385", "0.375431", "0.105763", "0.936622", "-0.042385", "-0.000486",
        "0.000291", "1.000195"}},
      {1,
       3,
       0.5,
       {"1.000355", "0.069355", "-0.069710", "-0.000305", "0.940421", "0.059884", "0.001342",
        "0.262151", "0.736507"}},
      // Severity 0.5.
      {0, 1, 0.5, {"0.56", "0.44", "0", "0.06", "0.94", "0", "0", "0", "1"}},
      {3,
       3,
       0.5,
       {"0.9995", "0.0465", "-0.046", "-0.021", "0.9415", "0.0795", "0.15", "0.3975", "0.4525"}},
      {2,
       1,
       0.5,
       {"0.458064", "0.679578", "-0.137642", "0.092785", "0.846313", "0.060902", "-0.007494",
        "-0.016807", "1.024301"}},
      {4,
       1,
       0.5,
       {"0.556191", "0.443806", "-0.000001", "0.056192", "0.943809", "0.000000", "0.002003",
        "-0.002003", "1.000000"}},
      {4,
       3,
       0.5,
       {"1.000000", "0.072307", "-0.072307", "0.000000", "0.929618", "0.070382", "0.000000",
        "0.429618", "0.570382"}},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "method " << c.Method << " type " << c.Type << " severity " << c.Severity);
    const Matrix3 result =
        ComputeModelMatrix(VisionModel, c.Type, c.Severity, c.Method, false, false);
    ExpectMatrixDecimals(result, c.Result);
    ExpectMatrixNear(VisionModel.ResultMatrix, result, 0.0);
    ExpectMatrixNear(VisionModel.SimulationMatrix, result, 0.0);
  }
}

// Vienot 1999's dichromat sees the plane through black, white and two anchor colours
// unchanged. For tritan the anchors are red and its complement cyan; with white and black
// that fixes every mix of red and cyan, while blue moves. X's published inverse Y has
// about six significant digits, so the fixed points hold to about 1e-6.
TEST_F(Simulation, TritanPlane) {
  const Matrix3 m = ComputeModelMatrix(VisionModel, 3, 1.0, 4, false, false);
  const struct {
    const char* Name;
    double Rgb[3];
  } fixed[] = {{"red", {1, 0, 0}},   {"cyan", {0, 1, 1}},       {"white", {1, 1, 1}},
               {"black", {0, 0, 0}}, {"dark red", {0.3, 0, 0}}, {"pink", {1, 0.5, 0.5}}};
  for (const auto& c : fixed) {
    for (int r = 0; r < 3; ++r) {
      const double v = m.At(r, 0) * c.Rgb[0] + m.At(r, 1) * c.Rgb[1] + m.At(r, 2) * c.Rgb[2];
      EXPECT_NEAR(v, c.Rgb[r], 2e-6) << c.Name << " channel " << r;
    }
  }
  // Red and green stay apart: the first two rows differ (a red-green dichromat's rows
  // would be equal).
  double rowDifference = 0.0;
  for (int c = 0; c < 3; ++c) rowDifference += std::fabs(m.At(0, c) - m.At(1, c));
  EXPECT_GT(rowDifference, 0.5);
  // Blue is what a tritan loses: it leaves the plane, and green and blue come out equal.
  const double blue[3] = {m.At(0, 2), m.At(1, 2), m.At(2, 2)};
  EXPECT_GT(std::fabs(blue[2] - 1.0), 0.5);
  EXPECT_NEAR(m.At(1, 0), m.At(2, 0), 1e-6);
  EXPECT_NEAR(blue[1], blue[2], 1e-6);
  // Rows still sum to 1, so greys at any severity stay grey.
  for (double s : {0.3, 1.0}) {
    const Matrix3 q = ComputeModelMatrix(VisionModel, 3, s, 4, false, false);
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(q.At(r, 0) + q.At(r, 1) + q.At(r, 2), 1.0, 1e-6) << s << " row " << r;
  }
}

TEST_F(Simulation, ComputeModelMatrixStoresItsInputs) {
  ComputeModelMatrix(VisionModel, 3, 0.35, 4, true, false);
  EXPECT_EQ(VisionModel.DeficiencyType, 3);
  EXPECT_EQ(VisionModel.DeficiencySeverity, 0.35);
  EXPECT_EQ(VisionModel.SimulationOption, 4);
  EXPECT_TRUE(VisionModel.Inversion);
  EXPECT_FALSE(VisionModel.Daltonize);
}

TEST_F(Simulation, MachadoInterpolation) {
  const double(&protan)[AnomalyStepCount][9] = VisionModel.AnomalyMatrices[0];
  const Matrix3 quarter = ComputeModelMatrix(VisionModel, 1, 0.25, 2, false, false);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(quarter.E[i], (protan[2][i] + protan[3][i]) / 2.0, 1e-12) << i;
  const Matrix3 full = ComputeModelMatrix(VisionModel, 1, 1.0, 2, false, false);
  ExpectMatrixNear(full, MatrixFrom(protan[10]), 1e-12);
  for (int32_t type = 1; type <= 3; ++type) {
    const Matrix3 m = ComputeModelMatrix(VisionModel, type, 0.7, 2, false, false);
    ExpectMatrixNear(m, MatrixFrom(VisionModel.AnomalyMatrices[type - 1][7]), 1e-12);
  }
}

TEST(InterpolateAnomalyMatrices, StaysInsideTheTableForAnySeverity) {
  // A block of its own on the heap, so a read past either end is caught by ASan.
  std::unique_ptr<double[][AnomalyStepCount][9]> block(new double[1][AnomalyStepCount][9]);
  for (int k = 0; k < AnomalyStepCount; ++k)
    for (int i = 0; i < 9; ++i) block[0][k][i] = k;
  const double(&b)[AnomalyStepCount][9] = block[0];
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double Severity;
    double Expected;
  } cases[] = {{0.0, 0.0},  {0.25, 2.5},   {0.5, 5.0},  {0.95, 9.5}, {1.0, 10.0}, {-0.3, 0.0},
               {1.4, 10.0}, {1e300, 10.0}, {-inf, 0.0}, {inf, 10.0}, {nan, 0.0}};
  for (const auto& c : cases) {
    const Matrix3 m = InterpolateAnomalyMatrices(b, c.Severity);
    for (double v : m.E) EXPECT_NEAR(v, c.Expected, 1e-12) << "severity " << c.Severity;
  }
}

TEST_F(Simulation, OutOfRangeInputsAreMappedIntoRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    int32_t Type;
    double Severity;
    int32_t Method;
    int32_t MappedType;
    double MappedSeverity;
    int32_t MappedMethod;
  } cases[] = {
      {1, 0.6, -1, 1, 0.6, 0},        {2, 0.6, 5, 2, 0.6, 0},         {3, 0.6, 300, 3, 0.6, 0},
      {2, 0.6, INT32_MIN, 2, 0.6, 0}, {0, 0.6, 2, 1, 0.6, 2},         {4, 0.6, 4, 1, 0.6, 4},
      {-7, 0.6, 1, 1, 0.6, 1},        {INT32_MAX, 0.6, 3, 1, 0.6, 3}, {2, 1.7, 2, 2, 1.0, 2},
      {2, -0.2, 4, 2, 0.0, 4},        {3, nan, 1, 3, 0.0, 1},         {99, nan, 99, 1, 0.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << c.Type << " severity " << c.Severity << " method " << c.Method);
    for (bool inversion : {false, true}) {
      for (bool daltonize : {false, true}) {
        const Matrix3 expected = ComputeModelMatrix(VisionModel, c.MappedType, c.MappedSeverity,
                                                    c.MappedMethod, inversion, daltonize);
        const Matrix3 expectedSimulation = VisionModel.SimulationMatrix;
        const Matrix3 m =
            ComputeModelMatrix(VisionModel, c.Type, c.Severity, c.Method, inversion, daltonize);
        EXPECT_TRUE(AllFinite(m));
        ExpectMatrixNear(m, expected, 0.0);
        ExpectMatrixNear(VisionModel.SimulationMatrix, expectedSimulation, 0.0);
        EXPECT_EQ(VisionModel.DeficiencyType, c.MappedType);
        EXPECT_EQ(VisionModel.DeficiencySeverity, c.MappedSeverity);
        EXPECT_EQ(VisionModel.SimulationOption, c.MappedMethod);
      }
    }
  }
}

TEST_F(Simulation, DirectCallsWithAStrayTypeReadAsProtan) {
  VisionModel.DeficiencySeverity = 1.0;
  VisionModel.DeficiencyType = 1;
  SimulateLmsProjection(VisionModel);
  const Matrix3 protan = VisionModel.ResultMatrix;
  for (int32_t type : {0, 4, -1}) {
    VisionModel.DeficiencyType = type;
    SimulateLmsProjection(VisionModel);
    ExpectMatrixNear(VisionModel.ResultMatrix, protan, 0.0);
  }
}

}  // namespace
