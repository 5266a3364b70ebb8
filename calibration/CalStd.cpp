/*
 * Turns edits of one calibration standard into change events and copies its values to and from a
 * section of an ini store. Each setter goes through Store, which compares, assigns and only then
 * fires OnChange, so one real edit gives one event and a repeated value gives none. Loading
 * assigns the fields directly and stays silent, leaving it to the caller to report the load as a
 * whole.
 */
#include "calibration/CalStd.h"

#include <algorithm>
#include <string_view>

#include "calibration/CalKit.h"
#include "core/AsciiText.h"
#include "core/Errors.h"
#include "core/IniFiles.h"
#include "core/Lang.h"

namespace {

struct TStdTypeRow {
  const char* Name;
  const char* Mnemonic;
};

// Indexed by kind; the last row stands for every undefined byte.
constexpr TStdTypeRow StdTypeRows[] = {
    {"Open", "OPEN"}, {"Short", "SHOR"}, {"Load", "LOAD"}, {"Thru", "THRU"}, {"Undef", "NONE"},
};

// Clamps the index so that a kind byte read from a file cannot run past the table: 7 becomes 4,
// the "Undef" row.
const TStdTypeRow& RowOf(TStdType type) { return StdTypeRows[std::min<int>(type, stUndefined)]; }

}  // namespace

std::string StdTypeName(TStdType type) { return Translated(RowOf(type).Name); }

std::string StdTypeText(TStdType type) { return RowOf(type).Mnemonic; }

// The translation is stored as plain text, so the label goes into the kit file in the language in
// use when the standard was built.
TCalStd::TCalStd(TCalKit* owner) : TFObject(owner), Label(Translated("No Name")) {}

void TCalStd::SetTypeText(const std::string& text) {
  // Stops at stThru, so "NONE" is refused although StdTypeText returns it for an undefined
  // standard. "short" matches "SHOR", while "SHO" is too short to match.
  for (int kind = stOpen; kind <= stThru; ++kind) {
    if (StartsWithIgnoringCase(text, StdTypeRows[kind].Mnemonic)) {
      SetStdType(static_cast<TStdType>(kind));
      return;
    }
  }
  RaiseCommandError(216, "Invalid standard type specifier");
}

void TCalStd::Changed() {
  if (OnChange) OnChange(this);
}

// Exact comparison on purpose: an editor that writes back a value one ulp away has
// changed the standard, and the kit must be saved.
template <class T>
void TCalStd::Store(T& field, const T& value) {
  if (field == value) return;
  // Assigned before the event because the handler reads the standard itself. An exception from the
  // handler passes through the setter to its caller.
  field = value;
  Changed();
}

void TCalStd::SetLabel(const std::string& value) { Store(Label, value); }
// Clamping comes before the comparison: with No at 99, setting 150 changes nothing and fires no
// event.
void TCalStd::SetNo(int value) { Store(No, std::clamp(value, 1, 99)); }
void TCalStd::SetStdType(TStdType value) { Store(StdType, value); }
void TCalStd::SetC0(double value) { Store(C0, value); }
void TCalStd::SetC1(double value) { Store(C1, value); }
void TCalStd::SetC2(double value) { Store(C2, value); }
void TCalStd::SetC3(double value) { Store(C3, value); }
void TCalStd::SetL0(double value) { Store(L0, value); }
void TCalStd::SetL1(double value) { Store(L1, value); }
void TCalStd::SetL2(double value) { Store(L2, value); }
void TCalStd::SetL3(double value) { Store(L3, value); }
void TCalStd::SetOffsetDelay(double value) { Store(OffsetDelay, value); }
void TCalStd::SetOffsetZ0(double value) { Store(OffsetZ0, value); }
void TCalStd::SetOffsetLoss(double value) { Store(OffsetLoss, value); }
void TCalStd::SetArbImpedance(double value) { Store(ArbImpedance, value); }

// The kind is written as its raw number, so an unknown byte such as 7 survives a load and save.
void TCalStd::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  ini->WriteInteger(section, "StdType", StdType);
  ini->WriteString(section, "Label", Label);
  ini->WriteInteger(section, "No", No);
  ini->WriteFloat(section, "C0", C0);
  ini->WriteFloat(section, "C1", C1);
  ini->WriteFloat(section, "C2", C2);
  ini->WriteFloat(section, "C3", C3);
  ini->WriteFloat(section, "L0", L0);
  ini->WriteFloat(section, "L1", L1);
  ini->WriteFloat(section, "L2", L2);
  ini->WriteFloat(section, "L3", L3);
  ini->WriteFloat(section, "OffsetDelay", OffsetDelay);
  ini->WriteFloat(section, "OffsetZ0", OffsetZ0);
  ini->WriteFloat(section, "OffsetLoss", OffsetLoss);
  ini->WriteFloat(section, "ArbImpedance", ArbImpedance);
  ini->WriteBool(section, "PolynomialModel", PolynomialModel);
}

void TCalStd::LoadFromIni(const TCustomIniFile* ini, const std::string& section) {
  // Only the low byte of the kind is kept; a byte above 3 behaves as undefined.
  StdType = static_cast<TStdType>(static_cast<std::uint8_t>(ini->ReadInteger(section, "StdType", StdType)));
  Label = ini->ReadString(section, "Label", Label);
  // Not clamped here, unlike in SetNo: a number outside 1..99 in the file is kept.
  No = ini->ReadInteger(section, "No", No);
  C0 = ini->ReadFloat(section, "C0", C0);
  C1 = ini->ReadFloat(section, "C1", C1);
  C2 = ini->ReadFloat(section, "C2", C2);
  C3 = ini->ReadFloat(section, "C3", C3);
  L0 = ini->ReadFloat(section, "L0", L0);
  L1 = ini->ReadFloat(section, "L1", L1);
  L2 = ini->ReadFloat(section, "L2", L2);
  L3 = ini->ReadFloat(section, "L3", L3);
  OffsetDelay = ini->ReadFloat(section, "OffsetDelay", OffsetDelay);
  OffsetZ0 = ini->ReadFloat(section, "OffsetZ0", OffsetZ0);
  OffsetLoss = ini->ReadFloat(section, "OffsetLoss", OffsetLoss);
  ArbImpedance = ini->ReadFloat(section, "ArbImpedance", ArbImpedance);
  // The models use the polynomials whatever the file says.
  PolynomialModel = true;
}
