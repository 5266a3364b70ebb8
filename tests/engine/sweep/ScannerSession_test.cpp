// The scanner over the device session's real threads: with the fake instrument, whose
// replies tell which request they answer, and with the demo instrument.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/link/DemoMode.h"
#include "engine/link/ThreadsSession.h"
#include "engine/sweep/Scanner.h"
#include "platform/DemoTransport.h"
#include "tests/engine/sweep/ScannerFixture.h"
#include "tests/support/BootFixture.h"
#include "tests/support/TaggedScanTarget.h"

namespace {

// A range whose source DDS words carry a generation: every stored reading must come from
// a request of the current generation, never from a batch abandoned by a change.
class TTaggedRange : public TGenerationTagged<TFakeRange> {
 public:
  TTaggedRange(TObject* owner, std::string name) : TGenerationTagged(owner, std::move(name), nullptr) { Retag(0); }

 protected:
  ~TTaggedRange() override = default;
};

class ScannerSessionTest : public BootBench {
 protected:
  static constexpr int Row = 6;

  void SetUp() override {
    BootBench::SetUp();
    Patience = std::chrono::seconds(60);
    Device->SetModelIndex(Row);
    Notifier = TRecordingNotifier();
    TAppContext::Instance().Attach<IClock>(&Clock);
    Module = std::make_unique<TScannerModule>();
    Module->DataModuleCreate();
    Scanner = Module->Scanner.get();
    Scanner->SessionFactory = [this] {
      return std::make_unique<TThreadsSession>(std::make_unique<TScannerThreads>(LockFolder()));
    };
    A = CreateFObject<TTaggedRange>(Scanner, "A");
    B = CreateFObject<TTaggedRange>(Scanner, "B");
    B->Points = DistinctPoints(5);
    B->Passes = {1, 1};
    B->Retag(0);
  }
  void TearDown() override {
    Module.reset();
    BootBench::TearDown();
  }

  std::unique_ptr<TScannerModule> Module;
  TScanner* Scanner = nullptr;
  TTaggedRange* A = nullptr;
  TTaggedRange* B = nullptr;
};

TEST_F(ScannerSessionTest, CyclesGoOnAndChangesLeaveNoStalePoints) {
  FakeInstrument::TSetup setup = FakeInstrument::ForRow(Row, true);
  Fake = std::make_unique<FakeInstrument>(Loop, setup);
  Fake->SetResponder([](const TCmdRequest& request) {
    TFakeReadings readings;
    readings.A = TComplex(static_cast<double>(TPointRequest::Decode(request).SourceDdsWord), 0);
    return readings;
  });
  Fake->SetTemperature(31.5);
  TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
  int ready = 0;
  Scanner->OnReady = [&](TObject*) { ++ready; };
  Scanner->OpenSession();
  ASSERT_EQ(ready, 1);
  ASSERT_TRUE(Scanner->Active);

  int cycles = 0;
  for (int generation = 1; generation <= 6; ++generation) {
    ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 3; })) << generation;
    cycles = Scanner->CycleCount;
    // A change in the middle of a sweep: the batch in flight is abandoned.
    TTaggedRange* changed = generation % 2 ? A : B;
    changed->Retag(generation);
    changed->Changed();
  }
  ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 3; }));
  EXPECT_GT(A->Stored, 0);
  EXPECT_GT(B->Stored, 0);
  EXPECT_EQ(A->Stale, 0);
  EXPECT_EQ(B->Stale, 0);

  Scanner->RequestStatus();
  ASSERT_TRUE(PumpUntil([&] { return Scanner->Temperature == 31.5; }));

  Scanner->CloseSession();
  EXPECT_FALSE(Scanner->Active);
  EXPECT_EQ(Scanner->GetSession(), nullptr);
  EXPECT_TRUE(LockFree(0));
}

TEST_F(ScannerSessionTest, DemoInstrumentSweepsTheScannersPoints) {
  Device->CopyModelRow();
  auto demo = std::make_unique<TDemoTransport>(Loop, Clock, MakeDemoSetup(*Device, Scanner->EmulationLookup()));
  TAppContext::Instance().Attach<IUsbTransport>(demo.get());
  Scanner->OpenSession();
  // The demo instrument arrives a second after the first open.
  ASSERT_TRUE(PumpUntil([&] {
    Loop.pumpUntil([] { return false; }, 100);
    return Scanner->Active != 0;
  }));
  ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= 3; }));
  const int cycles = Scanner->CycleCount;
  B->Points = DistinctPoints(7);
  B->Changed();
  ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 3; }));
  EXPECT_GE(A->Sweeps, 6);
  EXPECT_GE(B->Sweeps, 6);
  Scanner->RequestStatus();
  ASSERT_TRUE(PumpUntil([&] { return Scanner->Temperature == 45.0; }));
  EXPECT_EQ(Scanner->GetSerialNumber(), "00000007");
  Module.reset();
}

}  // namespace
