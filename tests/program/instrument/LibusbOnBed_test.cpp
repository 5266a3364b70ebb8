// The program's libusb transport against emulated boxes on the kernel's USB interface:
// what only libusb adds to the instrument path (enumeration, the id filter, numbering by
// port path, re-enumeration as hotplug and the rescan see it, real bulk transfers and their
// cancellation).

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/link/UsbProtocol.h"
#include "platform/base/Clock.h"
#include "tests/program/instrument/InstrumentSuite.h"

namespace {

class LibusbOnBed : public TBedTest {
 protected:
  void SetUp() override {
    TBedTest::SetUp();
    if (IsSkipped()) return;
    Loop = MakeQtEventLoop();
  }
  void TearDown() override {
    Transport.reset();
    TBedTest::TearDown();
    Loop.reset();
  }

  IUsbTransport& MakeTransport(bool hotplug = true) {
    TLibusbOptions options = ProgramOptions();
    options.UseHotplug = hotplug;
    Transport = MakeLibusbTransport(*Loop, options);
    Transport->SetDeviceTreeChanged([this] { ++Notices; });
    return *Transport;
  }

  // A box of row 2 already running our firmware.
  TEmulatedAnalyzer& AddWarmBox() {
    TAnalyzerSetup setup = AnalyzerSetupForRow(2);
    setup.StartsWarm = true;
    return AddBox(setup);
  }

  // The ids of "Ezusb-<n>", or nothing when it does not open.
  std::optional<TUsbDeviceIds> IdsOf(int n) {
    TUsbHandle handle = NoUsbHandle;
    if (!Transport->OpenDevice("Ezusb-" + std::to_string(n), handle)) return std::nullopt;
    TUsbDeviceIds ids;
    const bool read = Transport->ReadDeviceIds(handle, ids);
    Transport->CloseDevice(handle);
    if (!read) return std::nullopt;
    return ids;
  }

  bool Pump(const std::function<bool()>& condition) {
    return Loop->pumpUntil(condition, 60000) == TPumpResult::ConditionMet;
  }

  std::unique_ptr<IEventLoop> Loop;
  std::unique_ptr<IUsbTransport> Transport;
  int Notices = 0;
};

TAnalyzerSetup WithIds(TAnalyzerSetup setup, TUsbDeviceIds cold) {
  setup.Cold = cold;
  return setup;
}

TEST_F(LibusbOnBed, OnlyConfiguredBoxesAreNumberedAndInTheOrderOfTheirPortPaths) {
  const TAnalyzerSetup row2 = AnalyzerSetupForRow(2);
  const TAnalyzerSetup row6 = AnalyzerSetupForRow(6);
  ASSERT_NE(row2.Cold, row6.Cold) << "the model rows' ids come from the built-in configuration";
  const TUsbDeviceIds foreign{0x1234, 0x5678, 0x0100};
  struct TPlace {
    TAnalyzerSetup Setup;
    int Bus, Port;
  };
  struct TCase {
    const char* Name;
    std::vector<TPlace> Boxes;
    std::vector<TUsbDeviceIds> Numbered;  // Ezusb-0, Ezusb-1, ...
  } cases[] = {
      {"a foreign device before ours", {{WithIds(row2, foreign), 1, 1}, {row2, 1, 2}}, {row2.Cold}},
      {"ports out of plugging order", {{row2, 1, 3}, {row6, 1, 2}}, {row6.Cold, row2.Cold}},
      {"buses before ports", {{row2, 2, 1}, {row6, 1, 4}}, {row6.Cold, row2.Cold}},
      {"only foreign devices", {{WithIds(row2, foreign), 1, 1}}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const TPlace& place : c.Boxes) AddBox(place.Setup, place.Bus, place.Port);
    MakeTransport();
    for (std::size_t n = 0; n <= c.Numbered.size(); ++n) {
      const std::optional<TUsbDeviceIds> ids = IdsOf(static_cast<int>(n));
      if (n == c.Numbered.size()) {
        EXPECT_FALSE(ids) << "Ezusb-" << n;
      } else {
        ASSERT_TRUE(ids) << "Ezusb-" << n;
        EXPECT_EQ(*ids, c.Numbered[n]) << "Ezusb-" << n;
      }
    }
    for (std::size_t b = 0; b < c.Boxes.size(); ++b) {
      if (c.Boxes[b].Setup.Cold == foreign) {
        EXPECT_EQ(Boxes[b]->Counts().Ioctls, 0u) << "the foreign device was opened";
      }
    }
    Transport.reset();
    Boxes.clear();
  }
}

// The controller takes our firmware, leaves the bus and comes back warm on the same port:
// hotplug tells both changes, and so must the rescan where there is no hotplug, although
// vendor and product stay the same.
TEST_F(LibusbOnBed, AColdBoxComesBackWarmOnItsPortWithAndWithoutHotplug) {
  for (const bool hotplug : {true, false}) {
    SCOPED_TRACE(hotplug ? "hotplug" : "rescan");
    const TAnalyzerSetup setup = AnalyzerSetupForRow(2);
    ASSERT_EQ(setup.Cold.VendorId, setup.Warm.VendorId);
    ASSERT_EQ(setup.Cold.ProductId, setup.Warm.ProductId);
    TEmulatedAnalyzer& box = AddBox(setup);
    IUsbTransport& transport = MakeTransport(hotplug);
    Notices = 0;

    TUsbHandle handle = NoUsbHandle;
    ASSERT_TRUE(transport.OpenDevice("Ezusb-0", handle));
    TUsbDeviceIds ids;
    ASSERT_TRUE(transport.ReadDeviceIds(handle, ids));
    EXPECT_EQ(ids, setup.Cold);
    const std::uint8_t hold = 1, run = 0, code[] = {0x02, 0x00, 0x06};
    EXPECT_TRUE(transport.AnchorDownload(handle, Fx2CpuControlAddress, std::span(&hold, 1)));
    EXPECT_TRUE(transport.AnchorDownload(handle, 0x0000, code));
    EXPECT_TRUE(transport.AnchorDownload(handle, Fx2CpuControlAddress, std::span(&run, 1)));
    transport.CloseDevice(handle);

    ASSERT_TRUE(Pump([&] { return Notices >= 2; })) << "the re-enumeration was not told";
    EXPECT_EQ(box.Counts().Reenumerations, 1);
    const std::optional<TUsbDeviceIds> warm = IdsOf(0);
    ASSERT_TRUE(warm);
    EXPECT_EQ(*warm, setup.Warm);
    Transport.reset();
    Boxes.clear();
  }
}

// The cable pulled, plugged again, or both while the box re-enumerates, at each phase of
// it: no pull is lost, the box never has two nodes, and the host finds it as it was left.
TEST_F(LibusbOnBed, APullOrAPlugDuringTheReenumerationIsNeitherLostNorDoubled) {
  using enum TReenumerationPhase;
  struct TAction {
    const char* Name;
    bool Pull, Plug;
  } const actions[] = {{"pulled", true, false}, {"plugged", false, true}, {"pulled and plugged", true, true}};
  const TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  for (const auto& [phase, phaseName] : {std::pair{Asked, "asked"}, {Leaving, "leaving"}, {Away, "away"},
                                         {Arriving, "arriving"}, {Back, "back"}}) {
    for (const TAction& action : actions) {
      SCOPED_TRACE(std::string(action.Name) + " while " + phaseName);
      TEmulatedAnalyzer& box = AddBox(setup);
      box.PauseReenumerationAt(phase);
      IUsbTransport& transport = MakeTransport(false);
      TUsbHandle handle = NoUsbHandle;
      ASSERT_TRUE(transport.OpenDevice("Ezusb-0", handle));
      const std::uint8_t hold = 1, run = 0, code[] = {0x02, 0x00, 0x06};
      EXPECT_TRUE(transport.AnchorDownload(handle, Fx2CpuControlAddress, std::span(&hold, 1)));
      EXPECT_TRUE(transport.AnchorDownload(handle, 0x0000, code));
      EXPECT_TRUE(transport.AnchorDownload(handle, Fx2CpuControlAddress, std::span(&run, 1)));
      ASSERT_TRUE(box.WaitUntil([&] { return box.Counts().Paused; })) << "the box did not re-enumerate";
      transport.CloseDevice(handle);
      Transport.reset();

      std::atomic<bool> moved = false;
      std::future<void> moving = std::async(std::launch::async, [&] {
        if (action.Pull) box.Unplug();
        if (action.Plug) box.Plug(TEmulatedAnalyzer::TPlugAs::Warm);
        moved = true;
        box.WithCore([](TAnalyzerCore&) {});  // wakes the wait below
      });
      // The calls either went through or wait for the re-enumeration to go on.
      ASSERT_TRUE(box.WaitUntil([&] { return moved || box.Counts().BusCallsWaiting > 0; }));
      box.ResumeReenumeration();
      moving.get();
      ASSERT_TRUE(box.WaitUntil([&] {
        const TUsbBusCounts counts = box.Counts();
        return counts.Phase == None && counts.Reenumerations + counts.ReenumerationsPulled == 1;
      }));

      const bool plugged = !action.Pull || action.Plug;
      const TUsbBusCounts counts = box.Counts();
      EXPECT_EQ(box.Plugged(), plugged);
      EXPECT_EQ(counts.Plugs - counts.Removals, plugged ? 1 : 0);
      EXPECT_EQ(std::filesystem::exists(Bed->Root() + "/sys/devices/1-1"), plugged);
      MakeTransport(false);
      const std::optional<TUsbDeviceIds> ids = IdsOf(0);
      EXPECT_EQ(ids.has_value(), plugged);
      if (ids) {
        EXPECT_EQ(*ids, setup.Warm);
      }
      Transport.reset();
      Boxes.clear();
    }
  }
}

TEST_F(LibusbOnBed, RecordsGoOutAndComeBackAndAWaitingReadIsCancelled) {
  TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  setup.StartsWarm = true;
  setup.Eeprom.assign(TAnalyzerCore::EepromSize, 0xFF);
  for (int i = 0; i < 8; ++i) setup.Eeprom[0x27FC8 + i] = static_cast<std::uint8_t>("SN123456"[i]);
  TEmulatedAnalyzer& box = AddBox(setup);
  IUsbTransport& transport = MakeTransport();
  TUsbHandle handle = NoUsbHandle;
  ASSERT_TRUE(transport.OpenDevice("Ezusb-0", handle));
  ASSERT_TRUE(transport.CheckDriver(handle));

  std::uint8_t serial[8] = {};
  int transferred = 0;
  ASSERT_TRUE(transport.VendorRequest(handle, TUsbDirection::In, vrEepromRead, 0x7FC8, 0x0002, serial, transferred));
  EXPECT_EQ(transferred, 8);
  EXPECT_EQ(std::string(serial, serial + 8), "SN123456");
  // A request the box does not know is refused, not hung.
  EXPECT_FALSE(transport.VendorRequest(handle, TUsbDirection::Out, 0x55, 0, 0, {}, transferred));

  std::vector<std::uint8_t> batch;
  for (const TCmdRequest& request :
       {MakeControlRequest(scStatus), MakeResyncMarkerRequest(7), MakeControlRequest(scInit)}) {
    batch.insert(batch.end(), request.Bytes.begin(), request.Bytes.end());
  }
  const TUsbTransfer written = transport.BulkWrite(handle, batch);
  EXPECT_TRUE(written.Ok());
  EXPECT_EQ(written.Bytes, batch.size());
  std::vector<std::uint8_t> replies(ReplyBlockBytes);
  const TUsbTransfer read = transport.BulkRead(handle, replies);
  ASSERT_TRUE(read.Ok());
  ASSERT_EQ(read.Bytes, 2 * CmdRecordSize) << "status and marker; the init has no reply";
  EXPECT_EQ(GetLE16(&replies[0]), scStatus);
  EXPECT_EQ(GetLE16(&replies[32]), scResyncMarker);
  EXPECT_EQ(GetLE16(&replies[34]), 7);

  // Nothing more is coming: the read waits in the kernel until the pipe is aborted.
  std::atomic<int> outcome{-1};
  std::thread reader([&] {
    std::vector<std::uint8_t> buffer(ReplyBlockBytes);
    outcome = static_cast<int>(transport.BulkRead(handle, buffer).Status);
  });
  ASSERT_TRUE(box.WaitUntil([&] { return box.Counts().ReadsWaiting == 1; }));
  EXPECT_EQ(outcome.load(), -1);
  EXPECT_TRUE(transport.AbortPipe(handle, UsbInPipe));
  reader.join();
  EXPECT_EQ(outcome.load(), static_cast<int>(TUsbStatus::Cancelled));
  EXPECT_EQ(box.Counts().UrbsDiscarded, 1);
  transport.CloseDevice(handle);
}

// A stall leaves the endpoint halted until the host clears it: the transport clears it
// with the failure, so the session's one retry meets a working pipe.
TEST_F(LibusbOnBed, AStalledReadIsClearedSoItsRetryReadsOn) {
  TEmulatedAnalyzer& box = AddWarmBox();
  IUsbTransport& transport = MakeTransport();
  TUsbHandle handle = NoUsbHandle;
  ASSERT_TRUE(transport.OpenDevice("Ezusb-0", handle));
  const TCmdRequest status = MakeControlRequest(scStatus);
  std::vector<std::uint8_t> replies(ReplyBlockBytes);

  box.FailNextRead(TEmulatedAnalyzer::TReadFault::Stall);
  ASSERT_TRUE(transport.BulkWrite(handle, status.Bytes).Ok());
  EXPECT_EQ(transport.BulkRead(handle, replies).Status, TUsbStatus::Failed);
  EXPECT_EQ(box.Counts().HaltsCleared, 1);
  const TUsbTransfer retry = transport.BulkRead(handle, replies);
  ASSERT_TRUE(retry.Ok());
  ASSERT_EQ(retry.Bytes, CmdRecordSize) << "the reply the stall held back";
  EXPECT_EQ(GetLE16(&replies[0]), scStatus);
  transport.CloseDevice(handle);
}

// Pulling the cable ends what waits in the kernel; over many cycles of unplug, close,
// replug and open the transport holds no more than after the first.
TEST_F(LibusbOnBed, PlugCyclesEndWaitingReadsAndLeaveNothingBehind) {
  TEmulatedAnalyzer& box = AddWarmBox();
  IUsbTransport& transport = MakeTransport();
  TLibusbLiveObjects afterFirst;
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    TUsbHandle handle = NoUsbHandle;
    ASSERT_TRUE(transport.OpenDevice("Ezusb-0", handle));
    std::atomic<int> outcome{-1};
    std::thread reader([&] {
      std::vector<std::uint8_t> buffer(ReplyBlockBytes);
      outcome = static_cast<int>(transport.BulkRead(handle, buffer).Status);
    });
    ASSERT_TRUE(box.WaitUntil([&] { return box.Counts().ReadsWaiting == 1; }));
    const int before = Notices;
    box.Unplug(cycle % 2 ? TEmulatedAnalyzer::TUnplugEnd::NoDevice : TEmulatedAnalyzer::TUnplugEnd::Shutdown);
    reader.join();
    EXPECT_EQ(outcome.load(), static_cast<int>(TUsbStatus::Failed));
    std::vector<std::uint8_t> buffer(ReplyBlockBytes);
    EXPECT_EQ(transport.BulkRead(handle, buffer).Status, TUsbStatus::Failed) << "a read after the loss";
    transport.CloseDevice(handle);
    ASSERT_TRUE(Pump([&] { return Notices > before; })) << "the departure was not told";
    box.Plug();
    ASSERT_TRUE(Pump([&] { return Notices > before + 1; })) << "the arrival was not told";
    if (cycle == 0) afterFirst = LibusbLiveObjects();
  }
  EXPECT_EQ(LibusbLiveObjects(), afterFirst);
  EXPECT_EQ(LibusbLiveObjects().Handles, 0);
  EXPECT_EQ(LibusbLiveObjects().Transfers, 0);
}

}  // namespace
