#include "engine/link/ScannerThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/link/FirmwareLoaders.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/UsbLink.h"
#include "platform/OperatorNotifier.h"

namespace {

// The session that subscribed last. The transport has one subscriber, and a session closed
// from inside one of its callbacks is deleted only after its successor subscribed: its
// destructor must leave the successor's subscription alone, or the successor never hears
// the instrument come back. GUI thread only.
const TScannerThreads* LatestSubscriber = nullptr;

}  // namespace

TScannerThreads::TScannerThreads(const std::string& lockFolder)
    : Claim(lockFolder), Receiver([this](int message, int wParam) { ThreadsWndProc(message, wParam); }) {
  SubscribedTo = UsbTransport.get();
  if (SubscribedTo) {
    SubscribedTo->SetDeviceTreeChanged([this] { DeviceTreeChanged(); });
    LatestSubscriber = this;
  }
}

TScannerThreads::~TScannerThreads() {
  Stop();
  // Replies the scanner never released would keep a retired reader waiting for ever.
  while (ReplyLocks > 0) ReleaseReplies();
  StopThreads();
  if (LatestSubscriber == this) {
    LatestSubscriber = nullptr;
    if (SubscribedTo && UsbTransport.get() == SubscribedTo) SubscribedTo->SetDeviceTreeChanged(nullptr);
  }
  CloseDevice();
}

bool TScannerThreads::OpenDevice() {
  std::string refused;
  for (int number = 0; number < DeviceNumbers; ++number) {
    const TLockClaim claim = Claim.Claim(ClaimName + std::to_string(number));
    if (claim == TLockClaim::AlreadyExisted) continue;
    // A lock file left by another user (or by the program run as root) refuses only its
    // own number: the next ones may still be free.
    if (claim == TLockClaim::Failed && (Claim.LastError() == EACCES || Claim.LastError() == EPERM)) {
      refused += std::string(LangText("Device number ", "Номер прибора ")) + std::to_string(number) +
                 LangText(" is refused: \"", " недоступен: \"") + Claim.GetFolder() + "/" + ClaimName +
                 std::to_string(number) + "\": " + std::strerror(Claim.LastError()) + "\n";
      continue;
    }
    if (claim == TLockClaim::Failed) {
      std::string text = std::string(LangText("Cannot claim a device number in the folder",
                                               "Не удалось занять номер прибора в папке"));
      std::string problem;
      if (!Claim.GetFolder().empty()) {
        text += " \"" + Claim.GetFolder() + "\"";
        if (Claim.LastError() != 0) text += std::string(": ") + std::strerror(Claim.LastError());
      } else if (DeviceLockFolder(&problem).empty()) {
        // Every folder was refused: say which and why, not an empty name.
        text += ": " + problem;
      }
      ReportClaimProblem(text);
      return false;
    }
    if (!ClaimProblem.empty()) CloseOperatorNotices(ClaimProblemTopic);
    ClaimProblem.clear();
    ReportRefusedNumbers(refused);
    DeviceName = UsbDeviceNamePrefix + std::to_string(number);
    if (UsbOpenDevice(DeviceHandle, DeviceName)) return true;
    CloseDevice();
    if (InstrumentConfig) InstrumentConfig->TellNoInstrumentArrived();
    return false;
  }
  ReportRefusedNumbers(refused);
  ReportClaimProblem(LangText("All instruments are in use by other instances of the program",
                              "Все приборы заняты другими копиями программы"));
  return false;
}

void TScannerThreads::ReportClaimProblem(const std::string& text) {
  // Every device-tree change probes again: the operator hears of a problem once, not at
  // each of them.
  if (text == ClaimProblem) return;
  ClaimProblem = text;
  ShowOperatorNotice(ClaimProblemTopic, text);
}

void TScannerThreads::ReportRefusedNumbers(const std::string& text) {
  // On standard error, where a program without a window is heard; once, not at every probe.
  if (text == RefusedNumbers) return;
  RefusedNumbers = text;
  std::fputs(text.c_str(), stderr);
}

void TScannerThreads::CloseDevice() {
  UsbCloseDevice(DeviceHandle);
  Claim.Release();
}

// Called with the device closed and its number released. The notice holds nobody (an
// automation call that probed is answered meanwhile), and it is closed once an instrument
// has booted, when it is no longer true. The line on standard error is what a program
// without a window (or one whose window nobody watches) leaves of it.
void TScannerThreads::ReportLoadFailure(const std::string& text, const std::string& problem) {
  std::string line = problem.empty() ? text : text + ": " + problem;
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::fprintf(stderr, "%s\n", line.c_str());
  ShowOperatorNoticeWrittenOut(LoadFailureTopic, problem.empty() ? text : text + "\n" + problem);
  if (OnLoadFailed) OnLoadFailed(this);
}

// A load that broke off because the instrument left the bus is its disconnect, not a fault
// of the firmware: no box, a line where a program without a window is heard, and its
// arrival probes again.
bool TScannerThreads::LeftDuringLoad(const char* what) {
  if (!UsbDeviceLeft(DeviceHandle)) return false;
  CloseDevice();
  ProbeState = 0;
  std::fprintf(stderr, "%s%s\n", LangText("The instrument was disconnected while loading the ",
                                           "Прибор отключён во время загрузки: "),
               what);
  if (OnLoadFailed) OnLoadFailed(this);
  return true;
}

void TScannerThreads::Probe() {
  // A session that is up already has its device: probing again would claim a second
  // device number and load firmware into the running instrument.
  if (Active) return;
  if (ProbeState == 1) {
    ProbeState = 2;
    return;
  }
  // Whoever waits for the instrument learns how the probe ended: up (the ready event
  // says so), booting, or nothing there.
  struct TProbeScope {
    TScannerThreads& Threads;
    explicit TProbeScope(TScannerThreads& threads) : Threads(threads) { Threads.Probing = true; }
    ~TProbeScope() {
      Threads.Probing = false;
      if (!Threads.Active) NoteIdentificationChange();
    }
  } scope(*this);
  if (!OpenDevice()) return;
  std::uint16_t vendor = 0, product = 0, release = 0;
  if (!Device || !UsbCheckDriver(DeviceHandle) || !UsbReadDeviceIds(DeviceHandle, vendor, product, release)) {
    CloseDevice();
    return;
  }
  try {
    for (int row = 0; row < TDevice::GetModelRowCount(); ++row) {
      const bool cold = vendor == Device->GetColdVendorId(row) && product == Device->GetColdProductId(row) &&
                        release == Device->GetColdDeviceRelease(row);
      const bool warm = vendor == Device->GetWarmVendorId(row) && product == Device->GetWarmProductId(row) &&
                        release == Device->GetWarmDeviceRelease(row);
      // At its first probe the program loads its own firmware even into a warm controller,
      // except on the row that boots its DSP before re-enumeration.
      if (cold || (warm && ProbeState == 0 && row != 6)) {
        if (OnModelDetected) OnModelDetected(this);
        Device->SetModelIndex(row);
        std::string problem;
        if (Device->DspKind == 2) {
          if (!LoadDspBootStream(DeviceHandle, Device->DspFirmwareName, &problem)) {
            if (LeftDuringLoad("DSP")) return;
            CloseDevice();
            ReportLoadFailure(Translated("Error loading BF DSP"), problem);
            return;
          }
        } else if (!LoadControllerFirmware(DeviceHandle, Device->EzFirmwareName, &problem)) {
          if (LeftDuringLoad(LangText("controller firmware", "микропрограмма контроллера"))) return;
          // Without its firmware the controller never re-enumerates: waiting for that would
          // leave the operator with a silent instrument.
          CloseDevice();
          ReportLoadFailure(Translated("Error loading controller firmware"), problem);
          return;
        }
        CloseDevice();
        ProbeState = 1;
        return;
      }
      if (warm) {
        ProbeState = 0;
        Device->SetModelIndex(row);
        if (Device->DspKind == 1) {
          std::string problem;
          if (!LoadDspProgram(DeviceHandle, Device->DspFirmwareName, &problem)) {
            if (LeftDuringLoad("DSP")) return;
            CloseDevice();
            ReportLoadFailure(Translated("Error loading DSP"), problem);
            return;
          }
        }
        if (ThreadStarter ? ThreadStarter(*this) : StartThreads()) {
          Active = 1;
          TreeChangedWhileActive = false;
          if (InstrumentConfig) InstrumentConfig->InstrumentArrived();
          // The instrument booted: what an earlier load failure said is no longer true.
          CloseOperatorNotices(LoadFailureTopic);
          if (OnDeviceReady) OnDeviceReady(this);
          return;
        }
      }
    }
  } catch (const std::exception& error) {
    // Storing a newly detected model row failed.
    CloseDevice();
    ReportLoadFailure(error.what(), "");
    return;
  }
  CloseDevice();
  // A device there whose ids no model row has.
  if (InstrumentConfig) InstrumentConfig->TellNoInstrumentArrived();
}

bool TScannerThreads::ReloadDspProgram() {
  if (!Device || !Active) return false;
  if (LoadDspProgram(DeviceHandle, Device->DspFirmwareName)) return true;
  // Gone from the bus: the session ends as for any lost device, and nothing was wrong with
  // the program.
  if (UsbDeviceLeft(DeviceHandle)) IOError();
  return false;
}

void TScannerThreads::DeviceTreeChanged() {
  if (!Active) {
    Probe();
    return;
  }
  // The session's own device may be leaving: if the session stops for it, the changes it
  // could not look at are looked at then (see IOError).
  TreeChangedWhileActive = true;
}
