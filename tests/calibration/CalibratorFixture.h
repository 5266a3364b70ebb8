#pragma once
// A channel with its real calibration data on the scan-range fixture, the factory kits in
// a kit store and a calibrator. The standards are "measured" through a known set of
// twelve error terms from the active kit's own models, so a solution can be held against
// the terms that made the data.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/ResourceFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/ChannelFixture.h"

// The twelve terms of one point, by path: ER, ED, ES on 0 and 3; ET, EX, EL on 1 and 2.
struct TTwelveTerms {
  TPathTerms Path[4];
};

// A two-port's S-parameters.
struct TNamedSParams {
  TComplex S11, S21, S12, S22;
};

// What the analyzer reads for a two-port through the twelve terms: source port 0 gives
// M11 and M21, source port 1 gives M22 and M12.
inline TNamedSParams MeasureThrough(const TTwelveTerms& e, const TNamedSParams& s) {
  const TComplex one(1.0);
  const TComplex delta = s.S11 * s.S22 - s.S21 * s.S12;
  const TPathTerms& p0 = e.Path[0];
  const TPathTerms& p1 = e.Path[1];
  const TPathTerms& p2 = e.Path[2];
  const TPathTerms& p3 = e.Path[3];
  const TComplex fwd = one - p0.Term3 * s.S11 - p1.Term3 * s.S22 + p0.Term3 * p1.Term3 * delta;
  const TComplex rev = one - p3.Term3 * s.S22 - p2.Term3 * s.S11 + p3.Term3 * p2.Term3 * delta;
  TNamedSParams m;
  m.S11 = p0.Term2 + p0.Term1 * (s.S11 - p1.Term3 * delta) / fwd;
  m.S21 = p1.Term2 + p1.Term1 * s.S21 / fwd;
  m.S22 = p3.Term2 + p3.Term1 * (s.S22 - p2.Term3 * delta) / rev;
  m.S12 = p2.Term2 + p2.Term1 * s.S12 / rev;
  return m;
}

// A one-port load seen through a port's terms.
inline TComplex MeasureReflection(const TPathTerms& e, const TComplex& gamma) {
  return e.Term2 + e.Term1 * gamma / (TComplex(1.0) - e.Term3 * gamma);
}

inline double RelativeError(const TComplex& got, const TComplex& want) {
  return (got - want).Abs() / std::fmax(want.Abs(), 1e-300);
}

inline bool SameBits(const TComplexes& a, const TComplexes& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TComplex)) == 0);
}

class CalibratorTest : public ScanRangeTest {
 protected:
  static constexpr int N = 21;

  void SetUp() override {
    ScanRangeTest::SetUp();
    SetDataRoot(Dir.Root.string());
    TAppContext& context = TAppContext::Instance();
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    context.Attach<IOperatorNotifier>(&Notifier);
    Kits = std::make_unique<TCalKitsDM>();
    context.Attach<TCalKitsDMBase>(Kits.get());
    Kits->DataModuleCreate();
    InstallCalDataFactory();
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    View.Channel = Channel.get();
    Channel->SetEnabled(true);
    Range = Channel->Range;
    Range->SetSystemCorrection(false);
    Sweep(1e9, 3e9, N);
  }
  void TearDown() override {
    Channel.Reset();
    TAppContext::Instance().Attach<TCalKitsDMBase>(nullptr);
  }

  TCalData& Data() const { return CalDataOf(*Channel->CalData); }
  const TCalKit& Kit() const { return *Kits->GetActiveKit(); }
  double Frequency(int i) const { return Range->SweepView().GetPointFrequency(i); }

  // Smooth terms of every kind, none of them zero, different per path and point.
  static TTwelveTerms Truth(int i) {
    const double x = static_cast<double>(i) / N;
    auto term = [x](double mag, double slope, double phase, double turn) {
      return TComplex::Polar(mag * (1 + slope * x), phase + turn * x);
    };
    TTwelveTerms e;
    e.Path[0] = {term(0.92, -0.2, 0.3, -2.1), term(0.05, 0.8, 1.1, 3.0), term(0.11, 0.5, -0.7, 1.7)};
    e.Path[1] = {term(0.87, -0.3, -1.2, -4.0), term(0.002, 1.5, 0.4, 2.2), term(0.09, 0.7, 2.0, -1.3)};
    e.Path[2] = {term(0.83, -0.1, 0.9, -3.6), term(0.003, 1.1, -2.4, 1.9), term(0.13, 0.4, -1.6, 2.4)};
    e.Path[3] = {term(0.95, -0.25, -0.4, -1.8), term(0.07, 0.6, 2.6, -2.7), term(0.08, 0.9, 0.2, 1.4)};
    return e;
  }
  // The truth with the terms a simpler kind cannot know set to what it assumes.
  static TTwelveTerms TruthWithout(int i, bool directivity, bool sourceMatch, bool loadMatch, bool isolation) {
    TTwelveTerms e = Truth(i);
    if (!directivity) e.Path[0].Term2 = e.Path[3].Term2 = TComplex();
    if (!sourceMatch) e.Path[0].Term3 = e.Path[3].Term3 = TComplex();
    if (!loadMatch) e.Path[1].Term3 = e.Path[2].Term3 = TComplex();
    if (!isolation) e.Path[1].Term2 = e.Path[2].Term2 = TComplex();
    return e;
  }

  using TTermsOf = std::function<TTwelveTerms(int point)>;

  // Every standard of both ports and directions as measured through the terms, with the
  // active kit's models as the actual standards.
  void MeasureStandards(const TTermsOf& terms) {
    TCalData& d = Data();
    for (int k = 0; k < 2; ++k) {
      for (TComplexes* v : {&d.ShortData[k], &d.OpenData[k], &d.LoadData[k], &d.ThruTransData[k],
                            &d.ThruMatchData[k], &d.IsolationData[k]})
        v->assign(N, TComplex());
    }
    for (int i = 0; i < N; ++i) {
      const TTwelveTerms e = terms(i);
      const double f = Frequency(i);
      for (int k = 0; k < 2; ++k) {
        const TPathTerms& refl = e.Path[ReflectionPath(k)];
        d.ShortData[k][i] = MeasureReflection(refl, Kit().GetShortGamma(k, f));
        d.OpenData[k][i] = MeasureReflection(refl, Kit().GetOpenGamma(k, f));
        d.LoadData[k][i] = MeasureReflection(refl, Kit().GetLoadGamma(k, f));
        d.IsolationData[k][i] = e.Path[TransmissionPath(k)].Term2;
      }
      const TComplex t = Kit().GetThruSParams(f);
      const TComplex r = Kit().GetThruReflection(f);
      const TNamedSParams m = MeasureThrough(e, {r, t, t, r});
      d.ThruMatchData[0][i] = m.S11;
      d.ThruTransData[0][i] = m.S21;
      d.ThruMatchData[1][i] = m.S22;
      d.ThruTransData[1][i] = m.S12;
    }
  }
  void MeasureStandards() { MeasureStandards(Truth); }

  // A user kit whose thru is a line of another impedance than the system's, so that it
  // reflects (R not 0); its other standards are ideal.
  void UseReflectingThruKit() {
    TCalKit* kit = Kits->GetKit(7);
    if (kit->Count() == 0) {
      TCalStd* thru = kit->AddStd();
      thru->SetStdType(stThru);
      thru->SetOffsetDelay(80e-12);
      thru->SetOffsetZ0(42);
      thru->SetOffsetLoss(2e9);
    }
    Kits->SetActiveKitIndex(7);
    Kits->SetSystemZ0(50);
  }

  // Terms a remote client enters: a distinct value per vector, port and point.
  static TComplex EnteredTerm(int vector, int port, int i) {
    const double v = vector * 2 + port + 1;
    return {std::sin(0.37 * i + v) * v / 7, std::cos(1.3 * i - v) / (v + 2)};
  }
  // The twelve user vectors in the order ER, ED, ES, ET, EL, EX.
  std::vector<TComplexes*> CoefVectors(int port) const {
    TCalData& d = Data();
    return {&d.CoefER[port], &d.CoefED[port], &d.CoefES[port], &d.CoefET[port], &d.CoefEL[port], &d.CoefEX[port]};
  }
  void EnterAllTerms() {
    for (int k = 0; k < 2; ++k) {
      const std::vector<TComplexes*> vectors = CoefVectors(k);
      for (int v = 0; v < 6; ++v) {
        vectors[v]->resize(N);
        for (int i = 0; i < N; ++i) (*vectors[v])[i] = EnteredTerm(v, k, i);
      }
    }
  }

  // Every collected and entered vector, to see that a refused apply touched none.
  std::vector<TComplexes> AllVectors() const {
    std::vector<TComplexes> out;
    const TCalData& d = Data();
    for (int k = 0; k < 2; ++k)
      for (const TComplexes* v : {&d.ShortData[k], &d.OpenData[k], &d.LoadData[k], &d.ThruTransData[k],
                                  &d.ThruMatchData[k], &d.IsolationData[k], &d.CoefER[k], &d.CoefED[k],
                                  &d.CoefES[k], &d.CoefET[k], &d.CoefEL[k], &d.CoefEX[k]})
        out.push_back(*v);
    return out;
  }

  // Runs an apply that must be refused with "Execution error".
  static void ExpectExecutionError(const std::function<void()>& apply, const std::string& what) {
    try {
      apply();
      ADD_FAILURE() << what << ": accepted";
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, 200) << what;
      EXPECT_STREQ(e.what(), "Execution error") << what;
    }
  }

  TTempDir Dir;
  TRecordingNotifier Notifier;
  std::unique_ptr<TCalKitsDM> Kits;
  TRecordingView View;
  TOwned<TChannel> Channel;
  TCalibrator Calibrator;
};
