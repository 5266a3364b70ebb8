#include "traces/KaiserWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/AppContext.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(BesselI0, KnownValuesAndNonFiniteArguments) {
  struct Case {
    double x, expected;
  } cases[] = {
      {0, 1}, {1, 1.2660658777520082}, {-1, 1.2660658777520082}, {13, 49444.489582217575},
      {Inf, Inf}, {-Inf, Inf}, {800, Inf}, {1e300, Inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    if (std::isinf(c.expected)) EXPECT_EQ(BesselI0(c.x), c.expected);
    else EXPECT_NEAR(BesselI0(c.x), c.expected, c.expected * 1e-14);
  }
  EXPECT_TRUE(std::isnan(BesselI0(NaN)));
}

TEST(Factorial, IntegersFractionsAndBounds) {
  struct Case {
    double x, expected;
  } cases[] = {
      {-3, 1}, {0, 1}, {1, 1}, {1.5, 1.5}, {2, 2}, {5, 120}, {3.5, 3.5 * 2.5 * 1.5}, {20, 2432902008176640000.0},
      {171, Inf}, {1e17, Inf}, {Inf, Inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Factorial(c.x), c.expected);
  }
  EXPECT_EQ(Factorial(NaN), 1);
}

TEST(KaiserWindow, SmallSizesAreSymmetricAndNormalisedAtTheCentre) {
  TKaiserWindow window;
  EXPECT_TRUE(window.Coefficients.empty());
  EXPECT_EQ(window.Beta, 0);
  EXPECT_EQ(window.Sum, 1);

  // A single coefficient has no half width to divide by.
  window.Build(1, 6);
  ASSERT_EQ(window.Coefficients.size(), 1u);
  EXPECT_EQ(window.GetCoefficient(0), 1);
  EXPECT_EQ(window.Sum, 1);

  window.Build(0, 6);
  EXPECT_TRUE(window.Coefficients.empty());
  EXPECT_EQ(window.Sum, 0);

  window.Build(5, 6);
  ASSERT_EQ(window.Coefficients.size(), 5u);
  EXPECT_DOUBLE_EQ(window.GetCoefficient(2), 1);
  EXPECT_DOUBLE_EQ(window.GetCoefficient(0), 1 / BesselI0(6));
  EXPECT_DOUBLE_EQ(window.GetCoefficient(1), window.GetCoefficient(3));
  EXPECT_DOUBLE_EQ(window.Sum, 1 + 2 * window.GetCoefficient(1) + 2 / BesselI0(6));

  // Beta 0 is the rectangular window.
  window.Build(4, 0);
  for (double w : window.Coefficients) EXPECT_EQ(w, 1);
  EXPECT_EQ(window.Sum, 4);
}

TEST(KaiserWindow, RebuildsOnlyWhenSizeOrBetaDiffers) {
  TKaiserWindow window;
  window.Build(9, 6);
  window.Coefficients[0] = -1;  // a marker that survives only while nothing is rebuilt
  window.Build(9, 6 * (1 + 1e-13));
  EXPECT_EQ(window.Coefficients[0], -1);
  window.Build(9, 6.001);
  EXPECT_GT(window.Coefficients[0], 0);
  window.Coefficients[0] = -1;
  window.Build(10, 6.001);
  EXPECT_GT(window.Coefficients[0], 0);
}

class TimeGateTest : public ::testing::Test {
 protected:
  void TearDown() override { TAppContext::Instance().Reset(); }
};

TEST_F(TimeGateTest, KernelPassesTheCentreAndFallsOffOutsideTheGate) {
  for (TGatingShape shape : {TGatingShape::Min, TGatingShape::Norm, TGatingShape::Wide, TGatingShape::Max}) {
    SCOPED_TRACE(static_cast<int>(shape));
    TTimeGate gate;
    gate.Build(400, shape, 0.25);
    ASSERT_EQ(gate.Kernel.size(), 400u);
    EXPECT_NEAR(gate.GetValue(0).Re, 1, 1e-12);
    EXPECT_NEAR(gate.GetValue(0).Im, 0, 1e-12);
    // Inside the gate (a quarter of the 400 bins, centred on 0) the weight is near 1,
    // half a range away near 0; the kernel is symmetric about bin 0 up to one bin.
    EXPECT_NEAR(gate.GetValue(10).Abs(), 1, 0.05);
    EXPECT_NEAR(gate.GetValue(400 - 10).Abs(), 1, 0.05);
    EXPECT_LT(gate.GetValue(200).Abs(), 0.01);
  }
}

TEST_F(TimeGateTest, TooFewPointsForAnyTapLeaveZeros) {
  struct Case {
    int n;
    TGatingShape shape;
  } cases[] = {{5, TGatingShape::Max}, {2, TGatingShape::Wide}, {0, TGatingShape::Norm}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TTimeGate gate;
    gate.Build(c.n, c.shape, 0.5);
    ASSERT_EQ(gate.Kernel.size(), static_cast<std::size_t>(c.n));
    for (const TComplex& v : gate.Kernel) EXPECT_EQ(v, TComplex());
  }
}

TEST_F(TimeGateTest, RebuildsOnlyWhenAnArgumentDiffers) {
  TTimeGate gate;
  gate.Build(64, TGatingShape::Norm, 0.3);
  const TComplex marker(-7, 0);
  gate.Kernel[5] = marker;
  gate.Build(64, TGatingShape::Norm, 0.3 * (1 + 1e-13));
  EXPECT_EQ(gate.Kernel[5], marker);
  gate.Build(64, TGatingShape::Wide, 0.3);
  EXPECT_NE(gate.Kernel[5], marker);
  EXPECT_EQ(gate.Shape, 2);
  gate.Kernel[5] = marker;
  gate.Build(64, TGatingShape::Wide, 0.31);
  EXPECT_NE(gate.Kernel[5], marker);
  EXPECT_EQ(gate.RelWidth, 0.31);
  gate.Kernel[5] = marker;
  gate.Build(66, TGatingShape::Wide, 0.31);
  EXPECT_NE(gate.Kernel[5], marker);
}

}  // namespace
