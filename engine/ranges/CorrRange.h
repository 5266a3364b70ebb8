#pragma once
// Correction ranges: tables of correction values over a stimulus axis (frequency, or the
// source power of a power sweep). Each kind is a range that owns its points: the error
// terms of one path, the frequency-offset correction of one port, a receiver correction,
// a source power correction, or a fixture network sampled at the sweep points.
//
// A range has no owner object: whoever holds it (the scan range, or the calibrator until
// it hands the range over) keeps it in a TOwned, and the range frees its points. Ranges
// built for a sweep hold one point per sweep point, in the sweep's order. The points live
// in their range's blocks (TSRangeOf::CreatePoint), never on their own.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/FObject.h"
#include "core/Types.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/ErrorTerms.h"
#include "engine/ranges/PointBlocks.h"

class TCustomIniFile;

// What a range built for a sweep reads of that sweep.
class ISweepView {
 public:
  virtual ~ISweepView() = default;
  virtual int GetPointCount() const = 0;
  // A power sweep puts power (dBm) on the stimulus axis instead of frequency.
  virtual bool IsPowerSweep() const = 0;
  virtual double GetPointFrequency(int i) const = 0;
  virtual double GetPointPower(int i) const = 0;
  // The source frequency of port 0 or 1 at the point; it differs from the point's
  // frequency in frequency-offset mode.
  virtual double GetPortFrequency(int i, int port) const = 0;
};

class TSRange;

class TSPoint : public TFObject {
 public:
  TSPoint(TSRange* owner, double stimulus);

  // Hz, or dBm when the range's FrequencyFlag is off.
  double Stimulus;

  // The stimulus and every field exactly equal, no tolerance; false for another class.
  virtual bool IsEqual(const TSPoint& other) const = 0;

  // Made only in a range's blocks; freeing one runs its destructors and leaves the memory
  // to the block, which the range gives back when it drops its points.
  static void* operator new(std::size_t) = delete;
  static void operator delete(void*) noexcept {}

 protected:
  ~TSPoint() override = default;
};

// Error terms of one path. Reflection path: tracking, directivity, source match;
// transmission path: tracking, isolation, load match. The creation values are the identity.
class TCorrPoint : public TSPoint, public TNamedErrorTerms<TCorrPoint> {
 public:
  using TSPoint::TSPoint;
  TComplex Term1{1.0};
  TComplex Term2;
  TComplex Term3;
  bool IsEqual(const TSPoint& other) const override;

 protected:
  ~TCorrPoint() override = default;
  void Init() override {}
};

// The frequency-offset correction of one port: the port's reflection terms (tracking,
// directivity, source match), the load match of the port as receiver, and two transmission
// factors.
class TFOMCorrPoint : public TSPoint, public TNamedErrorTerms<TFOMCorrPoint> {
 public:
  using TSPoint::TSPoint;
  TComplex Term1{1.0};
  TComplex Term2;
  TComplex Term3;
  TComplex Term4;
  double Factor1 = 1.0;
  double Factor2 = 1.0;
  bool IsEqual(const TSPoint& other) const override;

 protected:
  ~TFOMCorrPoint() override = default;
  void Init() override {}
};

// A linear receiver correction factor.
class TRcvCorrPoint : public TSPoint {
 public:
  using TSPoint::TSPoint;
  double Value = 1.0;
  bool IsEqual(const TSPoint& other) const override;

 protected:
  ~TRcvCorrPoint() override = default;
  void Init() override {}
};

// A source power correction in dB.
class TPowerCorrPoint : public TSPoint {
 public:
  using TSPoint::TSPoint;
  double Value = 0.0;
  bool IsEqual(const TSPoint& other) const override;

 protected:
  ~TPowerCorrPoint() override = default;
  void Init() override {}
};

// The S-parameters of a fixture network at one sweep point.
class TFixtPoint : public TSPoint {
 public:
  using TSPoint::TSPoint;
  TComplex S11;
  TComplex S21;
  TComplex S12;
  TComplex S22;
  bool IsEqual(const TSPoint& other) const override;

 protected:
  ~TFixtPoint() override = default;
  void Init() override {}
};

// What a lookup's fraction adds to the status of a range built for a sweep: nothing for a
// point on a table point (exactly 0, or 1 within 1e-12), 3 beyond either end, 1 between
// two table points.
void AddInterpolationStatus(std::uint8_t& status, double fraction);

class TSRange : public TFContainer {
 public:
  // A stimulus lower than its predecessor was seen.
  std::uint8_t Descending = 0;
  // A higher one was seen (or the range has one point, or all stimuli are equal).
  std::uint8_t Ascending = 0;
  // Set by the owner of a range built for a sweep from the fractions of its lookups;
  // neither saved nor read.
  std::uint8_t InterpolationStatus = 0;
  // 1: the stimulus is frequency; 0: it is power.
  std::uint8_t FrequencyFlag = 1;

  // A new point of the range's own class, appended to the range.
  virtual TSPoint* CreatePoint(double stimulus) = 0;
  // Told how many points are about to be made, so that they take one block.
  virtual void ReservePoints(int count) = 0;
  // After points were made for a reservation: what it held beyond them goes back.
  virtual void TrimReservation() = 0;

  void CheckOrder();
  // At least two points and exactly one order flag: only such a range is applied.
  bool IsMonotone() const;

  double GetStimulus(int i) const { return static_cast<const TSPoint*>(Children()[static_cast<std::size_t>(i)])->Stimulus; }

  // Ascending: 0 at or below the first stimulus, n above the last, else the smallest i
  // with x <= s[i]. Descending: 0 at or above the first, n below the last, else the
  // smallest i with s[i] <= x.
  int SearchIndex(double x) const;

  // The segment r (1..n-1) that holds x, or the end segment beyond either end; x comes
  // back as the fraction within it (0 on a segment narrower than 1e-12). A range of fewer
  // than two points returns 0 and leaves x alone.
  int FindSegment(double& x) const;
  // The same, for lookups in the order of the range (a sweep over a table of its own
  // points): `near` is the search's answer of the lookup before (0 at first) and becomes
  // this one's. The answer at or next to it is tried first; either way the segment and the
  // fraction are FindSegment's, bit for bit.
  int FindSegment(double& x, int& near) const;

 protected:
  TSRange() : TFContainer(nullptr) {}
  ~TSRange() override = default;
  void Init() override {}

  // FrequencyFlag from the sweep type, one point per sweep point, then the order flags.
  // `port` picks a port's source frequency instead of the point frequency.
  void FillFromSweep(const ISweepView& sweep, int port = -1);
};

// The part every concrete range shares: points of one class, reached by index.
template <class TPoint>
class TSRangeOf : public TSRange {
 public:
  TPoint& Point(int i) const { return *static_cast<TPoint*>(Children()[static_cast<std::size_t>(i)]); }
  TSPoint* CreatePoint(double stimulus) override { return NewPointInBlocks<TPoint>(Blocks, *this, this, stimulus); }
  void ReservePoints(int count) override {
    if (count <= 0) return;
    Blocks.Reserve(static_cast<std::size_t>(count), sizeof(TPoint), alignof(TPoint));
    ReserveChildren(static_cast<std::size_t>(count));
  }
  void TrimReservation() override {
    Blocks.TrimLast();
    FitChildren();
  }
  // The points, then the blocks that held them.
  void Clear() override {
    TSRange::Clear();
    Blocks.Release();
  }

 protected:
  // A range is freed through BeforeDestruction, which clears it; this is for one whose
  // constructor threw, whose points must go before their blocks do.
  ~TSRangeOf() override { TSRange::Clear(); }
  // The lookup every Interpolate makes: nothing unless the range is monotone; else x
  // becomes the fraction within its segment, and `blend` gets the points on either side
  // of it with that fraction.
  template <class TBlend>
  void BlendAround(double& x, TBlend blend) const {
    if (!IsMonotone()) return;
    const int r = FindSegment(x);
    blend(Point(r - 1), Point(r), x);
  }
  template <class TBlend>
  void BlendAround(double& x, int& near, TBlend blend) const {
    if (!IsMonotone()) return;
    const int r = FindSegment(x, near);
    blend(Point(r - 1), Point(r), x);
  }
  // Lookups read the children as the range's point class, so no other class may enter.
  // The exact class is compared first: a full cast per point walks the hierarchy by name
  // and was a tenth of building a calibration's ranges.
  void BeforeAdd(TFObject* child) override {
    if (child && typeid(*child) == typeid(TPoint)) return;
    if (dynamic_cast<TPoint*>(child) == nullptr) throw std::invalid_argument("a correction range holds points of its own class only");
  }

 private:
  TPointBlocks Blocks;
};

class TCorrRange : public TSRangeOf<TCorrPoint> {
 public:
  TCorrRange() = default;
  TCorrRange(TCalType type, const ISweepView& sweep);

  TCalType Type = TCalType::ResponseThru;
  // The isolation terms were measured.
  std::uint8_t Isol = 0;

  // `expectedPoints` (the sweep's, when known) only sizes the room taken beforehand: the
  // points are those the section holds, however many.
  static TOwned<TCorrRange> CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);

  // Outputs and x untouched unless the range is monotone; else x becomes the fraction.
  void Interpolate(double& x, TComplex& term1, TComplex& term2, TComplex& term3) const;
  // The same for lookups in the range's order (FindSegment with `near`).
  void Interpolate(double& x, int& near, TComplex& term1, TComplex& term2, TComplex& term3) const;

  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);
  // Fills the terms of the points the range already has from the oldest state format.
  void LoadOldTerms(TCustomIniFile* ini, const std::string& section);

 protected:
  ~TCorrRange() override = default;
};

class TFOMCorrRange : public TSRangeOf<TFOMCorrPoint> {
 public:
  TFOMCorrRange() = default;
  explicit TFOMCorrRange(const ISweepView& sweep);

  // The transmission terms were measured.
  std::uint8_t TransmissionValid = 0;

  static TOwned<TFOMCorrRange> CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);

  void Interpolate(double& x, TComplex& term1, TComplex& term2, TComplex& term3, TComplex& term4, double& factor1,
                   double& factor2) const;

  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);

 protected:
  ~TFOMCorrRange() override = default;
};

class TRcvCorrRange : public TSRangeOf<TRcvCorrPoint> {
 public:
  TRcvCorrRange() = default;
  explicit TRcvCorrRange(const ISweepView& sweep);

  static TOwned<TRcvCorrRange> CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);

  void Interpolate(double& x, double& value) const;

  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);

 protected:
  ~TRcvCorrRange() override = default;
};

class TPowerCorrRange : public TSRangeOf<TPowerCorrPoint> {
 public:
  TPowerCorrRange() = default;
  explicit TPowerCorrRange(const ISweepView& sweep);

  // One point per sweep point at port 0's or 1's source frequency (the point's power in a
  // power sweep); another port gives an empty range.
  static TOwned<TPowerCorrRange> CreateForPort(const ISweepView& sweep, int port);
  // One point per element when both vectors are equally long, else none.
  static TOwned<TPowerCorrRange> CreateFromData(const TDoubles& frequencies, const TDoubles& values);
  static TOwned<TPowerCorrRange> CreateFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);

  void Interpolate(double& x, double& value) const;

  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int expectedPoints = 0);

 protected:
  ~TPowerCorrRange() override = default;
};

// Filled point by point by the scan range from a fixture network; no lookup.
class TFixtRange : public TSRangeOf<TFixtPoint> {
 public:
  TFixtRange() = default;
  explicit TFixtRange(const ISweepView& sweep);

 protected:
  ~TFixtRange() override = default;
};
