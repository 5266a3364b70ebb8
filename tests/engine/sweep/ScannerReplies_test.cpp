// Reply blocks through the recording session: the early send, the stores by pass, what is
// dropped, the status reply and the end of a cycle; the demo instrument's point look-up;
// the EEPROM through the session.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "engine/link/Device.h"
#include "platform/base/EventLoop.h"
#include "tests/engine/sweep/ScannerFixture.h"

namespace {

const std::string BatchA = "batch setup P1:0 P1:1 P1:2 end";
const std::string BatchB = "batch setup P1:0 P1:1 end";

class ScannerRepliesTest : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    A = AddRange("A");
    B = AddRange("B");
    B->Points = DistinctPoints(2);
  }
  TFakeRange* A = nullptr;
  TFakeRange* B = nullptr;
};

TEST_F(ScannerRepliesTest, EndOfRangeQueuesTheNextBatchBeforeTheBlockIsStored) {
  Connect();
  Session->Deliver({PointReply(1, 0, 5), PointReply(1, 1, 6), PointReply(1, 2, 7), EndReply()});
  EXPECT_EQ(TakeLog(), (TLog{BatchB, "store A 1:0 a=5", "store A 1:1 a=6", "store A 1:2 a=7", "count A",
                             "points A", "done A", "finished A"}));
  EXPECT_EQ(Scanner->GetMeasuredRange(), B);
}

TEST_F(ScannerRepliesTest, NoEarlySendWhileEventsWait) {
  UseEventLoop();
  Connect();
  Loop->post([] {});
  Session->Deliver({PointReply(1, 2), EndReply()});
  EXPECT_EQ(TakeLog(), (TLog{"store A 1:2 a=1", "count A", "points A", "done A", BatchB, "finished A"}));
}

TEST_F(ScannerRepliesTest, CycleEndsAfterTheLastItem) {
  Connect();
  Scanner->OnCycleDone = [&](TObject*) { Log.push_back("cycle " + std::to_string(Scanner->CycleCount)); };
  Session->Deliver({EndReply()});
  EXPECT_EQ(TakeLog(), (TLog{BatchB, "count A", "done A", "finished A"}));
  Session->Deliver({PointReply(1, 1), EndReply()});
  EXPECT_EQ(TakeLog(), (TLog{BatchA, "store B 1:1 a=1", "count B", "points B", "done B", "finished B", "cycle 1"}));
  // A block without the end record stores and notifies only.
  Session->Deliver({PointReply(1, 0)});
  EXPECT_EQ(TakeLog(), (TLog{"store A 1:0 a=1", "points A"}));
  EXPECT_EQ(Scanner->CycleCount, 1);
}

TEST_F(ScannerRepliesTest, WhatIsStoredAndWhatIsDropped) {
  Connect();
  int statuses = 0;
  Scanner->OnStatus = [&](TObject*) { ++statuses; };
  Session->Deliver({
      PointReply(1, 3),                                    // beyond the range's points
      PointReply(2, 2, 4),                                 // port 2
      EncodeControlReply(0xFF00),                          // an unknown control reply
      EncodeControlReply(scResyncMarker, 7),
      EncodeStatusReply(-24.75),
      PointReply(1, 0x3FFF),
  });
  EXPECT_EQ(TakeLog(), (TLog{"store A 2:2 a=4", "points A"}));
  EXPECT_DOUBLE_EQ(Scanner->Temperature, -24.75);
  EXPECT_EQ(statuses, 1);

  // Offset mode: the pass picks the store.
  A->FOM = true;
  Session->Deliver({PointReply(1, 1), PointReply(2, 1, 1, true), PointReply(1, 2, 1, true)});
  EXPECT_EQ(TakeLog(), (TLog{"reflection A 1:1", "transmission A 2:1", "transmission A 1:2", "points A"}));

  // Suppressed: nothing stored, but the points count as arrived.
  A->Suppressed = true;
  Session->Deliver({PointReply(1, 1), EndReply()});
  EXPECT_EQ(TakeLog(), (TLog{BatchB, "count A", "points A", "done A", "finished A"}));
}

// A sweep measures all points of one source port, then the other's: replies for
// neighbouring points of one port go to the range as one run, at most 64 long, in order.
TEST_F(ScannerRepliesTest, NeighbouringRepliesAreStoredAsRuns) {
  A->Points = DistinctPoints(100);
  A->LogRuns = true;
  Connect();
  std::vector<TCmdReply> block;
  std::string first64 = "run A 1:0+64 a=";
  for (int i = 0; i < 66; ++i) {
    block.push_back(PointReply(1, i, i));
    if (i < 64) first64 += (i ? "," : "") + std::to_string(i);
  }
  block.push_back(EncodeStatusReply(20.0));  // no point: the run goes on
  block.push_back(PointReply(1, 66, 66));
  block.push_back(PointReply(1, 68, 68));    // a gap
  block.push_back(PointReply(1, 500, 1));    // beyond the list: dropped
  block.push_back(PointReply(1, 69, 69));
  block.push_back(PointReply(2, 70, 70));    // the other port
  block.push_back(PointReply(2, 71, 71));
  block.push_back(PointReply(2, 71, 72));    // the same point again
  block.push_back(PointReply(1, 0, 3));
  Session->Deliver(block);
  EXPECT_EQ(TakeLog(), (TLog{first64, "run A 1:64+3 a=64,65,66", "run A 1:68+2 a=68,69", "run A 2:70+2 a=70,71",
                             "run A 2:71+1 a=72", "run A 1:0+1 a=3", "points A"}));
}

TEST_F(ScannerRepliesTest, WithNothingMeasuredOnlyStatusIsRead) {
  A->Mode = TTriggerMode::Hold;
  B->Mode = TTriggerMode::Hold;
  A->Changed();
  Connect();
  EXPECT_TRUE(Scanner->GetItems().empty());
  int statuses = 0;
  Scanner->OnStatus = [&](TObject*) { ++statuses; };
  Session->Deliver({PointReply(1, 0), EndReply(), EncodeStatusReply(45.0)});
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(statuses, 1);
  EXPECT_DOUBLE_EQ(Scanner->Temperature, 45.0);
  Scanner->RequestStatus();
  EXPECT_EQ(TakeBatches(), (TLog{"status"}));
}

TEST_F(ScannerRepliesTest, ExternalTriggerMeasuresFromTheFirstStoredPoint) {
  Connect();
  Scanner->SetTriggerSource(TTriggerSource::External);
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
  Session->Deliver({EncodeStatusReply(30)});
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
  Session->Deliver({PointReply(1, 9)});  // beyond the range: not a stored point
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
  A->Suppressed = true;
  Session->Deliver({PointReply(1, 0)});
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Measuring);
}

TEST_F(ScannerRepliesTest, RepliesArriveOnlyOnceTheSessionIsReady) {
  Scanner->OpenSession();
  TakeLog();
  Session->Stop();
  EXPECT_FALSE(Session->OnReplies);
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Hold);
}

TEST_F(ScannerRepliesTest, EmulationLookUpFollowsTheItemsAndTheCurrentItem) {
  A->Points[1].Delay = 0.25;
  A->Points[1].IFBW = 30;
  double f = 0, delay = 0, ifbw = 0;
  int port = -1;
  Connect();
  struct {
    std::uint16_t Code;
    bool Found;
    double Frequency;
    int Port;
  } cases[] = {
      {0x0001, true, 1.001e9, 0},
      {0xC001, true, 1.001e9, 3},
      {0x4002, true, 1.002e9, 1},
      {0x0003, false, 0, 0},
      {0xFFFF, false, 0, 0},
      {0xFF00, false, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scanner->GetEmulationPoint(c.Code, f, delay, port, ifbw), c.Found) << c.Code;
    if (c.Found) {
      EXPECT_EQ(f, c.Frequency);
      EXPECT_EQ(port, c.Port);
    }
  }
  ASSERT_TRUE(Scanner->GetEmulationPoint(1, f, delay, port, ifbw));
  EXPECT_EQ(delay, 0.25);
  EXPECT_EQ(ifbw, 30);

  // The next item is B, of two points.
  Session->Deliver({EndReply()});
  EXPECT_FALSE(Scanner->GetEmulationPoint(2, f, delay, port, ifbw));
  EXPECT_TRUE(Scanner->GetEmulationPoint(1, f, delay, port, ifbw));

  // Changed settings are published with the rebuild.
  B->Points[1].Frequency = 5e9;
  B->Changed();
  Session->Deliver({EndReply()});
  ASSERT_TRUE(Scanner->GetEmulationPoint(1, f, delay, port, ifbw));
  EXPECT_EQ(f, 5e9);

  // The demo instrument's look-up reads the same, also after the scanner is gone.
  const TEmulationPointLookup lookup = Scanner->EmulationLookup();
  TEmulationPoint point;
  ASSERT_TRUE(lookup(0x4001, point));
  EXPECT_EQ(point.Frequency, 5e9);
  EXPECT_EQ(point.PortBits, 1);

  A->Mode = TTriggerMode::Hold;
  B->Mode = TTriggerMode::Hold;
  B->Changed();
  EXPECT_FALSE(Scanner->GetEmulationPoint(1, f, delay, port, ifbw));
  EXPECT_FALSE(lookup(1, point));
  Module.reset();
  Scanner = nullptr;
  EXPECT_FALSE(lookup(1, point));
}

TEST_F(ScannerTest, EepromThroughTheSession) {
  std::uint8_t buffer[8] = {};
  std::uint32_t address = 0x100;
  const std::uint8_t block[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Scanner->ReadEEPROM(0, buffer), 0);
  EXPECT_FALSE(Scanner->WriteEEPROMBlock(address, block));
  EXPECT_EQ(Scanner->GetSerialNumber(), "");

  Scanner->OpenSession();
  std::memcpy(&Session->Eeprom[0x27FC8], "00KZ0716", 8);
  EXPECT_EQ(Scanner->GetSerialNumber(), "00KZ0716");
  EXPECT_EQ(SerialNumberSource->GetSerialNumber(), "00KZ0716");
  EXPECT_EQ(ScannerLink.get(), Scanner);
  EXPECT_EQ(Scanner->ReadEEPROM(0x27FC8, buffer), 8);

  EXPECT_TRUE(Scanner->WriteEEPROMBlock(address, block));
  EXPECT_EQ(address, 0x100u + 5 + 4);
  std::uint8_t back[5] = {};
  address = 0x100;
  EXPECT_TRUE(Scanner->ReadEEPROMBlock(address, back));
  EXPECT_EQ(std::memcmp(back, block, 5), 0);
  Scanner->WriteEEPROM(0x10, std::span<const std::uint8_t>(block, 2));
  EXPECT_EQ(Session->VendorCalls.back().Request, vrEepromWrite);
  EXPECT_EQ(Session->VendorCalls[Session->VendorCalls.size() - 2].Request, vrEepromWriteEnable);

  Module->DataModuleDestroy();
  Scanner = nullptr;
  EXPECT_FALSE(ScannerLink);
  EXPECT_FALSE(SerialNumberSource);
}

// The identification asks for the serial number at will; the bus is asked once per
// arrival of the instrument, and again only after the program wrote over it.
TEST_F(ScannerTest, SerialNumberIsReadOncePerArrivalAndAfterItsOwnWrite) {
  const auto serialReads = [&] {
    return std::count_if(Session->VendorCalls.begin(), Session->VendorCalls.end(), [](const TVendorRequest& r) {
      return r.Request == vrEepromRead && r.Value == 0x7FC8 && r.Index == 0x0002;
    });
  };
  EXPECT_EQ(Scanner->GetSerialNumber(), "");  // no session
  Scanner->OpenSession();
  std::memcpy(&Session->Eeprom[0x27FC8], "00KZ0716", 8);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Scanner->GetSerialNumber(), "00KZ0716");
  EXPECT_EQ(serialReads(), 1);

  // Written elsewhere, and a block that ends just before it: still kept.
  const std::uint8_t bytes[] = {'9', '9'};
  Scanner->WriteEEPROM(0x27FC6, bytes);
  std::uint32_t address = 0x27FC8 - 4 - 2;
  EXPECT_TRUE(Scanner->WriteEEPROMBlock(address, bytes));
  EXPECT_EQ(Scanner->GetSerialNumber(), "00KZ0716");
  const auto readsBefore = serialReads();
  EXPECT_EQ(readsBefore, 1);
  // Over its first byte: read again.
  Scanner->WriteEEPROM(0x27FC7, bytes);
  EXPECT_EQ(Scanner->GetSerialNumber(), "90KZ0716");
  EXPECT_EQ(Scanner->GetSerialNumber(), "90KZ0716");
  EXPECT_EQ(serialReads(), readsBefore + 1);

  // Gone: empty; the next arrival reads it afresh.
  Session->Stop();
  EXPECT_EQ(Scanner->GetSerialNumber(), "");
  std::memcpy(&Session->Eeprom[0x27FC8], "11111111", 8);
  Session->Probe();
  EXPECT_EQ(Scanner->GetSerialNumber(), "11111111");
  EXPECT_EQ(serialReads(), readsBefore + 2);
}

}  // namespace
