#pragma once
// A stimulus range as its first collaborators see it: an owner standing for the sweep
// scheduler (it installs OnChange when the range joins it), a range that builds plain
// points from the plan, and the device and power modules in the application context.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/sweep/StimulusRange.h"

class TPlainPoint : public TStimulusPoint {
 public:
  using TStimulusPoint::TStimulusPoint;
  void Init() override {}

 protected:
  ~TPlainPoint() override = default;
};

class TPlainRange : public TStimulusRange {
 public:
  explicit TPlainRange(TObject* owner) : TStimulusRange(owner) {}
  void Init() override {}

  int Builds = 0;
  int PowerUpdates = 0;

  const TStimulusPoint& Point(int i) const { return *dynamic_cast<TStimulusPoint*>(Child(i)); }
  std::vector<double> Frequencies() const {
    std::vector<double> result;
    for (int i = 0; i < Count(); ++i) result.push_back(Point(i).Frequency);
    return result;
  }

  void UpdatePointPowers() override {
    ++PowerUpdates;
    TStimulusRange::UpdatePointPowers();
  }

 protected:
  ~TPlainRange() override = default;
  void BeforeAdd(TFObject*) override {}
  void BuildPoints() override {
    ++Builds;
    Clear();
    for (int i = 0; i < GetPointCount(); ++i) CreateFObject<TPlainPoint>(this, GetPointFrequency(i));
    TStimulusRange::UpdatePointPowers();
    UpdatePointIFBWs();
    UpdatePointDelays();
  }
};

class TFakeScanner : public TFContainer {
 public:
  TFakeScanner() : TFContainer(nullptr) {}
  void Init() override {}
  int Restarts = 0;

 protected:
  ~TFakeScanner() override = default;
  void BeforeAdd(TFObject* child) override {
    if (auto* range = dynamic_cast<TStimulusRange*>(child)) range->OnChange = [this](TObject*) { ++Restarts; };
  }
};

// Puts the limits of a model row into the application context.
inline TDevice* InstallModel(int row = 3) {
  auto device = std::make_unique<TDevice>();
  device->ModelIndex = static_cast<uint8_t>(row);
  device->CopyModelRow();
  return TAppContext::Instance().Install(std::move(device));
}

// The columns of a segment row the tests set; the others keep their defaults.
struct TSegmentBounds {
  int Points;
  double Start, Stop;
};

// Replaces the range's segment table with the rows, given in sweep order, in one update.
inline void LoadSegmentTable(TStimulusRange& range, const std::vector<TSegmentBounds>& rows) {
  range.BeginUpdate();
  range.ResetSegmentTable();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int k = static_cast<int>(i);
    if (k > 0) {
      ASSERT_TRUE(range.InsertSegment(k - 1));
    }
    range.SetSegmentStop(k, rows[i].Stop);
    range.SetSegmentStart(k, rows[i].Start);
  }
  // Points last, so that a first segment held at two points is set as well.
  for (std::size_t i = 0; i < rows.size(); ++i) range.SetSegmentPoints(static_cast<int>(i), rows[i].Points);
  range.EndUpdate();
}

class RangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallModel();
    Power = TAppContext::Instance().Install(std::make_unique<TPowerModule>());
    MakeRange();
  }

  // A new range replacing the fixture's, with the flag log attached.
  void MakeRange() {
    Scanner = MakeOwned<TFakeScanner>();
    Range = CreateFObject<TPlainRange>(Scanner.get());
    Flags.clear();
    Range->OnChangeFlags = [this](TObject* sender, TRangeChangeFlags flags) {
      EXPECT_EQ(sender, Range);
      Flags.push_back(flags);
    };
  }

  // Forgets what happened so far.
  void ClearLog() {
    Flags.clear();
    Range->Builds = 0;
    Range->PowerUpdates = 0;
    Scanner->Restarts = 0;
  }

  TPowerModule* Power = nullptr;
  TOwned<TFakeScanner> Scanner;
  TPlainRange* Range = nullptr;
  std::vector<TRangeChangeFlags> Flags;
};
