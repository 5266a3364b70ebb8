/*
 * Holds a channel's calibration measurements and selections and reports changes to them through
 * one OnChange event. Selections go through setters that compare, store and then notify, while
 * measurements are filled through references from the getters, which notify nobody. The clear
 * methods empty groups of vectors and notify only if something was lost. Saving and loading cover
 * the selections and loss tables, and the functions at the end connect this class to the channel
 * code, which knows only its base.
 */
#include "calibration/CalData.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "core/Errors.h"
#include "core/IniFiles.h"

namespace {

constexpr int ExecutionErrorCode = 200;

// The only index error the callers can meet; it keeps a caller that forgot its check
// from reaching past the per-port arrays.
int CheckIndex(int index) {
  if (index < 0 || index > 1) RaiseCommandError(ExecutionErrorCode, "Execution Error");
  return index;
}

// Empties every vector given; true when any of them held data.
template <class... V>
bool Empty(V&... vectors) {
  // Asked before clearing, since afterwards the answer would be lost. This fold may stop at the
  // first filled vector, so the clearing needs its own fold, which reaches each one.
  const bool any = (!vectors.empty() || ...);
  (vectors.clear(), ...);
  return any;
}

// Taking the array by reference keeps its bounds, so another shape won't compile. Empty stands
// left of || on purpose: with the operands swapped, the first filled vector would leave the later
// ones uncleared.
template <class T>
bool EmptyAll(T (&set)[2][2]) {
  bool any = false;
  for (auto& perPort : set)
    for (auto& vector : perPort) any = Empty(vector) || any;
  return any;
}

// Defaults of the stored selections.
constexpr int DefaultRcvSourcePort = 1;
constexpr bool DefaultVMCSetupOption = true;

}  // namespace

// The handlers capture this, so the object must stay at its address; copying is deleted in the
// class. Both tables exist from here on, and saving and loading use them without a null check.
TCalData::TCalData() {
  for (auto& table : LossCompen) {
    table = std::make_unique<TLossCompen>();
    table->OnChange = [this](TObject* sender) { OnLossCompenChanged(sender); };
  }
}

void TCalData::Changed() {
  if (OnChange) OnChange(this);
}

void TCalData::OnLossCompenChanged(TObject*) { Changed(); }

// Clamping comes before the comparison, so a request for 7 while the field holds 1 counts as no
// change and fires nothing. The getters differ: they raise an error for such an index.
void TCalData::SetPort(int& field, int port) {
  port = std::clamp(port, 0, 1);
  if (port == field) return;
  field = port;
  Changed();
}

void TCalData::SetPortRefl(int port) { SetPort(PortRefl, port); }
void TCalData::SetPortTrans(int port) { SetPort(PortTrans, port); }
void TCalData::SetVMCPort(int port) { SetPort(VMCPort, port); }
void TCalData::SetPowerCalPort(int port) { SetPort(PowerCalPort, port); }
void TCalData::SetRcvCalPort(int port) { SetPort(RcvCalPort, port); }
void TCalData::SetRcvSourcePort(int port) { SetPort(RcvSourcePort, port); }

// A value within the tolerance isn't stored at all, so a run of tiny steps is measured against the
// number kept, not against the last one requested.
void TCalData::SetVMCLOFrequency(double hz) {
  if (SameValue(hz, VMCLOFrequency)) return;
  VMCLOFrequency = hz;
  Changed();
}

void TCalData::SetVMCIFFrequency(std::uint8_t relation) {
  if (relation == VMCIFFrequency) return;
  VMCIFFrequency = relation;
  Changed();
}

void TCalData::SetVMCSetupOption(bool option) {
  if (option == VMCSetupOption) return;
  VMCSetupOption = option;
  Changed();
}

// The reference is to the member itself and stays valid across clears, though iterators and
// element pointers into it don't. Locked doesn't restrict writing through it.
TComplexes& TCalData::GetLoadData(int port) { return LoadData[CheckIndex(port)]; }
TComplexes& TCalData::GetOpenData(int port) { return OpenData[CheckIndex(port)]; }
TComplexes& TCalData::GetShortData(int port) { return ShortData[CheckIndex(port)]; }
TComplexes& TCalData::GetThruTransData(int sourcePort) { return ThruTransData[CheckIndex(sourcePort)]; }
TComplexes& TCalData::GetThruMatchData(int sourcePort) { return ThruMatchData[CheckIndex(sourcePort)]; }
TComplexes& TCalData::GetIsolationData(int sourcePort) { return IsolationData[CheckIndex(sourcePort)]; }

// In the mixer sets the port comes first: port 1 with freqIndex 0 is port 2 at F1.
TComplexes& TCalData::GetSMCLoadData(int port, int freqIndex) {
  return SMCLoadData[CheckIndex(port)][CheckIndex(freqIndex)];
}
TComplexes& TCalData::GetSMCOpenData(int port, int freqIndex) {
  return SMCOpenData[CheckIndex(port)][CheckIndex(freqIndex)];
}
TComplexes& TCalData::GetSMCShortData(int port, int freqIndex) {
  return SMCShortData[CheckIndex(port)][CheckIndex(freqIndex)];
}
TComplexes& TCalData::GetSMCThruTransData(int port, int freqIndex) {
  return SMCThruTransData[CheckIndex(port)][CheckIndex(freqIndex)];
}
TComplexes& TCalData::GetSMCThruMatchData(int port, int freqIndex) {
  return SMCThruMatchData[CheckIndex(port)][CheckIndex(freqIndex)];
}
TDoubles& TCalData::GetSMCPowerData(int port, int freqIndex) {
  return SMCPowerData[CheckIndex(port)][CheckIndex(freqIndex)];
}
TComplexes& TCalData::GetSMCReflData(int port, int freqIndex) {
  return SMCReflData[CheckIndex(port)][CheckIndex(freqIndex)];
}
TDoubles& TCalData::GetSMCRefRcvData(int port, int freqIndex) {
  return SMCRefRcvData[CheckIndex(port)][CheckIndex(freqIndex)];
}

TComplexes& TCalData::GetCoefES(int port) { return CoefES[CheckIndex(port)]; }
TComplexes& TCalData::GetCoefER(int port) { return CoefER[CheckIndex(port)]; }
TComplexes& TCalData::GetCoefED(int port) { return CoefED[CheckIndex(port)]; }
TComplexes& TCalData::GetCoefET(int sourcePort) { return CoefET[CheckIndex(sourcePort)]; }
TComplexes& TCalData::GetCoefEL(int sourcePort) { return CoefEL[CheckIndex(sourcePort)]; }
TComplexes& TCalData::GetCoefEX(int sourcePort) { return CoefEX[CheckIndex(sourcePort)]; }

// The load vector is shared with the open and one-port calibrations, so this drops their load data
// too. The index is checked first, so a bad port leaves everything untouched.
void TCalData::ClearResponseShort(int port) {
  const int p = CheckIndex(port);
  if (Empty(ShortData[p], LoadData[p])) Changed();
}

void TCalData::ClearResponseOpen(int port) {
  const int p = CheckIndex(port);
  if (Empty(OpenData[p], LoadData[p])) Changed();
}

void TCalData::ClearOnePort(int port) {
  const int p = CheckIndex(port);
  if (Empty(ShortData[p], OpenData[p], LoadData[p])) Changed();
}

void TCalData::ClearResponseThru(int sourcePort) {
  const int s = CheckIndex(sourcePort);
  if (Empty(ThruTransData[s], ThruMatchData[s], IsolationData[s])) Changed();
}

void TCalData::ClearOnePath(int port) {
  const int p = CheckIndex(port);
  if (Empty(ShortData[p], OpenData[p], LoadData[p], ThruTransData[p], ThruMatchData[p], IsolationData[p])) Changed();
}

void TCalData::ClearTwoPort() {
  bool any = false;
  for (int i = 0; i < 2; ++i)
    any = Empty(LoadData[i], OpenData[i], ShortData[i], ThruTransData[i], ThruMatchData[i], IsolationData[i]) || any;
  // One event after both passes, so a listener never sees port 1 emptied and port 2 still filled.
  if (any) Changed();
}

void TCalData::ClearScalarMixer() {
  // Every set is emptied whatever the others held: no short-circuit.
  const bool any[] = {EmptyAll(SMCShortData),     EmptyAll(SMCOpenData),      EmptyAll(SMCLoadData),
                      EmptyAll(SMCThruTransData), EmptyAll(SMCThruMatchData), EmptyAll(SMCPowerData),
                      EmptyAll(SMCReflData),      EmptyAll(SMCRefRcvData)};
  // The braced list has run all eight calls by now, so listeners find the whole mixer set empty.
  if (std::find(std::begin(any), std::end(any), true) != std::end(any)) Changed();
}

void TCalData::ClearVectorMixer(int port) {
  const int p = CheckIndex(port);
  if (Empty(VMCShort[p], VMCOpen[p], VMCLoad[p])) Changed();
}

void TCalData::ClearPowerCal(int port) {
  if (Empty(PowerCalReadings[CheckIndex(port)])) Changed();
}

void TCalData::ClearReceiverCal(int port) {
  if (Empty(RcvCalReadings[CheckIndex(port)])) Changed();
}

void TCalData::ClearCoefficients() {
  for (int i = 0; i < 2; ++i) Empty(CoefES[i], CoefER[i], CoefED[i], CoefET[i], CoefEL[i], CoefEX[i]);
}

// Locked guards only this method; the single clears work regardless. Up to eight events can fire,
// each while the later groups may still hold data: with only LoadData[0] and PowerCalReadings[1]
// filled, there are two.
void TCalData::ClearAll() {
  if (Locked) return;
  ClearTwoPort();
  ClearScalarMixer();
  for (int p = 0; p < 2; ++p) ClearVectorMixer(p);
  for (int p = 0; p < 2; ++p) ClearPowerCal(p);
  for (int p = 0; p < 2; ++p) ClearReceiverCal(p);
}

// Saving and loading both build the name here, so they can't drift apart. The port isn't checked.
std::string TCalData::LossCompenSection(const std::string& Section, int port) {
  return Section + "\\" + IndexedKey("LossCompen", port);
}

// CalMethod and Locked aren't written, and loading leaves them as they are.
void TCalData::SaveToIni(TCustomIniFile* Ini, const std::string& Section) const {
  WriteIntegerIfNotDefault(Ini, Section, "PortRefl", PortRefl, 0);
  WriteIntegerIfNotDefault(Ini, Section, "PortTrans", PortTrans, 0);
  WriteIntegerIfNotDefault(Ini, Section, "VMCPort", VMCPort, 0);
  WriteFloatIfNotDefault(Ini, Section, "VMCLOFrequency", VMCLOFrequency, 0.0);
  WriteIntegerIfNotDefault(Ini, Section, "VMCIFFrequency", VMCIFFrequency, 0);
  WriteBoolIfNotDefault(Ini, Section, "VMCSetupOption", VMCSetupOption, DefaultVMCSetupOption);
  WriteIntegerIfNotDefault(Ini, Section, "PowerCalPort", PowerCalPort, 0);
  WriteIntegerIfNotDefault(Ini, Section, "RcvCalPort", RcvCalPort, 0);
  WriteIntegerIfNotDefault(Ini, Section, "RcvSourcePort", RcvSourcePort, DefaultRcvSourcePort);
  for (int p = 0; p < 2; ++p) LossCompen[p]->SaveToIni(Ini, LossCompenSection(Section, p));
}

// Going through the setters clamps stored ports, so a 5 loads as 1. Each changed selection fires
// its own event while the later ones still hold their old values, and measured data is left alone.
void TCalData::LoadFromIni(const TCustomIniFile* Ini, const std::string& Section) {
  SetPortRefl(Ini->ReadInteger(Section, "PortRefl", 0));
  SetPortTrans(Ini->ReadInteger(Section, "PortTrans", 0));
  SetVMCPort(Ini->ReadInteger(Section, "VMCPort", 0));
  SetVMCLOFrequency(Ini->ReadFloat(Section, "VMCLOFrequency", 0.0));
  // A byte field: a larger stored number keeps its low byte, as the field always has.
  SetVMCIFFrequency(static_cast<std::uint8_t>(Ini->ReadInteger(Section, "VMCIFFrequency", 0)));
  SetVMCSetupOption(Ini->ReadBool(Section, "VMCSetupOption", DefaultVMCSetupOption));
  SetPowerCalPort(Ini->ReadInteger(Section, "PowerCalPort", 0));
  SetRcvCalPort(Ini->ReadInteger(Section, "RcvCalPort", 0));
  SetRcvSourcePort(Ini->ReadInteger(Section, "RcvSourcePort", DefaultRcvSourcePort));
  for (int p = 0; p < 2; ++p) LossCompen[p]->LoadFromIni(Ini, LossCompenSection(Section, p));
}

TCalData& CalDataOf(TCalDataBase& data) {
  // The pointer form yields null on a wrong type, which allows the clearer error below.
  auto* concrete = dynamic_cast<TCalData*>(&data);
  if (!concrete) throw std::logic_error("the channel holds no calibration data of the calibration code");
  return *concrete;
}

void InstallCalDataFactory() {
  auto factory = std::make_unique<TCalDataFactory>();
  // The lambda captures nothing, so it can outlive this function. The conversion to the base
  // pointer is spelled out because it also fixes the lambda's return type.
  factory->Create = [] { return std::unique_ptr<TCalDataBase>(std::make_unique<TCalData>()); };
  TAppContext::Instance().Install(std::move(factory));
}
