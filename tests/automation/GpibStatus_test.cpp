// The status-register tree of the remote-control module over the headless model: the
// scanner's trigger states drive OPERation, limit and ripple failures climb to
// QUEStionable, and the two top summaries reach the bridge's sink once per crossing.

#include <gtest/gtest.h>

#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Gpib.h"
#include "engine/sweep/Scanner.h"
#include "tests/automation/GpibModuleFixture.h"
#include "tests/support/CommandErrorCheck.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

using TSent = TRecordingSink::TSent;
const TSent OperationSet{TNotifyKind::Status, 1, 0};
const TSent OperationClear{TNotifyKind::Status, 0, 0};
const TSent QuestionableSet{TNotifyKind::Status, 1, 1};

class GpibStatusTest : public GpibModuleTest {
 protected:
  // The scanner as the status system sees it: its trigger state and its two events.
  void Trigger(TTriggerState state) {
    TScanner& scanner = *Program.Scanner;
    scanner.TriggerState = state;
    if (scanner.OnTriggerStateChange) scanner.OnTriggerStateChange(&scanner);
  }
  void CycleDone() {
    TScanner& scanner = *Program.Scanner;
    if (scanner.OnCycleDone) scanner.OnCycleDone(&scanner);
  }
  void SetLimitFail(int channel, int trace, bool fail) {
    TTrace& t = *Program.Channel(channel).Trace(trace);
    t.LimitTest = true;
    t.LimitLine->ClearFailPoints();
    if (fail) t.LimitLine->AddFailPoint(0);
    t.LimitLine->UpdateFail();
  }
};

TEST_F(GpibStatusTest, MeasuringStatesLatchAndTheSummaryIsSentOncePerCrossing) {
  Gpib->CreateStatusRegisters();
  TStatusRegister& op = *Gpib->GetOperationRegister();
  op.SetEnable(0x10);
  EXPECT_TRUE(Sink.Sent.empty());
  // Continuous sweeping: waiting and measuring, cycle after cycle.
  for (int cycle = 0; cycle < 3; ++cycle) {
    Trigger(TTriggerState::Measuring);
    EXPECT_EQ(op.Condition, 0x10);
    Trigger(TTriggerState::Waiting);
    EXPECT_EQ(op.Condition, 0x20);
  }
  EXPECT_EQ(Sink.Sent, std::vector<TSent>{OperationSet});
  EXPECT_EQ(op.Event, 0x30);

  Gpib->ClearStatusEvents();
  EXPECT_EQ(Sink.Sent, (std::vector<TSent>{OperationSet, OperationClear}));
  Trigger(TTriggerState::Hold);
  EXPECT_EQ(op.Condition, 0);
  EXPECT_EQ(Sink.Sent.size(), 2u) << "a waiting state is not enabled";
  Trigger(TTriggerState::Measuring);
  EXPECT_EQ(Sink.Sent, (std::vector<TSent>{OperationSet, OperationClear, OperationSet}));
}

TEST_F(GpibStatusTest, WithTheFiltersSwappedTheEndOfEachMeasurementLatches) {
  Gpib->CreateStatusRegisters();
  TStatusRegister& op = *Gpib->GetOperationRegister();
  op.SetPTR(0);
  op.SetNTR(0x10);
  Trigger(TTriggerState::Measuring);
  EXPECT_EQ(op.Event, 0) << "the start latches nothing";
  Trigger(TTriggerState::Waiting);
  EXPECT_EQ(op.Event, 0x10);
  op.SetEvent(0);
  Trigger(TTriggerState::Measuring);
  EXPECT_EQ(op.Event, 0);
  Trigger(TTriggerState::Hold);
  EXPECT_EQ(op.Event, 0x10);
}

TEST_F(GpibStatusTest, ALimitFailureClimbsToTheBridgeThroughTheEnables) {
  Program.Model->SetChannelLayout(15);  // sixteen windows
  ASSERT_EQ(Program.Model->ChannelCount, 16);
  for (int c : {0, 14, 15}) Program.Channel(c).SetTraceCount(3);
  Gpib->CreateStatusRegisters();
  Gpib->GetChannelLimitRegister(0)->SetEnable(0x4);
  Gpib->GetLimitRegister()->SetEnable(0x2);
  Gpib->GetQuestionableRegister()->SetEnable(0x400);

  SetLimitFail(14, 1, true);  // channel 15
  SetLimitFail(15, 1, true);  // channel 16
  CycleDone();
  EXPECT_EQ(Gpib->GetLimitRegister()->Condition, 0);
  EXPECT_TRUE(Sink.Sent.empty()) << "channels 15 and 16 have no registers";

  SetLimitFail(0, 1, true);  // trace 2 of channel 1
  CycleDone();
  EXPECT_EQ(Gpib->GetChannelLimitRegister(0)->Condition, 0x4);
  EXPECT_EQ(Gpib->GetLimitRegister()->Condition, 0x2);
  EXPECT_EQ(Gpib->GetQuestionableRegister()->Condition, 0x400);
  EXPECT_EQ(Sink.Sent, std::vector<TSent>{QuestionableSet});

  // The test passing again clears the conditions, but the latched events hold the
  // summaries: nothing more is sent.
  SetLimitFail(0, 1, false);
  CycleDone();
  EXPECT_EQ(Gpib->GetChannelLimitRegister(0)->Condition, 0);
  EXPECT_EQ(Gpib->GetChannelLimitRegister(0)->Event, 0x4);
  EXPECT_EQ(Sink.Sent.size(), 1u);
}

TEST_F(GpibStatusTest, RippleFailuresDriveTheirOwnBranchAndStaleBitsStay) {
  Program.Channel(0).SetTraceCount(2);
  Gpib->CreateStatusRegisters();
  Gpib->GetChannelRippleLimitRegister(0)->SetEnable(0xFFFF);
  Gpib->GetRippleLimitRegister()->SetEnable(0xFFFF);
  TTrace& t = *Program.Channel(0).Trace(1);
  t.RippleLimitTest = true;
  t.RippleLimit->AddFailPoint(3);
  t.RippleLimit->UpdateFail();
  CycleDone();
  EXPECT_EQ(Gpib->GetChannelRippleLimitRegister(0)->Condition, 0x4);
  EXPECT_EQ(Gpib->GetQuestionableRegister()->Condition, 0x200);
  EXPECT_EQ(Gpib->GetChannelLimitRegister(0)->Condition, 0) << "the limit test is off";
  // A trace that goes keeps the bit it had last.
  Program.Channel(0).SetTraceCount(1);
  CycleDone();
  EXPECT_EQ(Gpib->GetChannelRippleLimitRegister(0)->Condition, 0x4);
}

TEST_F(GpibStatusTest, PresetKeepsEventsAndChannelIndexesAreBounded) {
  EXPECT_EQ(Gpib->GetOperationRegister(), nullptr);
  EXPECT_EQ(Gpib->GetChannelLimitRegister(14), nullptr) << "no tree: null whatever the channel";
  Gpib->PresetStatus();  // nothing without the tree
  Gpib->CreateStatusRegisters();
  TStatusRegister& q = *Gpib->GetQuestionableRegister();
  q.SetEnable(0x400);
  q.SetPTR(0x400);
  q.SetNTR(0x1);
  q.SetCondition(0x400);
  ASSERT_EQ(Sink.Sent.size(), 1u);
  Gpib->PresetStatus();
  EXPECT_EQ(q.Enable, 0);
  EXPECT_EQ(q.PTR, 0xFFFF);
  EXPECT_EQ(q.NTR, 0);
  EXPECT_EQ(q.Event, 0x400);
  EXPECT_EQ(q.Condition, 0x400);
  EXPECT_EQ(Sink.Sent.back(), (TSent{TNotifyKind::Status, 0, 1})) << "the summary drops with Enable";

  EXPECT_NE(Gpib->GetChannelLimitRegister(13), nullptr);
  for (int bad : {-1, 14, 15}) {
    SCOPED_TRACE(bad);
    ExpectCommandError([&] { Gpib->GetChannelRippleLimitRegister(bad); }, 201, "Channel index out of range");
  }
}

TEST_F(GpibStatusTest, DeletingTheTreeUnhooksTheScannerAndSendsNothing) {
  Gpib->CreateStatusRegisters();
  Gpib->GetOperationRegister()->SetEnable(0x10);
  Gpib->DeleteStatusRegisters();
  EXPECT_FALSE(Program.Scanner->OnTriggerStateChange);
  EXPECT_FALSE(Program.Scanner->OnCycleDone);
  Trigger(TTriggerState::Measuring);
  EXPECT_TRUE(Sink.Sent.empty());
  // A new tree starts over, from the scanner's present state.
  Gpib->CreateStatusRegisters();
  EXPECT_EQ(Gpib->GetOperationRegister()->Enable, 0);
  EXPECT_EQ(Gpib->GetOperationRegister()->Condition, 0x10);
  EXPECT_EQ(Gpib->GetOperationRegister()->Event, 0x10);
  // The module going deletes its tree with it: no closure is left pointing into it.
  Drop();
  EXPECT_FALSE(Program.Scanner->OnTriggerStateChange);
}

}  // namespace
