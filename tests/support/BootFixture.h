#pragma once
// A boot bench: a fake instrument on a manual event loop, the device module on the shipped
// USB ids, a firmware folder and lock folder of the test's own, and a recording notifier.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/ScannerThreads.h"
#include "tests/support/TempDir.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"

// One DSP boot record as the boot-record text holds it.
struct TTestBootRecord {
  std::uint8_t Flag;
  std::uint32_t Address;
  std::vector<std::uint32_t> Words;  // with flag bit 2: only their count matters
};

inline std::string HexByteLine(std::uint8_t byte) {
  static const char* digits = "0123456789ABCDEF";
  return std::string{digits[byte >> 4], digits[byte & 15]} + "\r\n";
}

// Two header lines, then per record: flag, an ignored byte, address (4 bytes), count (2
// bytes), and the words' bytes unless flag bit 2 is set; least significant bytes first.
inline std::string BootRecordsText(const std::vector<TTestBootRecord>& records) {
  std::string text = "HEADER\r\n00\r\n";
  for (const TTestBootRecord& r : records) {
    text += HexByteLine(r.Flag) + HexByteLine(0x5A);
    for (int i = 0; i < 4; ++i) text += HexByteLine(static_cast<std::uint8_t>(r.Address >> (8 * i)));
    const auto count = static_cast<std::uint16_t>(r.Words.size());
    text += HexByteLine(static_cast<std::uint8_t>(count)) + HexByteLine(static_cast<std::uint8_t>(count >> 8));
    if (r.Flag & 4) continue;
    for (std::uint32_t word : r.Words) {
      for (int i = 0; i < 4; ++i) text += HexByteLine(static_cast<std::uint8_t>(word >> (8 * i)));
    }
  }
  return text;
}

inline std::vector<std::uint8_t> WordBytes(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// Controller firmware: two data records and the end record.
inline constexpr const char* SmallHexFixture = ":0400000001020304F2\r\n:02001000AABB89\r\n:00000001FF\r\n";

class BootBench : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Dir.Path("firmware"));
    std::filesystem::create_directories(Dir.Path("locks"));
    std::filesystem::permissions(Dir.Path("locks"), std::filesystem::perms::owner_all);
    SetDataRoot(Dir.Path("data"));
    Language.UsesEnglish = 1;
    auto& context = TAppContext::Instance();
    context.Attach<TLang>(&Language);
    context.Attach<IOperatorNotifier>(&Notifier);
    context.Attach<IEventLoop>(&Loop);
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    TStrings lines = TInstrumentConfig::Load("").Lines();
    for (std::string& line : lines) {
      if (line.rfind("Folder=", 0) == 0) line = "Folder=" + Dir.Path("firmware");
      if (line.rfind("DspStartWord=", 0) == 0) line = "DspStartWord=A1B2C3";
    }
    context.Install(std::make_unique<TInstrumentConfig>(lines, "test"));
    context.Install(std::make_unique<TDevice>());
  }

  void TearDown() override {
    Session.reset();
    Fake.reset();
  }

  // The instrument of model row `row` on the link, and a session on top of it.
  FakeInstrument& Attach(int row, bool startsWarm, int number = 0) {
    FakeInstrument::TSetup setup = FakeInstrument::ForRow(row, startsWarm);
    setup.Number = number;
    Fake = std::make_unique<FakeInstrument>(Loop, setup);
    TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
    StartSession();
    return *Fake;
  }

  // A fresh start on row `row`: the model row selected, the notifier and the counts
  // cleared, the old session gone and a new instrument attached.
  FakeInstrument& Reattach(int row, bool startsWarm) {
    Device->ModelIndex = static_cast<std::uint8_t>(row);
    Device->CopyModelRow();
    Notifier = TRecordingNotifier();
    ThreadStarts = Ready = LoadFailures = 0;
    Session.reset();
    return Attach(row, startsWarm);
  }

  // A session on the transport attached, counting its thread starts and notices.
  void StartSession() {
    Session = std::make_unique<TScannerThreads>(LockFolder());
    Session->ThreadStarter = [this](TScannerThreads&) {
      ++ThreadStarts;
      return ThreadsStart;
    };
    Session->OnDeviceReady = [this](TScannerThreads*) { ++Ready; };
    Session->OnModelDetected = [this](TScannerThreads*) { ++Detected; };
    Session->OnLoadFailed = [this](TScannerThreads*) { ++LoadFailures; };
  }

  void WriteImage(const std::string& name, const std::string& text) { WriteBytes(Dir.Path("firmware/" + name), text); }

  // Handles the posted notices.
  void Pump() { Loop.pumpUntil([] { return false; }, 0); }

  // Handles the notices the session's real threads post until the condition holds.
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto giveUp = std::chrono::steady_clock::now() + Patience;
    for (;;) {
      Pump();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string LockFolder() const { return Dir.Path("locks"); }
  bool LockFree(int number) const {
    TDeviceLock probe(LockFolder());
    return probe.Claim(TScannerThreads::ClaimName + std::to_string(number)) == TLockClaim::Held;
  }

  // Only keeps a broken build from hanging; nothing measures time with it.
  std::chrono::seconds Patience{20};
  TTempDir Dir;
  TLang Language;
  TRecordingNotifier Notifier;
  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  std::unique_ptr<FakeInstrument> Fake;
  std::unique_ptr<TScannerThreads> Session;
  bool ThreadsStart = true;
  int ThreadStarts = 0;
  int Ready = 0;
  int Detected = 0;
  int LoadFailures = 0;
};
