#pragma once
// A channel's scan range on a synthesizer plan that reaches every frequency exactly, with
// the factory correction off, so a reply of A, B and R = 1 stores A and B as the raw
// S-parameters. Correction ranges are built on the range's own sweep and filled by
// functions of the point index.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/RawRangeFixture.h"

class ScanRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPlanModules(Plan);
    NewRange();
  }

  // A fresh range in place of the fixture's, with the flag log attached.
  void NewRange() {
    Scanner = MakeOwned<TFakeScanner>();
    Range = CreateFObject<TScanRange>(Scanner.get());
    Range->SetSystemCorrection(false);
    Sweep(1e9, 3e9, 3);
    Flags.clear();
    Range->OnChangeFlags = [this](TObject*, TRangeChangeFlags flags) { Flags.push_back(flags); };
  }

  void Sweep(double start, double stop, int points) { SweepLinear(*Range, start, stop, points); }

  TScanPoint& Point(int i) const { return *Range->ScanPoint(i); }

  // Stores both replies of a point as the raw values given (R = 1).
  void StorePort1(int i, const TComplex& s11, const TComplex& s21) { Range->StoreMeasuredPoint(0, i, s11, s21, TComplex(1.0)); }
  void StorePort2(int i, const TComplex& s12, const TComplex& s22) { Range->StoreMeasuredPoint(1, i, s12, s22, TComplex(1.0)); }

  using TTermsAt = std::function<TPathTerms(int point)>;

  // A calibration path on the range's sweep with the terms of each point.
  TOwned<TCorrRange> Path(TCalType type, const TTermsAt& terms) const {
    TOwned<TCorrRange> range = MakeOwned<TCorrRange>(type, Range->SweepView());
    for (int i = 0; i < range->Count(); ++i) {
      const TPathTerms t = terms(i);
      range->Point(i).Term1 = t.Term1;
      range->Point(i).Term2 = t.Term2;
      range->Point(i).Term3 = t.Term3;
    }
    return range;
  }
  TOwned<TCorrRange> Path(TCalType type, const TPathTerms& terms = {}) const {
    return Path(type, [terms](int) { return terms; });
  }

  // A table over explicit stimuli (frequency).
  template <class TRange>
  static TOwned<TRange> Table(const std::vector<double>& stimuli) {
    TOwned<TRange> range = MakeOwned<TRange>();
    for (double x : stimuli) range->CreatePoint(x);
    range->CheckOrder();
    return range;
  }

  TGridPlan Plan;
  TOwned<TFakeScanner> Scanner;
  TScanRange* Range = nullptr;
  std::vector<TRangeChangeFlags> Flags;
};
