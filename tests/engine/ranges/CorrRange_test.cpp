/*
 * Checks the calibration ranges, point lists that map a stimulus to correction values, from search
 * through interpolation to construction. SearchIndex finds where a stimulus falls in the table,
 * FindSegment turns that place into a segment and a fraction, and Interpolate blends the values at
 * the segment's two ends. Search is compared with a linear walk and the complex blend with numpy,
 * while small tables have results worked by hand. FindSegment and Interpolate overwrite their
 * stimulus argument with the fraction, so a stimulus needed again has to be copied first.
 */
#include "engine/ranges/CorrRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/FloatText.h"
#include "tests/engine/ranges/SweepViewFake.h"

namespace {

// Both vectors need the same length, since CreateFromData gives an empty range otherwise; tests
// that look only at the stimuli pass zeros of matching size.
TOwned<TPowerCorrRange> PowerRange(const std::vector<double>& stimuli, const std::vector<double>& values) {
  return TPowerCorrRange::CreateFromData(stimuli, values);
}

// The rule the search must meet, by a plain walk.
int LinearSearch(const std::vector<double>& s, bool descending, double x) {
  // The table must not be empty, as its first and last entries are read at once. The answer is the
  // first index whose stimulus is not before x in the table's direction, or n when x lies past the
  // end: for {1, 2, 2, 4}, x = 2 gives 1, x = 3 gives 3 and x = 5 gives 4.
  const int n = static_cast<int>(s.size());
  auto atOrBefore = [&](int i) { return descending ? s[i] <= x : x <= s[i]; };
  if (descending ? x >= s[0] : x <= s[0]) return 0;
  if (descending ? x < s[n - 1] : x > s[n - 1]) return n;
  for (int i = 0; i < n; ++i)
    if (atOrBefore(i)) return i;
  // Reached only by a NaN, for which every comparison above is false.
  return n;
}

TEST(CorrRangeOrder, FlagsAndMonotoneByShape) {
  struct TCase {
    const char* Name;
    std::vector<double> Stimuli;
    uint8_t Descending, Ascending;
    bool Monotone;
  };
  // Monotone needs at least two points and exactly one direction flag: {5} counts as ascending but
  // has no segment, and {1, 3, 2} sets both flags. Equal stimuli count as ascending.
  const TCase cases[] = {
      {"empty", {}, 0, 0, false},
      {"one point", {5}, 0, 1, false},
      {"equal stimuli", {5, 5, 5}, 0, 1, true},
      {"ascending with a repeat", {1, 2, 2, 3}, 0, 1, true},
      {"descending", {3, 2, 1}, 1, 0, true},
      {"up then down", {1, 3, 2}, 1, 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto range = PowerRange(c.Stimuli, std::vector<double>(c.Stimuli.size(), 0.0));
    EXPECT_EQ(range->Descending, c.Descending);
    EXPECT_EQ(range->Ascending, c.Ascending);
    EXPECT_EQ(range->IsMonotone(), c.Monotone);
  }
}

TEST(CorrRangeSearch, EqualsTheLinearRuleOnRandomTablesWithRepeats) {
  // The fixed seed repeats the same tables in each run, so the trial number in a failure message
  // can be reproduced.
  std::mt19937 rng(20240517);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 40);
    std::vector<double> s(static_cast<std::size_t>(n));
    double v = static_cast<double>(rng() % 10);
    for (double& x : s) {
      v += static_cast<double>(rng() % 3);  // steps of 0 make repeats
      x = v;
    }
    // An all-equal table counts as ascending even after the reversal below, while LinearSearch
    // would be told it descends. Raising the last entry gives each table a real direction.
    if (s.front() == s.back()) s.back() += 1;
    const bool descending = trial % 2 == 1;
    if (descending) std::reverse(s.begin(), s.end());
    auto range = PowerRange(s, std::vector<double>(s.size(), 0.0));
    ASSERT_TRUE(range->IsMonotone());
    const double lo = std::min(s.front(), s.back()), hi = std::max(s.front(), s.back());
    // The stimuli are whole numbers, so steps of 0.5 hit each one exactly, fall between neighbours
    // and reach 1.5 beyond both ends.
    for (double x = lo - 1.5; x <= hi + 1.5; x += 0.5) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " x " << x);
      EXPECT_EQ(range->SearchIndex(x), LinearSearch(s, descending, x));
    }
  }
}

// Lookups that start from the answer before give FindSegment's segment and fraction bit
// for bit, whatever the order of the lookups: with the table's order, against it, at
// random, on repeated stimuli and beyond both ends.
TEST(CorrRangeSearch, LookupsFromTheAnswerBeforeEqualThePlainOnes) {
  std::mt19937 rng(20261215);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + static_cast<int>(rng() % 60);
    std::vector<double> s(static_cast<std::size_t>(n));
    double v = static_cast<double>(rng() % 10);
    for (double& x : s) {
      v += static_cast<double>(rng() % 3) * 0.75;  // steps of 0 make repeats
      x = v;
    }
    const bool descending = trial % 2 == 1;
    if (descending) std::reverse(s.begin(), s.end());
    auto range = PowerRange(s, std::vector<double>(s.size(), 0.0));
    const double lo = std::min(s.front(), s.back()), hi = std::max(s.front(), s.back());
    std::vector<double> probes;
    // The stimuli are multiples of 0.25, so these probes meet each of them exactly as well as the
    // gaps between them.
    for (double x = lo - 2; x <= hi + 2; x += 0.25) probes.push_back(x);
    probes.insert(probes.end(), s.begin(), s.end());  // on the stimuli, in the table's order
    const std::vector<double> forward = probes;
    const std::vector<double> backward(forward.rbegin(), forward.rend());
    std::vector<double> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    // The list in the loop below needs pointers of one type; the address of the non-const vector
    // itself would not match the others.
    const std::vector<double>& shuffledOrder = shuffled;
    // NaN and the infinities sit between ordinary probes, so the index each one leaves behind
    // becomes the starting point of the next lookup.
    const std::vector<double> nonFinite = {lo, std::nan(""), hi, INFINITY, -INFINITY, lo};
    for (const std::vector<double>* order : {&forward, &backward, &shuffledOrder, &nonFinite}) {
      // Carried from lookup to lookup within one order, and back to 0 for the next.
      int near = 0;
      for (const double probe : *order) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << " x " << probe);
        double plain = probe, hinted = probe;
        const int expected = range->FindSegment(plain);
        ASSERT_EQ(range->FindSegment(hinted, near), expected);
        // Comparing bytes tells +0 from -0 and lets a NaN fraction equal itself, which == would
        // not do.
        ASSERT_EQ(std::memcmp(&plain, &hinted, sizeof plain), 0) << plain << " " << hinted;
        // The hint keeps the raw search index, not the segment: in {1, 2, 4} a probe at 0 has
        // index 0 but segment 1, and one at 5 has index 3 but segment 2.
        ASSERT_EQ(near, range->SearchIndex(probe));
      }
    }
  }
}

TEST(CorrRangeInterpolate, LinearInsideAndExtrapolatedBeyondBothEnds) {
  auto range = PowerRange({1, 2, 4}, {10, 20, 0});
  struct TCase {
    double X, Value, Fraction;
    int Segment;
  };
  // For x = 3 the segment runs from 2 to 4, so the fraction is 0.5 and the value 20 + 0.5 * (0 -
  // 20) = 10. For x = 5 the same segment gives 1.5 and -10. A stimulus on a table point belongs to
  // the segment that ends there, hence fraction 1 in segment 1 for x = 2.
  const TCase cases[] = {
      {1.5, 15, 0.5, 1}, {3, 10, 0.5, 2}, {2, 20, 1, 1},     // inside, on a table point
      {0, 0, -1, 1},     {5, -10, 1.5, 2},                    // beyond the ends: not clamped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.X);
    double x = c.X, value = 0;
    range->Interpolate(x, value);
    EXPECT_DOUBLE_EQ(value, c.Value);
    EXPECT_DOUBLE_EQ(x, c.Fraction);
    double y = c.X;
    EXPECT_EQ(range->FindSegment(y), c.Segment);
  }
}

TEST(CorrRangeInterpolate, DescendingTableEqualsItsAscendingMirror) {
  auto up = PowerRange({1, 2, 4, 8}, {3, -1, 7, 2});
  auto down = PowerRange({8, 4, 2, 1}, {2, 7, -1, 3});
  // Only the values are compared, because the fractions count from opposite ends: at 2.5 they are
  // 0.25 and 0.75, yet both tables give 1. Rounding may differ, hence the tolerance.
  for (double x = -2; x <= 11; x += 0.25) {
    double a = x, b = x, va = 0, vb = 0;
    up->Interpolate(a, va);
    down->Interpolate(b, vb);
    EXPECT_NEAR(va, vb, 1e-12) << x;
  }
}

TEST(CorrRangeInterpolate, UnusableRangesLeaveOutputsAndXAlone) {
  const std::vector<std::vector<double>> shapes = {{}, {5}, {1, 3, 2}};
  for (const auto& s : shapes) {
    // An empty table, a single point and a table that turns back have no usable segment. The
    // stored 9.0 differs from the preset -42, so a value taken from the table would show.
    auto range = PowerRange(s, std::vector<double>(s.size(), 9.0));
    double x = 2.5, value = -42;
    range->Interpolate(x, value);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(value, -42);
  }
}

TEST(CorrRangeInterpolate, CoincidentStimuliGiveTheSegmentsFirstValue) {
  // A segment with no width, or one as narrow as 1e-13, must give fraction 0. Dividing by the
  // width would give infinity, or about 2e13 for x = 3 in the last case.
  struct TCase {
    std::vector<double> Stimuli, Values;
    double X, Value;
  };
  // All equal: above them the last segment, below them the first.
  const TCase cases[] = {{{5, 5, 5}, {4, 6, 8}, 7, 6},
                         {{5, 5, 5}, {4, 6, 8}, 3, 4},
                         {{1, 1 + 1e-13}, {4, 6}, 1, 4},
                         {{1, 1 + 1e-13}, {4, 6}, 3, 4}};
  for (const TCase& c : cases) {
    auto range = PowerRange(c.Stimuli, c.Values);
    double x = c.X, value = 0;
    range->Interpolate(x, value);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(value, c.Value);
  }
}

TEST(CorrRangeInterpolate, StatusFromFractions) {
  struct TCase {
    std::vector<double> Fractions;
    uint8_t Status;
  };
  // The status gathers over several fractions: 0 while all lie on table points within a small
  // tolerance, 1 once one falls inside a segment, 3 once one falls outside it. A later fraction on
  // a table point does not lower it, as {1e-9, 1} shows.
  const TCase cases[] = {
      {{0, 1, 1 + 1e-13, 0}, 0},
      {{0, 0.5}, 1},
      {{1e-9, 1}, 1},
      {{-0.1}, 3},
      {{0.5, 1.01}, 3},
  };
  for (const TCase& c : cases) {
    uint8_t status = 0;
    for (double t : c.Fractions) AddInterpolationStatus(status, t);
    EXPECT_EQ(status, c.Status);
  }
}

TEST(CorrRangeInterpolate, ComplexTermsInMagnitudeAndPhase) {
  TFakeSweep sweep;
  sweep.Frequency = {0, 1};
  auto range = MakeOwned<TCorrRange>(TCalType::FullOnePort, sweep);
  range->Point(0).Term1 = {1, 0};
  range->Point(1).Term1 = {0, 1};
  range->Point(0).Term2 = {0, 0};
  range->Point(1).Term2 = {2, 0};
  double x = 0.5;
  // Halfway from 1 to i the magnitude stays 1 and the phase is 45 degrees; blending the parts
  // would shrink the magnitude to about 0.71. The preset 7s show that the third output is written
  // even when the result is zero.
  TComplex t1, t2, t3{7, 7};
  range->Interpolate(x, t1, t2, t3);
  EXPECT_NEAR(t1.Abs(), 1, 1e-12);
  EXPECT_NEAR(t1.Arg(), std::numbers::pi / 4, 1e-12);
  EXPECT_NEAR(t2.Re, 1, 1e-12);  // from zero: linear
  EXPECT_EQ(t3, TComplex(0, 0));
}

// Magnitude and phase interpolation, the phase step taken the short way round, computed
// by numpy for random terms and fractions inside and outside 0..1.
TEST(CorrRangeInterpolate, ComplexTermsAgreeWithNumpy) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> part(-2, 2), where(-0.5, 3.5);
  TFakeSweep sweep;
  sweep.Frequency = {0, 1, 2, 3};
  auto range = MakeOwned<TCorrRange>(TCalType::FullTwoPort, sweep);
  std::string terms;
  for (int i = 0; i < 4; ++i) {
    TCorrPoint& p = range->Point(i);
    for (TComplex* z : {&p.Term1, &p.Term2, &p.Term3}) *z = {part(rng), part(rng)};
    terms += "[" + FormatShortest(p.Term1.Re) + "," + FormatShortest(p.Term1.Im) + "],";
  }
  std::vector<double> xs;
  for (int i = 0; i < 25; ++i) xs.push_back(where(rng));
  std::string xText;
  for (double x : xs) xText += FormatShortest(x) + ",";
  // The script clamps the segment to 1..3 so that outside stimuli extrapolate, and wraps the phase
  // step into -180..180 degrees: from 170 to -170 the step of -340 becomes +20. Seventeen digits
  // are enough to carry a double through text unchanged.
  const std::string script =
      "import numpy as np\n"
      "t = np.array([" + terms + "])\n"
      "z = t[:,0] + 1j*t[:,1]\n"
      "s = np.array([0.0,1.0,2.0,3.0])\n"
      "for x in [" + xText + "]:\n"
      "    r = min(max(int(np.searchsorted(s, x, side='left')), 1), 3)\n"
      "    f = (x - s[r-1]) / (s[r] - s[r-1])\n"
      "    a, b = z[r-1], z[r]\n"
      "    d = np.angle(b) - np.angle(a)\n"
      "    d = (d + np.pi) % (2*np.pi) - np.pi\n"
      "    m = abs(a) + (abs(b) - abs(a)) * f\n"
      "    v = m * np.exp(1j * (np.angle(a) + d * f))\n"
      "    print('%.17g %.17g' % (v.real, v.imag))\n";
  const std::string path = testing::TempDir() + "corr_interp.py";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.c_str(), f);
  // Closing writes out the buffered text, which must be in the file before Python opens it.
  std::fclose(f);
  FILE* out = popen(("/usr/bin/python3 " + path).c_str(), "r");
  ASSERT_NE(out, nullptr);
  for (double x : xs) {
    double re = 0, im = 0;
    // The script prints one pair per stimulus in the order of xs, so the results are read in step
    // with the loop.
    ASSERT_EQ(std::fscanf(out, "%lf %lf", &re, &im), 2);
    double t = x;
    TComplex t1, t2, t3;
    range->Interpolate(t, t1, t2, t3);
    EXPECT_NEAR(t1.Re, re, 1e-9) << x;
    EXPECT_NEAR(t1.Im, im, 1e-9) << x;
  }
  // A nonzero exit status means that the script failed, even if all its numbers were read.
  EXPECT_EQ(pclose(out), 0);
}

TEST(CorrRangeBuild, FromTheSweepInPointOrder) {
  // New ranges take one point per sweep point and start with preset values: 1 for the first term,
  // Factor2 and the receiver value, 0 for the power value and S21.
  const TFakeSweep freq = ThreePointSweep(false), power = ThreePointSweep(true);
  auto corr = MakeOwned<TCorrRange>(TCalType::OnePathTwoPort, freq);
  EXPECT_EQ(corr->Type, TCalType::OnePathTwoPort);
  EXPECT_EQ(corr->Isol, 0);
  EXPECT_EQ(corr->FrequencyFlag, 1);
  ASSERT_EQ(corr->Count(), 3);
  EXPECT_EQ(corr->GetStimulus(2), 3e6);
  EXPECT_EQ(corr->Point(1).Term1, TComplex(1, 0));
  EXPECT_TRUE(corr->IsMonotone());

  auto fom = MakeOwned<TFOMCorrRange>(power);
  EXPECT_EQ(fom->FrequencyFlag, 0);
  EXPECT_EQ(fom->GetStimulus(0), -10);
  EXPECT_EQ(fom->Point(0).Factor2, 1.0);
  EXPECT_EQ(MakeOwned<TRcvCorrRange>(power)->FrequencyFlag, 0);
  EXPECT_EQ(MakeOwned<TRcvCorrRange>(freq)->Point(2).Value, 1.0);
  EXPECT_EQ(MakeOwned<TPowerCorrRange>(freq)->Point(2).Value, 0.0);
  EXPECT_EQ(MakeOwned<TFixtRange>(freq)->Point(2).S21, TComplex());

  struct TPortCase {
    bool PowerSweep;
    int Port;
    std::vector<double> Stimuli;
  };
  // Each port has its own frequencies, here 0.1 MHz above or below the sweep's, while a power
  // sweep keeps its stimuli. A port number outside 0 and 1 gives an empty range, not a null one.
  const TPortCase ports[] = {
      {false, 0, {1.1e6, 2.1e6, 3.1e6}}, {false, 1, {0.9e6, 1.9e6, 2.9e6}}, {true, 1, {-10, -5, 0}}, {false, 2, {}}};
  for (const TPortCase& c : ports) {
    auto range = TPowerCorrRange::CreateForPort(ThreePointSweep(c.PowerSweep), c.Port);
    std::vector<double> got;
    for (int i = 0; i < range->Count(); ++i) got.push_back(range->GetStimulus(i));
    EXPECT_EQ(got, c.Stimuli) << c.Port;
    EXPECT_EQ(range->FrequencyFlag, c.PowerSweep ? 0 : 1);
  }
}

TEST(CorrRangeBuild, FromDataNeedsEqualLengths) {
  // Unequal lengths are not cut to the shorter one: the range comes back without points.
  auto bad = TPowerCorrRange::CreateFromData({1, 2, 3}, {1, 2, 3, 4});
  EXPECT_EQ(bad->Count(), 0);
  EXPECT_FALSE(bad->IsMonotone());
  auto good = TPowerCorrRange::CreateFromData({1, 2, 3}, {0.5, 1, 1.5});
  EXPECT_EQ(good->Point(2).Value, 1.5);
  EXPECT_EQ(good->FrequencyFlag, 1);
}

// A point of another class, made on the heap on its own as range points cannot be.
class TStrayPoint : public TSPoint {
 public:
  using TSPoint::TSPoint;
  bool IsEqual(const TSPoint&) const override { return false; }
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* p) noexcept { ::operator delete(p); }

 protected:
  void Init() override {}
};

TEST(CorrRangeBuild, ARangeHoldsPointsOfItsOwnClassOnly) {
  auto range = MakeOwned<TCorrRange>();
  // The throw must leave the list as it was, so the count is checked before a proper point is
  // added.
  EXPECT_THROW(CreateFObject<TStrayPoint>(range.get(), 1.0), std::invalid_argument);
  EXPECT_EQ(range->Count(), 0);
  EXPECT_NE(dynamic_cast<TCorrPoint*>(range->CreatePoint(1.0)), nullptr);
  EXPECT_EQ(range->Count(), 1);
}

TEST(CorrRangePoint, IsEqualComparesEveryFieldExactly) {
  auto a = MakeOwned<TFOMCorrRange>();
  auto b = MakeOwned<TFOMCorrRange>();
  auto* p = static_cast<TFOMCorrPoint*>(a->CreatePoint(1));
  auto* q = static_cast<TFOMCorrPoint*>(b->CreatePoint(1));
  EXPECT_TRUE(p->IsEqual(*q));
  // The changes are as small as a single step of the double next to 1, or 1e-300 in one part, so a
  // comparison with a tolerance would fail here.
  const std::vector<std::function<void(TFOMCorrPoint&)>> changes = {
      [](TFOMCorrPoint& x) { x.Stimulus = std::nextafter(1.0, 2.0); },
      [](TFOMCorrPoint& x) { x.Term1.Im = 1e-300; },
      [](TFOMCorrPoint& x) { x.Term4.Re = 1; },
      [](TFOMCorrPoint& x) { x.Factor2 = 0.5; },
  };
  for (const auto& change : changes) {
    // A fresh range for each change keeps an earlier difference from hiding a field that is not
    // compared.
    auto c = MakeOwned<TFOMCorrRange>();
    auto* r = static_cast<TFOMCorrPoint*>(c->CreatePoint(1));
    change(*r);
    EXPECT_FALSE(p->IsEqual(*r));
  }
  // The same stimulus in a point of another class is still unequal.
  auto other = MakeOwned<TCorrRange>();
  EXPECT_FALSE(p->IsEqual(*other->CreatePoint(1)));
}

}  // namespace
