#pragma once
// One measurement channel: its scan range, its calibration data and 1 to 16 traces, the
// active trace, the marker coupling and readout settings its traces share. The range, the
// traces and their markers report here; the channel couples the traces and tells its
// window, which redraws.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/CalDataBase.h"
#include "engine/sweep/SweepTypes.h"
#include "traces/TraceOwner.h"
#include "traces/View.h"

class TCustomIniFile;
class TFastIni;
class TScanRange;
class TTrace;

enum class TMarkerAlign : std::uint8_t { Vert = 0, Hor = 1, None = 2 };

class TChannel : public TTraceOwner {
 public:
  static constexpr int MaxTraces = 16;

  // The range is made a child of rangeOwner, by default the application's scanner, which
  // then measures it.
  explicit TChannel(TViewBase* owner, TObject* rangeOwner = nullptr);

  TScanRange* Range = nullptr;  // owned
  int ActiveTraceIndex = 0;
  bool MarkersCoupled = true;
  bool MarkersSearchRangeCoupled = true;
  bool MarkerActiveOnly = true;
  TMarkerAlign MarkerAlign = TMarkerAlign::None;
  bool Enabled = false;  // the window is shown: only then are the traces measured
  std::unique_ptr<TCalDataBase> CalData;
  // The channel's state while a frequency-offset auto-adjustment runs.
  std::unique_ptr<TFastIni> FOMAdjustSnapshot;
  bool FunctionDomainCoupled = false;

  // While a measurement holds the channel (the calibrator sets it up for a standard, a
  // receiver or a power calibration, and the operator watches that), the channel's own
  // set-up: a copy the measurement leaves alone, as the channel stood before it with
  // whatever calls changed since, which the measurement's end puts back. Every store
  // saves it in the channel's stead and remote calls reach it (OwnSetUp). Empty while
  // nothing holds the channel.
  std::function<TChannel*()> HeldSetUp;
  // Of such a copy: the channel held. The calibration data are that channel's (the
  // measurement fills them, calls change them), so the copy's stores save those.
  TChannel* SetUpOf = nullptr;
  // The channel as its set-up stands: this one, or its own set-up while it is held.
  TChannel& OwnSetUp() {
    TChannel* own = HeldSetUp ? HeldSetUp() : nullptr;
    return own ? *own : *this;
  }
  const TChannel& OwnSetUp() const { return const_cast<TChannel*>(this)->OwnSetUp(); }

  TTrace* Trace(int i) const;
  TViewBase* View() const { return static_cast<TViewBase*>(Owner); }

  // Changes between them are applied at once, but the window hears of them once, at the
  // outermost EndUpdate: a recall of sixteen traces rebuilds the layout, the footer texts
  // and the badges once rather than after every setting.
  void BeginUpdate() { ++UpdateDepth; }
  void EndUpdate();

  // --- Traces. Callers notify after AddTrace.
  void AddTrace();
  void SetTraceCount(int n);
  // An index outside the traces is ignored.
  void SetActiveTrace(int index);

  // --- Marker and readout settings.
  void SetMarkersCoupled(bool on);
  void SetMarkersSearchRangeCoupled(bool on);
  void SetMarkerActiveOnly(bool on);
  // HOR only while the markers are coupled; values outside the three are ignored.
  void SetMarkerAlign(TMarkerAlign align);
  std::string GetMarkerAlignText() const;
  void SetMarkerAlignText(const std::string& text);

  void SetEnabled(bool on);
  void SetFunctionDomainCoupled(bool on);
  void ApplyFunctionDomainCoupling();

  // --- Notification.
  // The window rebuilds its layout, except while the range's auto-adjustment runs.
  void Changed();
  // The same for a change that keeps the traces (a limit or ripple table, the calibration
  // data): the window may rebuild once per loop turn for many of them.
  void ContentChanged();
  void UpdateMeasureMask();
  void OnStimulusChanged(TObject* sender, TRangeChangeFlags flags);
  void OnPointsMeasured(bool& changed);
  void OnSweepDone(bool& changed);
  void OnDisplayUpdate();
  void OnCalDataChanged();

  // --- Footer badges. State: 4 no trace considered, 0 all done, 1 some, 2 none.
  // Status: bit 0 interpolated, bit 1 extrapolated.
  std::uint8_t GetCorrectionState() const;
  std::uint8_t GetReceiverCalState() const;
  std::uint8_t GetPowerCalState() const;
  std::uint8_t GetPortExtensionState() const;
  std::uint8_t GetFixtureSimState() const;
  std::uint8_t GetCorrectionStatus() const;
  std::uint8_t GetReceiverCalStatus() const;
  std::uint8_t GetPowerCalStatus() const;

  // --- State. saveType: 1 settings and corrections, 2 measured data, 3 both. A held
  // channel saves its own set-up.
  void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType);
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType);

  // --- TTraceOwner.
  TScanRange* GetRange() const override { return Range; }
  int GetActiveTraceIndex() const override { return ActiveTraceIndex; }
  bool GetMarkersCoupled() const override { return MarkersCoupled; }
  int GetDivisions() const override;
  bool GetShowSegmBaseOrder() const override;
  void ChildChanged(TObject* sender) override;
  void MarkerMoved(TObject* sender) override;
  void SelectTrace(TTrace* trace) override;

 protected:
  ~TChannel() override;
  void Init() override {}
  void BeforeAdd(TFObject*) override {}
  void BeforeDestruction() override;

 private:
  TTrace* ActiveTrace() const;
  // What this channel holds, held or not.
  void WriteToIni(TCustomIniFile* ini, const std::string& section, int saveType);
  // Marker states and the active marker index of the active trace into every trace.
  void CopyActiveMarkerStates();
  void CopyMarkerToAll(TObject* marker);
  template <class Considered, class Done>
  std::uint8_t StateOf(Considered considered, Done done) const;

  int UpdateDepth = 0;
  // What the window was not told inside the bracket: a change, or one that keeps the traces.
  bool ChangeOwed = false;
  bool ContentChangeOwed = false;
};
