// Applies a scalar mixer calibration through the calibrator for an outside checker, on a
// channel in frequency-offset mode whose port 2 is offset. Numbers go in and out as
// locale-free shortest round-trip text.
//
//   scalar_mixer_probe <empty data root>
//     stdin  "n start stop offset systemCorrection" (Hz; 1 turns the factory correction
//            on); then "X0re X0im X1re X1im", the factory source match of port 1 and 2 at
//            every frequency; then for F = 0 and 1 and every point a line of the twelve
//            error terms, re im each, in the order ER ED ES (S11), ET EX EL (S21),
//            ET EX EL (S12), ER ED ES (S22); then for port 0 and 1 and F = 0 and 1 a line
//            with the count of the power step (0 or n) followed by that many lines
//            "P Gre Gim Rref": the meter's watts, the reflection the meter presents and the
//            reference receiver.
//     The standards at F are those of the active kit at the F port's frequency seen through
//     F's terms; the power step's stored reflection is G seen through the same terms.
//     stdout per port "port q <transmission valid> <points>" and a line per point
//            "stimulus ER ED ES EL factor1 factor2" (complex terms as re im), or
//            "error <code>".
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "engine/sweep/ServiceSettings.h"
#include "engine/power/Synthez716.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/ProbeText.h"
#include "traces/Channel.h"

namespace {

using Probe::Text;

std::vector<double> ReadLine(std::size_t count) {
  std::string line;
  if (!std::getline(std::cin, line)) std::exit(2);
  const std::vector<double> numbers = Probe::ReadNumbers(line);
  if (numbers.size() != count) std::exit(2);
  return numbers;
}

// One point's terms by path: ER ED ES on 0 and 3, ET EX EL on 1 and 2.
struct TTerms {
  TComplex T[4][3];
};

TComplex Reflect(const TComplex* e, const TComplex& g) { return e[1] + e[0] * g / (TComplex(1.0) - e[2] * g); }

// What the analyzer reads of a thru (reflection r, transmission t) through the terms.
void MeasureThru(const TTerms& e, const TComplex& r, const TComplex& t, TComplex m[4]) {
  const TComplex one(1.0);
  const TComplex delta = r * r - t * t;
  const TComplex fwd = one - e.T[0][2] * r - e.T[1][2] * r + e.T[0][2] * e.T[1][2] * delta;
  const TComplex rev = one - e.T[3][2] * r - e.T[2][2] * r + e.T[3][2] * e.T[2][2] * delta;
  m[0] = e.T[0][1] + e.T[0][0] * (r - e.T[1][2] * delta) / fwd;
  m[1] = e.T[1][1] + e.T[1][0] * t / fwd;
  m[3] = e.T[3][1] + e.T[3][0] * (r - e.T[2][2] * delta) / rev;
  m[2] = e.T[2][1] + e.T[2][0] * t / rev;
}

int Run(const std::string& root) {
  SetDataRoot(root);
  TAppContext& context = TAppContext::Instance();
  FakeClock clock;
  ManualEventLoop loop(clock);
  context.Install(std::make_unique<TResourceTable>(KvezoResources()));
  context.Install(std::make_unique<TInstrumentConfig>(TInstrumentConfig::Load()));
  context.Attach<IEventLoop>(&loop);
  context.Attach<IClock>(&clock);
  context.Install(std::make_unique<TLang>())->UsesEnglish = 1;
  context.Install(std::make_unique<TServiceSettings>());
  InstallCalDataFactory();
  TDevice* device = context.Install(std::make_unique<TDevice>());
  device->DataModuleCreate();
  device->SetModelIndex(3);
  TScannerModule* module = context.Install(std::make_unique<TScannerModule>());
  module->DataModuleCreate();
  TPowerModule* power = context.Install(std::make_unique<TPowerModule>());
  power->DataModuleCreate();
  context.Install(std::make_unique<TSynt716>());
  TCalKitsDM* kits = context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
  kits->DataModuleCreate();

  const std::vector<double> sweep = ReadLine(5);
  const int n = static_cast<int>(sweep[0]);
  const std::vector<double> x = ReadLine(4);
  power->SystemGrid = {1e5, 1e10};
  for (int p = 0; p < 2; ++p) {
    const TComplex match(x[2 * p], x[2 * p + 1]);
    power->SystemCalPresent[p] = 1;
    power->SysTracking[p] = {TComplex(1.0), TComplex(1.0)};
    power->SysDirectivity[p] = {TComplex(), TComplex()};
    power->SysSourceMatch[p] = {match, match};
    power->SysTransmission[p] = {TComplex(1.0), TComplex(1.0)};
  }

  TOwned<TChannel> channel(CreateFObject<TChannel>(nullptr, module->Scanner.get()));
  TScanRange& range = *channel->Range;
  range.BeginUpdate();
  range.SetSweepType(TSweepType::Linear);
  range.SetStartFrequency(sweep[1]);
  range.SetStopFrequency(sweep[2]);
  range.SetPoints(n);
  range.SetFOMOffset(1, sweep[3]);
  range.SetFOMState(true);
  range.SetSystemCorrection(sweep[4] != 0);
  range.EndUpdate();
  if (range.Count() != n) return 3;

  TCalData& data = CalDataOf(*channel->CalData);
  const TCalKit& kit = *kits->GetActiveKit();
  std::vector<TTerms> terms[2];
  for (int f = 0; f < 2; ++f) {
    for (int p = 0; p < 2; ++p)
      for (TComplexes* v : {&data.SMCShortData[p][f], &data.SMCOpenData[p][f], &data.SMCLoadData[p][f],
                            &data.SMCThruTransData[p][f], &data.SMCThruMatchData[p][f]})
        v->resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const std::vector<double> v = ReadLine(24);
      TTerms e;
      for (int k = 0; k < 12; ++k) e.T[k / 3][k % 3] = TComplex(v[2 * k], v[2 * k + 1]);
      terms[f].push_back(e);
      const double hz = range.GetPortPointFrequency(f, i);
      const auto j = static_cast<std::size_t>(i);
      for (int p = 0; p < 2; ++p) {
        const TComplex* refl = e.T[p ? 3 : 0];
        data.SMCShortData[p][f][j] = Reflect(refl, kit.GetShortGamma(p, hz));
        data.SMCOpenData[p][f][j] = Reflect(refl, kit.GetOpenGamma(p, hz));
        data.SMCLoadData[p][f][j] = Reflect(refl, kit.GetLoadGamma(p, hz));
      }
      TComplex m[4];
      MeasureThru(e, kit.GetThruReflection(hz), kit.GetThruSParams(hz), m);
      data.SMCThruMatchData[0][f][j] = m[0];
      data.SMCThruTransData[0][f][j] = m[1];
      data.SMCThruTransData[1][f][j] = m[2];
      data.SMCThruMatchData[1][f][j] = m[3];
    }
  }
  for (int p = 0; p < 2; ++p) {
    for (int f = 0; f < 2; ++f) {
      const int count = static_cast<int>(ReadLine(1)[0]);
      if (count != 0 && count != n) return 2;
      for (int k = 0; k < count; ++k) {
        const std::vector<double> s = ReadLine(4);
        data.SMCPowerData[p][f].push_back(s[0]);
        data.SMCReflData[p][f].push_back(Reflect(terms[f][static_cast<std::size_t>(k)].T[p ? 3 : 0], TComplex(s[1], s[2])));
        data.SMCRefRcvData[p][f].push_back(s[3]);
      }
    }
  }

  TCalibrator calibrator;
  try {
    calibrator.ApplyScalarMixerCal(channel.get());
  } catch (const ECommandError& e) {
    std::cout << "error " << e.Code << "\n";
    return 0;
  }
  for (int q = 0; q < 2; ++q) {
    const TFOMCorrRange* r = range.FOMCorrRange[q].get();
    if (!r) return 4;
    std::cout << "port " << q << " " << int(r->TransmissionValid) << " " << r->Count() << "\n";
    for (int i = 0; i < r->Count(); ++i) {
      const TFOMCorrPoint& p = r->Point(i);
      std::cout << Text(p.Stimulus) << " " << Text(p.Term1) << " " << Text(p.Term2) << " " << Text(p.Term3) << " "
                << Text(p.Term4) << " " << Text(p.Factor1) << " " << Text(p.Factor2) << "\n";
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int result = 2;
  if (argc == 2) result = Run(argv[1]);
  else std::cerr << "usage: scalar_mixer_probe <empty data root>\n";
  TAppContext::Instance().Reset();
  return result;
}
