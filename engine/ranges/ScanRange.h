#pragma once
// The last class of a channel's range chain and the only one instantiated. Where the raw
// range keeps the factory-corrected, averaged readings, this one holds what the traces
// show: the S-parameters after the user's calibration, port extension and fixture
// simulation, and the absolute receiver and power-sensor values. It owns every user
// correction of the channel, decides from the measure mask and these settings which
// source ports the sweep needs, and tells the channel which points changed.
//
// The corrections are interpolated once per sweep plan into copies holding one point per
// sweep point, so storing a reply does no search and allocates nothing beyond the growth
// of the update lists, whose storage is kept from one notification to the next.

#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/FObject.h"
#include "core/Types.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/PointBlocks.h"
#include "engine/ranges/RawScanRange.h"

class TScanRange;

// A scan point lives in its range's point blocks (TScanRange::CreatePoint), never on its
// own: freeing one runs its destructors and leaves the memory to the block, which the range
// gives back when it drops its points.
class TScanPoint : public TRawScanPoint {
 public:
  TScanPoint(TScanRange* owner, const TPortFrequencies& portFrequency, double frequency);

  static void* operator new(std::size_t) = delete;
  static void operator delete(void*) noexcept {}

  // Corrected S-parameters, in the order of the parameter codes.
  TComplex S11;
  TComplex S21;
  TComplex S12;
  TComplex S22;
  double R1Value = 0;  // reference magnitude, source port 1
  double R2Value = 0;  // reference magnitude, source port 2
  // Test receiver magnitudes by source port, receiver-corrected.
  std::array<double, 2> AValue{};
  std::array<double, 2> BValue{};
  // W, the external power meter's reading by source port.
  std::array<double, 2> PowerSensor{1e-23, 1e-23};

  // What the raw readings above are, so that the values can be processed again when the
  // channel's processing changes. Measured1, Measured2: the point holds readings of that
  // source port, measured while the sweep swept it, since its point list was made and its
  // data not replaced by a state's. Pending: its port-1 readings came after its last
  // port-2 readings, so the two are not one measurement; Kept: a sweep that takes both
  // ports for every point stored them, and the port-1 readings its values were made of are
  // kept in ProcessedRawS11 and ProcessedRawS21.
  static constexpr std::uint8_t Measured1 = 1;
  static constexpr std::uint8_t Measured2 = 2;
  static constexpr std::uint8_t Pending = 4;
  static constexpr std::uint8_t Kept = 8;
  std::uint8_t RawState = 0;
  TComplex ProcessedRawS11;
  TComplex ProcessedRawS21;

 protected:
  ~TScanPoint() override = default;
  void Init() override {}
};

// The error terms of one point of a calibration path: ER, ED, ES on a reflection path,
// ET, EX, EL on a transmission path. Without terms, the identity.
struct TPathTerms : TNamedErrorTerms<TPathTerms> {
  TPathTerms() = default;
  TPathTerms(const TComplex& term1, const TComplex& term2, const TComplex& term3)
      : Term1(term1), Term2(term2), Term3(term3) {}
  TComplex Term1{1.0};
  TComplex Term2;
  TComplex Term3;
};

// The four paths' terms of one point as the full two-port correction reads them, with the
// reciprocals of the two tracking terms of each direction taken once when the terms are
// installed; the range's table of groups below is made from them.
struct TTwelveTermPoint {
  std::array<TPathTerms, 4> Terms;
  std::array<TComplex, 4> TrackingInverse;  // 1 / Term1 of each path
};

// The same terms of four neighbouring points, the first at a multiple of four, as the
// correction of runs of points reads them: for each term the real parts of the four points,
// then their imaginary parts, so a term of two or four neighbours loads as one vector (SSE2,
// AVX2) and a single point reads its lane alone.
struct alignas(64) TTwelveTermGroup {
  static constexpr int Points = 4;
  // In the order the step reads them.
  enum TTerm {
    Directivity1, ReflectionInverse1,                // ED and 1 / ER of S11
    IsolationForward, TransmissionInverseForward,    // EX and 1 / ET of S21
    IsolationReverse, TransmissionInverseReverse,    // of S12
    Directivity2, ReflectionInverse2,                // of S22
    LoadMatchForward, LoadMatchReverse,              // EL
    SourceMatch1, SourceMatch2,                      // ES of S11 and of S22
    // ES of S22 - EL forward, ES of S11 - EL reverse: the cross terms of S21 and S12.
    CrossForward, CrossReverse,
    TermCount
  };
  struct TTermLanes {
    double Re[Points];
    double Im[Points];
  };
  std::array<TTermLanes, TermCount> Term{};
};

class TScanRange : public TRawScanRange {
 public:
  explicit TScanRange(TObject* owner);

  // --- The user corrections. Read freely; change through the setters and installers.
  std::uint8_t CorrectionEnabled = 0;
  // Error terms by path (2 x source port + receiving port), and their copies at the
  // sweep points, built on first use.
  std::array<TOwned<TCorrRange>, 4> CorrRange;
  std::array<TOwned<TCorrRange>, 4> InterpCorrRange;
  std::array<TOwned<TFOMCorrRange>, 2> FOMCorrRange;
  std::array<TOwned<TFOMCorrRange>, 2> InterpFOMCorrRange;
  std::array<TOwned<TRcvCorrRange>, 2> RcvCorrRange;
  std::array<TOwned<TRcvCorrRange>, 2> InterpRcvCorrRange;
  std::array<std::uint8_t, 2> RcvCorrEnabled{};

  // Points stored since the last NotifyPointsUpdated, per measurement.
  std::vector<int> UpdatedS11;
  std::vector<int> UpdatedS22;
  std::vector<int> UpdatedS21;
  std::vector<int> UpdatedS12;
  std::vector<int> UpdatedR1;
  std::vector<int> UpdatedR2;
  std::array<std::vector<int>, 2> UpdatedA;  // by source port
  std::array<std::vector<int>, 2> UpdatedB;
  std::array<std::vector<int>, 2> UpdatedPowerSensor;

  // Installed by the channel.
  std::function<void(bool& redraw)> OnPointsUpdated;
  std::function<void(bool& redraw)> OnSweepDone;
  std::function<void(TObject* Sender)> OnRedraw;

  // Port impedance conversion, de-embedding and embedding; the modes say which ports the
  // operation covers (0 none, 1 port 1, 2 port 2, 3 both) and follow from the settings.
  std::uint8_t ZConvEnabled = 0;
  std::array<double, 2> ZConvValue{50.0, 50.0};  // ohm
  std::uint8_t ZConvMode = 0;
  std::array<std::uint8_t, 2> DeembEnabled{};
  std::array<std::string, 2> DeembFile;
  std::array<TFixtParam, 2> DeembNetwork;
  std::array<TOwned<TFixtRange>, 2> DeembRange;
  std::uint8_t DeembMode = 0;
  std::array<std::uint8_t, 2> EmbEnabled{};
  std::array<std::string, 2> EmbFile;
  std::array<TFixtParam, 2> EmbNetwork;
  std::array<TOwned<TFixtRange>, 2> EmbRange;
  std::uint8_t EmbMode = 0;

  // Per source port, the passes the sweep needs: 1 ordinary, 2 frequency-offset pass at
  // the port's own frequency, 4 frequency-offset transmission pass; 0 the port is not a
  // source in this sweep.
  std::array<std::uint32_t, 2> PortPasses{};
  // Every point needs both source ports; the port-1 reply then announces nothing.
  std::uint8_t FullTwoPort = 0;
  // By S-parameter code: the points hold that parameter of the current sweep plan,
  // measured by the last complete sweep or recalled from a state. A complete sweep sets
  // the parameters of the source ports it swept and clears those of a port it left out;
  // a recall sets all four; a new point list clears all four. Exports write what is not
  // current as zeros, so that a column left from an earlier sweep never passes for data.
  std::array<std::uint8_t, 4> CurrentData{};

  std::uint8_t SinglePointMode = 0;
  int SinglePointPort = 0;
  int SinglePointIndex = 0;

  // Looked up directly, without a copy.
  std::array<TOwned<TPowerCorrRange>, 2> PowerCorrRange;
  std::array<std::uint8_t, 2> PowerCorrEnabled{};

  std::uint8_t PortExtensionsEnabled = 0;
  std::array<double, 2> Extension{};  // s
  std::array<std::uint8_t, 2> ExtLoss1Enabled{};
  std::array<double, 2> ExtLoss1{};              // dB
  std::array<double, 2> ExtFreq1{1e9, 1e9};      // Hz
  std::array<std::uint8_t, 2> ExtLoss2Enabled{};
  std::array<double, 2> ExtLoss2{};              // dB
  std::array<double, 2> ExtFreq2{1e9, 1e9};      // Hz
  std::array<double, 2> ExtLossAtDC{};           // dB
  // The port the loss accessors address.
  int ExtSelectPort = 0;

  // The sweep as the correction ranges built for it read it: the range's point list.
  const ISweepView& SweepView() const { return Sweep; }
  // The point at a list index, or null outside the list.
  TScanPoint* ScanPoint(int index) const;
  // The points, then the blocks that held them.
  void Clear() override;

  // --- Stores, one per reply: A the port-1 test receiver, B the port-2 test receiver, R
  // the source port's reference receiver. An unknown port or a point index outside the
  // list stores nothing.
  void StoreMeasuredPoint(int sourcePort, int point, const TComplex& a, const TComplex& b, const TComplex& r) override;
  // Replies for neighbouring points in one call: the points of the run outside the list
  // store nothing, the others what StoreMeasuredPoint gives them, bit for bit.
  void StoreMeasuredRun(int sourcePort, int first, const TReceiverReadings* readings, int count) override;
  // Frequency-offset mode: the first pass, and the transmission pass.
  void StoreFOMReflection(int sourcePort, int point, const TComplex& a, const TComplex& b, const TComplex& r) override;
  void StoreFOMTransmission(int sourcePort, int point, const TComplex& a, const TComplex& b) override;
  void SetPowerSensorReading(int port, int point, double watts);

  // --- Notifications: the listed points to the traces, then the lists emptied.
  void NotifyPointsUpdated(bool& redraw) override;
  void NotifySweepDone(bool& redraw) override;

  // --- Reading. Unknown parameter codes give the complex zero, 0 or the empty list.
  const TComplex* GetSParameter(TMeasParam param, int point) const;
  // The same for every listed point at once: byIndex[i] = *GetSParameter(param, i). The
  // caller keeps every listed index inside byIndex.
  void CopySParameter(TMeasParam param, const std::vector<int>& points, TComplex* byIndex) const;
  double GetAbsoluteValue(TMeasParam param, int port, int point) const;
  const std::vector<int>& GetUpdatedPoints(TMeasParam param, int port) const;
  std::uint32_t GetPortPasses(int sourcePort) const override;
  // False for codes other than the four S-parameters.
  bool HoldsCurrentData(TMeasParam param) const;
  // Notes which parameters the sweep measured, then the raw range's end of sweep.
  void SweepFinished() override;
  bool IsPathCorrected(TMeasParam param) const;
  bool IsReceiverCorrected(TMeasParam param) const;
  bool IsPowerCorrected(int port) const;
  // A badge's question, answered without building the interpolated copy (a sweep builds it
  // when it needs it), and kept until the copy would be dropped.
  std::uint8_t GetPathCorrStatus(TMeasParam param);
  std::uint8_t GetRcvCorrStatus(int port);
  // 0 without a power correction range.
  std::uint8_t GetPowerCorrStatus(int port) const;
  bool IsPortReflectionCorrected(bool port2) const;
  bool IsPortExtensionActive(int port) const;
  bool HasPortExtLoss(int port) const;
  bool IsZConvApplied(int port) const { return ModeCovers(ZConvMode, port); }
  bool IsDeembApplied(int port) const { return ModeCovers(DeembMode, port); }
  bool IsEmbApplied(int port) const { return ModeCovers(EmbMode, port); }
  // The path's terms at the sweep points; null without calibration. Ports 0 or 1, else
  // ECommandError 200.
  TCorrRange* GetInterpolatedCorrRange(int sourcePort, int receivingPort);
  TPowerCorrRange* GetPowerCorrRange(int port) const;
  // The short names of the corrections that act on a parameter, blank-separated.
  void GetCorrectionLabel(int sourcePort, int receivingPort, std::string& label, TMeasParam param) const;

  bool HasPathCorrection(int path) const;
  bool HasFOMCorrection(int sourcePort, int receivingPort) const;
  bool IsFullTwoPortCal() const;

  // --- Setters. Each notifies only on a change; a port other than 0 or 1 is refused with
  // ECommandError 200 ("Execution error") and changes nothing. Non-finite values are
  // ignored.
  void SetCorrectionEnabled(bool value);
  bool GetPowerCorrEnabled(int port) const;
  void SetPowerCorrEnabled(int port, bool value);
  bool GetRcvCorrEnabled(int port) const;
  void SetRcvCorrEnabled(int port, bool value);
  void SetZConvEnabled(bool value);
  // Clamped to 1e-6 .. 1e6 ohm.
  void SetZConvValue(int port, double ohm);
  // Forced off while the port's network has no frequency.
  void SetDeembEnabled(int port, bool value);
  void SetEmbEnabled(int port, bool value);
  // The port's network read from a Touchstone two-port file (".s2p" and the fixture
  // folder added when the name has none). A file that gives no frequency leaves the
  // network empty, the port's flag off and its file name empty, and the result says why;
  // either way the range notifies a setting change.
  TFixtFileFault LoadDeembFile(int port, const std::string& file);
  TFixtFileFault LoadEmbFile(int port, const std::string& file);
  // A network the caller read itself (TFixtParam::LoadFromFile) taken as the port's, with
  // the name it was read by; an empty one is taken as LoadDeembFile takes it.
  void TakeDeembNetwork(int port, TFixtParam network, const std::string& file);
  void TakeEmbNetwork(int port, TFixtParam network, const std::string& file);
  // Whether a port's impedance differs from the system impedance is decided when the
  // range changes; the kit store's owner calls this after a change of that impedance.
  void SystemZ0Changed();
  void SetPortExtensionsEnabled(bool value);
  double GetPortExtension(int port) const;
  void SetPortExtension(int port, double seconds);
  // Clamped to 0..1.
  void SetExtSelectPort(int port);
  // The loss terms of the port ExtSelectPort addresses.
  bool GetExtLoss1Enabled() const { return ExtLoss1Enabled[Sel()] != 0; }
  void SetExtLoss1Enabled(bool value);
  double GetExtLoss1() const { return ExtLoss1[Sel()]; }
  void SetExtLoss1(double db);
  double GetExtFreq1() const { return ExtFreq1[Sel()]; }
  void SetExtFreq1(double hz);
  bool GetExtLoss2Enabled() const { return ExtLoss2Enabled[Sel()] != 0; }
  void SetExtLoss2Enabled(bool value);
  double GetExtLoss2() const { return ExtLoss2[Sel()]; }
  void SetExtLoss2(double db);
  double GetExtFreq2() const { return ExtFreq2[Sel()]; }
  void SetExtFreq2(double hz);
  double GetExtLossAtDC() const { return ExtLossAtDC[Sel()]; }
  void SetExtLossAtDC(double db);

  // --- Installers take the range over; an empty handle removes. A path outside 0..3 or
  // a port outside 0..1 is refused with ECommandError 200.
  // Replacing a path of a full two-port calibration frees all four paths, a path of a
  // one-path two-port calibration both paths of its source port.
  void SetCorrRange(int path, TOwned<TCorrRange> range);
  // Replacing a port's range frees both ports' ranges.
  void SetFOMCorrRange(int port, TOwned<TFOMCorrRange> range);
  void SetRcvCorrRange(int port, TOwned<TRcvCorrRange> range);
  void SetPowerCorrRange(int port, TOwned<TPowerCorrRange> range);

  // Only the one point is measured, with this source port, even while in hold.
  void SetSinglePointMode(int port, int point);
  void ClearSinglePointMode();
  bool GetSinglePointMode() const override { return SinglePointMode != 0; }
  int GetSinglePointPort() const override { return SinglePointPort; }
  int GetSinglePointIndex() const override { return SinglePointIndex; }

  // --- The correction steps of one stored point.
  void ApplyErrorCorrection(int sourcePort, int point);
  // The same for the points first .. first + count - 1, all inside the list: a full two-port
  // calibration corrects them as a block, with the same bits as point by point.
  void ApplyErrorCorrection(int sourcePort, int first, int count);
  // The same on a point already looked up (p is ScanPoint(point)).
  void CorrectPoint(TScanPoint& p, int sourcePort, int point);
  // The full two-port step of CorrectPoint for the port-2 reply, with that reply's raw
  // S12 and S22 handed over by value: the store has them in registers, and loading them
  // back right after storing them would wait for the stores.
  void CorrectFullTwoPort(TScanPoint& p, int point, TComplex rawS12, TComplex rawS22);
  void ApplyFOMCorrection(int sourcePort, int receivingPort, int point);
  void ApplyPortExtension(int sourcePort, int point);
  // The voltage ratio of the port's loss at the point's frequency; false without loss.
  bool GetExtLossFactor(int port, int point, double& factor) const;

  // The full two-port correction: raw[4] and the result in the order S11, S21, S12, S22;
  // terms[4] by path. No zero test: a zero tracking term or determinant gives non-finite
  // values.
  static void CorrectTwelveTerm(const TComplex* raw, const TPathTerms* terms, TComplex* result);
  // The terms with the tracking reciprocals taken beforehand, for a group's lane.
  static TTwelveTermPoint MakeTwelveTermPoint(const TPathTerms* terms);
  // The same step on a point's lane of a group (what the store runs for a single reply): the
  // same result bit for bit. Runs of points take the vector path core's `UseBlockPath`
  // chose (core/ComplexMath.h), with the same bits again.
  static void CorrectTwelveTerm(const TComplex* raw, const TTwelveTermGroup& group, int lane, TComplex* result);
  static void SetTwelveTermLane(TTwelveTermGroup& group, int lane, const TTwelveTermPoint& terms);

  // Writes the corrected S-parameters of the sweep as a Touchstone file: fileType 1 a
  // two-port file of all four, any other value a one-port file of S11 (port2 0) or S22;
  // format 0 RI, 1 MA, 2 DB. The name is used as it stands. The file is replaced whole
  // or not at all: false, with a text to show in `error` when given, when it cannot be
  // written or the format is unknown.
  bool SaveTouchstone(const std::string& file, std::uint8_t fileType, std::uint8_t format, int port2,
                      std::string* error = nullptr) const;
  // The bytes SaveTouchstone writes now (a known format), for a writer that looks at them
  // before it replaces a file.
  std::string TouchstoneText(std::uint8_t fileType, std::uint8_t format, int port2) const;

  // --- State. The parts byte says what goes beyond the settings: 0 nothing, 1 the
  // correction tables, 2 the measured data, 3 both. The writer appends to a store the
  // caller emptied; keys at their defaults are not written.
  void SaveToIni(TCustomIniFile* ini, const std::string& section, std::uint8_t parts) const;
  // Replaces every correction (one not read is removed) and each port's fixture networks,
  // with one change notification at the end. Data read from a store with a file name puts
  // the range on hold so the recalled sweep stays on screen.
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, std::uint8_t parts);
  // A fixture network the store turned on whose file gave none, so it stays off: each
  // LoadFromIni records them anew, for the recall to tell the operator and the client.
  struct TFixtureLeftOff {
    bool Embedding = false;
    int Port = 0;
    std::string File;  // as the store names it, read from the "FixtureSim" folder
    TFixtFileFault Fault = TFixtFileFault::None;
  };
  std::vector<TFixtureLeftOff> FixturesLeftOff;
  // The oldest state format's terms of one path, built for the sweep stored beside them
  // (which the range takes until the caller reads its own). An unknown type gives an
  // empty table.
  TOwned<TCorrRange> ReadOldCorrRange(TCustomIniFile* ini, const std::string& section, int defaultType);

  // A copy of the network with one point per sweep point, sampled at the point
  // frequencies.
  void BuildFixtureRange(TOwned<TFixtRange>& out, const TFixtParam& network) const;

  // The range's change processing: the copies dropped on a new point list or new point
  // powers, the pass sets and fixture modes computed again, then the raw range's.
  void Changed(TRangeChangeFlags flags) override;

  // dB: the port's power correction at a point (0 without one); its lookups set the
  // power range's interpolation status.
  double GetPowerCorrection(int port, int point) override;
  void ClearPowerCorrectionStatus() override;

  // The unit's constants: what codes without a value or a list read.
  static const TComplex ComplexZero;
  static const TComplex ImaginaryUnit;
  static const std::vector<int>& EmptyList();

 protected:
  ~TScanRange() override;
  void Init() override {}
  // Only scan points enter the list, so they can be read without a runtime check.
  void BeforeAdd(TFObject* child) override;
  TRawScanPoint* CreatePoint(const TPortFrequencies& portFrequency, double frequency) override;
  void ReservePoints(int count) override;

  // Fixture simulation of one stored point; the store calls each while its mode is not 0.
  void ApplyZConversion(int sourcePort, int point);
  void ApplyDeembedding(int sourcePort, int point);
  void ApplyEmbedding(int sourcePort, int point);

 private:
  class TSweepOfRange : public ISweepView {
   public:
    explicit TSweepOfRange(const TScanRange& range) : Range(range) {}
    int GetPointCount() const override { return Range.Count(); }
    bool IsPowerSweep() const override { return Range.SweepType == TSweepType::Power; }
    double GetPointFrequency(int i) const override { return Range.ScanPoint(i)->Frequency; }
    double GetPointPower(int i) const override { return Range.ScanPoint(i)->Power; }
    double GetPortFrequency(int i, int port) const override {
      return Range.ScanPoint(i)->PortFrequency[static_cast<std::size_t>(port)];
    }

   private:
    const TScanRange& Range;
  };

  static bool ValidPort(int port) { return port == 0 || port == 1; }
  static void CheckPort(int port);
  static bool ModeCovers(std::uint8_t mode, int port) {
    return (mode == 3 && ValidPort(port)) || (mode == 1 && port == 0) || (mode == 2 && port == 1);
  }
  std::size_t Sel() const { return ExtSelectPort == 1 ? 1 : 0; }
  void SetSelected(std::array<double, 2>& field, double value);
  void SetSelected(std::array<std::uint8_t, 2>& field, bool value);

  void StoreAbsoluteA(int sourcePort, int point);
  void StoreAbsoluteB(int sourcePort, int point);
  void StoreAbsoluteR1(int point);
  void StoreAbsoluteR2(int point);
  // The stores' steps after the raw store: the receivers of a point, the fixture
  // simulation and the update lists of the points first .. end - 1.
  void StoreAbsolutes(int sourcePort, int point);
  // The reply stops after its raw store: the port-2 reply of the point processes both.
  bool WaitsForPort2(int sourcePort) const;
  // Notes a reply's readings in the point's RawState, before the raw store (which a
  // waiting port-1 reply must not let overwrite the readings its values came from).
  void NoteReadings(TScanPoint& p, int sourcePort) const;
  // A setting of the processing changed: the next Changed processes the stored points again.
  void NotifyProcessingChange();
  // Every stored point processed again, from the readings of its last measurement, as the
  // settings now say; a point whose measurement lacks a source port the processing now
  // needs reads as not measured. The traces take every point at once.
  void ProcessStoredAgain();
  bool ProcessPointAgain(TScanPoint& p, int point);
  bool ProcessingOwed = false;
  void ApplyFixtures(int sourcePort, int first, int end);
  void NoteSParameters(int sourcePort, int first, int end);

  // The copies, rebuilt whenever missing or not of the point list's length.
  TCorrRange* InterpCorr(int path);
  TFOMCorrRange* InterpFOMCorr(int port);
  TRcvCorrRange* InterpRcvCorr(int port);
  void BuildInterpCorrRange(int path);
  void BuildInterpFOMCorrRange(int port);
  void BuildInterpRcvCorrRange(int port);
  // The terms of a path at a point: identity when the path has no calibration.
  TPathTerms PathTerms(int path, int point);
  // The full two-port terms at every point, in groups of four points, rebuilt whenever
  // missing or not of the point list's length; emptied wherever an interpolated copy is
  // rebuilt or dropped.
  const TTwelveTermGroup* TwelveTermGroups();
  std::vector<TTwelveTermGroup> TwelveTermTable;
  int TwelveTermPoints = 0;
  // The full two-port correction of the points first .. first + count - 1.
  void CorrectFullTwoPortRun(int first, int count);
  void FreeCorrPath(int path);
  void FreeCorrRangeGroup(int path);
  void DropCopies();
  void ComputePasses();

  // The measured data of a state: the "\SData" lines, or the older indexed keys.
  void LoadData(TCustomIniFile* ini, const std::string& section);

  // A port's network takes part while it is switched on and has points: a change of the
  // system impedance can empty it for a while, and an empty one would act as an all-zero
  // fixture.
  static bool FixtureApplies(std::uint8_t enabled, const TFixtParam& network);
  // The network copies, rebuilt whenever missing or not of the point list's length.
  TFixtRange* FixtureCopy(TOwned<TFixtRange>& copy, const TFixtParam& network);
  TFixtFileFault LoadNetworkFile(int port, const std::string& file, std::array<TFixtParam, 2>& networks,
                       std::array<TOwned<TFixtRange>, 2>& copies, std::array<std::uint8_t, 2>& enabled,
                       std::array<std::string, 2>& names);
  void TakeNetwork(int port, TFixtParam&& network, const std::string& file, std::array<TFixtParam, 2>& networks,
                   std::array<TOwned<TFixtRange>, 2>& copies, std::array<std::uint8_t, 2>& enabled,
                   std::array<std::string, 2>& names);

  TSweepOfRange Sweep{*this};

 public:
  // An interpolation status found for a point list of `Points` points; -1 none yet.
  struct TStatusMemo {
    int Points = -1;
    std::uint8_t Status = 0;
  };

 private:
  std::array<TStatusMemo, 4> PathStatusMemo{};
  std::array<TStatusMemo, 2> FOMStatusMemo{};
  std::array<TStatusMemo, 2> RcvStatusMemo{};
  // Where the points live: one block for a whole point list.
  TPointBlocks PointBlocks;
};
