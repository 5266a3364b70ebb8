#pragma once
// One trace of a channel: a measured quantity and everything done to it, point by point
// and sweep by sweep, until it becomes the values the graph draws, the markers search, the
// limit tests check and remote control reads.
//
// The pipeline of a point: the measured value of the trace's parameter, data math against
// the stored memory, phase offset, electrical delay and an impedance or admittance
// conversion into WorkData; for the whole vector, gating and the time-domain transform
// into TimeData; then one of 16 display formats and smoothing into DisplayData (through
// FormattedData while smoothing is on). During a sweep without time-domain processing only the newly measured
// points pass, at a constant cost each; the whole vector is recomputed only on a setting
// change, a plan change and, with gating or transform on, at the end of a sweep.
//
// Every setter compares before it changes (doubles within a relative 1e-12, before any
// clamping) and ends with NotifyChanged when something changed. The class is split over
// several sources by concern: Trace.cpp (pipeline, memory, settings), TraceFormat.cpp
// (formats, scale, smoothing), TraceTimeDomain.cpp, TraceState.cpp (ini state, keywords,
// X axis), TraceExport.cpp, TraceSearch.cpp (axis mapping, lookups),
// TraceMarkerSearch.cpp (marker searches), TraceAnalysis.cpp, TraceLimit.cpp and
// TraceRipple.cpp.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/FObject.h"
#include "core/Types.h"
#include "engine/ranges/MeasParam.h"
#include "traces/Format.h"
#include "traces/KaiserWindow.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/RippleLimit.h"
#include "traces/TraceOwner.h"
#include "traces/TraceTypes.h"

class TCustomIniFile;
class TScanRange;

// The smoothing's weighted mean of `count` points with their weights: a point that is zero
// (unmeasured) weighs nothing; `alone` when no weight is left.
TComplex SmoothedSum(const TComplex* data, const double* weights, int count, const TComplex& alone);
// The same mean from the points' parts apart: `keep` is 1 for a point that weighs and 0 for
// an unmeasured one. Four interleaved sums; the order of the additions differs from the
// form above.
TComplex SmoothedSumOfParts(const double* re, const double* im, const double* keep, const double* weights,
                            int count, const TComplex& alone);

class TTrace : public TFContainer {
 public:
  // The defaults of PhaseOffset, ElectricalDelay, SmoAperture, TransformStart,
  // TransformStop, TransformKiser, GatingStart, GatingStop, MarkerXPos and MarkerYPos,
  // shared with the ini writer and reader.
  static constexpr std::array<double, 10> TraceDefaultTable = {0, 0, 1, -1e-8, 1e-8, 6, -1e-8, 1e-8, 0, 0};

  // A new trace of the channel's range, holding zeros and no memory; it becomes the
  // channel's last child. Format texts are taken in the interface language of this moment.
  TTrace(TTraceOwner* owner, TMeasParam initialParameter);

  // --- Fields, read freely; change through the operations below.
  TMeasParam Parameter;
  TMeasParam InitialParameter;  // the default of the state key "Parameter"
  std::int32_t SPort = 0;       // source port 0..1 of A(n), B(n) and Power Sensor(n)
  TComplexes WorkData;          // after data math, offset, delay and conversion
  TComplexes TimeData;          // WorkData after gating and transform; empty with both off
  // The last pass (memory or data) formatted, for the smoothing to read: empty while
  // smoothing is off, when the formats write straight into the pass's target.
  TComplexes FormattedData;
  TComplexes DisplayData;       // formatted and smoothed: drawn, searched, tested, exported
  TComplexes Memory;            // stored measured values: empty or N
  // Formatted and smoothed memory, empty or N: read it through GetDisplayMemory. It is
  // kept current while the memory is shown; otherwise it is made when first read after a
  // change, and a trace whose memory is never shown or read holds none.
  TComplexes DisplayMemory;
  TComplexes TransformBuffer;   // windowed spectrum of the transform
  TComplexes ScratchData1;      // work vectors of the gate and of the transform core
  TComplexes ScratchData2;
  TKaiserWindow TransformWindow;
  TTimeGate TimeGate;
  TDataMath DataMath = TDataMath::Norm;
  TScanRange* Range;         // the channel's, not owned
  std::int32_t LastPoint = -1;  // the last point UpdateNewPoints processed
  // The last UpdateNewPoints formatted its points one by one (no time-domain pass), so the
  // curve follows the sweep point by point.
  std::uint8_t NewPointsShown = 0;
  double PhaseOffset;        // degrees, -360..360
  double ElectricalDelay;    // s, -10..10
  bool Conversion = false;
  TConvFunction ConvFunction = TConvFunction::ZRef;
  TFormatType FormatType = TFormatType::LogMag;
  bool Transform = false;
  bool Gating = false;
  bool Smoothing = false;
  double SmoAperture;  // % of the points, 0.01..20
  TTraceDisplay TraceDisplay = TTraceDisplay::Data;
  double TransformStart;  // s
  double TransformStop;   // s
  double TransformKiser;  // Kaiser beta of the transform window, 0..13
  TTransformType TransformType = TTransformType::BandPassImpulse;
  double GatingStart;  // s
  double GatingStop;   // s
  TGatingType GatingType = TGatingType::BandPass;
  TGatingShape GatingShape = TGatingShape::Norm;
  // Written and hit-tested by the graph panel only.
  std::array<TScreenRect, 3> GateHandleRects{};
  TOwned<TMarkers> Markers;
  std::int32_t Index = 0;  // in the channel; kept by the channel
  double AxisStart;        // X at the left edge: Hz, dBm or s
  double AxisStop;         // X at the right edge
  std::uint8_t AxisKind;   // AxisKind:: values
  std::unique_ptr<TLimitLine> LimitLine;
  std::unique_ptr<TRippleLimit> RippleLimit;
  bool LimitTest = false;
  bool RippleLimitTest = false;
  double MarkerXPos;  // marker readout position, 0..1 of the graph width
  double MarkerYPos;  // 0..1 of the graph height
  TComplexes FunctionResults;  // (value, X) pairs of the last analysis run
  double FunctionDomainStart = 0;
  double FunctionDomainStop = 0;
  bool FunctionDomainState = false;
  double FunctionPeakExcursion = 3;
  std::int32_t FunctionPeakPolarity = 0;  // TMarkerPolarity codes
  double FunctionTarget = 0;
  std::int32_t FunctionTargetTransition = 2;
  std::string FunctionType = "PTP";

  // --- Life and notification.
  // The generation of its channel's set-up (TTraceOwner::SetUpGeneration).
  std::uint64_t SetUpGeneration() const { return Channel()->SetUpGeneration; }
  // The channel learns that this trace changed, then the tracking markers search again.
  void NotifyChanged();
  void NotifyChannel(TObject* sender);
  void NotifyMarkerMoved(TObject* sender);
  // The change closures of the limit line and the ripple limit: rerun the test while it
  // is on, then tell the channel.
  void LimitLineChanged(TObject* sender);
  void RippleLimitChanged(TObject* sender);

  // --- Sweep processing.
  // The points the range reports as newly measured for this parameter; true when the
  // displayed data changed. With gating or transform on only WorkData fills.
  bool UpdateNewPoints();
  // With gating or transform on, the whole vector; with smoothing on, the smoothing of
  // the whole vector again; true then.
  bool FinishSweep();
  // After the range rebuilt its frequencies or point powers.
  void StimulusChanged();
  // Every displayed value, memory and data, from the stored measurements and settings.
  void Recalculate();
  // The per-point pipeline into WorkData[i]; `data` false takes the memory value.
  void ProcessPoint(int i, bool data);

  // --- Parameter, ports and memory.
  // A code other than 0..3, 256..259, 512 throws ECommandError 208 and changes nothing.
  void SetParameter(TMeasParam parameter);
  // Outside 0..1 throws ECommandError 208 and changes nothing.
  void SetSPort(int port);
  int GetSourcePort() const;
  int GetReceiverPort() const;
  void StoreDataToMemory();
  // Stored memory (or, set by hand, a displayed one without it).
  bool HasMemory() const { return !Memory.empty() || !DisplayMemory.empty(); }
  // DisplayMemory, made first if a change left it owed. Traces are never const objects
  // (their channel makes them), so a const reader may have it made.
  const TComplexes& GetDisplayMemory() const;
  // The memory curve is drawn.
  bool MemoryShown() const {
    return TraceDisplay == TTraceDisplay::Memory || TraceDisplay == TTraceDisplay::DataAndMemory;
  }
  // Anything but NORM needs memory; refused silently without.
  void SetDataMath(TDataMath math);
  // Memory or data and memory need memory; refused silently without.
  void SetTraceDisplay(TTraceDisplay display);

  // --- Pipeline settings. Non-finite doubles are ignored.
  void SetPhaseOffset(double degrees);
  void SetElectricalDelay(double seconds);
  void SetConversion(bool on);
  void SetConvFunction(TConvFunction function);
  // Codes above 15 are ignored.
  void SetFormatType(TFormatType format);
  void SetSmoothing(bool on);
  void SetSmoAperture(double percent);
  void SetLimitTest(bool on);
  void SetRippleLimitTest(bool on);
  void SetMarkerXPos(double x);
  void SetMarkerYPos(double y);

  // --- Channel relations.
  bool IsActive() const;
  void Activate();
  // Repeats the searches of the tracking markers.
  void UpdateMarkers();
  // The time range transform and gate may cover, s.
  double GetTimeMinLimit() const;
  double GetTimeMaxLimit() const;

  // --- Formats (TraceFormat.cpp). All act on the current format.
  const TFormat& GetFormat(TFormatType format) const;
  const TFormat& GetCurrentFormat() const { return GetFormat(FormatType); }
  // Element i of the source (WorkData or TimeData) into `into` (FormatTarget's choice).
  void FormatPoint(int i, const TComplexes& source, TComplexes& into);
  // Where a pass's formatted values go: FormattedData while smoothing is on (made at the
  // target's length), else the pass's target itself, as smoothing off would only copy.
  TComplexes& FormatTarget(TComplexes& target) {
    if (!Smoothing) return target;
    FormattedData.resize(target.size());
    return FormattedData;
  }
  // Whether FormatBlock takes these points in the current format: formats whose value at
  // a point depends only on data already processed when the point comes, in list order.
  bool FormatsAsBlock(const std::vector<int>& points) const;
  // The values FormatPoint gives the listed points of WorkData, bit for bit (the same
  // kernels, on packed lanes where they have a block form), all at once into `values`
  // (one per entry).
  void FormatBlock(const std::vector<int>& points, std::vector<double>& values);
  // The smoothed value of FormattedData at i into the target (DisplayData or
  // DisplayMemory). Nothing to do with smoothing off (the usual case): the point was
  // formatted into the target.
  void SmoothPoint(int i, TComplexes& target) {
    if (Smoothing) SmoothWeighted(i, target);
  }
  TChartKind GetChartKind() const;
  std::string GetFormatName() const;
  // A power reading (absolute receivers and power sensor without DIV or MULT) shows dBm
  // and W in Log Mag, Lin Mag and Real.
  std::string GetValueUnitText() const;
  bool IsValuePrefixed() const;
  std::string GetValue2UnitText() const;
  bool IsValue2Prefixed() const;
  std::string GetScaleUnitText() const;
  std::string GetScaleValueUnitText() const;
  std::string GetRefValueUnitText() const;
  // Scale and reference only store and notify; they affect the drawing alone.
  // Clamped to 1e-17..1e20.
  void SetScaleDiv(double scale);
  void SetRefValue(double value);
  // Clamped to 0..the window's divisions.
  void SetRefPosition(int position);
  // Moves the value by whole steps of the current format, onto the step grid.
  void StepValue(double& value, int steps) const;
  void AutoReference();
  void AutoScale();

  // --- Time domain (TraceTimeDomain.cpp).
  void SetTransform(bool on);
  void SetGating(bool on);
  void SetTransformType(TTransformType type);
  void SetTransformKiser(double beta);
  double GetTransformWidthAt(double beta) const;
  double GetTransformWidth() const;
  double GetMinTransformWidth() const;
  double GetMaxTransformWidth() const;
  double GetKaiserBetaForWidth(double seconds) const;
  void SetTransformWidth(double seconds);
  void SetTransformStart(double seconds);
  void SetTransformStop(double seconds);
  void SetTransformCenter(double seconds);
  void SetTransformSpan(double seconds);
  double GetTransformCenter() const { return (TransformStart + TransformStop) / 2; }
  double GetTransformSpan() const { return TransformStop - TransformStart; }
  void SetGatingType(TGatingType type);
  void SetGatingShape(TGatingShape shape);
  void SetGatingStart(double seconds);
  void SetGatingStop(double seconds);
  void SetGatingCenter(double seconds);
  void SetGatingSpan(double seconds);
  double GetGatingCenter() const { return (GatingStart + GatingStop) / 2; }
  double GetGatingSpan() const { return GatingStop - GatingStart; }
  // A saved state's limits read back: clamped to the time limits like an entry, not rounded,
  // so that they come back as they were saved; start first, then stop, each notifying.
  void RestoreTransformLimits(double start, double stop);
  void RestoreGatingLimits(double start, double stop);
  // WorkData through gating and transform into TimeData, which it returns; with both off
  // TimeData is emptied and WorkData returned.
  const TComplexes& ApplyTimeDomain();
  // Source and target may be the same vector.
  void ApplyGating(const TComplexes& source, TComplexes& target);
  void ApplyTransform(const TComplexes& source, TComplexes& target);
  // The chirp-z evaluation of x at the target's length: target[k] = the sum over n of
  // x[n] (A W^-k)^(n + h0), with A = e^(j 2 pi a) and W = e^(j 2 pi w) given by their
  // exponents in cycles. h0 need not be an integer, so A^h0 and the half powers of W are
  // only defined through the exponents, never through a principal logarithm.
  void TransformCore(const TComplexes& x, TComplexes& target, double w, double a, double h0);

  // --- State, keywords, X axis and export (TraceState.cpp).
  void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType);
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType);
  void SetFormatText(const std::string& text);
  std::string GetFormatText() const;
  void SetDataMathText(const std::string& text);
  std::string GetDataMathText() const;
  void SetConvFunctionText(const std::string& text);
  std::string GetConvFunctionText() const;
  void SetGatingShapeText(const std::string& text);
  std::string GetGatingShapeText() const;
  void SetGatingTypeText(const std::string& text);
  std::string GetGatingTypeText() const;
  void SetTransformTypeText(const std::string& text);
  std::string GetTransformTypeText() const;
  void SetTransformStimulusText(const std::string& text);
  std::string GetTransformStimulusText() const;
  void SetParameterText(const std::string& text);
  // The name of Parameter: "S11", "A(2)", "Power Sensor(1)", ...
  std::string GetParameterText() const;
  std::string GetParameterName(TMeasParam code) const;
  std::string GetCorrectionStatusText() const;
  double GetAxisMinLimit() const;
  double GetAxisMaxLimit() const;
  // The transform's time range while it is on, else the range's sweep limits. Virtual so
  // that markers can be tested against a stand-in trace.
  virtual void SetAxisStart(double x);
  virtual void SetAxisStop(double x);
  virtual void SetAxisCenter(double x);
  void SetAxisSpan(double x);
  std::string GetAxisUnitText() const;
  double GetPointStimulus(int i) const;
  double GetAxisCenter() const { return (AxisStart + AxisStop) / 2; }
  double GetAxisSpan() const { return AxisStop - AxisStart; }
  bool IsAxisFrequencyOrTime() const;
  double GetPointTime(int i) const;
  void SetAxis(std::uint8_t kind, double start, double stop);
  void SaveDataToFile(const std::string& fileName);

  // --- Axis mapping, lookups and marker searches (TraceSearch.cpp).
  double AxisFractionToValue(double fraction) const;
  double AxisValueToFraction(double x) const;
  // The first point whose X is not below x; 0 at or below AxisStart, N above AxisStop.
  int FindPointIndex(double x) const;
  // i in 1..N-1; x becomes the fraction between points i-1 and i. Fewer than 2 points
  // give 1 and the fraction 0: callers check the length.
  int FindPointFraction(double& x) const;
  TComplex GetDataAt(double x) const;
  TComplex GetMemoryAt(double x) const;
  TComplex GetDataReadoutAt(double x) const;
  TComplex GetMemoryReadoutAt(double x) const;
  TComplex GetPointReadout(int i) const;
  TComplex ToReadout(const TComplex& v) const;
  void ReactanceToLC(double reactance, double frequency, double& value, std::string& unit) const;
  void SusceptanceToLC(double susceptance, double frequency, double& value, std::string& unit) const;
  bool SearchMaxMin(bool max, double& x, double lo, double hi, double& value) const;
  // Moves the marker when found. Virtual so that markers can be tested against a
  // stand-in trace.
  virtual bool ExecuteMarkerSearch(TMarker* marker, double lo, double hi);
  bool SearchBandwidth(double x, double level, double& high, double& low, double& value) const;
  bool SearchNotch(double x, double level, double& high, double& low, double& value) const;

  // --- Analysis (TraceAnalysis.cpp).
  bool GetStatistics(double start, double stop, double& mean, double& deviation, double& peakToPeak) const;
  bool GetFlatness(double start, double stop, double& gain, double& slope, double& flatness) const;
  bool GetRFFilterStats(double passStart, double passStop, bool stopband, double stopStart, double stopStop,
                        double& loss, double& peakToPeak, double& rejection) const;
  // The extremes of the first components of DisplayData, the first on ties.
  double GetDataMax() const;
  double GetDataMin() const;
  // The point of DisplayData with the largest magnitude, the first on ties.
  TComplex GetDataMaxMagnitude() const;
  void SetFunctionDomainStart(double x);
  void SetFunctionDomainStop(double x);
  void SetFunctionDomainState(bool on);
  void SetFunctionPeakExcursion(double x);
  void SetFunctionPeakPolarity(int polarity);
  void SetFunctionTarget(double x);
  void SetFunctionTargetTransition(int transition);
  void SetFunctionType(const std::string& type);
  void CopyFunctionDomain(const TTrace& source);
  void ExecuteFunction();

  // --- Limit and ripple tests (TraceLimit.cpp, TraceRipple.cpp).
  void RunLimitTest();
  void RunRippleTest();

 protected:
  ~TTrace() override;
  void Init() override {}
  void BeforeAdd(TFObject*) override {}

  // The steps of the marker searches and of the analysis functions. Fractions are
  // relative axis positions, s is +1 for maxima and -1 for minima.
  bool SearchMaxMinFraction(bool max, double& fraction, double lo, double hi) const;
  int SeekExtremumRight(int start, int s) const;
  int SeekExtremumLeft(int start, int s) const;
  bool FindPeakRight(bool maxima, double lo, double hi, double& fraction, double excursion, int& index) const;
  bool FindPeakLeft(bool maxima, double lo, double hi, double& fraction, double excursion, int& index) const;
  bool SearchPeakRight(const TMarker& marker, double lo, double hi, double& fraction) const;
  bool SearchPeakLeft(const TMarker& marker, double lo, double hi, double& fraction) const;
  bool SearchNearestPeak(const TMarker& marker, double lo, double hi, double& fraction) const;
  bool SearchHighestPeak(const TMarker& marker, double lo, double hi, double& fraction) const;
  bool FindTargetLeft(TMarkerPolarity transition, double& x, double lo, double hi, double target) const;
  bool FindTargetRight(TMarkerPolarity transition, double& x, double lo, double hi, double target) const;
  bool SearchTargetLeft(const TMarker& marker, double lo, double hi, double& fraction) const;
  bool SearchTargetRight(const TMarker& marker, double lo, double hi, double& fraction) const;
  bool SearchNearestTarget(const TMarker& marker, double lo, double hi, double& fraction) const;
  void FunctionPTP();
  void FunctionSTDEV();
  void FunctionMEAN();
  void FunctionMAX();
  void FunctionMIN();
  void FunctionAPE();
  void FunctionPEAK();
  void FunctionATAR();

 private:
  TTraceOwner* Channel() const { return static_cast<TTraceOwner*>(Owner); }
  TFormat& CurrentFormat() const { return *static_cast<TFormat*>(Children()[static_cast<std::size_t>(FormatType)]); }
  int GetDivisions() const;
  // Step 1 of the pipeline: the measured value of point i.
  TComplex MeasuredValue(int i) const;
  // ProcessPoint(i, true) is a plain copy of the point's S-parameter: no data math, phase
  // offset, electrical delay or conversion applies.
  bool ProcessesAsCopy() const;
  // Absolute receiver readings and the power sensor, neither divided nor multiplied.
  bool IsPowerReading() const;
  // The whole vector of one pass, memory or data, into its display target.
  void ProcessAll(bool data, TComplexes& target);
  // After new display data: markers, then the tests that are on.
  void AfterNewData();
  // The memory pass into DisplayMemory, on buffers of its own: the pipeline's hold the data
  // pass, which a sweep goes on from.
  void MakeDisplayMemory();
  // Memory is stored and DisplayMemory does not show it as the settings are now.
  bool DisplayMemoryOwed = false;

  // The trace's own keys of LoadFromIni, without the markers and the tables.
  void LoadSettingsFromIni(TCustomIniFile* ini, const std::string& section, int saveType);
  // While a state loads, the settings' recalculations wait for the last of them: the
  // whole vector is computed once per trace, not once per setting.
  bool RecalculationHeld = false;
  bool RecalculationOwed = false;

  // Smoothing weights for the current half width, kept between points.
  std::vector<double> SmoothWeights;
  void SmoothWeighted(int i, TComplexes& target);
  int SmoothHalfWidth = -1;
  // The transform core's factors that depend only on its exponents and lengths, kept from
  // one sweep to the next: the chirp's spectrum and the turns before and after the
  // convolution. Keyed by the exponents' bits, so a reuse gives the same bits.
  struct TChirpFactors {
    std::array<std::uint64_t, 3> Exponents{};  // w, a, h0
    std::size_t Inputs = 0;
    std::size_t Outputs = 0;
    TComplexes Spectrum;  // the chirp transformed, at the convolution's power-of-two length
    TComplexes Before;    // per input
    TComplexes After;     // per output
  };
  TChirpFactors ChirpFactors;
  // FormattedData by part for the smoothing's packed sums, with 1 or 0 for whether a point
  // weighs. FormatPoint keeps a point current; rebuilt whole when its length differs.
  std::vector<double> SmoothRe;
  std::vector<double> SmoothIm;
  std::vector<double> SmoothKeep;
  void NoteFormatted(std::size_t k) {
    if (!Smoothing || k >= SmoothRe.size() || SmoothRe.size() != FormattedData.size()) return;
    const TComplex& v = FormattedData[k];
    SmoothRe[k] = v.Re;
    SmoothIm[k] = v.Im;
    SmoothKeep[k] = v.IsZero() ? 0.0 : 1.0;
  }
};
