#pragma once
// A trace as its channel sees it: a channel that owns its traces, hands them a real scan
// range, records what they tell it, and feeds them newly measured points the way the range
// reports them. Measured values are written into the range's points directly and listed
// as updated, so every test chooses exactly what the trace reads.

#include <gtest/gtest.h>

#include <vector>

#include "core/FObject.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ScanRangeFixture.h"
#include "traces/Trace.h"
#include "traces/TraceOwner.h"

class TFakeChannel : public TTraceOwner {
 public:
  explicit TFakeChannel(TScanRange* range) : TTraceOwner(nullptr), Range(range) {
    Range->OnPointsUpdated = [this](bool& redraw) {
      for (int i = 0; i < Count(); ++i) redraw |= Trace(i)->UpdateNewPoints();
    };
    Range->OnSweepDone = [this](bool& redraw) {
      for (int i = 0; i < Count(); ++i) redraw |= Trace(i)->FinishSweep();
    };
  }

  TScanRange* Range;
  int ActiveTraceIndex = 0;
  bool MarkersCoupled = true;
  int Divisions = 10;
  std::vector<TObject*> Changes;
  std::vector<TObject*> Moves;
  std::vector<TTrace*> Selections;

  TTrace* Trace(int i) const { return static_cast<TTrace*>(Child(i)); }

  TScanRange* GetRange() const override { return Range; }
  int GetActiveTraceIndex() const override { return ActiveTraceIndex; }
  bool GetMarkersCoupled() const override { return MarkersCoupled; }
  int GetDivisions() const override { return Divisions; }
  void ChildChanged(TObject* sender) override { Changes.push_back(sender); }
  void MarkerMoved(TObject* sender) override { Moves.push_back(sender); }
  void SelectTrace(TTrace* trace) override { Selections.push_back(trace); }

 protected:
  ~TFakeChannel() override = default;
  void Init() override {}
  void BeforeAdd(TFObject*) override {}
};

class TraceTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    Sweep(1e9, 3e9, 201);
    Channel = MakeOwned<TFakeChannel>(Range);
  }

  // A trace of the fixture's channel; the channel frees it.
  template <class T = TTrace>
  T* NewTrace(TMeasParam parameter = MeasParam::S11) {
    return CreateFObject<T>(Channel.get(), parameter);
  }

  // A new plan for the range, as the channel hands it to its traces.
  void Replan(double start, double stop, int points) {
    Sweep(start, stop, points);
    for (int i = 0; i < Channel->Count(); ++i) Channel->Trace(i)->StimulusChanged();
  }

  // Writes the measured value of a parameter at the listed points and reports them as
  // newly measured. Absolute readings take the real part.
  void Measure(TMeasParam parameter, int port, const std::vector<int>& points, const TComplex& value) {
    for (int i : points) {
      if (TScanPoint* p = Range->ScanPoint(i)) Write(*p, parameter, port, value);
      List(parameter, port).push_back(i);
    }
  }
  // Every point, from a function of the index; then the range notifies.
  template <class F>
  void MeasureSweep(TMeasParam parameter, int port, F value) {
    for (int i = 0; i < Range->Count(); ++i) {
      Write(*Range->ScanPoint(i), parameter, port, value(i));
      List(parameter, port).push_back(i);
    }
    Notify();
  }
  bool Notify() {
    bool redraw = false;
    Range->NotifyPointsUpdated(redraw);
    return redraw;
  }
  // A new trace over points at 1, 2, ... times `step` Hz showing the given values, so that
  // what a search or an analysis finds follows from the values by hand.
  TTrace* TraceShowing(const std::vector<double>& values, double step) {
    Replan(step, step * static_cast<double>(values.size()), static_cast<int>(values.size()));
    return Shown(NewTrace(), values);
  }
  // The trace with the given values written directly as its displayed data.
  static TTrace* Shown(TTrace* t, const std::vector<double>& values) {
    t->DisplayData.assign(values.size(), TComplex());
    for (std::size_t i = 0; i < values.size(); ++i) t->DisplayData[i] = TComplex(values[i]);
    return t;
  }

  TOwned<TFakeChannel> Channel;

 private:
  static void Write(TScanPoint& p, TMeasParam parameter, int port, const TComplex& value) {
    const std::size_t k = static_cast<std::size_t>(port);
    switch (parameter) {
      case MeasParam::S11: p.S11 = value; break;
      case MeasParam::S21: p.S21 = value; break;
      case MeasParam::S12: p.S12 = value; break;
      case MeasParam::S22: p.S22 = value; break;
      case MeasParam::R1: p.R1Value = value.Re; break;
      case MeasParam::R2: p.R2Value = value.Re; break;
      case MeasParam::A: p.AValue[k] = value.Re; break;
      case MeasParam::B: p.BValue[k] = value.Re; break;
      case MeasParam::PowerSensor: p.PowerSensor[k] = value.Re; break;
      default: break;
    }
  }
  std::vector<int>& List(TMeasParam parameter, int port) {
    const std::size_t k = static_cast<std::size_t>(port);
    switch (parameter) {
      case MeasParam::S11: return Range->UpdatedS11;
      case MeasParam::S21: return Range->UpdatedS21;
      case MeasParam::S12: return Range->UpdatedS12;
      case MeasParam::S22: return Range->UpdatedS22;
      case MeasParam::R1: return Range->UpdatedR1;
      case MeasParam::R2: return Range->UpdatedR2;
      case MeasParam::A: return Range->UpdatedA[k];
      case MeasParam::B: return Range->UpdatedB[k];
      default: return Range->UpdatedPowerSensor[k];
    }
  }
};
