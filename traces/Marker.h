#pragma once
// The 16 markers of a trace (15 ordinary markers and the reference marker, the last) and
// the per-trace settings of the marker readouts and of the marker search range.

#include <array>
#include <cstdint>

#include "core/FObject.h"
#include "traces/TraceTypes.h"

class TMarkers;
class TTrace;

enum class TMarkerSearchType : std::uint8_t {
  Maximum = 0,
  Minimum = 1,
  HighestPeak = 2,
  PeakLeft = 3,
  PeakRight = 4,
  NearestPeak = 5,
  NearestTarget = 6,
  TargetLeft = 7,
  TargetRight = 8,
};

enum class TMarkerPolarity : std::uint8_t { Pos = 0, Neg = 1, Both = 2 };
enum class TBandwidthType : std::int8_t { BandPass = 0, Notch = 1 };
enum class TBandwidthRef : std::int8_t { Max = 0, Mark = 1 };

class TMarker : public TFObject {
 public:
  TMarker(TMarkers* owner, int index);

  int Index;                 // 0..15; 15 is the reference marker
  double Position = 0.5;     // relative X position 0..1 on the trace's axis
  bool Tracking = false;     // the search is repeated after new data
  bool Enabled = false;
  TMarkerSearchType MarkerSearch = TMarkerSearchType::Maximum;
  double TargetValue = 0;
  TMarkerPolarity TargetTrans = TMarkerPolarity::Both;
  TMarkerPolarity PeakPolarity = TMarkerPolarity::Pos;
  double PeakExcursion = 1;
  // Readout texts, symbol, line and target line as the graph panel drew them.
  std::array<TScreenRect, 5> ScreenRects{};
  bool TargetLine = false;
  bool Found = false;  // the last search found its point

  // Before a tracking marker's search is repeated after new data: false when the marker
  // does not track.
  bool PrepareTrackingSearch();

 protected:
  ~TMarker() override = default;
  void Init() override {}
};

class TMarkers : public TFContainer {
 public:
  static constexpr int MarkerCount = 16;
  static constexpr int ReferenceMarker = 15;

  // No owner: the trace holds the set in a field and frees it.
  explicit TMarkers(TTrace* trace);

  int ActiveMarkerIndex = 0;
  bool BandwidthSearch = false;
  TBandwidthType BandwidthType = TBandwidthType::BandPass;
  TBandwidthRef BandwidthRef = TBandwidthRef::Max;
  double BandwidthValue = -3;  // dB below the reference
  bool SearchRange = false;    // searches limited to SearchMin..SearchMax
  bool SearchRangeLines = false;
  bool Statistics = false;
  bool StatRange = false;
  int StatStart = 0;
  int StatStop = 1;
  bool Flatness = false;
  int FlatnessStart = 0;
  int FlatnessStop = 1;
  bool RFFilterStats = false;
  int PassbandStart = 0;
  int PassbandStop = 1;
  int StopbandStart = 2;
  int StopbandStop = 3;
  double SearchMin;  // X value; the model's frequency limits by default
  double SearchMax;
  TTrace* Trace;
  // Search-range handles, statistics, bandwidth, flatness and RF filter readouts.
  std::array<TScreenRect, 6> ReadoutRects{};
  bool MemoryValue = false;

  TMarker* Marker(int index) const { return static_cast<TMarker*>(Children()[static_cast<std::size_t>(index)]); }

 protected:
  ~TMarkers() override = default;
  void Init() override {}
  void BeforeAdd(TFObject*) override {}
};
