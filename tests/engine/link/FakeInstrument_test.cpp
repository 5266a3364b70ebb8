/*
 * Drives the simulated USB instrument directly through its transport calls and checks what it
 * answers. A test opens the fake first, which yields the handle later transfers need, then packs
 * command records into one bulk write and reads the replies back as a run of fixed-size records.
 * EEPROM traffic goes through vendor requests and is compared with the image the fake holds.
 * Faults are armed on the fake ahead of the call they are to hit, and background threads run the
 * transfers that must block until another call releases them.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/link/Eeprom.h"
#include "engine/link/UsbProtocol.h"
#include "tests/support/BootFixture.h"
#include "tests/support/EepromIdentity.h"

namespace {

// The fake on its own, opened warm.
class FakeBench : public BootBench {
 protected:
  // Has to run before Vendor() or a transfer, because it attaches the fake and fills in Handle.
  FakeInstrument& OpenWarm() {
    FakeInstrument& fake = Attach(3, true);
    EXPECT_TRUE(fake.OpenDevice("Ezusb-0", Handle));
    return fake;
  }
  // For an In request the vector must already have the size wanted, since it receives the answer.
  // The result tells whether the request was accepted; the byte count is separate because a
  // shortened read is accepted too.
  bool Vendor(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::vector<std::uint8_t>& data,
              TUsbDirection direction, int* moved = nullptr) {
    int transferred = 0;
    const bool ok = Fake->VendorRequest(Handle, direction, request, value, index, data, transferred);
    if (moved) *moved = transferred;
    return ok;
  }
  TUsbHandle Handle = NoUsbHandle;
};

std::vector<std::uint8_t> Batch(const std::vector<TCmdRequest>& requests) {
  std::vector<std::uint8_t> bytes;
  for (const TCmdRequest& r : requests) bytes.insert(bytes.end(), r.Bytes.begin(), r.Bytes.end());
  return bytes;
}

// Six records go out and four replies come back: the initialisation and the RF switch get none, so
// reply indices do not match request indices.
TEST_F(FakeBench, RequestsAreAnsweredInOrderThroughTheResponder) {
  FakeInstrument& fake = OpenWarm();
  // The readings are built from the decoded point index, so a reply shows which point it belongs
  // to: index 5 gives {5, 1}, {2, 5} and {1, 0}, and the first two come back as A and B.
  fake.SetResponder([](const TCmdRequest& request) {
    const double index = DecodePointCode(request.Code()).Index;
    return TFakeReadings{{index, 1}, {2, index}, {1, 0}};
  });
  fake.SetTemperature(-24.75);
  TPointRequest point;
  point.Code = EncodePointCode({5, 1, false});
  const auto bytes = Batch({MakeControlRequest(scInit), point.Encode(), MakeEndOfBatchRequest(point),
                            MakeResyncMarkerRequest(0x1234), MakeControlRequest(scStatus), MakeRFOutRequest(true)});
  EXPECT_EQ(fake.BulkWrite(Handle, bytes).Bytes, bytes.size());
  std::vector<std::uint8_t> buffer(32000);
  const TUsbTransfer read = fake.BulkRead(Handle, buffer);
  ASSERT_TRUE(read.Ok());
  ASSERT_EQ(read.Bytes, 4 * CmdRecordSize);
  std::vector<TDecodedReply> replies;
  for (std::size_t i = 0; i < 4; ++i) {
    TCmdReply reply;
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(i * CmdRecordSize), CmdRecordSize, reply.Bytes.begin());
    replies.push_back(DecodeReply(reply));
  }
  EXPECT_EQ(replies[0].Code, 0x4005);
  EXPECT_EQ(replies[0].A, TComplex(5, 1));
  EXPECT_EQ(replies[0].B, TComplex(2, 5));
  EXPECT_EQ(replies[1].Kind, TReplyKind::EndOfBatch);
  EXPECT_EQ(replies[2].Kind, TReplyKind::ResyncMarker);
  EXPECT_EQ(replies[2].Counter, 0x1234);
  EXPECT_EQ(replies[3].Kind, TReplyKind::Status);
  EXPECT_DOUBLE_EQ(replies[3].Temperature, -24.75);
  EXPECT_EQ(fake.PendingReplies(), 0u);
}

TEST_F(FakeBench, BlockedTransfersWakeOnDataAbortOrUnplug) {
  FakeInstrument& fake = OpenWarm();
  std::vector<std::uint8_t> buffer(32000);
  auto readInBackground = [&] {
    // launch::async forces a thread of its own; a deferred read would not start until get(), and
    // nothing would be waiting to be woken. The reads share one buffer, so a result must be
    // collected before the next read starts.
    return std::async(std::launch::async, [&] { return fake.BulkRead(Handle, buffer); });
  };
  // Data arriving wakes a waiting read.
  auto waiting = readInBackground();
  const auto status = Batch({MakeControlRequest(scStatus)});
  fake.BulkWrite(Handle, status);
  EXPECT_EQ(waiting.get().Bytes, CmdRecordSize);

  // An aborted read ends as cancelled, even with data waiting when it is blocked on purpose.
  fake.BlockNextRead();
  fake.BulkWrite(Handle, status);
  waiting = readInBackground();
  // Abort until the read has started waiting; an abort with nothing in flight does nothing.
  std::future_status done = std::future_status::timeout;
  while (done != std::future_status::ready) {
    fake.AbortPipe(Handle, UsbInPipe);
    done = waiting.wait_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(waiting.get().Status, TUsbStatus::Cancelled);
  EXPECT_EQ(fake.BulkRead(Handle, buffer).Bytes, CmdRecordSize);  // the data stayed

  // A blocked write is aborted the same way on the other pipe.
  fake.BlockNextWrite();
  auto writing = std::async(std::launch::async, [&] { return fake.BulkWrite(Handle, status); });
  while (writing.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) fake.AbortPipe(Handle, UsbOutPipe);
  EXPECT_EQ(writing.get().Status, TUsbStatus::Cancelled);

  // Unplugging fails the waiting read and every later call.
  waiting = readInBackground();
  // If the unplug comes before the thread enters BulkRead(), the read fails as a later call
  // instead of a waiting one, so the expected status does not depend on timing.
  fake.Unplug();
  EXPECT_EQ(waiting.get().Status, TUsbStatus::Failed);
  EXPECT_FALSE(fake.CheckDriver(Handle));
  TUsbHandle again = NoUsbHandle;
  EXPECT_FALSE(fake.OpenDevice("Ezusb-0", again));
  int notices = 0;
  fake.SetDeviceTreeChanged([&] { ++notices; });
  fake.Plug();
  Pump();
  // The hook was set after Unplug(), yet the departure is counted, so its notice was still
  // undelivered at that time.
  EXPECT_EQ(notices, 2);  // the departure and the arrival
  EXPECT_TRUE(fake.OpenDevice("Ezusb-0", again));
  EXPECT_TRUE(fake.Warm());  // as it was first plugged
}

TEST_F(FakeBench, ScriptedTransferFaultsFailTheGivenNumberOfCalls) {
  FakeInstrument& fake = OpenWarm();
  const auto status = Batch({MakeControlRequest(scStatus)});
  std::vector<std::uint8_t> buffer(64);
  // Reads and writes have separate counters: two writes fail, and the third gets through and
  // queues one status reply. The failed read leaves that reply in place for the second read.
  fake.FailWrites(2);
  fake.FailReads(1);
  EXPECT_EQ(fake.BulkWrite(Handle, status).Status, TUsbStatus::Failed);
  EXPECT_EQ(fake.BulkWrite(Handle, status).Status, TUsbStatus::Failed);
  EXPECT_TRUE(fake.BulkWrite(Handle, status).Ok());
  EXPECT_EQ(fake.BulkRead(Handle, buffer).Status, TUsbStatus::Failed);
  EXPECT_TRUE(fake.BulkRead(Handle, buffer).Ok());
  std::vector<std::uint8_t> none;
  fake.RejectVendorRequest(vrResync, 1);
  EXPECT_FALSE(Vendor(vrResync, 1, 0, none, TUsbDirection::Out));
  EXPECT_TRUE(Vendor(vrResync, 2, 0, none, TUsbDirection::Out));
}

TEST_F(FakeBench, EepromWritesNeedTheEnableWithItsGuardsDirectlyBefore) {
  FakeInstrument& fake = OpenWarm();
  const TEepromGuards guards = LoadEepromGuards();
  std::vector<std::uint8_t> none, data = {1, 2, 3};
  struct Case {
    const char* name;
    bool enable;
    std::uint16_t value;
    bool otherRequestBetween;
    bool written;
  } cases[] = {{"enabled", true, guards.Value, false, true},
               {"no enable", false, guards.Value, false, false},
               {"wrong guard", true, static_cast<std::uint16_t>(guards.Value ^ 1), false, false},
               {"request between", true, guards.Value, true, false}};
  int refused = 0;
  // Steps by 0x10 before each case, giving 0x27F10 to 0x27F40. With an address of its own, a
  // refused case finds its cell still erased at 0xFF instead of holding an earlier case's data.
  std::uint32_t address = 0x27F00;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    address += 0x10;
    if (c.enable) {
      // The enable is accepted even with a wrong guard; the refusal shows at the write that
      // follows.
      EXPECT_TRUE(Vendor(vrEepromWriteEnable, c.value, guards.Index, none, TUsbDirection::Out));
    }
    if (c.otherRequestBetween) {
      EXPECT_TRUE(Vendor(vrResync, 1, 0, none, TUsbDirection::Out));
    }
    // The address travels in two fields: 0x27F10 goes out as value 0x7F10 and index 2.
    EXPECT_EQ(Vendor(vrEepromWrite, address & 0xFFFF, address >> 16, data, TUsbDirection::Out), c.written);
    refused += c.written ? 0 : 1;
    EXPECT_EQ(fake.RefusedEepromWrites(), refused);
    const auto image = fake.Eeprom();
    ASSERT_EQ(image.size(), 0x28000u);
    EXPECT_EQ(image[address + 2], c.written ? 3 : 0xFF);
  }
  // Reads come from the image; a shortened read moves fewer bytes once.
  std::vector<std::uint8_t> read(8);
  int moved = 0;
  fake.ShortenNextEepromRead(3);
  EXPECT_TRUE(Vendor(vrEepromRead, 0x100, 0, read, TUsbDirection::In, &moved));
  EXPECT_EQ(moved, 5);
  // Index 2 and value 0x7FFC make address 0x27FFC, four bytes before the end at 0x28000, so half
  // of the eight bytes asked for are moved.
  EXPECT_TRUE(Vendor(vrEepromRead, 0x7FFC, 2, read, TUsbDirection::In, &moved));
  EXPECT_EQ(moved, 4);  // the image ends there
  EXPECT_TRUE(Vendor(vrEepromRead, 0x7F10, 2, read, TUsbDirection::In, &moved));
  EXPECT_EQ(moved, 8);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The EEPROM faults of the service bench: a stuck byte, a write acknowledged but lost, and
// the device leaving at the n-th request of one code.
TEST_F(FakeBench, EepromFaultsStickDropAndLoseTheSession) {
  FakeInstrument& fake = OpenWarm();
  const TEepromGuards guards = LoadEepromGuards();
  std::vector<std::uint8_t> none;
  auto write = [&](std::uint32_t address, std::vector<std::uint8_t> data) {
    const bool enabled = Vendor(vrEepromWriteEnable, guards.Value, guards.Index, none, TUsbDirection::Out);
    return enabled && Vendor(vrEepromWrite, address & 0xFFFF, address >> 16, data, TUsbDirection::Out);
  };
  auto read = [&](std::uint32_t address) {
    std::vector<std::uint8_t> bytes(4);
    EXPECT_TRUE(Vendor(vrEepromRead, address & 0xFFFF, address >> 16, bytes, TUsbDirection::In));
    return bytes;
  };

  fake.StickEepromByte(0x20002, 0x5A);
  EXPECT_TRUE(write(0x20000, {1, 2, 3, 4}));
  EXPECT_EQ(read(0x20000), (std::vector<std::uint8_t>{1, 2, 0x5A, 4}));
  EXPECT_EQ(read(0x20002)[0], 0x5A);
  EXPECT_EQ(fake.Eeprom()[0x20002], 3);  // the cell holds what was written; only reads stick

  // Counting starts here, so the write at 0x20000 does not count: 0x100 is stored, 0x101 is
  // dropped and 0x102 is stored again.
  fake.DropEepromWrite(2);
  EXPECT_TRUE(write(0x100, {7}));
  EXPECT_TRUE(write(0x101, {8}));  // acknowledged, not stored
  EXPECT_TRUE(write(0x102, {9}));
  EXPECT_EQ(read(0x100), (std::vector<std::uint8_t>{7, 0xFF, 9, 0xFF}));

  // Again, earlier writes do not count. The next write passes, the second is refused with the
  // session gone, and after that even the enable fails.
  fake.LoseSessionAt(vrEepromWrite, 2);
  EXPECT_TRUE(write(0x200, {1}));
  EXPECT_FALSE(write(0x201, {2}));
  EXPECT_FALSE(Vendor(vrEepromWriteEnable, guards.Value, guards.Index, none, TUsbDirection::Out));
  EXPECT_EQ(fake.Eeprom()[0x201], 0xFF);
  const auto log = fake.ControlLog();
  ASSERT_GE(log.size(), 3u);
  // Refused requests are logged as well. The last entry is the failed enable, so the write that
  // lost the session is the one before it.
  EXPECT_EQ(log[log.size() - 2].Request, vrEepromWrite);
  EXPECT_FALSE(log[log.size() - 2].Accepted);
}

// A C0 identity record in the image decides the ids the device comes back with.
TEST_F(FakeBench, IdentityRecordGivesTheIdsAtPlug) {
  FakeInstrument& fake = OpenWarm();
  const FakeInstrument::TSetup own = FakeInstrument::ForRow(3, true);
  const FakeInstrument::TSetup first = FakeInstrument::ForRow(0, true);
  // The fake takes its ids from the EEPROM when it is plugged in, so a changed record shows after
  // an unplug and a plug, followed by a new open.
  auto replug = [&](bool warm) {
    fake.Unplug();
    fake.Plug();
    EXPECT_TRUE(fake.OpenDevice("Ezusb-0", Handle));
    if (warm) {
      // Boots to warm as the set-up says; only the ids change.
      EXPECT_TRUE(fake.Warm());
    }
    TUsbDeviceIds ids;
    EXPECT_TRUE(fake.ReadDeviceIds(Handle, ids));
    return ids;
  };

  const auto record = MakeIdentityRecord(first.Cold, "SN123");
  EXPECT_EQ(record[7], 0x01);
  EXPECT_EQ(std::string(record.begin() + 8, record.end()), "SN123   ");
  fake.LoadEeprom(record, FakeInstrument::IdentityAddress);
  TUsbDeviceIds ids;
  EXPECT_TRUE(fake.ReadDeviceIds(Handle, ids));
  EXPECT_EQ(ids, own.Warm);  // not before the next plug
  // The record holds row 0's cold ids, yet warm ids come back: the cold triple selects the row,
  // and a warm device reports that row's warm ids.
  EXPECT_EQ(replug(true), first.Warm);

  // A triple no row has: the record's cold ids, the set-up's warm ones.
  const TUsbDeviceIds stranger{0x1234, 0x5678, 0x9ABC};
  fake.LoadEeprom(MakeIdentityRecord(stranger, "X"), FakeInstrument::IdentityAddress);
  EXPECT_EQ(replug(true), own.Warm);

  // No record: the set-up's ids again.
  const std::vector<std::uint8_t> erased(16, 0xFF);
  fake.LoadEeprom(erased, FakeInstrument::IdentityAddress);
  EXPECT_EQ(replug(true), own.Warm);

  // A whole image loads byte for byte; bytes past the end are left out.
  std::vector<std::uint8_t> image(FakeInstrument::EepromSize);
  // The i >> 8 term makes neighbouring 256-byte blocks differ: 7 * 256 is a multiple of 256, so i
  // * 7 alone would repeat. With it, cell 0 holds 0 and cell 256 holds 1.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  fake.LoadEeprom(image);
  EXPECT_EQ(fake.Eeprom(), image);
  // Starts at the last cell, so 1 fits, while 2 and 3 fall outside without making the image grow.
  fake.LoadEeprom(std::vector<std::uint8_t>{1, 2, 3}, FakeInstrument::EepromSize - 1);
  EXPECT_EQ(fake.Eeprom().back(), 1);
  EXPECT_EQ(fake.Eeprom().size(), FakeInstrument::EepromSize);
}

// The source model's view of the traffic: every record in order, and the temperature
// asked again for each status reply.
TEST_F(FakeBench, RequestHookSeesEveryRecordAndStatusAsksTheTemperatureSource) {
  FakeInstrument& fake = OpenWarm();
  std::vector<std::uint16_t> seen;
  fake.SetRequestHook([&](const TCmdRequest& request) { seen.push_back(request.Code()); });
  double celsius = 30.0;
  // Gives a new value on each call, starting at 30.5, so the readings count the calls: a source
  // asked for all four records would put 32.0 in the last reply.
  fake.SetTemperatureSource([&] {
    celsius += 0.5;
    return celsius;
  });
  TPointSetupRequest setup;
  setup.SourcePort = 1;
  setup.IFCode = 7;
  TPointRequest point;
  point.Code = EncodePointCode({3, 1, false});
  const auto bytes = Batch({MakeControlRequest(scStatus), setup.Encode(), point.Encode(), MakeControlRequest(scStatus)});
  EXPECT_EQ(fake.BulkWrite(Handle, bytes).Bytes, bytes.size());
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{scStatus, scPointSetup, point.Code, scStatus}));
  std::vector<std::uint8_t> buffer(32000);
  const TUsbTransfer read = fake.BulkRead(Handle, buffer);
  ASSERT_EQ(read.Bytes, 3 * CmdRecordSize);
  std::vector<double> temperatures;
  // The point set-up has no reply, so reply 1 belongs to the point and the status replies are 0
  // and 2.
  for (std::size_t i : {0u, 2u}) {
    TCmdReply reply;
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(i * CmdRecordSize), CmdRecordSize, reply.Bytes.begin());
    temperatures.push_back(DecodeReply(reply).Temperature);
  }
  EXPECT_EQ(temperatures, (std::vector<double>{30.5, 31.0}));
}

}  // namespace
