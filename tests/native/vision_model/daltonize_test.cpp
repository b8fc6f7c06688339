#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/native/vision_model/expect_decimals.h"
#include "vision_model/vision_model.h"

namespace {

class DaltonizeAndInverse : public ::testing::Test {
 protected:
  void SetUp() override { InitVisionModel(VisionModel); }
  VisionModelRecord VisionModel;
};

struct StepCase {
  int32_t Method;
  int32_t Type;
  double Severity;
  bool Daltonize;  // else inverse
  Matrix3Text Result;
};

TEST_F(DaltonizeAndInverse, Results) {
  const StepCase cases[] = {
      {0, 1, 1.0, true, {"1", "0", "0", "0.992", "0.008", "0", "1.232", "-1.232", "1"}},
      {0, 1, 0.5, true, {"1", "0", "0", "0.496", "0.504", "0", "0.616", "-0.616", "1"}},
      {2,
       2,
       0.7,
       true,
       {"1", "0", "0", "0.306303", "0.513317", "0.180380", "0.782311", "-1.093325", "1.311016"}},
      {3,
       3,
       0.3,
       true,
       {"1", "0", "0", "0.025620", "1.031140", "-0.056760", "-0.179580", "-0.516060", "1.695640"}},
      {4,
       1,
       1.0,
       true,
       {"1", "0", "0", "1.017899", "-0.017892", "0.000001", "1.234653", "-1.234645", "1.000002"}},
      // Tritan's plane leaves red alone, so red is also left alone by the correction.
      {4,
       3,
       1.0,
       true,
       {"1", "0", "0", "0.000000", "1.079071", "-0.079071", "0.000000", "-1.920929", "2.920929"}},
      {0, 1, 0.5, false, {"1.88", "-0.88", "0", "-0.12", "1.12", "0", "0", "0", "1"}},
      {2,
       2,
       0.7,
       false,
       {"4.428844", "-4.483763", "1.054921", "-1.377581", "2.765435", "-0.387855", "0.100944",
        "-0.150354", "1.049411"}},
      {3,
       3,
       0.3,
       false,
       {"0.995863", "-0.039608", "0.043746", "0.019953", "1.054105", "-0.074058", "-0.140561",
        "-0.369083", "1.509644"}},
      {4,
       1,
       0.9,
       false,
       {"8.988560", "-7.988508", "0.000011", "-1.011447", "2.011440", "-0.000001", "-0.036052",
        "0.036052", "1.000000"}},
      {4,
       3,
       0.9,
       false,
       {"1.000000", "-1.301519", "1.301519", "0.000000", "2.266881", "-1.266881", "0.000000",
        "-7.733119", "8.733119"}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.Method << " type " << c.Type << " severity "
                                    << c.Severity << (c.Daltonize ? " daltonize" : " inverse"));
    const Matrix3 result =
        ComputeModelMatrix(VisionModel, c.Type, c.Severity, c.Method, !c.Daltonize, c.Daltonize);
    ExpectMatrixDecimals(result, c.Result);
    ExpectMatrixNear(VisionModel.ResultMatrix, result, 0.0);
  }
}

TEST_F(DaltonizeAndInverse, SimulationMatrixKeepsThePlainSimulation) {
  for (int32_t method = 0; method <= 4; ++method) {
    for (int32_t type = 1; type <= 3; ++type) {
      for (double s : {0.3, 0.8, 1.0}) {
        SCOPED_TRACE(testing::Message() << "method " << method << " type " << type << " s " << s);
        const Matrix3 plain = ComputeModelMatrix(VisionModel, type, s, method, false, false);
        const Matrix3 daltonized = ComputeModelMatrix(VisionModel, type, s, method, false, true);
        ExpectMatrixNear(VisionModel.SimulationMatrix, plain, 0.0);
        ComputeModelMatrix(VisionModel, type, s, method, true, false);
        ExpectMatrixNear(VisionModel.SimulationMatrix, plain, 0.0);
        // Both flags: Daltonize wins.
        ExpectMatrixNear(ComputeModelMatrix(VisionModel, type, s, method, true, true), daltonized,
                         0.0);
        ExpectMatrixNear(VisionModel.SimulationMatrix, plain, 0.0);
      }
    }
  }
}

TEST_F(DaltonizeAndInverse, DaltonizeKeepsRedAndGreys) {
  for (int32_t method = 0; method <= 4; ++method) {
    for (int32_t type = 1; type <= 3; ++type) {
      for (double s : {0.2, 0.55, 1.0}) {
        SCOPED_TRACE(testing::Message() << "method " << method << " type " << type << " s " << s);
        const Matrix3 m = ComputeModelMatrix(VisionModel, type, s, method, false, true);
        EXPECT_EQ(m.At(0, 0), 1.0);
        EXPECT_EQ(m.At(0, 1), 0.0);
        EXPECT_EQ(m.At(0, 2), 0.0);
        for (int r = 1; r < 3; ++r)
          EXPECT_NEAR(m.At(r, 0) + m.At(r, 1) + m.At(r, 2), 1.0, 1e-3) << "row " << r;
      }
    }
  }
}

TEST_F(DaltonizeAndInverse, InverseUndoesTheSimulation) {
  for (int32_t method = 0; method <= 4; ++method) {
    for (int32_t type = 1; type <= 3; ++type) {
      SCOPED_TRACE(testing::Message() << "method " << method << " type " << type);
      const Matrix3 inverse = ComputeModelMatrix(VisionModel, type, 0.6, method, true, false);
      ExpectMatrixNear(MultiplyMatrix3(VisionModel.SimulationMatrix, inverse), IdentityMatrix3(),
                       1e-9);
    }
  }
}

TEST_F(DaltonizeAndInverse, SeverityZeroGivesIdentity) {
  for (int32_t method = 0; method <= 4; ++method) {
    for (int32_t type = 1; type <= 3; ++type) {
      for (bool daltonize : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "method " << method << " type " << type << " daltonize " << daltonize);
        const Matrix3 m = ComputeModelMatrix(VisionModel, type, 0.0, method, !daltonize, daltonize);
        ExpectMatrixNear(m, IdentityMatrix3(), 1e-14);
      }
    }
  }
}

TEST_F(DaltonizeAndInverse, SingularSimulationInvertsToIdentity) {
  const struct {
    int32_t Type;
    Matrix3Text Simulation;
  } cases[] = {
      {1, {"0.12", "0.88", "0", "0.12", "0.88", "0", "0", "0", "1"}},
      {2, {"0.28", "0.72", "0", "0.28", "0.72", "0", "0", "0", "1"}},
  };
  for (const auto& c : cases) {
    // Leave a non-identity result behind first, so the fallback is seen to be written.
    ComputeModelMatrix(VisionModel, c.Type, 0.5, 2, false, false);
    const Matrix3 m = ComputeModelMatrix(VisionModel, c.Type, 1.0, 0, true, false);
    EXPECT_TRUE(AllFinite(m));
    ExpectMatrixNear(m, IdentityMatrix3(), 0.0);
    ExpectMatrixDecimals(VisionModel.SimulationMatrix, c.Simulation);
  }
}

TEST_F(DaltonizeAndInverse, NearlySingularSimulationIsStillInverted) {
  const Matrix3 m = ComputeModelMatrix(VisionModel, 1, 1.0, 2, true, false);
  double largest = 0.0;
  for (double v : m.E) largest = std::fmax(largest, std::fabs(v));
  EXPECT_TRUE(AllFinite(m));
  EXPECT_GT(largest, 1e6);
}

}  // namespace
