// The factory system calibration: the channel prepared on the service grid, and the error
// terms of its calibration written into the EEPROM's port calibration block.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "engine/sweep/ServiceSettings.h"
#include "platform/OperatorNotifier.h"
#include "service/model/Service.h"
#include "service/model/ServiceHost.h"
#include "service/model/eeprom/EepromWriter.h"
#include "service/model/factory/FactoryCalBlock.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace {

constexpr const char* PortCalErrorText = "Calibration Error!";

TScanner* PortCalScanner() {
  TScannerModule* module = ScannerModule.get();
  return module ? module->Scanner.get() : nullptr;
}

// The main window's soft keys; none without a main window (the title keys stay as they are).
ISoftKeys* PortCalSoftKeys() {
  const TMain* main = Main.get();
  return main ? main->SoftKeys() : nullptr;
}

double PortCalTopFrequency() {
  const TPowerModule* module = PowerModule.get();
  return module ? module->MaxCalFrequency : 0;
}

void ShowPortCalWriteError() { ShowOperatorMessageBox("", EepromWriteErrorText, TMessageIcon::Warning); }

const TCorrRange* PortCalCorrRange(const TScanRange& range, int index) {
  return range.CorrRange[static_cast<std::size_t>(index)].get();
}

bool PortCalRangeIs(const TScanRange& range, int index, TCalType type) {
  const TCorrRange* corr = PortCalCorrRange(range, index);
  return corr && corr->Type == type;
}

// The reflection and transmission ranges of a port.
int PortCalReflectionIndex(int port) { return port == 0 ? 0 : 3; }
int PortCalTransmissionIndex(int port) { return port == 0 ? 1 : 2; }

// The range's points are the port calibration grid's, each within 1 Hz: the block's data
// size follows the grid, and a longer range would run into the next port's block.
bool OnPortCalGrid(const TCorrRange& corr) {
  TDoubles grid;
  if (!BuildFrequencyGrid(PortCalGridType, grid, PortCalTopFrequency())) return false;
  if (corr.Count() != static_cast<int>(grid.size())) return false;
  for (int i = 0; i < corr.Count(); ++i)
    if (!(std::fabs(corr.GetStimulus(i) - grid[static_cast<std::size_t>(i)]) <= 1)) return false;
  return true;
}

}  // namespace

void TService::FactoryF2Cal() {
  if (!FHost) return;
  FHost->Preset();
  // The terms are measured on raw data: the system correction stays off until the write.
  TScanRange* range = ActiveRange();
  if (range) range->SetSystemCorrection(false);
  if (TServiceSettings* settings = Settings()) {
    settings->SetAttControl(false);
    settings->SetDDSSweep(false);
  }
  if (Device) Device->ExtendedRange = 1;
  if (range) {
    BuildSegmentPlan(*range, PortCalGridType, PortCalTopFrequency());
    range->SetIFBW(30);
  }
  if (Device) Device->ExtendedRange = 0;
  // Leaving the calibration pages leads back to the service page.
  if (ISoftKeys* keys = PortCalSoftKeys()) keys->SetTitleLink(PageId::bbF2, PageId::bbPortCal);
}

bool TService::ConfirmPortCal() {
  TScanRange* range = ActiveRange();
  std::vector<int> ports;
  std::string text;
  if (range) {
    auto all = [range](TCalType type) {
      for (int i = 0; i < 4; ++i)
        if (!PortCalRangeIs(*range, i, type)) return false;
      return true;
    };
    const TCalType onePath = TCalType::OnePathTwoPort;
    if (all(TCalType::FullTwoPort) || all(onePath)) {
      ports = {0, 1};
      text = "Port 1 and Port 2 Calibration Ready\nWrite to EEPROM ?";
    } else if (PortCalRangeIs(*range, 0, onePath) && PortCalRangeIs(*range, 1, onePath)) {
      ports = {0};
      text = "Port 1 Calibration Ready\nWrite to EEPROM ?";
    } else if (PortCalRangeIs(*range, 2, onePath) && PortCalRangeIs(*range, 3, onePath)) {
      ports = {1};
      text = "Port 2 Calibration Ready\nWrite to EEPROM ?";
    }
    for (int port : ports) {
      if (!OnPortCalGrid(*PortCalCorrRange(*range, PortCalReflectionIndex(port))) ||
          !OnPortCalGrid(*PortCalCorrRange(*range, PortCalTransmissionIndex(port)))) {
        ports.clear();
        break;
      }
    }
  }
  if (ports.empty()) {
    ShowOperatorMessageBox("", PortCalErrorText, TMessageIcon::Warning);
    return false;
  }
  if (AskOperatorBox("", text, TMessageIcon::None, TBoxButtons::OKCancel, BoxOK) != BoxOK) return false;
  TScanner* scanner = PortCalScanner();
  if (!scanner) {
    ShowPortCalWriteError();
    return true;
  }
  TEepromWriter writer(*scanner, TEepromCaller::Calibration);
  for (int port : ports)
    if (!WritePortCalData(port, writer)) break;
  return true;
}

bool TService::WritePortCalData(int port, TEepromWriter& writer) {
  const TScanRange* range = ActiveRange();
  const TCorrRange* reflection = range ? PortCalCorrRange(*range, PortCalReflectionIndex(port)) : nullptr;
  const TCorrRange* transmission = range ? PortCalCorrRange(*range, PortCalTransmissionIndex(port)) : nullptr;
  if (!reflection || !transmission || reflection->Count() != transmission->Count()) {
    ShowOperatorMessageBox("", PortCalErrorText, TMessageIcon::Warning);
    return false;
  }
  TPortCalTerms terms;
  for (int i = 0; i < reflection->Count(); ++i) {
    const TCorrPoint& r = reflection->Point(i);
    terms.Term1.push_back(r.Term1);
    terms.Term2.push_back(r.Term2);
    terms.Term3.push_back(r.Term3);
    terms.Transmission.push_back(transmission->Point(i).Term1);
  }
  TScanner& scanner = writer.Scanner();
  const std::optional<std::uint32_t> systemAddress = ReadSystemAddress(scanner);
  if (!systemAddress) {
    ShowPortCalWriteError();
    return false;
  }
  const TPortStamp stamp = CalibrationStamp(scanner.Temperature);
  switch (WritePortCalTo(writer, *systemAddress, GridTopMHz(PortCalTopFrequency()), port, terms, stamp)) {
    case TBlockWrite::Written:
      DeleteOutdatedBackup(scanner);
      return true;
    case TBlockWrite::Refused:
      return false;
    case TBlockWrite::Failed:
      break;
  }
  ShowPortCalWriteError();
  return false;
}

void TService::WritePortCal() {
  if (ConfirmPortCal()) {
    if (FHost) FHost->Preset();
    // The power module reads the new terms when the session comes up again.
    if (TScanner* scanner = PortCalScanner()) {
      scanner->CloseSession();
      scanner->OpenSession();
    }
  }
  // After a save the one-path page's title key leads to "Calibration" itself.
  if (ISoftKeys* keys = PortCalSoftKeys()) keys->SetTitleLink(PageId::bbER, PageId::bbCalibration);
}

void TService::ErasePortCal() {
  TScanner* scanner = PortCalScanner();
  if (!scanner) return;
  const std::optional<std::uint32_t> systemAddress = ReadSystemAddress(*scanner);
  if (!systemAddress) return;
  const TSystemHeaderBytes header = ErasedSystemHeader();
  TEepromWriter writer(*scanner, TEepromCaller::Calibration);
  const bool fits = std::uint64_t{*systemAddress} + header.size() + EepromLayout::CrcSize <= EepromMap::AreaSize;
  if (!fits) {
    ShowPortCalWriteError();
    return;
  }
  if (!writer.BeginAreaWrite()) return;
  std::uint32_t address = *systemAddress;
  // A failed erase must not look like one that worked: the terms would still apply.
  if (!writer.WriteBlock(address, header)) ShowPortCalWriteError();
  scanner->CloseSession();
  scanner->OpenSession();
}
