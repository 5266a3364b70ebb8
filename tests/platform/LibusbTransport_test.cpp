/*
 * Checks the USB transport without hardware: two helpers run over tables of cases, then a whole
 * transport is driven by a fake clock and a hand-pumped loop. With nothing to open, failures must
 * show in the results and the output arguments, and the device callback must stay silent.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "core/AppContext.h"
#include "platform/LibusbTransport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"

namespace {

TEST(LibusbTransport, ReadsAreWholeRecordsAndWholePackets) {
  // 32000 bytes in packets of 48 give 666 packets, 31968 bytes. 31 bytes give 0 although one
  // packet of 16 would fit, so the packet size is not the only limit.
  struct Case {
    std::size_t size;
    int packet;
    std::size_t read;
  } cases[] = {{32000, 512, 31744}, {32000, 64, 32000}, {32000, 1024, 31744}, {32000, 48, 31968},
               {32000, 0, 31744},   {511, 512, 0},      {512, 512, 512},     {31, 16, 0}};
  for (const Case& c : cases) EXPECT_EQ(WholePacketReadSize(c.size, c.packet), c.read) << c.size << " " << c.packet;
}

TEST(LibusbTransport, DeviceNamesAreTheDriversNumberedNames) {
  // The case of the letters counts, 255 is the highest number accepted here, and "0001" is refused
  // although its value is in range.
  const std::tuple<const char*, int> cases[] = {{"Ezusb-0", 0},  {"Ezusb-7", 7},    {"Ezusb-255", 255},
                                                {"Ezusb-256", -1}, {"Ezusb-", -1},  {"ezusb-0", -1},
                                                {"Ezusb-1x", -1},  {"Ezusb--1", -1}, {"Ezusb-0001", -1}};
  for (const auto& [name, number] : cases) EXPECT_EQ(UsbDeviceNumber(name), number) << name;
}

TEST(LibusbTransport, WithNothingAttachedEveryOpenFailsCleanly) {
  FakeClock clock;
  ManualEventLoop loop(clock);
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  TLibusbOptions options;
  options.Pairs = {{0xFFF0, 0x0716}, {0xFFF1, 0x0001}};  // ids no real device carries
  auto transport = MakeLibusbTransport(loop, options);
  int notices = 0;
  transport->SetDeviceTreeChanged([&] { ++notices; });
  loop.pumpUntil([] { return false; }, 2500);

  for (const char* name : {"Ezusb-0", "Ezusb-7", "Ezusb-x"}) {
    // Starts as a value that is not NoUsbHandle, so a failed open that left it alone would show.
    TUsbHandle handle = 42;
    EXPECT_FALSE(transport->OpenDevice(name, handle)) << name;
    EXPECT_EQ(handle, NoUsbHandle);
  }
  const TUsbHandle stale = 1;
  TUsbDeviceIds ids;
  std::uint8_t buffer[64] = {};
  int transferred = -1;
  EXPECT_FALSE(transport->CheckDriver(stale));
  EXPECT_FALSE(transport->ReadDeviceIds(stale, ids));
  EXPECT_EQ(transport->BulkRead(stale, buffer).Status, TUsbStatus::Failed);
  EXPECT_EQ(transport->BulkWrite(stale, buffer).Status, TUsbStatus::Failed);
  EXPECT_FALSE(transport->AbortPipe(stale, UsbInPipe));
  EXPECT_FALSE(transport->VendorRequest(stale, TUsbDirection::In, 3, 0, 0, buffer, transferred));
  EXPECT_EQ(transferred, 0);
  EXPECT_FALSE(transport->AnchorDownload(stale, Fx2CpuControlAddress, std::span<const std::uint8_t>(buffer, 1)));
  transport->CloseDevice(stale);
  EXPECT_EQ(notices, 0);
  // A machine without a usable USB stack gets one message, never more.
  EXPECT_LE(notifier.Messages.size(), 1u);
  // The transport goes before the loop it was built on; pumping afterwards runs whatever it may
  // have left queued there.
  transport.reset();
  loop.pumpUntil([] { return false; }, 1500);
}

}  // namespace
