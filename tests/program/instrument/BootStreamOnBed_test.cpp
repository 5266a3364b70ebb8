// The DSP boot stream through the program's libusb transport into a box that boots from a
// stream: the box takes the first transfer shorter than a whole piece as the stream's end,
// so a stream of whole pieces must be followed by an empty one; and a stream too long for
// the 16-bit piece offsets never reaches the box.

#include "engine/link/FirmwareLoaders.h"
#include "platform/QtEventLoop.h"
#include "tests/program/instrument/InstrumentLog.h"
#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/support/TempDir.h"

namespace {

class BootStreamOnBed : public TBedTest {
 protected:
  void TearDown() override {
    TAppContext::Instance().Attach<IUsbTransport>(nullptr);
    Transport.reset();
    TBedTest::TearDown();
    Loop.reset();
  }
  TTempDir Dir;
  std::unique_ptr<IEventLoop> Loop;
  std::unique_ptr<IUsbTransport> Transport;
};

TEST_F(BootStreamOnBed, AStreamOfWholePiecesEndsWithAnEmptyWriteAndOneTooLongIsRefused) {
  Loop = MakeQtEventLoop();
  Transport = MakeLibusbTransport(*Loop, ProgramOptions());
  TAppContext::Instance().Attach<IUsbTransport>(Transport.get());
  struct TCase {
    std::size_t Bytes;
    bool Boots;
  } cases[] = {{2048, true}, {65535, true}, {65536, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    TEmulatedAnalyzer& box = AddBox(AnalyzerSetupForRow(6), 1, static_cast<int>(Boxes.size()) + 1);
    std::string text;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < c.Bytes; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(i * 13 + i / 251));
      char line[8];
      std::snprintf(line, sizeof line, "0x%02X\n", bytes.back());
      text += line;
    }
    const std::string file = Dir.Path("stream" + std::to_string(c.Bytes) + ".ldr");
    WriteBytes(file, text);

    TUsbHandle handle = NoUsbHandle;
    // Once libusb has heard of the arrival.
    const std::string name = "Ezusb-" + std::to_string(Boxes.size() - 1);
    ASSERT_EQ(Loop->pumpUntil([&] { return Transport->OpenDevice(name, handle); }, 60000), TPumpResult::ConditionMet);
    std::string problem;
    EXPECT_EQ(LoadDspBootStream(handle, "DSPFirmware9281", &problem, file), c.Boots) << problem;
    Transport->CloseDevice(handle);
    const std::vector<std::string> log = BoxLogFrom(box, 0);
    if (c.Boots) {
      EXPECT_EQ(problem, "");
      const std::size_t pieces = (c.Bytes + BootStreamPieceBytes) / BootStreamPieceBytes;
      EXPECT_EQ(CountEntries(log, "control 8 "), pieces) << Joined(log);
      if (c.Bytes % BootStreamPieceBytes == 0) {
        EXPECT_EQ(log.back(), "control 8 " + std::to_string(c.Bytes) + " 0 0");
      }
      ASSERT_TRUE(box.WaitUntil([&] { return box.Counts().Reenumerations == 1; })) << "the DSP did not start";
      box.WithCore([&](TAnalyzerCore& core) {
        EXPECT_TRUE(core.DspStarted());
        EXPECT_EQ(core.DspStream(), bytes);
      });
    } else {
      EXPECT_NE(problem.find(std::to_string(c.Bytes)), std::string::npos) << problem;
      EXPECT_EQ(CountEntries(log, "control "), 0u) << Joined(log);
      EXPECT_EQ(box.Counts().Reenumerations, 0);
    }
  }
}

}  // namespace
