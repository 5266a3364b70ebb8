/*
 * Drives a session through the boot of a fake USB instrument, from the first probe to running
 * threads, and through the ways a boot can break off. A cold controller is sent its firmware and
 * leaves the bus; pumping the loop delivers its departure and its return, and the return is probed
 * again, which loads the DSP and starts the threads. Row 6 takes a plain byte stream for its DSP
 * while still cold. The tests judge by the fake's log of calls, the lock on the device number and
 * the recorded notices. Images must be written before the probe that loads them, and ProbeState
 * decides whether a warm controller is loaded anew or goes straight on to its DSP.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "engine/link/UsbProtocol.h"
#include "tests/support/BootFixture.h"
#include "tests/support/ClaimingChild.h"

namespace {

// Describes one expected transfer. Request is compared for vendor calls alone, so the entries for
// Anchor calls carry a 0 there that is not checked.
struct TExpectedControl {
  TFakeCall::TKind Kind;
  std::uint8_t Request;  // vendor requests
  std::uint16_t Value;
  std::uint16_t Index;
};

// Compares the number and order of the calls as well as their contents, so one call too many fails
// too. The count is asserted first to keep the index within both lists; a mismatch there ends this
// function, not the test that called it.
void ExpectControl(const std::vector<TFakeCall>& log, const std::vector<TExpectedControl>& expected) {
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].Kind, expected[i].Kind);
    if (expected[i].Kind == TFakeCall::Vendor) {
      EXPECT_EQ(log[i].Request, expected[i].Request);
    }
    EXPECT_EQ(log[i].Value, expected[i].Value);
    EXPECT_EQ(log[i].Index, expected[i].Index);
    EXPECT_TRUE(log[i].Accepted);
  }
}

// A complete load of the small controller image makes five of these calls; none means that the
// controller was left alone.
int CountAnchors(const std::vector<TFakeCall>& log) {
  return static_cast<int>(std::count_if(log.begin(), log.end(), [](const TFakeCall& c) { return c.Kind == TFakeCall::Anchor; }));
}

// Two blocks of unequal length, two words at 0x100 and one at 0x180, so a length or address
// carried over from the first block shows in the second.
const std::string SmallBootRecords = BootRecordsText({{0, 0x100, {0x11223344, 0x55667788}}, {2, 0x180, {0xCAFEF00D}}});

// Follows one instrument through both probes. The first ends with the controller loaded and
// everything given back; the second, set off by the return of the instrument, brings the session
// up and keeps the claim.
TEST_F(BootBench, ColdInstrumentIsLoadedLeavesReturnsWarmAndTheSessionComesUp) {
  WriteImage("EZFirmware716", SmallHexFixture);
  WriteImage("DSPFirmware7161", SmallBootRecords);
  FakeInstrument& fake = Attach(3, false);

  Session->Probe();
  const auto boot = fake.ControlLog();
  // The load is framed by a 1 written to 0xE600 and a 0 written there at the end. Between them go
  // the records of the image in file order, the one without data included.
  ExpectControl(boot, {{TFakeCall::Anchor, 0, 0xE600, 0},
                       {TFakeCall::Anchor, 0, 0x0000, 0},
                       {TFakeCall::Anchor, 0, 0x0010, 0},
                       {TFakeCall::Anchor, 0, 0x0000, 0},
                       {TFakeCall::Anchor, 0, 0xE600, 0}});
  EXPECT_EQ(boot[0].Data, std::vector<std::uint8_t>{1});
  EXPECT_EQ(boot[1].Data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(boot[2].Data, (std::vector<std::uint8_t>{0xAA, 0xBB}));
  EXPECT_TRUE(boot[3].Data.empty());
  EXPECT_EQ(boot[4].Data, std::vector<std::uint8_t>{0});
  // State 1 says that a controller was loaded and its return is awaited; it goes back to 0 once
  // the session is up.
  EXPECT_EQ(Session->ProbeState, 1);
  EXPECT_EQ(Detected, 1);
  EXPECT_FALSE(Session->Active);
  EXPECT_EQ(fake.OpenHandles(), 0);
  // The claim on the number is free again while the instrument is away, because the probe at its
  // return has to claim it anew.
  EXPECT_TRUE(LockFree(0));
  EXPECT_TRUE(fake.Warm());

  // Emptied so that the comparison below sees the calls of the second probe alone.
  fake.ClearLog();
  Pump();  // the departure is ignored, the arrival probes the warm controller
  EXPECT_EQ(Session->Active, 1);
  EXPECT_EQ(Session->ProbeState, 0);
  EXPECT_EQ(ThreadStarts, 1);
  EXPECT_EQ(Ready, 1);
  EXPECT_EQ(Detected, 1);
  EXPECT_EQ(Session->DeviceName, "Ezusb-0");
  EXPECT_FALSE(LockFree(0));
  // For the DSP transfers Value is the word address and Index the number of words: the first block
  // goes out as 0x100 with 2. All blocks are written, then all are read back, and the start comes
  // last, so a bad copy is not started.
  ExpectControl(fake.ControlLog(), {{TFakeCall::Vendor, vrDspBootBegin, 0, 0},
                                    {TFakeCall::Vendor, vrDspWrite, 0x100, 2},
                                    {TFakeCall::Vendor, vrDspWrite, 0x180, 1},
                                    {TFakeCall::Vendor, vrDspRead, 0x100, 2},
                                    {TFakeCall::Vendor, vrDspRead, 0x180, 1},
                                    {TFakeCall::Vendor, vrDspStart, 0, 0}});
  // The second word of the block at 0x100 lies at 0x101: addresses count words, not bytes.
  EXPECT_EQ(fake.DspWord(0x101), WordBytes(0x55667788));
  EXPECT_EQ(fake.DspWord(0x180), WordBytes(0xCAFEF00D));
  EXPECT_TRUE(fake.DspStarted());
  EXPECT_TRUE(Notifier.Messages.empty());
  EXPECT_EQ(Notifier.QuitRequests, 0);

  // While the session is up, changes of the device tree are not probed.
  fake.ClearLog();
  fake.Unplug();
  Pump();
  EXPECT_TRUE(fake.Log().empty());
  EXPECT_EQ(ThreadStarts, 1);
}

// A warm controller met by the first probe is loaded again just as a cold one is, which the five
// Anchor calls and the one re-enumeration show. Row 6 has no controller image to load, so when
// warm it comes up in the first probe.
TEST_F(BootBench, FirstProbeReloadsWarmControllersExceptOnTheStreamBootedRow) {
  struct Case {
    int row;
    bool warm;
    bool downloads;  // at the first probe
  } cases[] = {{1, false, true}, {2, true, true}, {3, true, true}, {4, true, true},
               {5, true, true},  {6, true, false}, {3, false, true}};
  WriteImage("EZFirmware716", SmallHexFixture);
  // The image name depends on the row. All three get the same records, so each row finds its own.
  for (const char* dsp : {"DSPFirmware716", "DSPFirmware7161", "DSPFirmware7164"}) WriteImage(dsp, SmallBootRecords);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << (c.warm ? " warm" : " cold"));
    // Removes the Setup.dat of the case before; a row that equals the configured one must leave
    // nothing stored.
    std::filesystem::remove_all(Dir.Path("data"));
    // The index is set directly here, so the row's values have to be copied by hand afterwards to
    // match it.
    Device->ModelIndex = TDevice::DefaultModelIndex;
    Device->CopyModelRow();
    Notifier = TRecordingNotifier();
    ThreadStarts = Ready = Detected = 0;
    Session.reset();
    FakeInstrument& fake = Attach(c.row, c.warm);

    Session->Probe();
    EXPECT_EQ(Device->ModelIndex, c.row);
    EXPECT_EQ(Detected, c.downloads ? 1 : 0);
    // Another row than the configured one is stored, announced, and ends the program.
    const bool changed = c.row != TDevice::DefaultModelIndex;
    EXPECT_EQ(Notifier.QuitRequests, changed ? 1 : 0);
    EXPECT_EQ(Notifier.Messages.size(), changed ? 1u : 0u);
    EXPECT_EQ(ReadBytes(Dir.Path("data/System/Setup.dat")),
              changed ? "[Hardware]\r\nModelIndex=" + std::to_string(c.row) + "\r\n\r\n" : "");
    // Five calls are the two writes to 0xE600 and the three records between them.
    EXPECT_EQ(CountAnchors(fake.Log()), c.downloads ? 5 : 0);
    EXPECT_EQ(Session->ProbeState, c.downloads ? 1 : 0);
    EXPECT_EQ(Session->Active, c.downloads ? 0 : 1);
    // Delivers the departure and return where a load took place. For row 6 the session is already
    // up and must stay as it is, with threads started once.
    Pump();
    EXPECT_EQ(Session->Active, 1);
    EXPECT_EQ(ThreadStarts, 1);
    EXPECT_EQ(Ready, 1);
    EXPECT_EQ(fake.Reenumerations(), c.downloads ? 1 : 0);
  }
}

// The stream goes out in pieces of at most 1024 bytes, with the byte offset in Value and the
// length in Index: 1500 bytes become 1024 at offset 0 and 476 at offset 1024.
TEST_F(BootBench, StreamBootedRowSendsItsStreamAndLeavesAtClose) {
  std::string stream;
  for (int i = 0; i < 1500; ++i) stream += "0x" + HexByteLine(static_cast<std::uint8_t>(i * 7));
  WriteImage("DSPFirmware9281", stream);
  // Row 6 is configured beforehand, so the probe finds no change of model to announce. The fresh
  // notifier on the next line drops whatever this call itself recorded.
  Device->SetModelIndex(6);
  Notifier = TRecordingNotifier();
  FakeInstrument& fake = Attach(6, false);

  Session->Probe();
  ExpectControl(fake.ControlLog(), {{TFakeCall::Vendor, vrDspWrite, 0, 1024}, {TFakeCall::Vendor, vrDspWrite, 1024, 476}});
  ASSERT_EQ(fake.DspStream().size(), 1500u);
  // The last byte shows that the second piece arrived whole: 1499 * 7 is 10493, which leaves 253
  // in a byte.
  EXPECT_EQ(fake.DspStream()[1499], static_cast<std::uint8_t>(1499 * 7));
  EXPECT_EQ(Session->ProbeState, 1);
  EXPECT_EQ(fake.Reenumerations(), 1);
  // After the stream the instrument leaves and returns warm. That return brings the session up
  // without another load.
  Pump();
  EXPECT_EQ(Session->Active, 1);
  EXPECT_EQ(CountAnchors(fake.Log()), 0);
  EXPECT_TRUE(Notifier.Messages.empty());
}

// Each case breaks one stage of the load, by a missing or malformed image or by a fault in the
// fake, and then checks that the probe gave back the handle and the claim and left ProbeState at
// 0.
TEST_F(BootBench, FailedLoadsTellTheOperatorAndLeaveNoSessionAndNoClaim) {
  struct Case {
    const char* name;
    int row;
    bool warm;
    int probeState;  // before the probe
    const char* controller;  // null: no image
    const char* dsp;
    std::function<void(FakeInstrument&)> fault;
    std::string message;  // the start of the one message; empty: none
    std::string detail;   // a part of it
  } cases[] = {
      {"controller image missing", 3, false, 0, nullptr, nullptr, nullptr, "Error loading controller firmware\n",
       "\"EZFirmware716\" was found neither in " + Dir.Path("firmware")},
      {"controller data shorter than its count", 3, false, 0, ":0400000001020304F2\r\n:04001000AABB89\r\n", nullptr,
       nullptr, "Error loading controller firmware\n", "Line 2 of " + Dir.Path("firmware/EZFirmware716")},
      {"controller line not hex", 3, false, 0, ":0400000001020304F2\r\n:0200x000AABB89\r\n", nullptr, nullptr,
       "Error loading controller firmware\n", "Line 2 of"},
      {"controller image without data", 3, false, 0, ":00000001FF\r\n", nullptr, nullptr,
       "Error loading controller firmware\n", "holds no data"},
      {"controller download refused", 3, false, 0, SmallHexFixture, nullptr,
       [](FakeInstrument& f) { f.RejectVendorRequest(AnchorLoadRequest); }, "Error loading controller firmware", ""},
      {"DSP image missing", 3, true, 2, nullptr, nullptr, nullptr, "Error loading DSP\n", "\"DSPFirmware7161\""},
      {"DSP record line not hex", 3, true, 2, nullptr, "HEADER\r\n00\r\n0Q\r\n", nullptr, "Error loading DSP\n",
       "Line 3 of"},
      {"DSP read-back differs", 3, true, 2, nullptr, SmallBootRecords.c_str(),
       [](FakeInstrument& f) { f.CorruptDspReadBack(); }, "Error loading DSP", ""},
      {"DSP write refused", 3, true, 2, nullptr, SmallBootRecords.c_str(),
       [](FakeInstrument& f) { f.RejectVendorRequest(vrDspWrite); }, "Error loading DSP", ""},
      {"boot stream missing", 6, false, 0, nullptr, nullptr, nullptr, "Error loading BF DSP\n", "\"DSPFirmware9281\""},
      {"boot stream line not a byte", 6, false, 0, nullptr, nullptr, nullptr, "Error loading BF DSP\n", "Line 2 of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An image left by an earlier case would be found by the cases that need it missing.
    std::filesystem::remove_all(Dir.Path("firmware"));
    std::filesystem::create_directories(Dir.Path("firmware"));
    if (c.controller) WriteImage("EZFirmware716", c.controller);
    if (c.dsp) WriteImage("DSPFirmware7161", c.dsp);
    // The table has columns for the controller and DSP images only, so this stream is written by
    // name. Its first line is valid, which makes the reported line number 2 mean something.
    if (std::string(c.name) == "boot stream line not a byte") WriteImage("DSPFirmware9281", "0x01\r\n0x1\r\n");
    FakeInstrument& fake = Reattach(c.row, c.warm);
    if (c.fault) c.fault(fake);
    // With 2 the probe takes a warm controller as already loaded and goes on to the DSP, which is
    // why those cases need no controller image. With 0 it would load the controller first.
    Session->ProbeState = c.probeState;

    Session->Probe();
    if (c.message.empty()) {
      EXPECT_TRUE(Notifier.Messages.empty());
    } else {
      ASSERT_EQ(Notifier.Messages.size(), 1u);
      EXPECT_EQ(Notifier.Messages[0].rfind(c.message, 0), 0u) << Notifier.Messages[0];
      // Without a detail the message must be the bare caption; with one, the caption ends in a
      // line break and the problem follows.
      if (c.detail.empty()) {
        EXPECT_EQ(Notifier.Messages[0], c.message);
      } else {
        EXPECT_NE(Notifier.Messages[0].find(c.detail), std::string::npos) << Notifier.Messages[0];
      }
    }
    EXPECT_EQ(Session->ProbeState, 0);
    EXPECT_EQ(Session->Active, 0);
    EXPECT_EQ(ThreadStarts, 0);
    EXPECT_EQ(Ready, 0);
    EXPECT_EQ(fake.OpenHandles(), 0);
    EXPECT_TRUE(LockFree(0));
    // The instrument must not have left the bus: a failed load does not set off the departure that
    // a finished one does.
    EXPECT_EQ(fake.Reenumerations(), 0);
    // A malformed image is refused before anything reaches the instrument.
    if (!c.detail.empty()) {
      EXPECT_EQ(CountAnchors(fake.Log()), 0);
    }
    Pump();
    EXPECT_EQ(Session->Active, 0);
  }
}

// A cause that keeps failing (every arrival of the same instrument, every replug) is one
// notice, the newest; each failure still leaves its line on standard error and ends the
// load for whoever shows "Loading".
TEST_F(BootBench, AFailureRepeatedFiveTimesLeavesOneNoticeAndALineOnStandardErrorEachTime) {
  // One byte more than the longest stream accepted, which is 65535 bytes.
  std::string oversized;
  for (int i = 0; i < 65536; ++i) oversized += "0x" + HexByteLine(static_cast<std::uint8_t>(i * 7));
  const struct {
    const char* Name;
    int Row;
    bool Warm;
    int ProbeState;
    std::function<void(FakeInstrument&)> Fault;
    std::string Line;  // on standard error, at every failure
  } cases[] = {
      {"a boot stream of 65536 bytes", 6, false, 0, nullptr,
       "Error loading BF DSP: Firmware image " + Dir.Path("firmware/DSPFirmware9281") +
           " holds 65536 bytes; a boot stream must be shorter than 65536 bytes."},
      {"controller download refused", 3, false, 0,
       [](FakeInstrument& f) { f.RejectVendorRequest(AnchorLoadRequest); }, "Error loading controller firmware"},
      {"DSP write refused", 3, true, 2, [](FakeInstrument& f) { f.RejectVendorRequest(vrDspWrite); },
       "Error loading DSP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteImage("EZFirmware716", SmallHexFixture);
    WriteImage("DSPFirmware7161", SmallBootRecords);
    WriteImage("DSPFirmware9281", oversized);
    // Reattach gives each case fresh counts and notices; otherwise the second case would see ten
    // failures instead of five.
    FakeInstrument& fake = Reattach(c.Row, c.Warm);
    if (c.Fault) c.Fault(fake);
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 5; ++attempt) {
      // A failure puts the state back to 0, so it is set before each attempt; otherwise the DSP
      // case would load the controller from its second attempt on.
      Session->ProbeState = c.ProbeState;
      Session->Probe();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // On standard error the caption and the problem stand on one line, joined by a colon, where
    // the notice breaks the line between them.
    std::string expected;
    for (int attempt = 0; attempt < 5; ++attempt) expected += c.Line + "\n";
    EXPECT_EQ(err, expected);
    EXPECT_EQ(LoadFailures, 5);
    EXPECT_EQ(Notifier.Notices.size(), 5u);
    // All five notices are sent under one topic and each takes the place of the one before, so a
    // single one stays open and it holds the newest text.
    ASSERT_EQ(Notifier.OpenNotices.size(), 1u);
    EXPECT_EQ(Notifier.OpenNotices.begin()->first, TScannerThreads::LoadFailureTopic);
    EXPECT_EQ(Notifier.OpenNotices.begin()->second, Notifier.Notices.back());
    EXPECT_EQ(Session->Active, 0);
    EXPECT_TRUE(LockFree(0));
  }
}

// In Russian the caption of every refused load is Russian too, on the notice and on
// standard error, beside the problem that already is.
TEST_F(BootBench, TheCaptionsOfRefusedLoadsAreInTheOperatorsLanguage) {
  Language.UsesEnglish = 0;
  Language.LoadTable(TResourceFile("ENGLISH").Bytes());
  const struct {
    const char* Name;
    int Row;
    bool Warm;
    int ProbeState;
    std::function<void(FakeInstrument&)> Fault;
    std::string Caption;
  } cases[] = {
      {"boot stream missing", 6, false, 0, nullptr, "Сбой загрузки BF DSP"},
      {"controller download refused", 3, false, 0,
       [](FakeInstrument& f) { f.RejectVendorRequest(AnchorLoadRequest); }, "Сбой загрузки ПО контроллера"},
      {"DSP write refused", 3, true, 2, [](FakeInstrument& f) { f.RejectVendorRequest(vrDspWrite); },
       "Ошибка загрузки DSP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Dir.Path("firmware"));
    std::filesystem::create_directories(Dir.Path("firmware"));
    // The stream image of row 6 is deliberately not written. The other two are, so that their
    // cases get as far as the refusal by the fake.
    WriteImage("EZFirmware716", SmallHexFixture);
    WriteImage("DSPFirmware7161", SmallBootRecords);
    FakeInstrument& fake = Reattach(c.Row, c.Warm);
    if (c.Fault) c.Fault(fake);
    Session->ProbeState = c.ProbeState;
    testing::internal::CaptureStderr();
    Session->Probe();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(Notifier.OpenNotices.size(), 1u);
    const std::string& notice = Notifier.OpenNotices.begin()->second;
    EXPECT_EQ(notice.rfind(c.Caption, 0), 0u) << notice;
    EXPECT_EQ(err.rfind(c.Caption, 0), 0u) << err;
    // A caption or problem left in English would bring this word in, even behind a Russian
    // beginning.
    EXPECT_EQ(notice.find("Error"), std::string::npos) << notice;
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  }
}

// Two ways to give up after the device was opened: its ids match no row, or the load succeeds and
// the threads do not start. Neither may leave a handle, a claim or a message.
TEST_F(BootBench, UnknownIdsAndThreadsThatWillNotStartCloseTheDevice) {
  WriteImage("DSPFirmware7161", SmallBootRecords);
  for (bool unknownIds : {true, false}) {
    SCOPED_TRACE(unknownIds ? "unknown ids" : "threads fail");
    // The old session goes first, because the fake it was using is replaced below.
    Session.reset();
    FakeInstrument::TSetup setup = FakeInstrument::ForRow(3, true);
    // Cold and warm get the same foreign ids, so the device is unknown whichever state it reports.
    if (unknownIds) setup.Warm = setup.Cold = {0x1234, 0x5678, 0x0100};
    Fake = std::make_unique<FakeInstrument>(Loop, setup);
    TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
    Session = std::make_unique<TScannerThreads>(LockFolder());
    Session->ProbeState = 2;
    ThreadStarts = 0;
    // Counting the calls tells how far the probe came: not at all for unknown ids, once for a
    // device whose DSP has been loaded.
    Session->ThreadStarter = [this](TScannerThreads&) {
      ++ThreadStarts;
      return false;
    };
    Session->Probe();
    EXPECT_EQ(ThreadStarts, unknownIds ? 0 : 1);
    EXPECT_EQ(Session->Active, 0);
    EXPECT_EQ(Fake->OpenHandles(), 0);
    EXPECT_TRUE(LockFree(0));
    EXPECT_TRUE(Notifier.Messages.empty());
  }
}

// A user's file whose ids match no instrument there is the user's choice: the program looks
// only for what it names, and says once on standard error that none of it came. The
// built-in table says nothing: its instrument is simply not plugged in yet.
TEST_F(BootBench, NoInstrumentOfTheUsersTableIsToldOnceOnStandardError) {
  const std::string file = Dir.Path("InstrumentConfig.ini");
  WriteBytes(file, "[UsbIds]\r\nColdVendorId[3]=0x1111\r\nColdProductId[3]=0x2222\r\n");
  const struct {
    const char* Name;
    bool UsersFile;
    bool DeviceThere;  // with ids of no row, else none at the device number tried
  } cases[] = {
      {"the user's table, a device of other ids", true, true},
      {"the user's table, no device", true, false},
      {"the built-in table, a device of other ids", false, true},
      {"the built-in table, no device", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TInstrumentConfig config = TInstrumentConfig::Load(c.UsersFile ? file : "");
    ASSERT_EQ(config.UsersFile(), c.UsersFile);
    TAppContext::Instance().Install(std::make_unique<TInstrumentConfig>(config));
    Session.reset();
    FakeInstrument::TSetup setup = FakeInstrument::ForRow(3, false);
    setup.Warm = setup.Cold = {0x1234, 0x5678, 0x0100};
    // No other session holds a claim, so the probe tries number 0; an instrument at number 1 is
    // therefore not seen.
    setup.Number = c.DeviceThere ? 0 : 1;
    Fake = std::make_unique<FakeInstrument>(Loop, setup);
    TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
    StartSession();
    testing::internal::CaptureStderr();
    Session->Probe();
    // The second probe must add nothing: the expected text holds the line once.
    Session->Probe();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, c.UsersFile ? "No instrument with the USB ids of \"" + file +
                                      "\" has arrived: the program looks only for the instruments that file names\n"
                                : "");
    EXPECT_EQ(Session->Active, 0);
    EXPECT_TRUE(LockFree(0));
    EXPECT_TRUE(Notifier.Messages.empty());
  }
  Session.reset();
}

// An instrument of the user's table that came up and was pulled: the table named it, so a
// probe that then finds none says nothing of the file (the line blamed the table).
TEST_F(BootBench, AnInstrumentOfTheUsersTablePulledIsNotToldAsNeverArrived) {
  WriteImage("EZFirmware716", SmallHexFixture);
  WriteImage("DSPFirmware7161", SmallBootRecords);
  const std::string file = Dir.Path("InstrumentConfig.ini");
  std::string text;
  // The lines of the configuration in force are written out as a user's file. The ids thus still
  // match the fake while the configuration counts as the user's own.
  const TInstrumentConfig fixtures = CurrentInstrumentConfig();
  for (const std::string& line : fixtures.Lines()) text += line + "\r\n";
  WriteBytes(file, text);
  const TInstrumentConfig config = TInstrumentConfig::Load(file);
  ASSERT_TRUE(config.UsersFile());
  TAppContext::Instance().Install(std::make_unique<TInstrumentConfig>(config));
  FakeInstrument& fake = Attach(3, false);
  Session->Probe();
  Pump();
  ASSERT_EQ(Session->Active, 1);
  // While a session is up, changes of the device tree are not probed, so it is stopped before the
  // instrument goes.
  Session->Stop();
  fake.Unplug();
  testing::internal::CaptureStderr();
  Session->Probe();
  Session->Probe();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Session->Active, 0);
  Session.reset();
}

// With number 0 claimed elsewhere, the session takes number 1 and opens that device alone. If the
// instrument sits at number 0, the probe ends after the one refused open and does not fall back to
// it.
TEST_F(BootBench, ASecondInstanceClaimsTheNextNumberAndRunsWithoutDeviceWhenItIsMissing) {
  WriteImage("EZFirmware716", SmallHexFixture);
  struct Case {
    bool otherProcess;
    int deviceNumber;  // of the attached instrument
  } cases[] = {{false, 1}, {true, 1}, {false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.otherProcess ? "other process" : "this process") << ", device "
                                    << c.deviceNumber);
    std::optional<TClaimingChild> child;
    // Declared outside the branch so that the claim lasts until the end of the case. A holder in
    // this process has to keep the session off number 0 just as another process does.
    TDeviceLock holder(LockFolder());
    if (c.otherProcess) {
      child.emplace(LockFolder(), "KvezoRunningMutex-0");
      ASSERT_TRUE(child->Started());
      // The child answers 'y' once it holds the lock. The probe must not start before that, or it
      // could claim number 0 itself.
      const char held = child->Answer();
      ASSERT_NE(held, 0);
      ASSERT_EQ(held, 'y');
    } else {
      ASSERT_EQ(holder.Claim("KvezoRunningMutex-0"), TLockClaim::Held);
    }
    Session.reset();
    FakeInstrument& fake = Attach(3, false, c.deviceNumber);

    Session->Probe();
    const auto log = fake.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].Kind, TFakeCall::Open);
    EXPECT_EQ(log[0].Value, 1);  // number 0 is not even tried
    EXPECT_EQ(Session->DeviceName, "Ezusb-1");
    if (c.deviceNumber == 1) {
      EXPECT_EQ(Session->ProbeState, 1);
      EXPECT_EQ(CountAnchors(log), 5);
    } else {
      EXPECT_EQ(log.size(), 1u);
      EXPECT_FALSE(log[0].Accepted);
      EXPECT_EQ(Session->ProbeState, 0);
    }
    // Number 1 is free again in both outcomes, after the controller load and after the refused
    // open, while number 0 stays with its holder.
    EXPECT_TRUE(LockFree(1));
    EXPECT_FALSE(LockFree(0));
    if (c.otherProcess) {
      ASSERT_TRUE(child->Release());
    }
  }
}

}  // namespace

namespace {

// A number whose lock file this user may not open (left by another user, or by the program
// run as root) is passed over: the search goes on to the next, and the refusal is told on
// standard error once, where a program without a window is heard.
TEST_F(BootBench, ADeviceNumberRefusedForPermissionIsPassedAndReported) {
  WriteImage("EZFirmware716", SmallHexFixture);
  // Both errors count as a refusal of permission and are treated alike.
  for (const int error : {EACCES, EPERM}) {
    SCOPED_TRACE(error);
    Session.reset();
    FakeInstrument& fake = Attach(3, false, 2);
    const std::string refused = LockFolder() + "/" + TScannerThreads::ClaimName + "1";
    // The real opener is kept for the other paths. The replacement fails as open does, with -1 and
    // errno set, for the lock file of number 1 alone.
    const auto open = Session->Claim.OpenFile;
    Session->Claim.OpenFile = [&](const std::string& path) {
      if (path != refused) return open(path);
      errno = error;
      return -1;
    };
    TDeviceLock holder(LockFolder());
    // With 0 held and 1 refused, the search has to pass both kinds of obstacle to reach the
    // instrument at number 2.
    ASSERT_EQ(holder.Claim(std::string(TScannerThreads::ClaimName) + "0"), TLockClaim::Held);
    Notifier.Messages.clear();
    testing::internal::CaptureStderr();
    Session->Probe();
    // This probe meets the same refusal again, yet the text compared below has a single line for
    // it.
    Session->Probe();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Session->DeviceName, "Ezusb-2");
    EXPECT_FALSE(fake.Log().empty());
    EXPECT_EQ(said, "Device number 1 is refused: \"" + refused + "\": " + std::strerror(error) + "\n");
    EXPECT_TRUE(Notifier.Messages.empty());
    // The replaced opener refers to locals of this round, so the session that owns it ends before
    // they do.
    Session.reset();
  }
}

// Tells a search that found every number taken from one that could not claim at all because the
// folder is missing; the last case leaves one number free to show that the search reaches the end
// of the range.
TEST_F(BootBench, NoDeviceNumberToClaimIsToldAtOnceAndOnce) {
  WriteImage("EZFirmware716", SmallHexFixture);
  const std::string missing = Dir.Path("no such folder");
  const struct {
    const char* Name;
    int HeldByTheTest;          // numbers 0 .. n-1
    std::string SessionFolder;  // of the session's claims
    std::string Message;        // empty: none, the instrument is opened
  } cases[] = {
      {"every number held by other instances", TScannerThreads::DeviceNumbers, LockFolder(),
       "All instruments are in use by other instances of the program"},
      {"a missing lock folder", 0, missing,
       "Cannot claim a device number in the folder \"" + missing + "\": " + std::strerror(ENOENT)},
      {"the last number free", TScannerThreads::DeviceNumbers - 1, LockFolder(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Notifier.Messages.clear();
    // Each lock object holds one claim, so there is one per number, kept until the end of the
    // case.
    std::vector<std::unique_ptr<TDeviceLock>> held;
    for (int n = 0; n < c.HeldByTheTest; ++n) {
      held.push_back(std::make_unique<TDeviceLock>(LockFolder()));
      ASSERT_EQ(held.back()->Claim(TScannerThreads::ClaimName + std::to_string(n)), TLockClaim::Held);
    }
    Session.reset();
    FakeInstrument& fake = Attach(3, false, TScannerThreads::DeviceNumbers - 1);
    // Replaces the session made by Attach with one that looks for its locks in the folder of this
    // case.
    Session = std::make_unique<TScannerThreads>(c.SessionFolder);
    const std::string& expected = c.Message;

    // Device-tree changes probe again; the operator hears of the problem once.
    Session->Probe();
    Session->Probe();
    if (expected.empty()) {
      EXPECT_TRUE(Notifier.Messages.empty());
      // The instrument sits at DeviceNumbers - 1, so the numbers run from 0 to 7.
      EXPECT_EQ(Session->DeviceName, "Ezusb-7");
    } else {
      EXPECT_EQ(Notifier.Messages, std::vector<std::string>{expected});
      EXPECT_TRUE(fake.Log().empty());  // no instrument is even opened
      EXPECT_FALSE(Session->Claim.Held());
    }
    Session.reset();
  }
}

// A load that breaks off because the cable was pulled is the disconnect it is: no box, the
// claim given back, and the arrival boots the instrument; a box of an earlier failure that
// is still open is closed once the instrument has booted.
TEST_F(BootBench, ALoadBrokenOffByAPullIsADisconnectAndTheBootClosesEarlierBoxes) {
  // The pull comes at the second request, so each load must make at least two: 1500 bytes go out
  // as 1024 and 476, and the boot records hold two blocks.
  std::string stream;
  for (int i = 0; i < 1500; ++i) stream += "0x" + HexByteLine(static_cast<std::uint8_t>(i));
  struct Case {
    const char* name;
    int row;
    bool warm;
    int probeState;
    std::uint8_t request;  // the pull comes at the 2nd of these
  } cases[] = {
      {"controller firmware", 3, false, 0, AnchorLoadRequest},
      {"DSP boot records", 3, true, 2, vrDspWrite},
      {"DSP boot stream", 6, false, 0, vrDspWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteImage("EZFirmware716", SmallHexFixture);
    WriteImage("DSPFirmware7161", SmallBootRecords);
    WriteImage("DSPFirmware9281", stream);
    FakeInstrument& fake = Reattach(c.row, c.warm);
    Session->ProbeState = c.probeState;
    fake.LoseSessionAt(c.request, 2);
    Session->Probe();
    // The text after the check is evaluated only if the check fails, and then there is a first
    // message to show.
    EXPECT_TRUE(Notifier.Messages.empty()) << Notifier.Messages.front();
    // A load ended by a pull is still counted as ended, although the operator gets no message.
    EXPECT_EQ(LoadFailures, 1) << "nothing loads any more";
    EXPECT_EQ(Session->ProbeState, 0);
    EXPECT_EQ(Session->Active, 0);
    EXPECT_EQ(fake.OpenHandles(), 0);
    EXPECT_TRUE(LockFree(0));

    fake.Plug();
    // Waits for the outcome and not for one pass of the loop: a cold instrument arrives, is
    // loaded, leaves and arrives again before it is ready.
    ASSERT_TRUE(PumpUntil([&] { return Ready == 1; }));
    EXPECT_TRUE(Notifier.Messages.empty());
    // The topic is closed at a successful boot even when no notice was open under it.
    EXPECT_EQ(Notifier.ClosedNotices, std::vector<std::string>{TScannerThreads::LoadFailureTopic});
  }

  // A failure the instrument caused stays told, until the instrument boots.
  FakeInstrument& fake = Reattach(3, true);
  Session->ProbeState = 2;
  // Refuses one write and lets later ones pass, so the second probe below can succeed on the same
  // instrument.
  fake.RejectVendorRequest(vrDspWrite, 1);
  Session->Probe();
  ASSERT_EQ(Notifier.Messages, std::vector<std::string>{"Error loading DSP"});
  EXPECT_TRUE(Notifier.ClosedNotices.empty());
  // The failed probe left the state at 0; 2 sends the next one straight to the DSP again.
  Session->ProbeState = 2;
  Session->Probe();
  EXPECT_EQ(Ready, 1);
  // The notice stays open after the failure and is closed by the boot that succeeds, not by the
  // start of a new attempt.
  EXPECT_EQ(Notifier.ClosedNotices, std::vector<std::string>{TScannerThreads::LoadFailureTopic});
}

}  // namespace
