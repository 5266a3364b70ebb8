// The scanner's instrument-wide settings, their texts and state keys, the status text, its
// EEPROM operations and the data module.

#include <array>
#include <cctype>
#include <cstdio>

#include "core/AsciiText.h"
#include "core/Errors.h"
#include "core/IniFiles.h"
#include "core/Lang.h"
#include "engine/sweep/Scanner.h"
#include "platform/OperatorNotifier.h"

namespace {

constexpr std::array<const char*, 4> TriggerSourceKeywords = {"INT", "EXT", "MAN", "BUS"};

}  // namespace

// --- Settings -------------------------------------------------------------------------------

void TScanner::SetTriggerState(TTriggerState value) {
  if (value == TriggerState) return;
  TriggerState = value;
  if (OnStateChange) OnStateChange(this);
  if (OnTriggerStateChange) OnTriggerStateChange(this);
}

void TScanner::SetTriggerSource(TTriggerSource value) {
  // The set-up stays: under the internal source the cycle stopped here is measured again at
  // once, and one waited for counts as measured by that; another source waits for a
  // trigger nobody who waited gave.
  const bool remeasured = value == TTriggerSource::Internal && Active && !Items.empty();
  SwitchTriggerSource(value, remeasured ? TCycleEnd::Remeasured : TCycleEnd::StartedAnew);
}

void TScanner::SwitchTriggerSource(TTriggerSource value, TCycleEnd stopped) {
  if (value == TriggerSource || static_cast<unsigned>(value) > 3) return;
  if (TriggerSource == TTriggerSource::External && Active) {
    // The batch armed for the trigger is abandoned first: the DSP is never rewritten under
    // requests in flight.
    Abort(stopped);
    // The external-trigger arming lives in the DSP program; a fresh load clears it where
    // the row's kind of program can be loaded warm, and the init request re-arms the rest.
    // The notice holds nobody: an automation call that changed the source still returns;
    // a failure at each change of the source replaces the last one's notice. The line on
    // standard error is left where nobody watches the window.
    if (Session && !Session->ReloadDspProgram() && SessionUp()) {
      const char* text = LangText("Error loading DSP", "Ошибка загрузки DSP");
      std::fprintf(stderr, "%s\n", text);
      ShowOperatorNoticeWrittenOut(DspReloadTopic, text);
    }
    SendInit();
    SendReferenceSource();
    SendRFOut();
  } else {
    Abort(stopped);
  }
  TriggerSource = value;
  StartSweepCycle();
  if (OnStateChange) OnStateChange(this);
}

void TScanner::SetSwitchSetting(std::uint8_t& field, std::uint8_t value, void (TScanner::*send)()) {
  value = value != 0 ? 1 : 0;
  if (value == field) return;
  field = value;
  if (TriggerSource == TTriggerSource::External) {
    SetTriggerSource(TTriggerSource::Internal);
    (this->*send)();
    SetTriggerSource(TTriggerSource::External);
  } else {
    Abort();
    (this->*send)();
    StartSweepCycle();
  }
  if (OnStateChange) OnStateChange(this);
}

void TScanner::SetReferenceSource(std::uint8_t value) {
  SetSwitchSetting(ReferenceSource, value, &TScanner::SendReferenceSource);
}

void TScanner::SetRFOut(std::uint8_t value) { SetSwitchSetting(RFOut, value, &TScanner::SendRFOut); }

void TScanner::SetTriggerSourceText(const std::string& text) {
  for (std::size_t i = 0; i < TriggerSourceKeywords.size(); ++i) {
    if (StartsWithIgnoringCase(text, TriggerSourceKeywords[i])) {
      SetTriggerSource(static_cast<TTriggerSource>(i));
      return;
    }
  }
  RaiseCommandError(205, "Invalid trigger source specifier");
}

std::string TScanner::GetTriggerSourceText() const {
  const auto index = static_cast<std::size_t>(TriggerSource);
  return index < TriggerSourceKeywords.size() ? TriggerSourceKeywords[index] : "";
}

void TScanner::SetReferenceSourceText(const std::string& text) {
  if (StartsWithIgnoringCase(text, "INT")) {
    SetReferenceSource(0);
  } else if (StartsWithIgnoringCase(text, "EXT")) {
    SetReferenceSource(1);
  } else {
    RaiseCommandError(224, "Illegal parameter value");
  }
}

std::string TScanner::GetReferenceSourceText() const { return ReferenceSource == 1 ? "EXT" : "INT"; }

std::string TScanner::GetStateText() const {
  switch (TriggerState) {
    case TTriggerState::Hold:
      return LangText("Hold", "Стоп");
    case TTriggerState::Measuring:
      return LangText("Meas", "Измер");
    case TTriggerState::Waiting:
      switch (TriggerSource) {
        case TTriggerSource::Internal:
          return LangText("Int", "Внут");
        case TTriggerSource::External:
          return LangText("Ext", "Внеш");
        case TTriggerSource::Manual:
          return LangText("Man", "Ручн");
        case TTriggerSource::Bus:
          return LangText("Bus", "Шина");
      }
      break;
  }
  return "";
}

void TScanner::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  WriteBoolIfNotDefault(ini, section, "ReferenceSource", ReferenceSource != 0, false);
  WriteBoolIfNotDefault(ini, section, "RFOut", RFOut != 0, true);
  WriteIntegerIfNotDefault(ini, section, "TriggerSource", static_cast<int>(TriggerSource), 0);
}

void TScanner::LoadFromIni(TCustomIniFile* ini, const std::string& section) {
  SetReferenceSource(ini->ReadBool(section, "ReferenceSource", false) ? 1 : 0);
  SetRFOut(ini->ReadBool(section, "RFOut", true) ? 1 : 0);
  // A source this program does not know is ignored, not stored.
  const int source = ini->ReadInteger(section, "TriggerSource", 0);
  // A recalled state is another set-up, whatever its source: the cycle it stops was not
  // measured as the one who triggered it asked.
  if (source >= 0 && source <= 3) SwitchTriggerSource(static_cast<TTriggerSource>(source), TCycleEnd::StartedAnew);
}

// --- EEPROM -----------------------------------------------------------------------------------

bool TScanner::TSessionPort::SessionActive() const { return Scanner.SessionUp(); }

TVendorResult TScanner::TSessionPort::VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) {
  if (!Scanner.Session) return {};
  return Scanner.Session->VendorRequest(request, data);
}

TEepromAccess& TScanner::Eeprom() {
  if (!EepromAccess) EepromAccess = std::make_unique<TEepromAccess>(Port);
  return *EepromAccess;
}

int TScanner::ReadEEPROM(std::uint32_t address, std::span<std::uint8_t> buffer) {
  return Eeprom().ReadEEPROM(address, buffer);
}

void TScanner::WriteEEPROM(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (TEepromAccess::CoversSerialNumber(address, data.size())) KeptSerialNumber.reset();
  Eeprom().WriteEEPROM(address, data);
}

bool TScanner::ReadEEPROMBlock(std::uint32_t& address, std::span<std::uint8_t> data) {
  return Eeprom().ReadEEPROMBlock(address, data);
}

bool TScanner::WriteEEPROMBlock(std::uint32_t& address, std::span<const std::uint8_t> data) {
  // The block's CRC follows its data.
  if (TEepromAccess::CoversSerialNumber(address, data.size() + 4)) KeptSerialNumber.reset();
  return Eeprom().WriteEEPROMBlock(address, data);
}

// Read once per arrival of the instrument and kept, so that an identification query is
// answered without a request on the bus (and without waiting for one on a device that is
// just leaving); read again after the program itself wrote over it. A failed read is not
// kept. Empty without a session, as ever.
std::string TScanner::GetSerialNumber() {
  if (!SessionUp()) return {};
  if (KeptSerialNumber) return *KeptSerialNumber;
  std::array<std::uint8_t, TEepromAccess::SerialNumberLength> bytes{};
  if (Eeprom().ReadEEPROM(TEepromAccess::SerialNumberAddress, bytes) != TEepromAccess::SerialNumberLength) return {};
  KeptSerialNumber = TEepromAccess::SerialNumberFrom(bytes);
  return *KeptSerialNumber;
}

// --- Data module ------------------------------------------------------------------------------

TScannerModule::~TScannerModule() { DataModuleDestroy(); }

void TScannerModule::DataModuleCreate() {
  if (Scanner) return;
  Scanner.Reset(CreateFObject<TScanner>(this));
  TAppContext::Instance().Attach<TScannerLink>(Scanner.get());
  TAppContext::Instance().Attach<ISerialNumberSource>(Scanner.get());
}

void TScannerModule::DataModuleDestroy() {
  if (!Scanner) return;
  TScanner* scanner = Scanner.get();
  if (scanner->Active) scanner->CloseSession();
  TAppContext& context = TAppContext::Instance();
  if (context.Get<TScannerLink>() == scanner) context.Attach<TScannerLink>(nullptr);
  if (context.Get<ISerialNumberSource>() == scanner) context.Attach<ISerialNumberSource>(nullptr);
  Scanner.Reset();
}
