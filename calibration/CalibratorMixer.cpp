// The mixer calibrations: the scalar mixer's power steps and its frequency-offset
// corrections, and the vector mixer's characterisation as a two-port network.
//
// Both are whole or nothing: every count, every term and every factor is checked before
// anything is written, installed or cleared, so a refused request leaves the channel's
// corrections, its de-embedding and the collected data as they were.
#include "calibration/CalibratorMixer.h"

#include <cmath>
#include <string>
#include <utility>

#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "calibration/CalibratorGuard.h"
#include "calibration/CalibratorHost.h"
#include "calibration/CalibratorSupport.h"
#include "core/ComplexMath.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/FixtureImport.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/ranges/Touchstone.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/WarningBeeper.h"

namespace {

// Below this the kit models are not evaluated: the standards' frequency is raised to it.
constexpr double MinStandardFrequency = 3e5;  // Hz

// The frequency the standards on the mixer's far side see, from the analyzer's f.
double StandardFrequency(double f, double lo, std::uint8_t relation) {
  double fs = 0;
  switch (relation) {
    case 0: fs = f + lo; break;
    case 1: fs = f - lo; break;
    default: fs = lo - f; break;
  }
  return fs < MinStandardFrequency ? MinStandardFrequency : fs;
}

// The three-term model of the mixer's port, solved as the one-port calibration solves
// it, with the source match in the form that needs no reciprocal of the open.
struct TOnePortTerms {
  TComplex ER, ED, ES;
};

TOnePortTerms MixerTerms(const TComplex& ms, const TComplex& mo, const TComplex& ml, const TComplex& gs,
                         const TComplex& go, const TComplex& gl) {
  const TOnePortSolution s = SolveOnePortPoint(ms, mo, ml, gs, go, gl);
  TOnePortTerms t{s.ER, s.ED, {}};
  t.ES = ((mo - t.ED) - t.ER * go) / (go * (mo - t.ED));
  return t;
}

}  // namespace

void TCalibrator::SaveMixerS2P(TChannel* channel, const std::string& fileName) {
  channel = Measured(channel);
  if (!channel || !channel->Range) RefuseCalibration(TCalRefusal::NoChannel);
  // A measurement still running would restore its snapshot later and drop the
  // de-embedding switched on here.
  EndRunningMeasurement();
  TScanRange& range = *channel->Range;
  TCalData& data = CalDataOf(*channel->CalData);
  const TCalKit& kit = ActiveCalKit();
  const int port = data.VMCPort;
  if (port != 0 && port != 1) RefuseCalibration(TCalRefusal::BadPort);
  // An infinite LO would put every standard at the lowest frequency and still give
  // finite terms: refused like any other unusable setting.
  const double lo = data.VMCLOFrequency;
  const std::uint8_t relation = data.VMCIFFrequency;
  if (!std::isfinite(lo) || relation > 2) RefuseCalibration(TCalRefusal::BadRequest);

  const int n = range.Count();
  const TComplexes& shorts = data.VMCShort[port];
  const TComplexes& opens = data.VMCOpen[port];
  const TComplexes& loads = data.VMCLoad[port];
  for (const TComplexes* v : {&shorts, &opens, &loads})
    if (static_cast<int>(v->size()) != n) RefuseCalibration(TCalRefusal::CountMismatch);

  TDoubles freq(static_cast<std::size_t>(n));
  TComplexes ed(freq.size()), tracking(freq.size()), es(freq.size());
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    freq[k] = range.ScanPoint(i)->Frequency;
    const double fs = StandardFrequency(freq[k], lo, relation);
    const TOnePortTerms t = MixerTerms(shorts[k], opens[k], loads[k], kit.GetShortGamma(port, fs),
                                       kit.GetOpenGamma(port, fs), kit.GetLoadGamma(port, fs));
    if (!IsFinite(t.ER) || !IsFinite(t.ED) || !IsFinite(t.ES)) RefuseCalibration(TCalRefusal::NonFinite);
    ed[k] = t.ED;
    tracking[k] = t.ER;
    es[k] = t.ES;
  }
  // A reciprocal network: both transmissions are the root of the tracking, continuous
  // along the sweep.
  ComplexSqrtUnwrapped(tracking);

  const std::string text = port == 0 ? S2PFileText(GetSystemZ0(), freq, ed, tracking, tracking, es)
                                     : S2PFileText(GetSystemZ0(), freq, es, tracking, tracking, ed);
  // Saved into the fixture folder (the dialog's own), the file may be one another
  // channel, port or branch reads its network from: replaced, that network would change
  // at its next recall. Such a file with other bytes is refused before anything is
  // written, as the fixture file keys refuse to copy over it. The step's own port is no
  // other user when it takes the file.
  RefuseSaveOverFixtureFile(
      fileName,
      [&] {
        return CalibratorHost
                   ? CalibratorHost->FixtureFileUser(fileName, data.VMCSetupOption ? &range : nullptr, false, port)
                   : std::string();
      },
      [&] { return text; });
  SaveFileBytes(fileName, text);

  if (data.VMCSetupOption) {
    // The file just written is read back as any chosen fixture file: a network that does
    // not read back, or would replace one in use under its name, is refused, and the
    // port's de-embedding and the collected standards stay as they were.
    TFixtParam network;
    const std::string bareName = ImportFixtureFile(fileName, [&](const TFixtureFile& file) {
      const std::string refused = ReadChosenFixtureNetwork(network, file, [&] {
        return CalibratorHost ? CalibratorHost->FixtureFileUser(file.Target, &range, false, port) : std::string();
      });
      if (!refused.empty()) throw ECalibrationRefused(TCalRefusal::NoNetwork, refused);
    });
    range.TakeDeembNetwork(port, std::move(network), bareName);
    range.SetDeembEnabled(port, true);
  }
  data.ClearVectorMixer(port);
}

// ---- Scalar mixer: power steps ----------------------------------------------------------------

void TCalibrator::MeasureMixerPower(TChannel* channel, int port, int freqIndex) {
  channel = Measured(channel);
  if (freqIndex < 0) return;
  if (!channel || !channel->Range) RefuseCalibration(TCalRefusal::NoChannel);
  if (port < 0 || port > 1) RefuseCalibration(TCalRefusal::BadPort);
  if (freqIndex > 1) RefuseCalibration(TCalRefusal::BadRequest);
  EndRunningMeasurement();
  PrepareChannel(channel, freqIndex, true, false, true, false);
  TMeasurementGuard guard(*this);
  channel->SetTraceCount(3);
  channel->Trace(0)->SetParameter(port == 0 ? MeasParam::S11 : MeasParam::S22);
  channel->Trace(1)->SetParameter(port == 0 ? MeasParam::R1 : MeasParam::R2);
  channel->SetActiveTrace(2);

  if (RunPowerMeter(*this, channel, port, guard) != TPowerRunResult::Measured) return;

  const TScanRange& range = *channel->Range;
  const int n = range.Count();
  const auto p = static_cast<std::size_t>(port);
  TCalData& data = CalDataOf(*channel->CalData);
  for (int f = 0; f < 2; ++f) {
    if (FOMActive && f != freqIndex) continue;
    TDoubles& power = data.GetSMCPowerData(port, f);
    TComplexes& reflection = data.GetSMCReflData(port, f);
    TDoubles& reference = data.GetSMCRefRcvData(port, f);
    power.resize(static_cast<std::size_t>(n));
    reflection.resize(power.size());
    reference.resize(power.size());
    for (int i = 0; i < n; ++i) {
      const TScanPoint& point = *range.ScanPoint(i);
      const auto k = static_cast<std::size_t>(i);
      power[k] = point.PowerSensor[p];
      reflection[k] = port == 0 ? point.RawS11 : point.RawS22;
      reference[k] = port == 0 ? point.R1Value : point.R2Value;
    }
  }
  if (data.OnChange) data.OnChange(this);
  EndMeasurement();
  guard.Dismiss();
  BeepComplete();
}

// ---- Scalar mixer: the frequency-offset corrections -------------------------------------------

namespace {

// What one frequency index contributes: the two-port terms solved over the sweep of the
// port whose frequencies the index names, that port's frequency-offset range on the same
// points, and per port the power step's reflection corrected with these terms and the
// source match the power meter saw.
struct TScalarMixerIndex {
  TOwned<TCorrRange> Paths[4];
  TOwned<TFOMCorrRange> Offset;
  TComplexes Gamma[2];
  TComplexes SourceMatch[2];
};

void CorrectPowerSteps(const TScanRange& range, const TCalData& data, int b, TScalarMixerIndex& out) {
  for (int p = 0; p < 2; ++p) {
    const TComplexes& measured = data.SMCReflData[p][b];
    const TCorrRange& refl = *out.Paths[ReflectionPath(p)];
    if (measured.empty()) continue;
    if (static_cast<int>(measured.size()) != refl.Count()) RefuseCalibration(TCalRefusal::CountMismatch);
    for (int i = 0; i < refl.Count(); ++i) {
      const TCorrPoint& t = refl.Point(i);
      const TComplex m = measured[static_cast<std::size_t>(i)];
      const TComplex divisor = t.SourceMatch() * (m - t.Directivity()) + t.ReflectionTracking();
      out.Gamma[p].push_back(divisor.Re == 0 && divisor.Im == 0 ? m : (m - t.Directivity()) / divisor);
      TComplex match = t.SourceMatch();
      if (range.SystemCorrection) {
        // The factory correction already removed the instrument's own source match: the
        // meter saw it through the user terms.
        const TComplex x = range.ScanPoint(i)->SysSourceMatch[static_cast<std::size_t>(p)];
        match = t.SourceMatch() + x * t.ReflectionTracking() / (TComplex(1.0) - x * t.Directivity());
      }
      out.SourceMatch[p].push_back(match);
    }
  }
}

}  // namespace

void TCalibrator::ApplyScalarMixerCal(TChannel* channel) {
  channel = Measured(channel);
  if (!channel || !channel->Range) RefuseCalibration(TCalRefusal::NoChannel);
  // A running measurement holds a snapshot, maybe of another channel, that preparing
  // would otherwise reuse and restore into this one.
  EndRunningMeasurement();
  const TCalKit& kit = ActiveCalKit();
  TCalData& data = CalDataOf(*channel->CalData);

  TScalarMixerIndex at[2];
  for (int b = 0; b < 2; ++b) {
    PrepareChannel(channel, b, false, false, true, false);
    TMeasurementGuard guard(*this);
    const TScanRange& range = *channel->Range;
    TScalarMixerIndex& x = at[b];
    TCorrRange* targets[4];
    for (int path = 0; path < 4; ++path) {
      x.Paths[path] = MakeOwned<TCorrRange>(TCalType::FullTwoPort, range.SweepView());
      targets[path] = x.Paths[path].get();
    }
    x.Offset = MakeOwned<TFOMCorrRange>(range.SweepView());
    TTwoPortStandards standards;
    for (int p = 0; p < 2; ++p) {
      standards.Short[p] = &data.SMCShortData[p][b];
      standards.Open[p] = &data.SMCOpenData[p][b];
      standards.Load[p] = &data.SMCLoadData[p][b];
      standards.ThruTrans[p] = &data.SMCThruTransData[p][b];
      standards.ThruMatch[p] = &data.SMCThruMatchData[p][b];
    }
    SolveTwoPort(standards, range, kit, targets);
    CorrectPowerSteps(range, data, b, x);
    EndMeasurement();
    guard.Dismiss();
  }

  for (int q = 0; q < 2; ++q) {
    const int o = 1 - q;
    TFOMCorrRange& own = *at[q].Offset;
    own.TransmissionValid = 0;
    const TCorrRange& refl = *at[q].Paths[ReflectionPath(q)];
    const TCorrRange& into = *at[q].Paths[CalPath(o, q)];  // the transmission that ends at q
    const TCorrRange& out = *at[o].Paths[CalPath(q, o)];   // the transmission from q to o
    const int n = own.Count();
    if (refl.Count() != n || into.Count() != n || out.Count() != n || at[o].Offset->Count() != n)
      RefuseCalibration(TCalRefusal::CountMismatch);
    for (int i = 0; i < n; ++i) {
      TFOMCorrPoint& point = own.Point(i);
      point.ReflectionTracking() = refl.Point(i).ReflectionTracking();
      point.Directivity() = refl.Point(i).Directivity();
      point.SourceMatch() = refl.Point(i).SourceMatch();
      point.Term4 = into.Point(i).LoadMatch();
      if (!IsFinite(point.Term1) || !IsFinite(point.Term2) || !IsFinite(point.Term3) || !IsFinite(point.Term4))
        RefuseCalibration(TCalRefusal::NonFinite);
    }
  }
  for (int q = 0; q < 2; ++q) {
    const int o = 1 - q;
    const TDoubles* power[2] = {&data.SMCPowerData[q][0], &data.SMCPowerData[q][1]};
    const TComplexes* reflection[2] = {&data.SMCReflData[q][0], &data.SMCReflData[q][1]};
    const TDoubles* reference[2] = {&data.SMCRefRcvData[q][0], &data.SMCRefRcvData[q][1]};
    bool present = true;
    for (int f = 0; f < 2; ++f) present = present && !power[f]->empty() && !reflection[f]->empty() && !reference[f]->empty();
    if (!present) continue;
    const int n = at[q].Offset->Count();
    for (int f = 0; f < 2; ++f)
      for (std::size_t size : {power[f]->size(), reflection[f]->size(), reference[f]->size()})
        if (static_cast<int>(size) != n) RefuseCalibration(TCalRefusal::CountMismatch);
    const TCorrRange& out = *at[o].Paths[CalPath(q, o)];
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      // What the port delivered to the meter at its own frequency and at the other's.
      auto delivered = [&](int f) {
        const TComplex mismatch = TComplex(1.0) - at[f].SourceMatch[q][k] * at[f].Gamma[q][k];
        return std::sqrt((*power[f])[k]) * mismatch.Abs() / (*reference[f])[k];
      };
      const double source = delivered(q);
      const double receiver = out.Point(i).TransmissionTracking().Abs() / delivered(o);
      if (!IsUsableFactor(source) || !IsUsableFactor(receiver)) RefuseCalibration(TCalRefusal::NonFinite);
      at[q].Offset->Point(i).Factor1 = source;
      at[o].Offset->Point(i).Factor2 = receiver;
    }
    at[q].Offset->TransmissionValid = 1;
  }

  TScanRange& range = *channel->Range;
  // Installing a port frees both ports' earlier ranges only when that port had one: a
  // range left at port 2 alone would otherwise take the new port-1 range with it.
  if (range.FOMCorrRange[1]) range.SetFOMCorrRange(1, {});
  range.SetFOMCorrRange(0, std::move(at[0].Offset));
  range.SetFOMCorrRange(1, std::move(at[1].Offset));
  data.ClearScalarMixer();
}
