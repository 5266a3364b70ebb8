#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/link/Eeprom.h"
#include "engine/link/UsbProtocol.h"
#include "tests/support/BootFixture.h"

namespace {

// The fake on its own, opened warm.
class FakeBench : public BootBench {
 protected:
  FakeInstrument& OpenWarm() {
    FakeInstrument& fake = Attach(3, true);
    EXPECT_TRUE(fake.OpenDevice("Ezusb-0", Handle));
    return fake;
  }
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

TEST_F(FakeBench, RequestsAreAnsweredInOrderThroughTheResponder) {
  FakeInstrument& fake = OpenWarm();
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
  fake.Unplug();
  EXPECT_EQ(waiting.get().Status, TUsbStatus::Failed);
  EXPECT_FALSE(fake.CheckDriver(Handle));
  TUsbHandle again = NoUsbHandle;
  EXPECT_FALSE(fake.OpenDevice("Ezusb-0", again));
  int notices = 0;
  fake.SetDeviceTreeChanged([&] { ++notices; });
  fake.Plug();
  Pump();
  EXPECT_EQ(notices, 2);  // the departure and the arrival
  EXPECT_TRUE(fake.OpenDevice("Ezusb-0", again));
  EXPECT_TRUE(fake.Warm());  // as it was first plugged
}

TEST_F(FakeBench, ScriptedTransferFaultsFailTheGivenNumberOfCalls) {
  FakeInstrument& fake = OpenWarm();
  const auto status = Batch({MakeControlRequest(scStatus)});
  std::vector<std::uint8_t> buffer(64);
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
  std::uint32_t address = 0x27F00;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    address += 0x10;
    if (c.enable) {
      EXPECT_TRUE(Vendor(vrEepromWriteEnable, c.value, guards.Index, none, TUsbDirection::Out));
    }
    if (c.otherRequestBetween) {
      EXPECT_TRUE(Vendor(vrResync, 1, 0, none, TUsbDirection::Out));
    }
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
  EXPECT_TRUE(Vendor(vrEepromRead, 0x7FFC, 2, read, TUsbDirection::In, &moved));
  EXPECT_EQ(moved, 4);  // the image ends there
  EXPECT_TRUE(Vendor(vrEepromRead, 0x7F10, 2, read, TUsbDirection::In, &moved));
  EXPECT_EQ(moved, 8);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
