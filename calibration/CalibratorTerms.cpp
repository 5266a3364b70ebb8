// Error terms: solved from the collected standards and the active kit's models, or copied
// from terms a remote client entered, then installed as the correction ranges of the
// channel's scan range.
//
// Installing is whole or nothing. Every check runs and every term is computed into new
// ranges held here before the scan range sees any of them: replacing a path frees the
// ranges of the calibration it belonged to, so a half-installed calibration would also
// destroy the previous one. Coincident standards, a model value of zero or entered terms
// that are not numbers give non-finite terms; those are refused like a count mismatch
// rather than switched on as a correction that turns every point into NaN.

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "calibration/CalibratorSupport.h"
#include "core/Errors.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"

namespace {

int PointCount(const TScanRange& range) { return range.SweepView().GetPointCount(); }

void RequireCount(const TComplexes* v, int n) {
  const std::size_t count = v ? v->size() : 0;
  if (count != static_cast<std::size_t>(n)) RefuseCalibration(TCalRefusal::CountMismatch);
}
void RequireCount(const TComplexes& v, int n) { RequireCount(&v, n); }

bool Given(const TComplexes* v) { return v && !v->empty(); }

// A vector the caller left out counts as empty.
const TComplexes& OrEmpty(const TComplexes* v) {
  static const TComplexes none;
  return v ? *v : none;
}

void RequirePort(int port) {
  if (port != 0 && port != 1) RefuseCalibration(TCalRefusal::BadPort);
}

void RequireFinite(const TCorrRange& range) {
  for (int i = 0; i < range.Count(); ++i) {
    const TCorrPoint& p = range.Point(i);
    if (!IsFinite(p.Term1) || !IsFinite(p.Term2) || !IsFinite(p.Term3)) RefuseCalibration(TCalRefusal::NonFinite);
  }
}

// The ranges are built on the scan range's own sweep; a target of another length is a
// programming error, not bad input.
void RequireTarget(const TCorrRange* target, int n) {
  if (!target || target->Count() != n) throw std::logic_error("a correction range that does not match the sweep");
}

TOwned<TCorrRange> NewRange(TCalType kind, const TScanRange& range) {
  return MakeOwned<TCorrRange>(kind, range.SweepView());
}

TScanRange& RangeOf(TChannel& channel) {
  if (!channel.Range) throw std::logic_error("a channel without a scan range");
  return *channel.Range;
}

bool IsKind(TCalType kind) { return IsCalType(static_cast<int>(kind)); }

// The response kinds and the one-port kinds address a port, the two-port kind both.
bool TakesPort(TCalType kind) { return kind != TCalType::FullTwoPort; }

// Response open or short: tracking from the one standard, directivity from the load
// when there is one.
TOwned<TCorrRange> SolveResponseReflection(TCalType kind, int port, const TComplexes& standard,
                                          const TComplexes& load, const TScanRange& range, const TCalKit& kit) {
  const int n = PointCount(range);
  const bool useLoad = !load.empty();
  RequireCount(standard, n);
  if (useLoad) RequireCount(load, n);
  TOwned<TCorrRange> out = NewRange(kind, range);
  const ISweepView& sweep = range.SweepView();
  const bool open = kind == TCalType::ResponseOpen;
  for (int i = 0; i < n; ++i) {
    const double f = sweep.GetPointFrequency(i);
    const TComplex gStd = open ? kit.GetOpenGamma(port, f) : kit.GetShortGamma(port, f);
    const TComplex gLoad = useLoad ? kit.GetLoadGamma(port, f) : TComplex();
    const TComplex mStd = standard[static_cast<std::size_t>(i)];
    const TComplex mLoad = useLoad ? load[static_cast<std::size_t>(i)] : TComplex();
    const TComplex ed = (gStd * mLoad - gLoad * mStd) / (gStd - gLoad);
    TCorrPoint& p = out->Point(i);
    p.Directivity() = ed;
    p.ReflectionTracking() = (mStd - ed) / gStd;
  }
  out->Isol = useLoad ? 1 : 0;
  RequireFinite(*out);
  return out;
}

// Response thru: tracking through the thru's transmission, isolation when measured.
TOwned<TCorrRange> SolveResponseThru(const TComplexes& thru, const TComplexes& isolation, const TScanRange& range,
                                     const TCalKit& kit) {
  const int n = PointCount(range);
  const bool useIsolation = !isolation.empty();
  RequireCount(thru, n);
  if (useIsolation) RequireCount(isolation, n);
  TOwned<TCorrRange> out = NewRange(TCalType::ResponseThru, range);
  const ISweepView& sweep = range.SweepView();
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const TComplex ex = useIsolation ? isolation[k] : TComplex();
    TCorrPoint& p = out->Point(i);
    p.Isolation() = ex;
    p.TransmissionTracking() = (thru[k] - ex) / kit.GetThruSParams(sweep.GetPointFrequency(i));
  }
  out->Isol = useIsolation ? 1 : 0;
  RequireFinite(*out);
  return out;
}

// One-path transmission of a source port whose reflection terms are already solved:
// tracking with the source match loop through the thru match, load match left at 0.
TOwned<TCorrRange> SolveOnePathTransmission(const TComplexes& thru, const TComplexes& match,
                                            const TComplexes& isolation, const TCorrRange& reflection,
                                            const TScanRange& range, const TCalKit& kit) {
  const int n = PointCount(range);
  const bool useIsolation = !isolation.empty();
  RequireCount(thru, n);
  RequireCount(match, n);
  if (useIsolation) RequireCount(isolation, n);
  TOwned<TCorrRange> out = NewRange(TCalType::OnePathTwoPort, range);
  const ISweepView& sweep = range.SweepView();
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const TCorrPoint& r = reflection.Point(i);
    const TComplex& er = r.ReflectionTracking();
    const TComplex& ed = r.Directivity();
    const TComplex& es = r.SourceMatch();
    const TComplex ex = useIsolation ? isolation[k] : TComplex();
    TCorrPoint& p = out->Point(i);
    p.Isolation() = ex;
    p.TransmissionTracking() = ((thru[k] - ex) / (TComplex(1.0) + es * (match[k] - ed) / er)) / kit.GetThruSParams(sweep.GetPointFrequency(i));
  }
  out->Isol = useIsolation ? 1 : 0;
  RequireFinite(*out);
  return out;
}

// Response kinds of entered terms: the tracking term, and term 1 when it was given. Both
// path kinds store tracking first and the directivity or isolation second.
TOwned<TCorrRange> CopyResponseTerms(TCalType kind, const TComplexes& tracking, const TComplexes& second,
                                     const TScanRange& range) {
  const int n = PointCount(range);
  const bool given = !second.empty();
  RequireCount(tracking, n);
  if (given) RequireCount(second, n);
  TOwned<TCorrRange> out = NewRange(kind, range);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    TCorrPoint& p = out->Point(i);
    p.Term1 = tracking[k];
    if (given) p.Term2 = second[k];
  }
  out->Isol = given ? 1 : 0;
  RequireFinite(*out);
  return out;
}

// Hands finished ranges to the scan range, each path freeing what its predecessor
// belonged to.
void Install(TScanRange& range, int path, TOwned<TCorrRange>& corr) { range.SetCorrRange(path, std::move(corr)); }

// The four paths of a two-port calibration (0 S11, 1 S21, 2 S12, 3 S22): all made, filled
// by `fill`, and installed only when it returns, reflections first.
template <class Fill>
void InstallFourPaths(TCalType kind, TScanRange& range, Fill&& fill) {
  TOwned<TCorrRange> paths[4];
  for (TOwned<TCorrRange>& path : paths) path = NewRange(kind, range);
  TCorrRange* const targets[4] = {paths[0].get(), paths[1].get(), paths[2].get(), paths[3].get()};
  fill(targets);
  for (int path : {0, 3, 1, 2}) Install(range, path, paths[path]);
}

}  // namespace

void TCalibrator::SolveOnePort(int port, const TComplexes& shortData, const TComplexes& openData,
                               const TComplexes& loadData, const TScanRange& range, const TCalKit& kit,
                               TCorrRange& target) {
  const int n = PointCount(range);
  RequirePort(port);
  RequireCount(shortData, n);
  RequireCount(openData, n);
  RequireCount(loadData, n);
  if (range.FOMState) RefuseCalibration(TCalRefusal::FrequencyOffset);
  RequireTarget(&target, n);

  const ISweepView& sweep = range.SweepView();
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double f = sweep.GetPointFrequency(i);
    const TComplex gs = kit.GetShortGamma(port, f);
    const TComplex go = kit.GetOpenGamma(port, f);
    const TComplex gl = kit.GetLoadGamma(port, f);
    const TComplex ms = shortData[k];
    const TComplex mo = openData[k];
    const TComplex ml = loadData[k];
    const TOnePortSolution t = SolveOnePortPoint(ms, mo, ml, gs, go, gl);
    TCorrPoint& p = target.Point(i);
    p.ReflectionTracking() = t.ER;
    p.Directivity() = t.ED;
    p.SourceMatch() = Reciprocal(go) - t.ER / (mo - t.ED);
  }
  RequireFinite(target);
}

void TCalibrator::SolveTwoPort(const TTwoPortStandards& s, const TScanRange& range, const TCalKit& kit,
                               TCorrRange* const targets[4]) {
  const int n = PointCount(range);
  for (int path = 0; path < 4; ++path) RequireTarget(targets[path], n);

  SolveOnePort(0, OrEmpty(s.Short[0]), OrEmpty(s.Open[0]), OrEmpty(s.Load[0]), range, kit, *targets[0]);
  SolveOnePort(1, OrEmpty(s.Short[1]), OrEmpty(s.Open[1]), OrEmpty(s.Load[1]), range, kit, *targets[3]);

  // Isolation from one direction alone would leave the other uncorrected: both or none.
  const bool useIsolation = Given(s.Isolation[0]) && Given(s.Isolation[1]);
  RequireCount(s.ThruTrans[0], n);
  RequireCount(s.ThruTrans[1], n);
  RequireCount(s.ThruMatch[0], n);
  RequireCount(s.ThruMatch[1], n);
  if (useIsolation) {
    RequireCount(s.Isolation[0], n);
    RequireCount(s.Isolation[1], n);
  }

  const ISweepView& sweep = range.SweepView();
  const TComplex one(1.0);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double f = sweep.GetPointFrequency(i);
    const TComplex t = kit.GetThruSParams(f);
    const TComplex r = kit.GetThruReflection(f);
    const TComplex t2 = t * t;
    const TComplex r2 = r * r;
    // Direction 0 drives port 0 into path 1 (S21), direction 1 port 1 into path 2 (S12).
    for (int dir = 0; dir < 2; ++dir) {
      const TCorrPoint& refl = targets[ReflectionPath(dir)]->Point(i);
      const TComplex& er = refl.ReflectionTracking();
      const TComplex& ed = refl.Directivity();
      const TComplex& es = refl.SourceMatch();
      const TComplex mm = (*s.ThruMatch[dir])[k] - ed;
      const TComplex mt = (*s.ThruTrans[dir])[k];
      const TComplex ex = useIsolation ? (*s.Isolation[dir])[k] : TComplex();
      // The load match seen through the thru, undone through the source port's terms and
      // the thru's own reflection and transmission.
      const TComplex el = (mm * (one - es * r) - er * r) / (er * (t2 - r2) - (es * r2 - es * t2 - r) * mm);
      // The tracking with the whole mismatch loop of source match, thru and load match.
      const TComplex et = (mt - ex) * (one - es * r - el * r - es * el * t2 + es * el * r2) / t;
      TCorrPoint& p = targets[TransmissionPath(dir)]->Point(i);
      p.TransmissionTracking() = et;
      p.Isolation() = ex;
      p.LoadMatch() = el;
    }
  }
  targets[1]->Isol = useIsolation ? 1 : 0;
  targets[2]->Isol = useIsolation ? 1 : 0;
  RequireFinite(*targets[1]);
  RequireFinite(*targets[2]);
}

void TCalibrator::CopyOnePortTerms(const TComplexes& er, const TComplexes& ed, TCorrRange& target,
                                   const TScanRange& range, const TComplexes& es) {
  const int n = PointCount(range);
  RequireCount(er, n);
  RequireCount(ed, n);
  RequireCount(es, n);
  RequireTarget(&target, n);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    TCorrPoint& p = target.Point(i);
    p.ReflectionTracking() = er[k];
    p.Directivity() = ed[k];
    p.SourceMatch() = es[k];
  }
  RequireFinite(target);
}

void TCalibrator::CopyTwoPortTerms(const TTwoPortTerms& t, const TScanRange& range, TCorrRange* const targets[4]) {
  const int n = PointCount(range);
  for (int path = 0; path < 4; ++path) RequireTarget(targets[path], n);

  CopyOnePortTerms(OrEmpty(t.ER[0]), OrEmpty(t.ED[0]), *targets[0], range, OrEmpty(t.ES[0]));
  CopyOnePortTerms(OrEmpty(t.ER[1]), OrEmpty(t.ED[1]), *targets[3], range, OrEmpty(t.ES[1]));

  const bool useIsolation = Given(t.EX[0]) && Given(t.EX[1]);
  RequireCount(t.ET[0], n);
  RequireCount(t.ET[1], n);
  RequireCount(t.EL[0], n);
  RequireCount(t.EL[1], n);
  if (useIsolation) {
    RequireCount(t.EX[0], n);
    RequireCount(t.EX[1], n);
  }
  for (int dir = 0; dir < 2; ++dir) {
    TCorrRange& target = *targets[TransmissionPath(dir)];
    for (int i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      TCorrPoint& p = target.Point(i);
      p.TransmissionTracking() = (*t.ET[dir])[k];
      p.LoadMatch() = (*t.EL[dir])[k];
      if (useIsolation) p.Isolation() = (*t.EX[dir])[k];
    }
    target.Isol = useIsolation ? 1 : 0;
    RequireFinite(target);
  }
}

void TCalibrator::ApplyCalibration(TChannel* channel, TCalType kind, std::uint8_t port) {
  channel = Measured(channel);
  if (!IsKind(kind)) return;
  if (TakesPort(kind)) RequirePort(port);
  // A running measurement restores the channel when it ends; ending it first keeps that
  // restore from undoing the new terms, and the counts are compared with the sweep the
  // channel really has.
  EndRunningMeasurement();

  TScanRange& range = RangeOf(*channel);
  TCalData& data = CalDataOf(*channel->CalData);
  const TCalKit& kit = ActiveCalKit();
  const int p = port;

  switch (kind) {
    case TCalType::ResponseThru: {
      TOwned<TCorrRange> trans = SolveResponseThru(data.ThruTransData[p], data.IsolationData[p], range, kit);
      Install(range, TransmissionPath(p), trans);
      data.ClearResponseThru(p);
      break;
    }
    case TCalType::ResponseOpen: {
      TOwned<TCorrRange> refl = SolveResponseReflection(kind, p, data.OpenData[p], data.LoadData[p], range, kit);
      Install(range, ReflectionPath(p), refl);
      data.ClearResponseOpen(p);
      break;
    }
    case TCalType::ResponseShort: {
      TOwned<TCorrRange> refl = SolveResponseReflection(kind, p, data.ShortData[p], data.LoadData[p], range, kit);
      Install(range, ReflectionPath(p), refl);
      data.ClearResponseShort(p);
      break;
    }
    case TCalType::FullOnePort: {
      TOwned<TCorrRange> refl = NewRange(kind, range);
      SolveOnePort(p, data.ShortData[p], data.OpenData[p], data.LoadData[p], range, kit, *refl);
      Install(range, ReflectionPath(p), refl);
      data.ClearOnePort(p);
      break;
    }
    case TCalType::OnePathTwoPort: {
      TOwned<TCorrRange> refl = NewRange(kind, range);
      SolveOnePort(p, data.ShortData[p], data.OpenData[p], data.LoadData[p], range, kit, *refl);
      TOwned<TCorrRange> trans = SolveOnePathTransmission(data.ThruTransData[p], data.ThruMatchData[p],
                                                          data.IsolationData[p], *refl, range, kit);
      Install(range, ReflectionPath(p), refl);
      Install(range, TransmissionPath(p), trans);
      data.ClearOnePath(p);
      break;
    }
    case TCalType::FullTwoPort: {
      TTwoPortStandards standards;
      for (int k = 0; k < 2; ++k) {
        standards.Short[k] = &data.ShortData[k];
        standards.Open[k] = &data.OpenData[k];
        standards.Load[k] = &data.LoadData[k];
        standards.ThruTrans[k] = &data.ThruTransData[k];
        standards.ThruMatch[k] = &data.ThruMatchData[k];
        standards.Isolation[k] = &data.IsolationData[k];
      }
      InstallFourPaths(kind, range,
                       [&](TCorrRange* const targets[4]) { SolveTwoPort(standards, range, kit, targets); });
      data.ClearTwoPort();
      break;
    }
  }
}

void TCalibrator::ApplyCoefficients(TChannel* channel, TCalType kind, std::uint8_t port) {
  channel = Measured(channel);
  if (!IsKind(kind)) return;
  if (TakesPort(kind)) RequirePort(port);
  EndRunningMeasurement();

  TScanRange& range = RangeOf(*channel);
  TCalData& data = CalDataOf(*channel->CalData);
  const int p = port;

  switch (kind) {
    case TCalType::ResponseThru: {
      TOwned<TCorrRange> trans = CopyResponseTerms(kind, data.CoefET[p], data.CoefEX[p], range);
      Install(range, TransmissionPath(p), trans);
      break;
    }
    case TCalType::ResponseOpen:
    case TCalType::ResponseShort: {
      TOwned<TCorrRange> refl = CopyResponseTerms(kind, data.CoefER[p], data.CoefED[p], range);
      Install(range, ReflectionPath(p), refl);
      break;
    }
    case TCalType::FullOnePort: {
      TOwned<TCorrRange> refl = NewRange(kind, range);
      CopyOnePortTerms(data.CoefER[p], data.CoefED[p], *refl, range, data.CoefES[p]);
      Install(range, ReflectionPath(p), refl);
      break;
    }
    case TCalType::OnePathTwoPort: {
      TOwned<TCorrRange> refl = NewRange(kind, range);
      CopyOnePortTerms(data.CoefER[p], data.CoefED[p], *refl, range, data.CoefES[p]);
      TOwned<TCorrRange> trans = CopyResponseTerms(kind, data.CoefET[p], data.CoefEX[p], range);
      Install(range, ReflectionPath(p), refl);
      Install(range, TransmissionPath(p), trans);
      break;
    }
    case TCalType::FullTwoPort: {
      TTwoPortTerms terms;
      for (int k = 0; k < 2; ++k) {
        terms.ER[k] = &data.CoefER[k];
        terms.ED[k] = &data.CoefED[k];
        terms.ES[k] = &data.CoefES[k];
        terms.ET[k] = &data.CoefET[k];
        terms.EL[k] = &data.CoefEL[k];
        terms.EX[k] = &data.CoefEX[k];
      }
      InstallFourPaths(kind, range,
                       [&](TCorrRange* const targets[4]) { CopyTwoPortTerms(terms, range, targets); });
      break;
    }
  }
  data.ClearCoefficients();
}

[[noreturn]] void RefuseCalibration(TCalRefusal reason) { throw ECalibrationRefused(reason); }

const TCalKit& ActiveCalKit() {
  const TCalKitsDM* store = GetCalKitStore();
  const TCalKit* kit = store ? store->GetKit(store->ActiveKitIndex) : nullptr;
  if (!kit) throw std::logic_error("no calibration kit store is installed");
  return *kit;
}

TOnePortSolution SolveOnePortPoint(const TComplex& ms, const TComplex& mo, const TComplex& ml, const TComplex& gs,
                                   const TComplex& go, const TComplex& gl) {
  // ED + ER G / (1 - ES G) = M for the three standards, as a linear system in ED, ES and
  // ED ES - ER solved by Cramer's rule.
  const TComplex d = ml * gl * go - ml * gl * gs + mo * gs * go - ms * gs * go - mo * gl * go + ms * gl * gs;
  TOnePortSolution t;
  t.ED = (ml * mo * gs * go - ml * ms * gs * go - ml * mo * gl * gs + ml * ms * gl * go - mo * ms * gl * go +
          mo * ms * gl * gs) /
         d;
  t.ER = (ms - t.ED) * (go - gs) * (mo - t.ED) / (gs * go * (mo - ms));
  return t;
}
