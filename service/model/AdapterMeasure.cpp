/*
 * Works out an adapter's S-parameters from three measured reflection standards and saves them as a
 * two-port file. SaveAdapterFile drives the work: SolveAdapter checks the channel's data, calls
 * SolveAdapterPoint for each frequency, then takes the square root over the whole sweep. The mode
 * flag and the soft key's title link are switched together by StartAdapterMode and
 * StopAdapterMode. A successful save or unusable standards end the mode, while a file error leaves
 * it on for another try.
 */
#include "service/model/AdapterMeasure.h"

#include <cmath>
#include <complex>

#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "core/ComplexMath.h"
#include "core/FileIO.h"
#include "core/FixtureImport.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/ScanRange.h"
#include "engine/ranges/Touchstone.h"
#include "engine/sweep/ServiceSettings.h"
#include "platform/OperatorNotifier.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

using TAdapterComplex = std::complex<double>;

TAdapterComplex ToStd(const TComplex& z) { return {z.Re, z.Im}; }
TComplex FromStd(const TAdapterComplex& z) { return {z.real(), z.imag()}; }
bool AdapterFinite(const TAdapterComplex& z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

}  // namespace

std::optional<TAdapterTerms> SolveAdapterPoint(const TComplex& gsIn, const TComplex& goIn, const TComplex& glIn,
                                               const TComplex& msIn, const TComplex& moIn, const TComplex& mlIn) {
  const TAdapterComplex gs = ToStd(gsIn), go = ToStd(goIn), gl = ToStd(glIn);
  const TAdapterComplex ms = ToStd(msIn), mo = ToStd(moIn), ml = ToStd(mlIn);
  const TAdapterComplex zero(0, 0);
  // Multiplied out, the error box equation is linear: m = e00 + G m e11 + G (e10e01 - e00 e11), so
  // three standards fix three unknowns. With Gs = -1, Go = 1, Gl = 0 and ms = -0.7, mo = 0.9, ml =
  // 0.1, den is 1.6 and e00 is 0.1; below, e10e01 becomes 2 * 0.8 * -0.8 / -1.6 = 0.8 and e11
  // becomes 1 - 0.8 / 0.8 = 0.
  const TAdapterComplex den = gs * go * (ms - mo) + go * gl * (mo - ml) + gl * gs * (ml - ms);
  if (den == zero) return std::nullopt;
  const TAdapterComplex e00 = (gs * go * ml * (ms - mo) + go * gl * ms * (mo - ml) + gl * gs * mo * (ml - ms)) / den;
  const TAdapterComplex trackingDen = go * gs * (mo - ms);
  // These are the divisors of the next two steps, tested for exact zero only.
  if (trackingDen == zero || go == zero || mo - e00 == zero) return std::nullopt;
  const TAdapterComplex e10e01 = (go - gs) * (mo - e00) * (ms - e00) / trackingDen;
  const TAdapterComplex e11 = TAdapterComplex(1, 0) / go - e10e01 / (mo - e00);
  // A tiny divisor can still overflow, and NaN input passes the comparisons with zero; both are
  // stopped here.
  if (!AdapterFinite(e00) || !AdapterFinite(e10e01) || !AdapterFinite(e11)) return std::nullopt;
  return TAdapterTerms{FromStd(e00), FromStd(e11), FromStd(e10e01)};
}

TAdapterSolve SolveAdapter(TChannel& channel, TAdapterTracks& tracks) {
  // Emptied first, so a failed solve cannot leave tracks of an earlier one behind.
  tracks = {};
  if (!channel.Range || !channel.CalData) return TAdapterSolve::Incomplete;
  TCalData& data = CalDataOf(*channel.CalData);
  const int a = data.PortRefl;
  // The port counts from zero, and only the two ports of the resulting file are accepted.
  if (a != 0 && a != 1) return TAdapterSolve::Incomplete;
  const ISweepView& sweep = channel.Range->SweepView();
  const int n = sweep.GetPointCount();
  const TComplexes& ms = data.GetShortData(a);
  const TComplexes& mo = data.GetOpenData(a);
  const TComplexes& ml = data.GetLoadData(a);
  const auto size = static_cast<std::size_t>(n);
  // A standard that is unmeasured, or was taken with another number of points, fails here, so the
  // loop can index all three arrays by the sweep's points.
  if (n <= 0 || ms.size() != size || mo.size() != size || ml.size() != size) return TAdapterSolve::Incomplete;
  const TCalKitsDM* store = GetCalKitStore();
  const TCalKit* kit = store ? store->GetKit(store->ActiveKitIndex) : nullptr;
  if (!kit) return TAdapterSolve::Incomplete;

  TComplexes e00(size), e11(size), e10e01(size);
  tracks.Freq.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    const double f = sweep.GetPointFrequency(static_cast<int>(i));
    tracks.Freq[i] = f;
    const std::optional<TAdapterTerms> t = SolveAdapterPoint(kit->GetShortGamma(a, f), kit->GetOpenGamma(a, f),
                                                             kit->GetLoadGamma(a, f), ms[i], mo[i], ml[i]);
    if (!t) {
      // One unsolvable point voids the whole sweep, including the frequencies already filled in.
      tracks = {};
      return TAdapterSolve::Singular;
    }
    e00[i] = t->E00;
    e11[i] = t->E11;
    e10e01[i] = t->E10E01;
  }
  // The product S21 * S12 is known, not each factor; taking them as equal makes each its square
  // root. The root's sign is settled by following the phase from point to point, so this needs the
  // complete array in sweep order: a product phase going from 170 to -170 degrees continues as
  // 190, and its half as 95 instead of jumping to -85.
  ComplexSqrtUnwrapped(e10e01);
  tracks.S21 = e10e01;
  tracks.S12 = std::move(e10e01);
  tracks.S11 = a == 0 ? e00 : e11;
  tracks.S22 = a == 0 ? std::move(e11) : std::move(e00);
  return TAdapterSolve::Solved;
}

void StartAdapterMode(TServiceSettings& service, ISoftKeys* keys) {
  service.AdapterMeasureMode = true;
  if (keys) keys->SetTitleLink(PageId::bbF1, PageId::bbAdapterMeasure);
}

void StopAdapterMode(TServiceSettings& service, ISoftKeys* keys) {
  service.AdapterMeasureMode = false;
  if (keys) keys->SetTitleLink(PageId::bbF1, PageInfo(PageId::bbF1).Parent);
}

bool SaveAdapterFile(const std::string& fileName, TServiceSettings& service, ISoftKeys* keys, TChannel* channel) {
  TAdapterTracks tracks;
  if (!channel || SolveAdapter(*channel, tracks) != TAdapterSolve::Solved) {
    ShowOperatorMessageBox("", "Adapter measure error", TMessageIcon::None);
    StopAdapterMode(service, keys);
    return false;
  }
  // The dialog opens in the fixture folder, where a file may be the network a channel
  // measures with: such a file is refused before anything is written, naming its user,
  // and the mode and the standards stay for a save under another name.
  const std::string text =
      S2PFileText(GetSystemZ0(), tracks.Freq, tracks.S11, tracks.S21, tracks.S12, tracks.S22);
  try {
    const TMain* main = Main.get();
    // A refusal and a failed write both end in the handler below, ahead of the clearing of the
    // standards.
    RefuseSaveOverFixtureFile(
        fileName, [&] { return main ? main->FixtureFileUser(fileName, nullptr, false, -1) : std::string(); },
        [&] { return text; });
    SaveFileBytes(fileName, text);
  } catch (const EFileError& e) {
    ShowFileError(e);
    return false;
  }
  // Cleared only once the file is written, since a retry has to solve from these standards again.
  // CalData is not null here: SolveAdapter returns Solved only after checking it.
  TCalData& data = CalDataOf(*channel->CalData);
  data.ClearOnePort(data.PortRefl);
  StopAdapterMode(service, keys);
  return true;
}
