/*
 * Drives the demo transport as a USB instrument and checks what comes back. A test picks a model
 * row, builds the transport from that device, opens it, then sends requests whose replies pass
 * through the program's own decoders. Measured values are compared with the table carried in the
 * resources, so the resource table has to be installed before a transport is made. A lookup
 * callback tells the transport which frequency, port and bandwidth a point code means.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/NumberText.h"
#include "core/ResourceFile.h"
#include "engine/link/DemoMode.h"
#include "platform/DemoTransport.h"
#include "engine/link/Device.h"
#include "engine/link/UsbProtocol.h"
#include "tests/support/ModelRow.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"

namespace {

// The program's resources and a device module on row 3; the demo transport over them.
class DemoModeTest : public ::testing::Test {
 protected:
  DemoModeTest() { TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources())); }

  // Replaces the current transport and opens it, leaving the handle in the fixture for later
  // calls. The checks are EXPECT because ASSERT needs a function that returns void.
  TDemoTransport& Make(int row, TEmulationPointLookup lookup = nullptr) {
    TDevice& device = UseModelRow(row);
    Transport = std::make_unique<TDemoTransport>(Loop, Clock, MakeDemoSetup(device, std::move(lookup)));
    EXPECT_TRUE(Transport->OpenDevice("Ezusb-0", Handle));
    return *Transport;
  }

  // One bulk write followed by one bulk read, so a test gets the reply to its own request.
  TCmdReply Exchange(const TCmdRequest& request) {
    EXPECT_TRUE(Transport->BulkWrite(Handle, request.Bytes).Ok());
    TCmdReply reply;
    EXPECT_TRUE(Transport->BulkRead(Handle, reply.Bytes).Ok());
    return reply;
  }

  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  std::unique_ptr<TDemoTransport> Transport;
  TUsbHandle Handle = NoUsbHandle;
};

TEST_F(DemoModeTest, PresentsTheSelectedRowsControllerAndSpreadsTheTableOverItsSpan) {
  struct Case {
    int Row;
    bool ExtendedRange;
    double MaxFrequency;
  };
  // Row 5 has its extended range switched on, so its table must end at 3.6e9 instead of 3.2e9.
  for (const Case c : {Case{3, false, 3.2e9}, Case{5, true, 3.6e9}, Case{6, false, 8e9}}) {
    TDevice& device = UseModelRow(c.Row);
    device.ExtendedRange = c.ExtendedRange;
    Transport = std::make_unique<TDemoTransport>(Loop, Clock, MakeDemoSetup(device, nullptr));
    ASSERT_TRUE(Transport->OpenDevice("Ezusb-0", Handle));
    TUsbDeviceIds ids;
    ASSERT_TRUE(Transport->ReadDeviceIds(Handle, ids));
    EXPECT_EQ(ids, (TUsbDeviceIds{device.GetColdVendorId(c.Row), device.GetColdProductId(c.Row),
                                  device.GetColdDeviceRelease(c.Row)}))
        << c.Row;
    // From here the same open handle must report the warm ids in place of the cold ones.
    Transport->MarkFirmwareLoaded();
    ASSERT_TRUE(Transport->ReadDeviceIds(Handle, ids));
    EXPECT_EQ(ids, (TUsbDeviceIds{device.GetWarmVendorId(c.Row), device.GetWarmProductId(c.Row),
                                  device.GetWarmDeviceRelease(c.Row)}))
        << c.Row;
    ASSERT_EQ(Transport->Table().Lines(), 1601u);
    EXPECT_EQ(Transport->Table().Frequency(0), 3e5) << c.Row;
    EXPECT_DOUBLE_EQ(Transport->Table().Frequency(1600), c.MaxFrequency) << c.Row;
  }
}

// The program's own decoders read what the demo instrument sends.
TEST_F(DemoModeTest, RepliesAndTheSerialNumberReadAsTheInstrumentsThroughTheProtocol) {
  // Line 800 of the carried table lies at the middle of row 3's span.
  TResourceFile resource(TDemoTable::ResourceName);
  std::string line;
  for (int i = 0; i <= 800; ++i) ASSERT_GT(resource.ReadLine(line), 0);
  TDoubles columns;
  ParseNumberList(line, columns);
  ASSERT_EQ(columns.size(), 8u);
  const double middle = 3e5 + (3.2e9 - 3e5) / 2;
  constexpr double IFBW = 1000;

  // Control codes name no point, so the lookup declines them. Every other code gets the middle
  // frequency, 1600150000 Hz, which falls exactly on a table line.
  Make(3, [&](std::uint16_t code, TEmulationPoint& point) {
    if (IsControlCode(code)) return false;
    point = {middle, 0, (code >> 14) & 3, IFBW};
    return true;
  });

  const TDecodedReply marker = DecodeReply(Exchange(MakeResyncMarkerRequest(0x2345)));
  EXPECT_EQ(marker.Kind, TReplyKind::ResyncMarker);
  EXPECT_EQ(marker.Counter, 0x2345);
  const TDecodedReply status = DecodeReply(Exchange(MakeControlRequest(scStatus)));
  EXPECT_EQ(status.Kind, TReplyKind::Status);
  EXPECT_EQ(status.Temperature, 45.0);
  EXPECT_EQ(DecodeReply(Exchange(MakeControlRequest(scEndOfBatch))).Kind, TReplyKind::EndOfBatch);

  struct Case {
    TPointCode Point;
    int FirstColumn;
  };
  // The eight columns form two groups of four, A then B as re and im. Port 1 reads from column 4,
  // and so does port 0 when the third field is true.
  for (const Case c : {Case{{5, 0, false}, 0}, Case{{6, 1, false}, 4}, Case{{7, 0, true}, 4}}) {
    TPointRequest request;
    request.Code = EncodePointCode(c.Point);
    const TDecodedReply point = DecodeReply(Exchange(request.Encode()));
    EXPECT_EQ(point.Kind, TReplyKind::Point);
    EXPECT_EQ(DecodePointCode(point.Code), c.Point);
    // The allowance grows with the bandwidth given by the lookup: 2.5e-8 * 1000 + 1e-7 = 2.51e-5.
    const double tolerance = 2.5e-8 * IFBW + 1e-7;
    EXPECT_NEAR(point.A.Re, columns[c.FirstColumn], tolerance);
    EXPECT_NEAR(point.A.Im, columns[c.FirstColumn + 1], tolerance);
    EXPECT_NEAR(point.B.Re, columns[c.FirstColumn + 2], tolerance);
    EXPECT_NEAR(point.B.Im, columns[c.FirstColumn + 3], tolerance);
    EXPECT_EQ(point.R, TComplex(1, 0));
  }

  // The serial number is read with a vendor request, not through the bulk pipe, as eight plain
  // characters.
  const TVendorRequest serial = EepromReadRequest(0x27FC8);
  std::array<std::uint8_t, 8> bytes{};
  int transferred = 0;
  ASSERT_TRUE(Transport->VendorRequest(Handle, TUsbDirection::In, serial.Request, serial.Value, serial.Index,
                                       bytes, transferred));
  EXPECT_EQ(transferred, 8);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "00000007");
}

}  // namespace
