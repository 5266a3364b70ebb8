// A bed gives back everything it opened: a suite that makes one bed after another holds
// no more descriptors after the last than after the first.

#include <filesystem>

#include "platform/QtEventLoop.h"
#include "tests/program/instrument/InstrumentSuite.h"

namespace {

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

class BedDescriptors : public TBedTest {};

TEST_F(BedDescriptors, NBedsLeaveWhatOneBedLeaves) {
  // The fixture's bed goes first; then beds made and ended here, each with a box that a
  // libusb transport opened, plugged out and in again.
  Boxes.clear();
  Bed.reset();
  std::unique_ptr<IEventLoop> loop = MakeQtEventLoop();
  const auto oneBed = [&] {
    TUsbBed bed;
    {
      TEmulatedAnalyzer box(bed, AnalyzerSetupForRow(2));
      std::unique_ptr<IUsbTransport> transport = MakeLibusbTransport(*loop, ProgramOptions());
      TUsbHandle handle = NoUsbHandle;
      ASSERT_TRUE(transport->OpenDevice("Ezusb-0", handle));
      TUsbDeviceIds ids;
      EXPECT_TRUE(transport->ReadDeviceIds(handle, ids));
      transport->CloseDevice(handle);
      box.Unplug();
      box.Plug();
      transport.reset();
    }
  };
  oneBed();
  const int afterOne = OpenDescriptors();
  for (int i = 0; i < 4; ++i) oneBed();
  EXPECT_EQ(OpenDescriptors(), afterOne);
}

}  // namespace
