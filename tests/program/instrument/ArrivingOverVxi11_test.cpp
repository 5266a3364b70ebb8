// VXI-11 on while the analyzer is still on its way: the box's boot is held (it leaves the
// bus for its re-enumeration and stays away) well past the bridge's short wait after its
// session opened. The bridge keeps its bus closed meanwhile; once the box is back and
// identified, a controller that links the moment rpcbind lists the bridge gets the box's
// serial number in its first *IDN?. Runs inside with_rpcbind.sh's namespaces only.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "gpib/ServeGate.h"
#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"
#include "tests/support/EmulatedAnalyzer/ProgramOnBed.h"

namespace {

// VXI-11's core program, as rpcbind lists it.
constexpr const char* CoreProgram = "395183";

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
  }
  return text;
}

bool BridgeListed() { return Output("rpcinfo -p 127.0.0.1 2>/dev/null").find(CoreProgram) != std::string::npos; }

class ArrivingInstrumentOverVxi11 : public TBedTest {
 protected:
  void SetUp() override {
    if (!std::getenv("KVEZO_PRIVATE_RPCBIND")) GTEST_SKIP() << "runs inside with_rpcbind.sh only";
    TBedTest::SetUp();
  }
};

TEST_F(ArrivingInstrumentOverVxi11, TheFirstIdnCarriesTheSerialOfAnInstrumentThatCameLate) {
  const std::string serial = "KV716L07";
  TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  setup.Eeprom.assign(TAnalyzerCore::EepromSize, 0xFF);
  std::copy(serial.begin(), serial.end(), setup.Eeprom.begin() + 0x27FC8);
  setup.Network = KnownNetwork;
  TEmulatedAnalyzer& box = AddBox(setup);
  box.StayAwayAfterReenumeration();

  // VXI-11 switched on in the data folder's settings, beside the model row the folders
  // keep there.
  TProgramOnBed program(2, {"/bin/sh", "-c",
                            "printf '[GPIBSetup]\\r\\nVXI11Enabled=1\\r\\n' >>\"$KVEZO_DATA_ROOT/System/Setup.dat\"; "
                            "exec \"$@\"",
                            "sh"});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForTrace("Remote-control bridge up")) << program.Output();
  ASSERT_TRUE(program.WaitForTrace("Started")) << program.Output();
  ASSERT_TRUE(box.WaitUntil([&] { return box.Counts().Reenumerations == 1 && !box.Plugged(); }));
  // The program listens once started and the bridge opens its session within its retry;
  // then the boot is held well past the bridge's short wait, and its bus stays closed.
  const auto held = std::chrono::steady_clock::now() + std::chrono::milliseconds(IdentityWaitMs + 1'500);
  while (std::chrono::steady_clock::now() < held) {
    ASSERT_FALSE(BridgeListed()) << "served before the instrument was identified";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  box.Plug(TEmulatedAnalyzer::TPlugAs::Warm);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(ArrivalWaitMs / 1000 + 30);
  while (!BridgeListed()) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << program.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
#ifdef KVEZO_LXI_SCPI
  const std::string identity =
      Output(std::string("timeout 10 /usr/bin/python3 ") + KVEZO_LXI_SCPI + " 127.0.0.1 '*IDN?' 2>&1");
#else
  const std::string identity = "no VXI-11 controller was built in";
#endif
  EXPECT_NE(identity.find(serial), std::string::npos) << identity;
  ASSERT_TRUE(program.WaitForTrace("Ready")) << program.Output();
}

}  // namespace
