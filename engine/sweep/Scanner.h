#pragma once
// The sweep scheduler. It owns every channel's range, turns each range that has to be
// measured into a scan item with a prebuilt request batch, sends the items one after the
// other through the device session, stores the replies into the ranges and starts the next
// sweep cycle when all items are done. It also owns the trigger logic, the instrument-wide
// reference oscillator and RF output settings, the status query and the instrument's
// EEPROM, and tells the main window, the calibrator, the power module and the remote
// control how the measurement goes.
//
// Everything runs on the GUI thread, except GetEmulationPoint and the look-up made by
// EmulationLookup, which the demo instrument calls from the USB writer thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/link/Eeprom.h"
#include "engine/link/RequestBatch.h"
#include "engine/link/ScannerLink.h"
#include "engine/link/ScannerSession.h"
#include "engine/sweep/ScanTarget.h"
#include "platform/DemoSetup.h"

class TCustomIniFile;
class TEmulationState;

enum class TTriggerSource : std::uint8_t { Internal = 0, External = 1, Manual = 2, Bus = 3 };
enum class TTriggerState : std::uint8_t { Hold = 0, Waiting = 1, Measuring = 2 };

// How a sweep cycle ended; recorded once, by what ended it.
enum class TCycleEnd : std::uint8_t {
  Open,         // not ended yet
  Measured,     // every item measured
  Remeasured,   // stopped with its set-up kept and measured again at once, by the next cycle
  StartedAnew,  // stopped by a change of what it measures, a recall or a restart
  Aborted,      // stopped by an abort
  Lost,         // the instrument went away or its session was closed
};

// A sweep cycle as the scanner tells it: numbered when it starts, its end recorded once.
// Whoever waits for a cycle keeps its record, which outlives the scanner.
struct TSweepCycle {
  std::uint64_t Number = 0;
  TCycleEnd End = TCycleEnd::Open;
  // With Remeasured: the cycle that measures the same set-up instead.
  std::shared_ptr<const TSweepCycle> Next;
};

// One range to measure in a cycle and the batch that measures it.
struct TScanItem {
  IScanTarget* Range = nullptr;
  TSharedBatch Batch;
};

class TScanner : public TFContainer, public TScannerLink {
 public:
  explicit TScanner(TObject* owner);

  using TEvent = std::function<void(TObject* Sender)>;

  // The session is up and the start-up wait is over: requests may be sent.
  std::uint8_t Active = 0;
  // 0 internal, 1 external reference oscillator.
  std::uint8_t ReferenceSource = 0;
  std::uint8_t RFOut = 1;
  TTriggerSource TriggerSource = TTriggerSource::Internal;
  TTriggerState TriggerState = TTriggerState::Hold;
  // The item being measured; change through SetCurrentItem.
  unsigned CurrentItem = 0;
  int CycleCount = 0;  // completed sweep cycles
  // The cycle started last: the one a trigger starts, or the one being measured.
  std::shared_ptr<const TSweepCycle> GetCycle() const { return Cycle; }
  // Temperature and OnConnect come with the scanner link.

  TEvent OnStateChange;
  TEvent OnReady;
  TEvent OnDisconnect;
  TEvent OnModelDetected;
  // The load that followed OnModelDetected ended without an instrument: nothing loads now.
  TEvent OnLoadFailed;
  TEvent OnStatus;
  TEvent OnCycleStart;
  TEvent OnRangeDone;
  TEvent OnCycleDone;
  TEvent OnTriggerStateChange;

  // The operator notice of a failed DSP reload; closed when the instrument comes up again.
  static constexpr const char* DspReloadTopic = "instrument DSP reload";
  // Makes the device session on the first OpenSession: the session of the installed USB
  // transport and its I/O threads, unless replaced.
  std::function<std::unique_ptr<IScannerSession>()> SessionFactory;
  // How long the instrument settles after the session came up, before the first request.
  static constexpr std::int64_t StartupWaitMs = 5000;

  // --- Session.
  void OpenSession();
  // Whether an instrument is on its way: the first probe not made yet, or one probing or
  // booting (its firmware loaded, the controller not back yet).
  bool InstrumentArriving() const { return !ProbeAsked || (Session && !Session->Active() && Session->Arriving()); }
  // The session is up: the instrument is known.
  bool InstrumentKnown() const { return SessionUp(); }
  // Stops and deletes the session. Called from inside one of the session's own callbacks
  // it stops the session at once and deletes it once the callback has returned.
  void CloseSession();
  IScannerSession* GetSession() const { return Session.get(); }
  void DeviceReady();
  void SessionStopped();

  // --- Children: a range is added by being created with the scanner as its owner.
  void Add(TFObject* child) override;
  void Remove(TFObject* child) override;
  void AddChild(TFObject* child);
  void RemoveChild(TFObject* child);

  // --- Sweeping.
  void RebuildScanItems();
  const std::vector<TScanItem>& GetItems() const { return Items; }
  void StartSweepCycle();
  void SendItem(unsigned index);
  bool SendRangeItem(IScanTarget* range);
  // Software trigger: true when it sent the cycle's first item. While the link is not up
  // (no instrument yet, one loading or settling, one gone or refused) the scanner may wait
  // for a trigger that can start nothing; it then stays waiting.
  bool Trigger();
  // Stops the cycle in flight, which ends as `reason` says; nothing in hold.
  void Abort(TCycleEnd reason = TCycleEnd::StartedAnew);
  // The session's reply handler.
  void ProcessReplies();
  // True when the cycle finished with this range.
  bool NextItem(IScanTarget* finished);
  void RangeChanged();
  // A range's restart request; true when its batch went out.
  bool RestartRange(TObject* sender);
  // The range of the item being measured, while measuring.
  IScanTarget* GetMeasuredRange() const;

  // --- Settings.
  void SetTriggerSource(TTriggerSource value);
  void SetReferenceSource(std::uint8_t value);
  void SetRFOut(std::uint8_t value);
  void SetTriggerState(TTriggerState value);
  // "INT", "EXT", "MAN" or "BUS" at the start of the text, in any case; else command
  // error 205.
  void SetTriggerSourceText(const std::string& text);
  std::string GetTriggerSourceText() const;
  // "INT" or "EXT" at the start of the text, in any case; else command error 224.
  void SetReferenceSourceText(const std::string& text);
  std::string GetReferenceSourceText() const;
  // The status-bar text in the interface language.
  std::string GetStateText() const;
  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section);

  // --- Control requests, each as a fresh one-request batch; nothing while not active.
  void SendInit();
  void SendReferenceSource();
  void SendRFOut();
  void RequestStatus();

  // --- EEPROM, through the session; nothing (0, false, empty) without an active one.
  int ReadEEPROM(std::uint32_t address, std::span<std::uint8_t> buffer) override;
  void WriteEEPROM(std::uint32_t address, std::span<const std::uint8_t> data);
  bool ReadEEPROMBlock(std::uint32_t& address, std::span<std::uint8_t> data) override;
  bool WriteEEPROMBlock(std::uint32_t& address, std::span<const std::uint8_t> data);
  std::string GetSerialNumber() override;

  // --- Demo instrument, any thread: the settings of the point a request code measures in
  // the item being swept; false for a control code, with no items, or beyond the range.
  bool GetEmulationPoint(std::uint16_t code, double& frequency, double& delay, int& portBits,
                         double& ifbw) const;
  // The same for the demo instrument; safe to keep after the scanner is gone.
  TEmulationPointLookup EmulationLookup() const;

 protected:
  ~TScanner() override;
  void Init() override {}
  void BeforeAdd(TFObject*) override {}
  void BeforeDestruction() override;

 private:
  // Counts the session callbacks in progress, so a close inside one waits for its end.
  class TCallbackScope;
  friend class TCallbackScope;

  class TSessionPort final : public IVendorPort {
   public:
    explicit TSessionPort(TScanner& scanner) : Scanner(scanner) {}
    bool SessionActive() const override;
    TVendorResult VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) override;

   private:
    TScanner& Scanner;
  };

  void HookSession(IScannerSession& session);
  static void UnhookSession(IScannerSession& session);
  bool SessionUp() const { return Session && Session->Active(); }
  void ReleaseRetiredSessions();
  void Queue(TSharedBatch batch);
  void QueueControl(const TCmdRequest& request);
  void SwitchTriggerMode(IScanTarget& range, TTriggerMode mode);
  // SetTriggerSource with the end recorded for the cycle the change stops.
  void SwitchTriggerSource(TTriggerSource value, TCycleEnd stopped);
  // What SetReferenceSource and SetRFOut share: `field` takes the switch (0 or 1), then
  // `send` tells the instrument between sweeps, notifying the state change.
  void SetSwitchSetting(std::uint8_t& field, std::uint8_t value, void (TScanner::*send)());
  void ModelDetected();
  void LoadFailed();
  bool IsChild(const IScanTarget* range) const;
  void PublishEmulationTable();
  void SetCurrentItem(unsigned index);
  TEepromAccess& Eeprom();
  // Records how the current cycle ended, unless it already has.
  void EndCycle(TCycleEnd end);

  std::unique_ptr<IScannerSession> Session;
  // Stopped sessions waiting for the callbacks in progress to return.
  std::vector<std::unique_ptr<IScannerSession>> Retired;
  int CallbackDepth = 0;
  unsigned SessionGeneration = 0;
  // Gone with the scanner: a pump that outlived it must not touch it.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
  // A range changed while requests could not be sent: the items are rebuilt before the
  // first cycle.
  bool ItemsStale = false;
  // OpenSession was called: before it the instrument counts as arriving, after it only
  // while the session probes or boots one.
  bool ProbeAsked = false;

  std::vector<TScanItem> Items;
  std::shared_ptr<TSweepCycle> Cycle = std::make_shared<TSweepCycle>();
  std::uint64_t CyclesStarted = 0;
  // Published for the demo instrument at every rebuild.
  std::shared_ptr<TEmulationState> Emulation;

  TSessionPort Port{*this};
  std::unique_ptr<TEepromAccess> EepromAccess;
  // The serial number read since the instrument last arrived (see GetSerialNumber).
  std::optional<std::string> KeptSerialNumber;
};

// The data module that creates the one scanner at start-up and deletes it at the end.
class TScannerModule : public TObject {
 public:
  TScannerModule() = default;
  ~TScannerModule() override;
  TScannerModule(const TScannerModule&) = delete;
  TScannerModule& operator=(const TScannerModule&) = delete;

  TOwned<TScanner> Scanner;

  // Creates the scanner and offers it as the scanner link and the serial-number source.
  void DataModuleCreate();
  // Closes the session when up, then deletes the scanner.
  void DataModuleDestroy();
};

inline constexpr TModuleRef<TScannerModule> ScannerModule{};
