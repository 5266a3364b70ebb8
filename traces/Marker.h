#pragma once
// The 16 markers of a trace (15 ordinary markers and the reference marker, the last) and
// the per-trace settings of the marker readouts and of the marker search range.

#include <array>
#include <cstdint>
#include <string>

#include "core/Types.h"

#include "core/FObject.h"
#include "traces/TraceTypes.h"

class TCustomIniFile;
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
  // Readout line, its stimulus, symbol, axis tick and target line as the graph panel
  // last drew them; the accessors name the slots.
  std::array<TScreenRect, 5> ScreenRects{};
  TScreenRect& ReadoutRect() { return ScreenRects[0]; }
  TScreenRect& StimulusRect() { return ScreenRects[1]; }
  TScreenRect& SymbolRect() { return ScreenRects[2]; }
  TScreenRect& AxisHandleRect() { return ScreenRects[3]; }
  TScreenRect& TargetLineRect() { return ScreenRects[4]; }
  const TScreenRect& ReadoutRect() const { return ScreenRects[0]; }
  const TScreenRect& StimulusRect() const { return ScreenRects[1]; }
  const TScreenRect& SymbolRect() const { return ScreenRects[2]; }
  const TScreenRect& AxisHandleRect() const { return ScreenRects[3]; }
  const TScreenRect& TargetLineRect() const { return ScreenRects[4]; }
  bool TargetLine = false;
  bool Found = false;  // the last search found its point

  TMarkers* Owners() const;
  TTrace* Trace() const;
  bool IsReference() const;

  // Each stores a changed value and reports a change to the marker set.
  void SetEnabled(bool on);
  void SetTracking(bool on);
  void SetTargetLine(bool on);
  void SetSearchType(TMarkerSearchType type);
  void SetPeakPolarity(TMarkerPolarity polarity);
  void SetTargetTrans(TMarkerPolarity transition);
  void SetPeakExcursion(double value);
  void SetTargetValue(double value);
  // Clamped to 0..1; reports a move, not a change. NaN is ignored.
  void SetPosition(double position);

  // Over the search range when it is on, else the whole axis; the result goes to Found.
  bool ExecuteSearch();
  // The soft keys' search: beeps when nothing is found.
  void Search(TMarkerSearchType type);
  // Before a tracking marker's search is repeated after new data: false when the marker
  // does not track; a one-time search becomes its repeatable form.
  bool PrepareTrackingSearch();
  std::string GetSearchLabel() const;

  std::string GetSearchTypeText() const;
  void SetSearchTypeText(const std::string& text);
  std::string GetTargetTransText() const;
  void SetTargetTransText(const std::string& text);
  std::string GetPeakPolarityText() const;
  void SetPeakPolarityText(const std::string& text);
  void SetToText(const std::string& text);

  // Readouts; relative to the reference marker while it is enabled and this is another.
  double GetStimulus() const;
  double GetX() const;
  TComplex GetY() const;
  TComplex GetMemoryY() const;
  // NaN is ignored.
  void SetX(double x);
  std::string GetYText() const;
  std::string GetMemoryYText() const;
  std::string FormatReadout(double first, double second) const;
  void SetStartToMarker();
  void SetStopToMarker();
  void SetCenterToMarker();
  void SetRefLevelToMarker();
  void SetDelayToMarker();

  // Enabled state and position only; notifies nobody.
  void CopyStateFrom(const TMarker& source);

  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section);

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
  static bool IsValidIndex(int index) { return index >= 0 && index < MarkerCount; }

  // Marker indices outside 0..15 are ignored by every setter here.
  void SetActiveMarker(int index);
  void ActivateNextMarker();
  void MarkerMoved(TMarker* marker);
  void MarkerChanged(TMarker* marker);
  int GetEnabledCount() const;
  int FindFreeMarker() const;
  int GetLastEnabledMarker() const;
  // Copies notify nobody.
  void CopyActiveMarker(const TMarkers& source);
  void CopySearchRange(const TMarkers& source);

  void SetSearchRange(bool on);
  void SetSearchRangeLines(bool on);
  void SetStatistics(bool on);
  void SetMemoryValue(bool on);
  void SetBandwidthSearch(bool on);
  void SetBandwidthValue(double value);
  void SetStopbandStart(int index);
  void SetStopbandStop(int index);
  // Forced off unless the marker pair is valid.
  void SetStatRange(bool on);
  void SetFlatness(bool on);
  void SetRFFilterStats(bool on);
  void SetStatStart(int index);
  void SetStatStop(int index);
  void SetFlatnessStart(int index);
  void SetFlatnessStop(int index);
  void SetPassbandStart(int index);
  void SetPassbandStop(int index);
  bool IsStatRangeValid() const;
  bool IsFlatnessRangeValid() const;
  bool IsPassbandValid() const;
  bool IsStopbandValid() const;
  void SetSearchMin(double x);
  void SetSearchMax(double x);
  void SetBandwidthType(TBandwidthType type);
  std::string GetBandwidthTypeText() const;
  void SetBandwidthTypeText(const std::string& text);
  void SetBandwidthRef(TBandwidthRef ref);
  std::string GetBandwidthRefText() const;
  void SetBandwidthRefText(const std::string& text);
  // Moves x by steps thousandths of the trace's axis, inside the axis.
  void StepX(double& x, int steps) const;

  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section);

 protected:
  ~TMarkers() override = default;
  void Init() override {}
  void BeforeAdd(TFObject*) override {}
};
