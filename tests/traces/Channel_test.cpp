#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FastIni.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/ChannelFixture.h"
#include "traces/Marker.h"

namespace {

using MeasParam::S11;
using MeasParam::S12;
using MeasParam::S21;
using MeasParam::S22;

TEST_F(ChannelTest, NewChannelHasOneDisabledS11TraceAndCoupledDefaults) {
  ASSERT_EQ(Channel->Count(), 1);
  EXPECT_EQ(Trace(0)->Parameter, S11);
  EXPECT_EQ(Channel->ActiveTraceIndex, 0);
  EXPECT_TRUE(Channel->MarkersCoupled);
  EXPECT_TRUE(Channel->MarkersSearchRangeCoupled);
  EXPECT_TRUE(Channel->MarkerActiveOnly);
  EXPECT_EQ(Channel->GetMarkerAlignText(), "NONE");
  EXPECT_FALSE(Channel->Enabled);
  EXPECT_EQ(Channel->Range->MeasureMask, 0);
  EXPECT_EQ(Channel->Range->Owner, Scanner.get());
}

TEST_F(ChannelTest, AddedTracesCycleThroughTheModelsParameters) {
  struct Case {
    bool twoPort;
    std::vector<TMeasParam> expected;
  };
  for (const Case& c : {Case{true, {S11, S21, S12, S22, S11, S21}}, Case{false, {S11, S21, S11, S21, S11, S21}}}) {
    Device->TwoPortCapable = c.twoPort ? 1 : 0;
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    Channel->SetTraceCount(6);
    EXPECT_EQ(Parameters(), c.expected) << "two-port " << c.twoPort;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Trace(i)->Index, i);
  }
}

TEST_F(ChannelTest, TraceCountClampsCutsTheActiveIndexAndUnmaximizes) {
  struct Case {
    int start, active, requested;
    bool maximized;
    int count, activeAfter;
    bool unmaximized, layoutRebuilt;
  };
  const Case cases[] = {
      {1, 0, 0, false, 1, 0, false, false},   // already one: nothing
      {1, 0, 40, false, 16, 0, true, true},   // clamped to 16
      {5, 4, 2, false, 2, 1, true, true},     // active trace cut away
      {3, 1, 3, true, 3, 1, true, true},      // same count un-maximizes
      {3, 1, 3, false, 3, 1, false, false},   // same count otherwise nothing
      {3, 2, -7, false, 1, 0, true, true},
  };
  for (const Case& c : cases) {
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    Channel->SetTraceCount(c.start);
    Channel->SetActiveTrace(c.active);
    View = {};
    View.MaximizeTrace = c.maximized;
    Channel->SetTraceCount(c.requested);
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(Channel->Count(), c.count);
    EXPECT_EQ(Channel->ActiveTraceIndex, c.activeAfter);
    EXPECT_EQ(!View.MaximizeCalls.empty(), c.unmaximized);
    EXPECT_EQ(View.Layouts > 0, c.layoutRebuilt);
    EXPECT_FALSE(View.MaximizeTrace);
  }
}

TEST_F(ChannelTest, ActiveTraceOutsideTheTracesIsIgnored) {
  Channel->SetTraceCount(3);
  for (int index : {-1, 3, 100}) Channel->SetActiveTrace(index);
  EXPECT_EQ(Channel->ActiveTraceIndex, 0);
  Trace(2)->Activate();
  EXPECT_EQ(Channel->ActiveTraceIndex, 2);
}

TEST_F(ChannelTest, HorizontalAlignmentOnlyWhileCoupledAndTextsByPrefix) {
  struct Case {
    bool coupled;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {true, "hor", "HOR"},       {false, "HORIZONTAL", "NONE"}, {true, "vertical", "VERT"},
      {true, "ho", "NONE"},       {true, "xyz", "NONE"},         {true, "", "NONE"},
  };
  for (const Case& c : cases) {
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    Channel->SetMarkersCoupled(c.coupled);
    Channel->SetMarkerAlignText(c.text);
    EXPECT_EQ(Channel->GetMarkerAlignText(), c.expected) << c.text;
  }
  Channel->SetMarkersCoupled(true);
  Channel->SetMarkerAlign(TMarkerAlign::Hor);
  Channel->SetMarkersCoupled(false);
  EXPECT_EQ(Channel->MarkerAlign, TMarkerAlign::None);
}

TEST_F(ChannelTest, CoupledMarkerMoveRepaintsEveryTraceWithoutRebuildingTheLayout) {
  Channel->SetTraceCount(3);
  Trace(1)->Markers->Marker(3)->SetEnabled(true);
  Trace(1)->Markers->Marker(3)->SetSearchType(TMarkerSearchType::Minimum);
  View = {};
  Trace(1)->Markers->Marker(3)->SetPosition(0.8);
  for (int i = 0; i < 3; ++i) {
    const TMarker& m = *Trace(i)->Markers->Marker(3);
    EXPECT_TRUE(m.Enabled) << i;
    EXPECT_EQ(m.Position, 0.8) << i;
    EXPECT_EQ(m.MarkerSearch, i == 1 ? TMarkerSearchType::Minimum : TMarkerSearchType::Maximum) << i;
  }
  EXPECT_EQ(View.Repaints, 1);
  EXPECT_EQ(View.Layouts, 0);

  Channel->SetMarkersCoupled(false);
  Trace(0)->Markers->Marker(3)->SetPosition(0.1);
  EXPECT_EQ(Trace(1)->Markers->Marker(3)->Position, 0.8);
}

TEST_F(ChannelTest, DefaultStateWritesNoChannelKeysAndRoundTrips) {
  TFastIni defaults("");
  Channel->SaveToIni(&defaults, "Ch", 1);
  for (const char* key :
       {"ActiveTraceIndex", "MarkersCoupled", "MarkersSearchRangeCoupled", "MarkerActiveOnly", "MarkerAlign", "TraceCount"})
    EXPECT_FALSE(defaults.ValueExists("Ch", key)) << key;

  Channel->SetTraceCount(4);
  Channel->SetActiveTrace(3);
  Channel->SetMarkerAlign(TMarkerAlign::Hor);
  Channel->SetMarkerActiveOnly(false);
  TFastIni saved("");
  Channel->SaveToIni(&saved, "Ch", 1);

  Channel->LoadFromIni(&defaults, "Ch", 1);
  EXPECT_EQ(Channel->Count(), 1);
  EXPECT_EQ(Channel->MarkerAlign, TMarkerAlign::None);
  EXPECT_TRUE(Channel->MarkerActiveOnly);
  Channel->LoadFromIni(&saved, "Ch", 1);
  EXPECT_EQ(Channel->Count(), 4);
  EXPECT_EQ(Channel->ActiveTraceIndex, 3);
  EXPECT_EQ(Channel->MarkerAlign, TMarkerAlign::Hor);
  EXPECT_FALSE(Channel->MarkerActiveOnly);
}

TEST_F(ChannelTest, StoredCountsAndActiveIndexAreBroughtIntoRange) {
  struct Case {
    const char* count;
    const char* active;
    int expectedCount, expectedActive;
  };
  for (const Case& c : {Case{"2", "9", 2, 1}, Case{"-5", "-3", 1, 0}, Case{"99999999999", "3", 16, 3}}) {
    TFastIni ini("");
    ini.WriteString("Ch", "TraceCount", c.count);
    ini.WriteString("Ch", "ActiveTraceIndex", c.active);
    Channel->LoadFromIni(&ini, "Ch", 1);
    EXPECT_EQ(Channel->Count(), c.expectedCount) << c.count;
    EXPECT_EQ(Channel->ActiveTraceIndex, c.expectedActive) << c.active;
  }
}

TEST_F(ChannelTest, FrequencyRebuildClearsCalibrationAndReplansTracesAveragingOnlyClears) {
  Channel->SetTraceCount(2);
  Channel->Range->SetPoints(51);
  EXPECT_GE(CalClears, 1);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Trace(i)->DisplayData.size(), 51u) << i;

  CalClears = 0;
  Trace(0)->DisplayData.assign(3, {});  // a marker the trace was not replanned
  Channel->OnStimulusChanged(Channel->Range, RangeChange::Averaging);
  EXPECT_EQ(CalClears, 1);
  EXPECT_EQ(Trace(0)->DisplayData.size(), 3u);
}

TEST_F(ChannelTest, MeasureMaskFollowsTracesOnlyWhileShown) {
  struct Case {
    bool enabled;
    std::vector<std::pair<TMeasParam, int>> traces;  // parameter, source port
    TMeasureMask expected;
  };
  const Case cases[] = {
      {false, {{S11, 0}, {S21, 0}}, 0},
      {true, {{S11, 0}, {S21, 0}}, Measure::S11 | Measure::S21},
      {true, {{MeasParam::PowerSensor, 0}}, 0},
      {true, {{MeasParam::A, 1}, {MeasParam::B, 0}, {MeasParam::R2, 0}}, Measure::A2 | Measure::B1 | Measure::R2},
  };
  for (const Case& c : cases) {
    Channel = MakeOwned<TChannel>(&View, Scanner.get());
    Channel->SetTraceCount(static_cast<int>(c.traces.size()));
    for (std::size_t i = 0; i < c.traces.size(); ++i) {
      Trace(static_cast<int>(i))->SetParameter(c.traces[i].first);
      if (IsAbsoluteParam(c.traces[i].first)) Trace(static_cast<int>(i))->SetSPort(c.traces[i].second);
    }
    Channel->SetEnabled(c.enabled);
    EXPECT_EQ(Channel->Range->MeasureMask, c.expected);
  }
}

TEST_F(ChannelTest, StatusBadgesCountConsideredTraces) {
  Channel->SetTraceCount(2);
  EXPECT_EQ(Channel->GetCorrectionState(), 2);  // two S-parameter traces, none corrected
  EXPECT_EQ(Channel->GetReceiverCalState(), 4);  // no receiver trace
  Trace(0)->SetParameter(MeasParam::R1);
  EXPECT_EQ(Channel->GetReceiverCalState(), 2);
  EXPECT_EQ(Channel->GetCorrectionStatus(), 0);
}

}  // namespace
