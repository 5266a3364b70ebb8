// The cable pulled during the controller's firmware download, three times, each time
// plugged back: the pulls are disconnects, not firmware errors, so no box is left once the
// instrument sweeps again; an identification asked at each pull is answered; and once the
// session runs, the identification costs the bus nothing (the serial number was read at
// the arrival).

#include <future>

#include "tests/program/instrument/InstrumentLog.h"
#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"

namespace {

class PullsDuringDownload : public TBedTest {};

TEST_F(PullsDuringDownload, NoBoxIsLeftAndTheIdentificationIsAnsweredAtEachPull) {
  TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  setup.Network = KnownNetwork;
  setup.Eeprom.assign(TAnalyzerCore::EepromSize, 0xFF);
  const std::string serial = "KV716P03";
  std::copy(serial.begin(), serial.end(), setup.Eeprom.begin() + TEepromAccess::SerialNumberAddress);
  TEmulatedAnalyzer& box = AddBox(setup);
  // The fifth download of the image stays in flight: the GUI thread waits in it.
  box.HoldAnchorLoadAfter(4);

  TProgramOnBed program(2);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.Connect()) << program.Output();
  constexpr int Pulls = 3;
  for (int pull = 1; pull <= Pulls; ++pull) {
    SCOPED_TRACE(pull);
    ASSERT_TRUE(box.WaitUntil([&] { return box.Counts().ControlsHeld == pull; })) << program.Output();
    // Asked while the download waits; it is answered once the pull has ended the download.
    std::future<TReplyFrame> name = std::async(std::launch::async, [&] { return program.Call("NAME ?", 60'000); });
    box.Unplug();
    const TReplyFrame reply = name.get();
    EXPECT_EQ(reply.Status, 0u) << reply.Message;
    if (pull < Pulls) box.HoldAnchorLoadAfter(4);
    box.Plug(TEmulatedAnalyzer::TPlugAs::Cold);
  }

  ASSERT_TRUE(program.WaitForTrace("Ready")) << program.Output();
  const std::uint64_t points = BoxPoints(box);
  ASSERT_TRUE(box.WaitUntil([&] { return BoxPoints(box) >= points + 3 * 201; })) << "no sweep after the pulls";
  // A pull is a disconnect, not a firmware error. Only where the host gave up on the held
  // download before the pull came (its time-out, on a slow machine) did the box fail to
  // answer, which is a fault the program tells; that box too is closed by now.
  const TNotices notices = ProgramNotices(program);
  EXPECT_EQ(notices.Open, 0) << Joined(notices.Opened);
  EXPECT_EQ(notices.Opened.size(), static_cast<std::size_t>(box.Counts().HeldControlsCancelled))
      << Joined(notices.Opened) << program.Output();

  // While the session runs the identification is answered from what was read at the
  // arrival: nothing on the bus.
  const std::size_t mark = BoxLogSize(box);
  for (int i = 0; i < 3; ++i) {
    const TReplyFrame name = program.Call("NAME ?");
    ASSERT_EQ(name.Status, 0u) << name.Message;
    EXPECT_NE(name.Value.asString().find(serial), std::string::npos) << name.Value.asString();
  }
  EXPECT_EQ(CountEntries(BoxLogFrom(box, mark), "control "), 0u) << Joined(BoxLogFrom(box, mark));
}

}  // namespace
