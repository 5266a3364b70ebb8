// Runs of points against the same points one at a time: the full two-port correction of a
// block (SSE2 and AVX2) and the store of a run of replies must give every bit the
// single-point forms give, touch no point outside the run, and note the same updates.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/ComplexMath.h"
#include "engine/CalKitsBase.h"
#include "tests/support/ScanRangeFixture.h"

namespace {

// A NaN counts as one value whatever its payload: the payload is not part of the result.
std::uint64_t Bits(double x) {
  if (std::isnan(x)) return 1;
  std::uint64_t b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// A point's corrected S-parameters as bits, S11 S21 S12 S22, real then imaginary.
using TPointBits = std::array<std::uint64_t, 8>;

TPointBits BitsOf(const TScanPoint& p) {
  return {Bits(p.S11.Re), Bits(p.S11.Im), Bits(p.S21.Re), Bits(p.S21.Im),
          Bits(p.S12.Re), Bits(p.S12.Im), Bits(p.S22.Re), Bits(p.S22.Im)};
}

class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : State(seed) {}
  // Uniform in -1 .. 1.
  double operator()() {
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(State >> 11) * 0x1.0p-53 * 2 - 1;
  }
  TComplex Complex(double scale, double offset = 0) { return {offset + scale * (*this)(), scale * (*this)()}; }

 private:
  std::uint64_t State;
};

const std::string PathName[] = {"baseline", "avx2"};

class TwelveTermRunTest : public ScanRangeTest, public ::testing::WithParamInterface<TBlockPath> {
 protected:
  void SetUp() override {
    if (!BlockPathAvailable(GetParam())) GTEST_SKIP() << "the processor lacks this path";
    ScanRangeTest::SetUp();
    ASSERT_TRUE(UseBlockPath(GetParam()));
  }
  void TearDown() override {
    UseBlockPath(BlockPathAvailable(TBlockPath::Avx2) ? TBlockPath::Avx2 : TBlockPath::Baseline);
  }

  // A full two-port calibration whose terms differ at every point, and raw values in every
  // point; some points carry the values where arithmetic turns: zeros of both signs,
  // subnormals, the ends of the range, infinities, NaN, a zero determinant.
  void Prepare(int points) {
    Sweep(1e9, 3e9, points);
    Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22);
    TRandom random(11);
    for (int k = 0; k < 4; ++k) {
      const bool reflection = k == 0 || k == 3;
      Range->SetCorrRange(k, Path(TCalType::FullTwoPort, [&](int) -> TPathTerms {
                            if (reflection) return {random.Complex(0.4, 0.9), random.Complex(0.1), random.Complex(0.3)};
                            return {random.Complex(0.4, 0.8), random.Complex(0.02), random.Complex(0.3)};
                          }));
    }
    const double specials[] = {0.0, -0.0, 1e-310, -4e-320, 1e-160, 1e154, -1e300, INFINITY, -INFINITY,
                               std::numeric_limits<double>::quiet_NaN()};
    // Written into the copies at the sweep points, which the correction's table is made of.
    for (int i = 3; i < points; i += 17) {
      const int k = i % 4;
      TCorrPoint& t = Range->GetInterpolatedCorrRange(k / 2, k % 2)->Point(i);
      TComplex& z = i % 3 == 0 ? t.Term1 : i % 3 == 1 ? t.Term2 : t.Term3;
      (i % 2 ? z.Re : z.Im) = specials[static_cast<std::size_t>(i / 17) % std::size(specials)];
    }
    for (int i = 0; i < points; ++i) {
      TScanPoint& p = Point(i);
      p.RawS11 = random.Complex(0.8);
      p.RawS21 = random.Complex(0.8);
      p.RawS12 = random.Complex(0.8);
      p.RawS22 = random.Complex(0.8);
      if (i % 13 == 5) {
        TComplex* raw[] = {&p.RawS11, &p.RawS21, &p.RawS12, &p.RawS22};
        (i % 2 ? raw[i % 4]->Re : raw[i % 4]->Im) = specials[static_cast<std::size_t>(i / 13) % std::size(specials)];
      }
    }
    // Terms and raw values that make the determinant zero: one1 one2 = b c ELf ELr = 1.
    constexpr int singular = 10;
    for (int k = 0; k < 4; ++k) {
      TCorrPoint& t = Range->GetInterpolatedCorrRange(k / 2, k % 2)->Point(singular);
      t.Term1 = TComplex(1.0);
      t.Term2 = TComplex();
      t.Term3 = k == 0 || k == 3 ? TComplex() : TComplex(1.0);
    }
    TScanPoint& p = Point(singular);
    p.RawS11 = p.RawS22 = TComplex();
    p.RawS21 = p.RawS12 = TComplex(1.0);
  }

  std::vector<TPointBits> PointByPoint() {
    std::vector<TPointBits> result;
    for (int i = 0; i < Range->Count(); ++i) {
      Range->ApplyErrorCorrection(1, i);
      result.push_back(BitsOf(Point(i)));
    }
    return result;
  }

  void Clear() {
    for (int i = 0; i < Range->Count(); ++i) {
      TScanPoint& p = Point(i);
      p.S11 = p.S21 = p.S12 = p.S22 = Untouched;
    }
  }

  static constexpr TComplex Untouched{1234.5, -6789.25};
};

// Every length of block the two forms split differently (none, a lone pair, whole groups,
// a group and a half, long runs), starting at each lane of a group and ending at the list's
// end, whose last group is not full; with and without port extensions, which follow the
// correction point by point.
TEST_P(TwelveTermRunTest, BlocksGiveThePointByPointBits) {
  constexpr int points = 1010;
  Prepare(points);
  const int lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 1001};
  for (const bool extensions : {false, true}) {
    SCOPED_TRACE(extensions ? "with port extensions" : "without port extensions");
    Range->SetPortExtensionsEnabled(extensions);
    Range->SetPortExtension(0, 1.5e-10);
    Range->SetPortExtension(1, -0.7e-10);
    const std::vector<TPointBits> expected = PointByPoint();
    std::vector<std::pair<int, int>> runs;
    for (int length : lengths)
      for (int first : {0, 1, 2, 3, 6}) runs.emplace_back(first, length);
    runs.emplace_back(points - 9, 9);
    runs.emplace_back(points - 2, 2);
    runs.emplace_back(1, points - 1);
    runs.emplace_back(0, points);
    for (const auto& [first, count] : runs) {
      Clear();
      Range->ApplyErrorCorrection(1, first, count);
      for (int i = 0; i < points; ++i) {
        const TScanPoint& p = Point(i);
        if (i < first || i >= first + count) {
          ASSERT_TRUE(p.S11 == Untouched && p.S21 == Untouched && p.S12 == Untouched && p.S22 == Untouched)
              << "run " << first << "+" << count << " wrote point " << i;
          continue;
        }
        ASSERT_EQ(BitsOf(p), expected[static_cast<std::size_t>(i)]) << "run " << first << "+" << count << ", point " << i;
      }
    }
    // The port-1 replies of a full two-port calibration wait for the port-2 replies.
    Clear();
    Range->ApplyErrorCorrection(0, 0, points);
    EXPECT_EQ(Point(5).S11, Untouched);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, TwelveTermRunTest, ::testing::Values(TBlockPath::Baseline, TBlockPath::Avx2),
                         [](const ::testing::TestParamInfo<TBlockPath>& path) {
                           return PathName[path.param == TBlockPath::Avx2 ? 1 : 0];
                         });

// What a range shows after storing replies, bit for bit.
struct TStored {
  std::vector<std::array<std::uint64_t, 24>> Points;
  std::vector<std::vector<int>> Lists;
  bool operator==(const TStored&) const = default;
};

TStored Snapshot(TScanRange& range) {
  TStored s;
  for (int i = 0; i < range.Count(); ++i) {
    const TScanPoint& p = *range.ScanPoint(i);
    const TComplex values[] = {p.RawS11, p.RawS21, p.RawS12, p.RawS22, p.S11, p.S21, p.S12, p.S22};
    std::array<std::uint64_t, 24> bits{};
    for (std::size_t k = 0; k < std::size(values); ++k) {
      bits[2 * k] = Bits(values[k].Re);
      bits[2 * k + 1] = Bits(values[k].Im);
    }
    const double magnitudes[] = {p.AValue[0], p.AValue[1], p.BValue[0], p.BValue[1], p.R1Value, p.R2Value};
    for (std::size_t k = 0; k < std::size(magnitudes); ++k) bits[16 + k] = Bits(magnitudes[k]);
    s.Points.push_back(bits);
  }
  s.Lists = {range.UpdatedS11, range.UpdatedS21, range.UpdatedS12, range.UpdatedS22, range.UpdatedR1,
             range.UpdatedR2, range.UpdatedA[0], range.UpdatedA[1], range.UpdatedB[0], range.UpdatedB[1]};
  return s;
}

class StoreRunsTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  }
};

// The store of a run against the replies stored one by one, over the calibrations the
// store treats apart, with averaging (the old values count), impedance conversion and port
// extensions after the correction; runs of every length the sweep delivers, among them
// runs that reach past either end of the list, whose outside points store nothing.
TEST_F(StoreRunsTest, RunsStoreWhatSingleRepliesStore) {
  constexpr TCalType NoPath = static_cast<TCalType>(0xFF);
  struct TCase {
    const char* Name;
    TCalType Type[4];
    bool ZConversion;
  };
  constexpr TCalType F2 = TCalType::FullTwoPort, OP = TCalType::OnePathTwoPort;
  constexpr TCalType F1 = TCalType::FullOnePort, RT = TCalType::ResponseThru;
  const TCase cases[] = {
      {"uncorrected", {NoPath, NoPath, NoPath, NoPath}, false},
      {"full two-port", {F2, F2, F2, F2}, false},
      {"full two-port, converted", {F2, F2, F2, F2}, true},
      {"one-path two-port", {OP, OP, NoPath, NoPath}, false},
      {"one-port and response", {F1, RT, RT, F1}, true},
  };
  constexpr int points = 37;
  // Runs as the scanner hands them over: first point and length, both ports in turn.
  const std::pair<int, int> runs[] = {{-3, 5}, {2, 1}, {3, 4}, {7, 9}, {16, 19}, {35, 6}};
  auto reading = [](int sweep, int port, int i) {
    TRandom random(static_cast<std::uint64_t>(1000 * sweep + 100 * port + i + 1));
    return TReceiverReadings{random.Complex(0.6), random.Complex(0.6), random.Complex(0.2, 1.0)};
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto setUp = [&] {
      NewRange();
      Sweep(1e9, 3e9, points);
      Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22 | Measure::Receivers);
      TRandom random(5);
      for (int k = 0; k < 4; ++k)
        if (c.Type[k] != NoPath)
          Range->SetCorrRange(k, Path(c.Type[k], [&](int) -> TPathTerms {
                                return {random.Complex(0.3, 0.9), random.Complex(0.05), random.Complex(0.2)};
                              }));
      Range->SetAverageFactor(4);
      Range->SetAverageEnabled(true);
      Range->SetPortExtensionsEnabled(true);
      Range->SetPortExtension(1, 2e-10);
      if (c.ZConversion) {
        Range->SetZConvEnabled(true);
        Range->SetZConvValue(0, 75);
        Range->SetZConvValue(1, 25);
      }
    };
    setUp();
    for (int sweep = 0; sweep < 2; ++sweep)
      for (int port = 0; port < 2; ++port)
        for (const auto& [first, count] : runs)
          for (int i = first; i < first + count; ++i) {
            const TReceiverReadings r = reading(sweep, port, i);
            Range->StoreMeasuredPoint(port, i, r.A, r.B, r.R);
          }
    const TStored expected = Snapshot(*Range);
    ASSERT_FALSE(expected.Lists[0].empty());

    setUp();
    for (int sweep = 0; sweep < 2; ++sweep)
      for (int port = 0; port < 2; ++port)
        for (const auto& [first, count] : runs) {
          std::vector<TReceiverReadings> readings;
          for (int i = first; i < first + count; ++i) readings.push_back(reading(sweep, port, i));
          Range->StoreMeasuredRun(port, first, readings.data(), count);
        }
    const TStored stored = Snapshot(*Range);
    for (std::size_t i = 0; i < expected.Points.size(); ++i)
      ASSERT_EQ(stored.Points[i], expected.Points[i]) << "point " << i;
    EXPECT_EQ(stored.Lists, expected.Lists);
  }
}

TEST_F(StoreRunsTest, RunsOutsideTheListOrOfNoPortStoreNothing) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22 | Measure::Receivers);
  const TReceiverReadings reading{{0.5, 0}, {0.2, 0}, {1, 0}};
  const TReceiverReadings readings[3] = {reading, reading, reading};
  Range->StoreMeasuredRun(2, 0, readings, 3);
  Range->StoreMeasuredRun(0, Range->Count(), readings, 3);
  Range->StoreMeasuredRun(0, -3, readings, 3);
  Range->StoreMeasuredRun(0, std::numeric_limits<int>::max() - 1, readings, 3);
  Range->StoreMeasuredRun(0, 0, readings, 0);
  const TStored s = Snapshot(*Range);
  for (const std::vector<int>& list : s.Lists) EXPECT_TRUE(list.empty());
  EXPECT_EQ(Point(0).RawS11, TComplex());
}

}  // namespace
