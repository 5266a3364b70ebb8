// The mixer calibrations: the scalar mixer's power steps and its frequency-offset
// corrections, and the vector mixer's characterisation as a two-port network.
//
// Both are whole or nothing: every count, every term and every factor is checked before
// anything is written, installed or cleared, so a refused request leaves the channel's
// corrections, its de-embedding and the collected data as they were.
#include "calibration/CalibratorMixer.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/ComplexMath.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "engine/ScanRange.h"
#include "traces/Channel.h"

namespace {

[[noreturn]] void ExecutionError() { RaiseCommandError(200, "Execution error"); }

bool IsFinite(const TComplex& z) { return std::isfinite(z.Re) && std::isfinite(z.Im); }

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

// The three-term model M = ED + ER G / (1 - ES G) solved from a short, an open and a load:
// directivity by Cramer's rule, as the one-port calibration solves it.
struct TOnePortTerms {
  TComplex ER, ED, ES;
};

TOnePortTerms MixerTerms(const TComplex& ms, const TComplex& mo, const TComplex& ml, const TComplex& gs,
                         const TComplex& go, const TComplex& gl) {
  const TComplex d = ml * gl * go - ml * gl * gs + mo * gs * go - ms * gs * go - mo * gl * go + ms * gl * gs;
  TOnePortTerms t;
  t.ED = (ml * mo * gs * go - ml * ms * gs * go - ml * mo * gl * gs + ml * ms * gl * go - mo * ms * gl * go +
          mo * ms * gl * gs) /
         d;
  t.ER = (ms - t.ED) * (go - gs) * (mo - t.ED) / (gs * go * (mo - ms));
  t.ES = ((mo - t.ED) - t.ER * go) / (go * (mo - t.ED));
  return t;
}

// The file as a copy in the fixture-simulation folder, unless the chosen file is that
// copy already (also when reached through a link or "..": copying a file onto itself
// would destroy it).
void CopyToFixtureFolder(const std::string& fileName, const std::string& bareName) {
  const std::string target = MakeS2PPath(bareName, true);
  std::error_code error;
  if (std::filesystem::equivalent(fileName, target, error)) return;
  const std::optional<std::string> bytes = ReadFileBytes(fileName);
  if (!bytes) ThrowFileError(TFileStep::Open, fileName, ENOENT);
  SaveFileBytes(target, *bytes);
}

}  // namespace

void TCalibrator::SaveMixerS2P(TChannel* channel, const std::string& fileName) {
  if (!channel || !channel->Range) ExecutionError();
  TScanRange& range = *channel->Range;
  TCalData& data = CalDataOf(*channel->CalData);
  const TCalKitsDM* store = GetCalKitStore();
  const TCalKit* kit = store ? store->GetActiveKit() : nullptr;
  if (!kit) ExecutionError();
  const int port = data.VMCPort;
  if (port != 0 && port != 1) ExecutionError();
  // An infinite LO would put every standard at the lowest frequency and still give
  // finite terms: refused like any other unusable setting.
  const double lo = data.VMCLOFrequency;
  const std::uint8_t relation = data.VMCIFFrequency;
  if (!std::isfinite(lo) || relation > 2) ExecutionError();

  const int n = range.Count();
  const TComplexes& shorts = data.VMCShort[port];
  const TComplexes& opens = data.VMCOpen[port];
  const TComplexes& loads = data.VMCLoad[port];
  for (const TComplexes* v : {&shorts, &opens, &loads})
    if (static_cast<int>(v->size()) != n) ExecutionError();

  TDoubles freq(static_cast<std::size_t>(n));
  TComplexes ed(freq.size()), tracking(freq.size()), es(freq.size());
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    freq[k] = range.ScanPoint(i)->Frequency;
    const double fs = StandardFrequency(freq[k], lo, relation);
    const TOnePortTerms t = MixerTerms(shorts[k], opens[k], loads[k], kit->GetShortGamma(port, fs),
                                       kit->GetOpenGamma(port, fs), kit->GetLoadGamma(port, fs));
    if (!IsFinite(t.ER) || !IsFinite(t.ED) || !IsFinite(t.ES)) ExecutionError();
    ed[k] = t.ED;
    tracking[k] = t.ER;
    es[k] = t.ES;
  }
  // A reciprocal network: both transmissions are the root of the tracking, continuous
  // along the sweep.
  ComplexSqrtUnwrapped(tracking);

  std::string error;
  const bool written = port == 0 ? WriteS2PFile(fileName, GetSystemZ0(), freq, ed, tracking, tracking, es, &error)
                                 : WriteS2PFile(fileName, GetSystemZ0(), freq, es, tracking, tracking, ed, &error);
  if (!written) throw EFileError(error, fileName, EIO);

  if (data.VMCSetupOption) {
    const std::string bareName = std::filesystem::path(fileName).filename().string();
    CopyToFixtureFolder(fileName, bareName);
    range.LoadDeembFile(port, bareName);
    range.SetDeembEnabled(port, true);
  }
  data.ClearVectorMixer(port);
}
