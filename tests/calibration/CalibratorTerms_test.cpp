#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/calibration/CalibratorFixture.h"

namespace {

bool Near(const TComplex& got, const TComplex& want, double tolerance = 1e-9) {
  return (got - want).Abs() <= tolerance * std::fmax(want.Abs(), 1e-2);
}

std::string Text(const TComplex& z) { return std::to_string(z.Re) + (z.Im < 0 ? "" : "+") + std::to_string(z.Im) + "j"; }

// Every kind solved from standards that a known set of terms produced, in the domain
// where the kind is exact, gives back those terms.
TEST_F(CalibratorTest, SolutionsGiveBackTheTermsThatMadeTheStandards) {
  struct Row {
    const char* name;
    TCalType kind;
    int port;
    int kit;          // active kit slot; 6 and up are empty, so ideal; 7 has a reflecting thru
    double systemZ0;  // 0: 50 ohm
    bool directivity, sourceMatch, loadMatch, isolation;
    bool frequencyOffset;
  };
  const TCalType RT = TCalType::ResponseThru, RO = TCalType::ResponseOpen, RS = TCalType::ResponseShort,
                 F1 = TCalType::FullOnePort, OP = TCalType::OnePathTwoPort, F2 = TCalType::FullTwoPort;
  const Row rows[] = {
      {"response thru, isolation", RT, 0, 0, 0, true, false, false, true, false},
      {"response thru, no isolation", RT, 1, 0, 0, true, false, false, false, false},
      {"response thru in frequency-offset mode", RT, 1, 0, 0, true, false, false, true, true},
      {"response open with load", RO, 0, 0, 0, true, false, true, true, false},
      {"response open without load", RO, 1, 0, 60, false, false, true, true, false},
      {"response short with load", RS, 1, 0, 60, true, false, true, true, false},
      {"response short without load", RS, 0, 0, 0, false, false, true, true, false},
      {"response short in frequency-offset mode", RS, 0, 0, 0, true, false, true, true, true},
      {"full one-port, port 1", F1, 0, 0, 0, true, true, true, true, false},
      {"full one-port, port 2, loads reflect", F1, 1, 0, 60, true, true, true, true, false},
      {"one-path, port 1, isolation", OP, 0, 0, 0, true, true, false, true, false},
      {"one-path, port 2, no isolation, thru reflects", OP, 1, 7, 0, true, true, false, false, false},
      {"full two-port, ideal kit", F2, 2, 6, 0, true, true, true, true, false},
      {"full two-port, factory kit, no isolation", F2, 2, 0, 0, true, true, true, false, false},
      {"full two-port, loads reflect", F2, 2, 0, 60, true, true, true, true, false},
      {"full two-port, thru reflects", F2, 2, 7, 0, true, true, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.kit == 7)
      UseReflectingThruKit();
    else
      Kits->SetActiveKitIndex(row.kit);
    Kits->SetSystemZ0(row.systemZ0 > 0 ? row.systemZ0 : 50);
    Range->SetFOMState(row.frequencyOffset);
    for (int path = 0; path < 4; ++path) Range->SetCorrRange(path, {});
    Range->SetCorrectionEnabled(false);
    ASSERT_EQ(Range->Count(), N);

    auto truth = [&row](int i) { return TruthWithout(i, row.directivity, row.sourceMatch, row.loadMatch, row.isolation); };
    MeasureStandards(truth);
    TCalData& d = Data();
    if (!row.isolation) d.IsolationData[0].clear(), d.IsolationData[1].clear();
    // The response kinds take the load only to measure the directivity.
    if (!row.directivity) d.LoadData[0].clear(), d.LoadData[1].clear();
    if (row.kit == 7) {
      ASSERT_GT(Kit().GetThruReflection(Frequency(N - 1)).Abs(), 1e-3) << "the thru should not be flush";
    }

    const int p = row.port;
    const int other = 1 - (p & 1);
    Calibrator.ApplyCalibration(Channel.get(), row.kind, static_cast<std::uint8_t>(p));

    std::vector<int> paths;
    if (row.kind == RT) paths = {TransmissionPath(p)};
    else if (row.kind == OP) paths = {ReflectionPath(p), TransmissionPath(p)};
    else if (row.kind == F2) paths = {0, 1, 2, 3};
    else paths = {ReflectionPath(p)};
    for (int path = 0; path < 4; ++path) {
      const bool installed = std::find(paths.begin(), paths.end(), path) != paths.end();
      ASSERT_EQ(Range->CorrRange[path].get() != nullptr, installed) << "path " << path;
      if (!installed) continue;
      const TCorrRange& got = *Range->CorrRange[path];
      EXPECT_EQ(got.Type, row.kind) << "path " << path;
      const bool transmission = path == 1 || path == 2;
      const bool measuredTerm1 = transmission ? row.isolation : (row.kind == RO || row.kind == RS) && row.directivity;
      EXPECT_EQ(got.Isol, measuredTerm1 ? 1 : 0) << "path " << path;
      ASSERT_EQ(got.Count(), N);
      for (int i = 0; i < N; ++i) {
        const TPathTerms want = truth(i).Path[path];
        const TCorrPoint& t = got.Point(i);
        EXPECT_TRUE(Near(t.Term1, want.Term1)) << path << "/" << i << " " << Text(t.Term1) << " want " << Text(want.Term1);
        EXPECT_TRUE(Near(t.Term2, want.Term2)) << path << "/" << i << " " << Text(t.Term2) << " want " << Text(want.Term2);
        EXPECT_TRUE(Near(t.Term3, want.Term3)) << path << "/" << i << " " << Text(t.Term3) << " want " << Text(want.Term3);
      }
    }
    EXPECT_EQ(Range->CorrectionEnabled, 1);

    // The standards the kind used are gone; those of the other port stay.
    switch (row.kind) {
      case TCalType::ResponseThru:
        EXPECT_TRUE(d.ThruTransData[p].empty() && d.IsolationData[p].empty());
        EXPECT_EQ(d.OpenData[p].size(), static_cast<std::size_t>(N));
        break;
      case TCalType::ResponseOpen:
        EXPECT_TRUE(d.OpenData[p].empty() && d.LoadData[p].empty());
        EXPECT_EQ(d.ShortData[p].size(), static_cast<std::size_t>(N));
        break;
      case TCalType::ResponseShort:
        EXPECT_TRUE(d.ShortData[p].empty() && d.LoadData[p].empty());
        EXPECT_EQ(d.OpenData[p].size(), static_cast<std::size_t>(N));
        break;
      case TCalType::FullOnePort:
        EXPECT_TRUE(d.ShortData[p].empty() && d.OpenData[p].empty() && d.LoadData[p].empty());
        EXPECT_EQ(d.ThruTransData[p].size(), static_cast<std::size_t>(N));
        break;
      case TCalType::OnePathTwoPort:
        EXPECT_TRUE(d.ShortData[p].empty() && d.ThruTransData[p].empty() && d.ThruMatchData[p].empty());
        break;
      case TCalType::FullTwoPort:
        EXPECT_TRUE(d.ShortData[0].empty() && d.OpenData[1].empty() && d.ThruTransData[1].empty() &&
                    d.ThruMatchData[0].empty());
        break;
    }
    if (row.kind != F2) {
      EXPECT_EQ(d.OpenData[other].size(), static_cast<std::size_t>(N));
    }
    Range->SetFOMState(false);
  }
}

TEST_F(CalibratorTest, ResponseShortWithoutLoadIsTrackingAlone) {
  MeasureStandards();
  TCalData& d = Data();
  d.LoadData[1].clear();
  const TComplexes shorts = d.ShortData[1];
  Calibrator.ApplyCalibration(Channel.get(), TCalType::ResponseShort, 1);
  const TCorrRange& got = *Range->CorrRange[3];
  EXPECT_EQ(got.Isol, 0);
  for (int i = 0; i < N; ++i) {
    EXPECT_EQ(got.Point(i).Term2, TComplex()) << i;
    EXPECT_EQ(got.Point(i).Term1, shorts[i] / Kit().GetShortGamma(1, Frequency(i))) << i;
    EXPECT_EQ(got.Point(i).Term3, TComplex()) << i;
  }
  EXPECT_TRUE(d.ShortData[1].empty());
}

TEST_F(CalibratorTest, IdealStandardsMeasuredIdeallyGiveIdentityTerms) {
  Kits->SetActiveKitIndex(8);  // empty: ideal standards
  TCalData& d = Data();
  for (int k = 0; k < 2; ++k) {
    d.OpenData[k].assign(N, TComplex(1.0));
    d.ShortData[k].assign(N, TComplex(-1.0));
    d.LoadData[k].assign(N, TComplex());
  }
  for (int port = 0; port < 2; ++port) {
    Calibrator.ApplyCalibration(Channel.get(), TCalType::FullOnePort, static_cast<std::uint8_t>(port));
    const TCorrRange& got = *Range->CorrRange[ReflectionPath(port)];
    for (int i = 0; i < N; ++i) {
      EXPECT_EQ(got.Point(i).Term1, TComplex(1.0)) << port << "/" << i;
      EXPECT_EQ(got.Point(i).Term2, TComplex()) << port << "/" << i;
      EXPECT_EQ(got.Point(i).Term3, TComplex()) << port << "/" << i;
    }
  }
}

// With a flush thru (R = 0, T = 1) the transmission terms are the textbook ones, whatever
// was measured.
TEST_F(CalibratorTest, FlushThruGivesTheTextbookTransmissionTerms) {
  Kits->SetActiveKitIndex(8);
  MeasureStandards();
  TCalData& d = Data();
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < N; ++i) {
      d.ThruMatchData[k][i] = TComplex(0.1 * std::cos(i + k), 0.2 * std::sin(3 * i - k));
      d.ThruTransData[k][i] = TComplex::Polar(0.7 + 0.01 * i, 0.3 * i + k);
    }
  }
  const TComplexes match[2] = {d.ThruMatchData[0], d.ThruMatchData[1]};
  const TComplexes trans[2] = {d.ThruTransData[0], d.ThruTransData[1]};
  const TComplexes isolation[2] = {d.IsolationData[0], d.IsolationData[1]};
  Calibrator.ApplyCalibration(Channel.get(), TCalType::FullTwoPort, 2);
  for (int dir = 0; dir < 2; ++dir) {
    const TCorrRange& refl = *Range->CorrRange[ReflectionPath(dir)];
    const TCorrRange& tr = *Range->CorrRange[TransmissionPath(dir)];
    EXPECT_EQ(tr.Isol, 1);
    for (int i = 0; i < N; ++i) {
      const TCorrPoint& r = refl.Point(i);
      const TComplex m = match[dir][i] - r.Term2;
      const TComplex el = m / (r.Term1 + r.Term3 * m);
      const TComplex et = (trans[dir][i] - isolation[dir][i]) * (TComplex(1.0) - r.Term3 * el);
      EXPECT_TRUE(Near(tr.Point(i).Term3, el, 1e-13)) << dir << "/" << i;
      EXPECT_TRUE(Near(tr.Point(i).Term1, et, 1e-13)) << dir << "/" << i;
      EXPECT_EQ(tr.Point(i).Term2, isolation[dir][i]) << dir << "/" << i;
    }
  }
}

// Isolation measured in one direction only is not used in either; the other direction's
// vector is not even compared with the sweep.
TEST_F(CalibratorTest, IsolationOfOneDirectionIsNotUsed) {
  MeasureStandards([](int i) { return TruthWithout(i, true, true, true, false); });
  TCalData& d = Data();
  d.IsolationData[1].clear();
  d.IsolationData[0].resize(N + 3, TComplex(0.5));
  Calibrator.ApplyCalibration(Channel.get(), TCalType::FullTwoPort, 2);
  for (int path : {1, 2}) {
    const TCorrRange& got = *Range->CorrRange[path];
    EXPECT_EQ(got.Isol, 0) << path;
    for (int i = 0; i < N; ++i) EXPECT_EQ(got.Point(i).Term2, TComplex()) << path << "/" << i;
  }
}

// The installed terms correct what the instrument reads of a device back to the device.
TEST_F(CalibratorTest, InstalledTermsCorrectADeviceThroughTheScanRange) {
  struct Row {
    const char* name;
    TCalType kind;
    int port;
  };
  const Row rows[] = {{"full two-port", TCalType::FullTwoPort, 2},
                      {"one-path from port 1", TCalType::OnePathTwoPort, 0},
                      {"one-path from port 2", TCalType::OnePathTwoPort, 1},
                      {"full one-port, port 2", TCalType::FullOnePort, 1}};
  auto device = [](int i) {
    const double x = 0.1 * i;
    return TNamedSParams{TComplex::Polar(0.3, 1 - x), TComplex::Polar(0.8 - 0.01 * i, -2 * x),
                    TComplex::Polar(0.8 - 0.01 * i, -2 * x), TComplex::Polar(0.25, 0.5 + 3 * x)};
  };
  UseReflectingThruKit();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool full = row.kind == TCalType::FullTwoPort;
    // Without a load match the one-path and one-port terms are exact for any device.
    auto truth = [full](int i) { return full ? Truth(i) : TruthWithout(i, true, true, false, true); };
    MeasureStandards(truth);
    Calibrator.ApplyCalibration(Channel.get(), row.kind, static_cast<std::uint8_t>(row.port));
    for (int i = 0; i < N; ++i) {
      const TNamedSParams dut = device(i);
      const TNamedSParams m = MeasureThrough(truth(i), dut);
      StorePort1(i, m.S11, m.S21);
      StorePort2(i, m.S12, m.S22);
      const TScanPoint& got = Point(i);
      if (full || row.port == 0) {
        EXPECT_TRUE(Near(got.S11, dut.S11)) << i;
        if (row.kind != TCalType::FullOnePort) {
          EXPECT_TRUE(Near(got.S21, dut.S21)) << i;
        }
      }
      if (full || row.port == 1) {
        EXPECT_TRUE(Near(got.S22, dut.S22)) << i;
        if (row.kind != TCalType::FullOnePort) {
          EXPECT_TRUE(Near(got.S12, dut.S12)) << i;
        }
      }
    }
  }
}

// A refused apply changes nothing: the previous calibration stays installed and switched
// on, and every collected and entered vector keeps its contents.
TEST_F(CalibratorTest, RefusedApplyLeavesEverythingAsItWas) {
  using Spoil = std::function<void()>;
  struct Row {
    const char* name;
    bool coefficients;  // ApplyCoefficients instead of ApplyCalibration
    int kind;
    int port;
    Spoil spoil;
    bool refused = true;
  };
  auto shorter = [](TComplexes& v) { v.pop_back(); };
  auto longer = [](TComplexes& v) { v.push_back(TComplex(0.1)); };
  const Spoil frequencyOffset = [this] {
    Range->SetFOMState(true);
    MeasureStandards();
    EnterAllTerms();
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  const Row rows[] = {
      {"response thru: thru missing", false, 0, 0, [&] { Data().ThruTransData[0].clear(); }},
      {"response thru: thru longer", false, 0, 1, [&] { longer(Data().ThruTransData[1]); }},
      {"response thru: isolation shorter", false, 0, 0, [&] { shorter(Data().IsolationData[0]); }},
      {"response thru: port 3", false, 0, 2, nullptr},
      {"response open: open missing", false, 1, 1, [&] { Data().OpenData[1].clear(); }},
      {"response open: load shorter", false, 1, 0, [&] { shorter(Data().LoadData[0]); }},
      {"response open: port 3", false, 1, 2, nullptr},
      {"response short: short longer", false, 2, 0, [&] { longer(Data().ShortData[0]); }},
      {"response short: load longer", false, 2, 1, [&] { longer(Data().LoadData[1]); }},
      {"full one-port: short missing", false, 3, 0, [&] { Data().ShortData[0].clear(); }},
      {"full one-port: open shorter", false, 3, 0, [&] { shorter(Data().OpenData[0]); }},
      {"full one-port: load missing", false, 3, 1, [&] { Data().LoadData[1].clear(); }},
      {"full one-port: frequency-offset mode", false, 3, 0, frequencyOffset},
      {"full one-port: open measured as the short", false, 3, 0,
       [&] { Data().OpenData[0][5] = Data().ShortData[0][5]; }},
      {"full one-port: port 3", false, 3, 2, nullptr},
      {"one-path: short missing", false, 4, 0, [&] { Data().ShortData[0].clear(); }},
      {"one-path: load shorter", false, 4, 0, [&] { shorter(Data().LoadData[0]); }},
      {"one-path: thru never measured", false, 4, 0,
       [&] { Data().ThruTransData[0].clear(), Data().ThruMatchData[0].clear(); }},
      {"one-path: thru match missing", false, 4, 0, [&] { Data().ThruMatchData[0].clear(); }},
      {"one-path: isolation longer", false, 4, 0, [&] { longer(Data().IsolationData[0]); }},
      {"one-path: frequency-offset mode", false, 4, 0, frequencyOffset},
      {"one-path: open measured as the short", false, 4, 1,
       [&] { Data().OpenData[1][0] = Data().ShortData[1][0]; }},
      {"one-path: port 3", false, 4, 2, nullptr},
      {"full two-port: port-1 short shorter", false, 5, 2, [&] { shorter(Data().ShortData[0]); }},
      {"full two-port: port-2 open missing", false, 5, 2, [&] { Data().OpenData[1].clear(); }},
      {"full two-port: port-1 load missing", false, 5, 2, [&] { Data().LoadData[0].clear(); }},
      {"full two-port: reverse thru missing", false, 5, 2, [&] { Data().ThruTransData[1].clear(); }},
      {"full two-port: forward thru shorter", false, 5, 2, [&] { shorter(Data().ThruTransData[0]); }},
      {"full two-port: forward match missing", false, 5, 2, [&] { Data().ThruMatchData[0].clear(); }},
      {"full two-port: reverse match longer", false, 5, 2, [&] { longer(Data().ThruMatchData[1]); }},
      {"full two-port: reverse isolation shorter", false, 5, 2, [&] { shorter(Data().IsolationData[1]); }},
      {"full two-port: frequency-offset mode", false, 5, 2, frequencyOffset},
      {"full two-port: open measured as the short", false, 5, 2,
       [&] { Data().OpenData[1][N - 1] = Data().ShortData[1][N - 1]; }},
      {"kind 6", false, 6, 0, nullptr, false},
      {"kind 255", false, 255, 2, nullptr, false},

      {"entered response thru: ET missing", true, 0, 1, [&] { Data().CoefET[1].clear(); }},
      {"entered response thru: EX longer", true, 0, 0, [&] { longer(Data().CoefEX[0]); }},
      {"entered response thru: port 3", true, 0, 2, nullptr},
      {"entered response open: ER missing", true, 1, 0, [&] { Data().CoefER[0].clear(); }},
      {"entered response short: ED shorter", true, 2, 1, [&] { shorter(Data().CoefED[1]); }},
      {"entered response open: ER not a number", true, 1, 0, [&] { Data().CoefER[0][3].Im = -inf; }},
      {"entered full one-port: ER shorter", true, 3, 0, [&] { shorter(Data().CoefER[0]); }},
      {"entered full one-port: ED missing", true, 3, 0, [&] { Data().CoefED[0].clear(); }},
      {"entered full one-port: ES longer", true, 3, 1, [&] { longer(Data().CoefES[1]); }},
      {"entered full one-port: ED not a number", true, 3, 0, [&] { Data().CoefED[0][4].Re = nan; }},
      {"entered one-path: ES missing", true, 4, 0, [&] { Data().CoefES[0].clear(); }},
      {"entered one-path: ET missing", true, 4, 0, [&] { Data().CoefET[0].clear(); }},
      {"entered one-path: EX shorter", true, 4, 0, [&] { shorter(Data().CoefEX[0]); }},
      {"entered full two-port: port-2 ER missing", true, 5, 0, [&] { Data().CoefER[1].clear(); }},
      {"entered full two-port: reverse ET shorter", true, 5, 0, [&] { shorter(Data().CoefET[1]); }},
      {"entered full two-port: forward EL missing", true, 5, 0, [&] { Data().CoefEL[0].clear(); }},
      {"entered full two-port: reverse EX shorter", true, 5, 0, [&] { shorter(Data().CoefEX[1]); }},
      {"entered full two-port: reverse ET infinite", true, 5, 0, [&] { Data().CoefET[1][0].Re = inf; }},
      {"entered kind 6", true, 6, 0, nullptr, false},
  };

  // The calibration that must survive: one-path from port 1 and a full one-port of port 2.
  auto previous = [this] {
    Range->SetCorrRange(0, Path(TCalType::OnePathTwoPort, TPathTerms{TComplex(0.9, 0.1), TComplex(0.01), TComplex(0.02)}));
    Range->SetCorrRange(1, Path(TCalType::OnePathTwoPort, TPathTerms{TComplex(0.8, -0.1), TComplex(0.003), TComplex()}));
    Range->SetCorrRange(3, Path(TCalType::FullOnePort, TPathTerms{TComplex(0.7, 0.2), TComplex(0.04), TComplex(0.05)}));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    previous();
    MeasureStandards();
    EnterAllTerms();
    if (row.spoil) row.spoil();
    ASSERT_EQ(Range->Count(), N);
    const std::vector<TComplexes> vectors = AllVectors();
    TCorrRange* paths[4];
    TPathTerms first[4];
    for (int k = 0; k < 4; ++k) {
      paths[k] = Range->CorrRange[k].get();
      if (paths[k]) first[k] = {paths[k]->Point(0).Term1, paths[k]->Point(0).Term2, paths[k]->Point(0).Term3};
    }

    const TCalType kind = static_cast<TCalType>(row.kind);
    const auto port = static_cast<std::uint8_t>(row.port);
    auto apply = [&] {
      if (row.coefficients)
        Calibrator.ApplyCoefficients(Channel.get(), kind, port);
      else
        Calibrator.ApplyCalibration(Channel.get(), kind, port);
    };
    if (row.refused)
      ExpectExecutionError(apply, row.name);
    else
      apply();

    const std::vector<TComplexes> after = AllVectors();
    ASSERT_EQ(after.size(), vectors.size());
    for (std::size_t v = 0; v < vectors.size(); ++v) EXPECT_TRUE(SameBits(after[v], vectors[v])) << "vector " << v;
    EXPECT_EQ(Range->CorrectionEnabled, 1);
    // The same range objects, still holding their terms (an address alone could be reused).
    for (int k = 0; k < 4; ++k) {
      const TCorrRange* now = Range->CorrRange[k].get();
      EXPECT_EQ(now, paths[k]) << "path " << k;
      if (!now || now != paths[k]) continue;
      EXPECT_EQ(now->Point(0).Term1, first[k].Term1) << "path " << k;
      EXPECT_EQ(now->Point(0).Term2, first[k].Term2) << "path " << k;
      EXPECT_EQ(now->Type, k == 3 ? TCalType::FullOnePort : TCalType::OnePathTwoPort) << "path " << k;
    }
    Range->SetFOMState(false);
  }
}

// Entered terms go in bit for bit, in the kind's paths; term 1 and the isolation flag
// only when given; every user vector is emptied afterwards.
TEST_F(CalibratorTest, EnteredTermsAreInstalledAsGiven) {
  enum V { ER, ED, ES, ET, EL, EX, One, Zero };
  struct PathWant {
    int path;
    V t1, t2, t3;
    int dataPort;  // the port or direction whose vectors the terms come from
    bool isol;
  };
  struct Row {
    const char* name;
    TCalType kind;
    int port;
    std::vector<std::pair<V, int>> missing;  // vectors left empty
    std::vector<PathWant> want;
  };
  const Row rows[] = {
      {"response open with ED", TCalType::ResponseOpen, 0, {}, {{0, ER, ED, Zero, 0, true}}},
      {"response open without ED", TCalType::ResponseOpen, 1, {{ED, 1}}, {{3, ER, Zero, Zero, 1, false}}},
      {"response short with ED", TCalType::ResponseShort, 1, {{ES, 1}}, {{3, ER, ED, Zero, 1, true}}},
      {"response thru with EX", TCalType::ResponseThru, 1, {}, {{2, ET, EX, Zero, 1, true}}},
      {"response thru without EX", TCalType::ResponseThru, 0, {{EX, 0}}, {{1, ET, Zero, Zero, 0, false}}},
      {"full one-port", TCalType::FullOnePort, 1, {{ER, 0}}, {{3, ER, ED, ES, 1, false}}},
      {"one-path with EX", TCalType::OnePathTwoPort, 0, {}, {{0, ER, ED, ES, 0, false}, {1, ET, EX, Zero, 0, true}}},
      {"one-path without EX", TCalType::OnePathTwoPort, 1, {{EX, 1}, {EL, 1}},
       {{3, ER, ED, ES, 1, false}, {2, ET, Zero, Zero, 1, false}}},
      {"full two-port with EX",
       TCalType::FullTwoPort,
       0,
       {},
       {{0, ER, ED, ES, 0, false}, {3, ER, ED, ES, 1, false}, {1, ET, EX, EL, 0, true}, {2, ET, EX, EL, 1, true}}},
      {"full two-port with EX of one direction",
       TCalType::FullTwoPort,
       0,
       {{EX, 0}},
       {{0, ER, ED, ES, 0, false}, {3, ER, ED, ES, 1, false}, {1, ET, Zero, EL, 0, false}, {2, ET, Zero, EL, 1, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int path = 0; path < 4; ++path) Range->SetCorrRange(path, {});
    EnterAllTerms();
    for (const auto& [v, port] : row.missing) CoefVectors(port)[v]->clear();
    // Entered EX of one direction is ignored, so its length is never compared.
    if (row.kind == TCalType::FullTwoPort && !row.missing.empty()) Data().CoefEX[1].resize(N + 2);

    Calibrator.ApplyCoefficients(Channel.get(), row.kind, static_cast<std::uint8_t>(row.port));

    int installed = 0;
    for (int path = 0; path < 4; ++path) installed += Range->CorrRange[path] ? 1 : 0;
    EXPECT_EQ(installed, static_cast<int>(row.want.size()));
    for (const PathWant& w : row.want) {
      const TCorrRange* got = Range->CorrRange[w.path].get();
      ASSERT_NE(got, nullptr) << "path " << w.path;
      EXPECT_EQ(got->Type, row.kind);
      EXPECT_EQ(got->Isol, w.isol ? 1 : 0) << "path " << w.path;
      auto value = [&](V v, int i) {
        return v == One ? TComplex(1.0) : v == Zero ? TComplex() : EnteredTerm(v, w.dataPort, i);
      };
      for (int i = 0; i < N; ++i) {
        EXPECT_EQ(got->Point(i).Term1, value(w.t1, i)) << w.path << "/" << i;
        EXPECT_EQ(got->Point(i).Term2, value(w.t2, i)) << w.path << "/" << i;
        EXPECT_EQ(got->Point(i).Term3, value(w.t3, i)) << w.path << "/" << i;
      }
    }
    for (int port = 0; port < 2; ++port)
      for (TComplexes* v : CoefVectors(port)) EXPECT_TRUE(v->empty());
  }
}

// Entered one-port terms correct a stored reflection by the three-term formula.
TEST_F(CalibratorTest, EnteredOnePortTermsCorrectStoredReflections) {
  for (int port = 0; port < 2; ++port) {
    EnterAllTerms();
    const TComplexes er = Data().CoefER[port], ed = Data().CoefED[port], es = Data().CoefES[port];
    Calibrator.ApplyCoefficients(Channel.get(), TCalType::FullOnePort, static_cast<std::uint8_t>(port));
    for (int i = 0; i < N; ++i) {
      const TComplex m(0.3 * std::cos(i), 0.4 * std::sin(2 * i + port));
      if (port == 0)
        StorePort1(i, m, TComplex());
      else
        StorePort2(i, TComplex(), m);
      const TComplex want = (m - ed[i]) / (es[i] * (m - ed[i]) + er[i]);
      EXPECT_TRUE(Near(port ? Point(i).S22 : Point(i).S11, want, 1e-12)) << port << "/" << i;
    }
  }
}

}  // namespace
