#pragma once
// The sweep plan of one channel: sweep type, points, frequency and power limits, source
// power, IF bandwidth, point delay and the segment table, kept consistent with the list of
// sweep points the range owns.
//
// Every setter brings its value onto a fixed grid and clamps it against the instrument
// before comparing it with the stored one; an unchanged value notifies nothing. A change
// rebuilds what depends on it and sends one notification carrying TRangeChangeFlags. An
// update bracket (BeginUpdate/EndUpdate, nesting) holds the rebuilds and the flags back
// until its outermost end, so a burst of changes costs one rebuild and one notification.
//
// The range is the first class of a channel's range chain: the building of the points
// with their hardware settings belongs to a derived class (BuildPoints).

#include <functional>
#include <string>

#include "core/FObject.h"
#include "engine/sweep/SegmentTable.h"
#include "engine/sweep/SweepTypes.h"

class TCustomIniFile;
class TStimulusRange;

// One planned point of a sweep.
class TStimulusPoint : public TFObject {
 public:
  TStimulusPoint(TStimulusRange* owner, double frequency);

  double Frequency;  // Hz
  double Power = 0;  // dBm
  double Delay = 0;  // s, settling time before the point
  double IFBW = 0;   // Hz

 protected:
  ~TStimulusPoint() override = default;
};

class TStimulusRange : public TFContainer {
 public:
  // The plan. Read freely; change only through the setters below, so that the points and
  // the listeners follow.
  TSweepType SweepType = TSweepType::Linear;
  int Points = 201;
  double FrequencyStart;  // Hz
  double FrequencyStop;   // Hz
  double FixedFrequency;  // Hz, the frequency of a power sweep
  double PowerStart;      // dBm
  double PowerStop;       // dBm
  double FixedPower;      // dBm, the source power of frequency sweeps
  double PowerSlope = 0;  // dB/GHz
  double IFBW;            // Hz
  double Delay = 0;       // s
  bool ListPower = false;
  bool ListIFBW = false;
  bool ListDelay = false;
  // The last edit of the sweep limits was by center and span.
  bool CenterPriority = false;
  // The segment editor shows center and span.
  bool SegmCenterPriority = false;
  bool PowerSlopeEnable = false;

  // Installed by the sweep scheduler when it takes the range in.
  std::function<void(TObject* Sender)> OnChange;
  // Installed by the channel.
  std::function<void(TObject* Sender, TRangeChangeFlags Flags)> OnChangeFlags;

  // Seconds, estimated again after every rebuild.
  double SweepTime = 0;
  // The change protocol's state.
  TRangeChangeFlags CollectedFlags = 0;
  // Rebuilds held back by an open bracket, as PendingRebuild bits.
  unsigned char PendingRebuilds = 0;
  int UpdateCount = 0;

  // --- Setters of the plan. Non-finite values are ignored.
  // A type above Power keeps the current one.
  void SetSweepType(TSweepType type);
  void SetPoints(int points);
  void SetStartFrequency(double hz);
  void SetStopFrequency(double hz);
  void SetCenterFrequency(double hz);
  void SetFrequencySpan(double hz);
  void SetFixedFrequency(double hz);
  void SetPowerStart(double dbm);
  void SetPowerStop(double dbm);
  void SetPowerCenter(double dbm);
  void SetPowerSpan(double db);
  void SetFixedPower(double dbm);
  void SetPowerSlope(double dbPerGHz);
  void SetPowerSlopeEnable(bool enable);
  void SetIFBW(double hz);
  void SetDelay(double s);
  void SetCenterPriority(bool value);

  // "LIN", "LOG", "SEGM" or "POW" as a prefix of the text, ignoring case, in that order.
  // Anything else throws ECommandError 206 and changes nothing.
  void SetSweepTypeText(const std::string& text);
  // The remote-control keyword of the current type; empty for an unknown type.
  std::string GetSweepTypeText() const;
  // The soft-key label in the interface language; empty for an unknown type.
  static std::string GetSweepTypeLabel(TSweepType type);

  // --- Readers.
  double GetCenterFrequency() const { return (FrequencyStart + FrequencyStop) / 2; }
  double GetFrequencySpan() const { return FrequencyStop - FrequencyStart; }
  double GetPowerCenter() const { return (PowerStart + PowerStop) / 2; }
  double GetPowerSpan() const { return PowerStop - PowerStart; }
  // The upper frequency limit: the model's maximum, or the factory calibration's upper
  // frequency when that is higher.
  double GetMaxFrequency() const;
  double ClampFrequency(double hz) const;
  bool IsFrequencyInRange(double hz) const;
  bool IsLinearFrequencySweep() const;

  // --- The point plan; i counts from 0.
  int GetPointCount() const;
  double GetPointFrequency(int i) const;
  double GetPointPower(int i) const;
  double GetPointIFBW(int i) const;
  double GetPointDelay(int i) const;
  double GetStartFrequency() const;
  double GetStopFrequency() const;
  // Seconds for the current point list.
  double EstimateSweepTime() const;

  // --- The X axis of the traces: frequency, or power in a power sweep.
  double GetAxisMinLimit() const;
  double GetAxisMaxLimit() const;
  double GetAxisStart() const;
  double GetAxisStop() const;
  double GetAxisCenter() const { return (GetAxisStart() + GetAxisStop()) / 2; }
  double GetAxisSpan() const { return GetAxisStop() - GetAxisStart(); }
  // Frequency sweeps: the frequency setters; power sweep: the power setters; a segment
  // sweep ignores them.
  void SetAxisStart(double x);
  void SetAxisStop(double x);
  void SetAxisCenter(double x);
  void SetAxisSpan(double x);
  std::string GetAxisUnitText() const;

  // --- The change protocol.
  void BeginUpdate();
  void EndUpdate();
  // Each rebuilds (or defers the rebuild) when `used` is true; otherwise it only reports
  // a setting that the current sweep does not use.
  void FrequencyChanged(bool used);
  void PowerChanged(bool used);
  void IFBWChanged(bool used);
  void DelayChanged(bool used);
  void NotifyChange(TRangeChangeFlags flags);
  void FlushPendingUpdates();
  // Tells the listeners: the flags, then the plain change; then the sweep time.
  virtual void Changed(TRangeChangeFlags flags);
  // Give every point of the list its planned power, IF bandwidth, delay.
  virtual void UpdatePointPowers();
  void UpdatePointIFBWs();
  void UpdatePointDelays();

  // --- The segment table. Segment indexes count from 0; an index outside the table makes
  // a setter do nothing and a reader return 0.
  int GetSegmentCount() const { return Segments.Count(); }
  int GetSegmentPoints(int i) const { return Segments.Points(i); }
  double GetSegmentStart(int i) const { return Segments.Start(i); }
  double GetSegmentStop(int i) const { return Segments.Stop(i); }
  double GetSegmentPower(int i) const { return Segments.Power(i); }
  double GetSegmentIFBW(int i) const { return Segments.IFBW(i); }
  double GetSegmentDelay(int i) const { return Segments.Delay(i); }
  double GetSegmentCenter(int i) const { return (Segments.Start(i) + Segments.Stop(i)) / 2; }
  double GetSegmentSpan(int i) const { return Segments.Stop(i) - Segments.Start(i); }
  int GetTotalSegmentPoints() const { return Segments.TotalPoints(); }
  // Moves at every write of the segment table.
  TChangeStamp GetSegmentStamp() const { return Segments.Stamp(); }
  // 2 while the table has one segment, else 1.
  int GetMinSegmentPoints() const;
  // The points the other segments leave free.
  int GetMaxSegmentPoints(int i) const;
  // The stop of the previous segment, or the model's lowest frequency.
  double GetSegmentMinFrequency(int i) const;
  // The start of the next segment, or the range's upper limit.
  double GetSegmentMaxFrequency(int i) const;
  bool IsDefaultSegmentTable() const;

  void SetSegmentPoints(int i, int points);
  void SetSegmentStart(int i, double hz);
  void SetSegmentStop(int i, double hz);
  void SetSegmentCenter(int i, double hz);
  void SetSegmentSpan(int i, double hz);
  void SetSegmentPower(int i, double dbm);
  void SetSegmentIFBW(int i, double hz);
  void SetSegmentDelay(int i, double s);
  void SetListPower(bool value);
  void SetListIFBW(bool value);
  void SetListDelay(bool value);
  void SetSegmCenterPriority(bool value);

  // Adds a segment after segment i, at its stop, with its power, IF bandwidth and delay
  // and as many of its points as are still free. False when none is free.
  bool InsertSegment(int i);
  // Ignored for the last remaining segment.
  void DeleteSegment(int i);
  // The default table, without notification: the callers notify.
  void ResetSegmentTable();

  // --- Persistence.
  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section);
  void SaveSegmentsToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadSegmentsFromIni(TCustomIniFile* ini, const std::string& section);
  // A segment file replaces the file as a whole; a table that writes nothing leaves no
  // file. File errors throw EFileError.
  void SaveSegmentTableToFile(const std::string& fileName) const;
  void LoadSegmentTableFromFile(const std::string& fileName);
  // A file asked for by name (a client's load, the operator's) is taken only whole: one
  // that is not there, holds no segment section, ends inside a line (LoadNamedFile), holds
  // segments without their count, or whose count names segments it does not hold (a file
  // cut short) is refused, and the table stays as it was.
  void LoadSegmentTableFromNamedFile(const std::string& fileName);

  // The section of a segment file.
  static constexpr const char* SegmentFileSection = "Segment Sweep Data";

 protected:
  explicit TStimulusRange(TObject* owner);
  ~TStimulusRange() override = default;

  // Registers with the owner, then builds the first point list, without notification.
  void AfterConstruction() override;

  // Replaces the point list by the points of the plan, with their settings.
  virtual void BuildPoints() = 0;

 private:
  TSegmentRow DefaultSegment() const;
  bool IsFrequencySweep() const { return SweepType == TSweepType::Linear || SweepType == TSweepType::Log; }
  bool IsSegmentSweep() const { return SweepType == TSweepType::Segment; }
  bool IsPowerSweep() const { return SweepType == TSweepType::Power; }
  // The point at index i of the list, or null for a child of another kind.
  TStimulusPoint* PointAt(int i) const;
  // Stores start and stop of segment i placed around a center.
  void PlaceSegment(int i, double center, double span);
  // What PowerChanged, IFBWChanged and DelayChanged share: `pending` marks the deferred
  // rebuild, `update` makes it, `flags` reports it.
  void PointSettingChanged(bool used, unsigned char pending, void (TStimulusRange::*update)(),
                           TRangeChangeFlags flags);
  // Sets `field` of every point of the list to `planned` of its index.
  void UpdatePointField(double TStimulusPoint::*field, double (TStimulusRange::*planned)(int) const);
  // LoadSegmentsFromIni; with `whole`, the path of a file asked for by name, which is read
  // only whole or refused with nothing changed.
  void ReadSegments(const TCustomIniFile& ini, const std::string& section, const std::string* whole);

  TSegmentTable Segments;
};
