// Sweep cycles, trigger sources and states, range restarts and the instrument-wide
// settings with their texts and state keys.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/Lang.h"
#include "tests/engine/sweep/ScannerFixture.h"
#include "tests/support/RecordingNotifier.h"

namespace {

// Drives the scanner through its trigger states with a recording session and compares the logged
// batches, stores and events. A test adds fake ranges, connects, and then changes a setting,
// triggers or delivers reply blocks. Most expectations depend on order, so the log is emptied with
// TakeLog or TakeBatches before the step under test. TakeLog keeps the "batch " prefix and
// TakeBatches drops it, which is why the texts made here sometimes get the prefix added. Public
// fields are set directly where a setter would start or abort a cycle by itself.
const char* BatchOf(int points) {
  switch (points) {
    case 1:
      return "setup P1:0 end";
    case 2:
      return "setup P1:0 P1:1 end";
    // Three points is what a fake range has until a test replaces its Points.
    default:
      return "setup P1:0 P1:1 P1:2 end";
  }
}

// With the external source the batch is armed and sent at once, while the state is still Waiting,
// so Trigger has nothing left to send and returns false. With the manual and bus sources nothing
// is sent until Trigger, which then returns true and moves the state to Measuring.
TEST_F(ScannerTest, CycleStartBySource) {
  struct {
    TTriggerSource Source;
    bool Swept;
    TTriggerState State;
    TLog Batches;
    TLog AfterTrigger;
  } cases[] = {
      {TTriggerSource::Internal, true, TTriggerState::Measuring, {BatchOf(3)}, {}},
      {TTriggerSource::External, true, TTriggerState::Waiting, {"arm", BatchOf(3)}, {}},
      {TTriggerSource::Manual, true, TTriggerState::Waiting, {}, {BatchOf(3)}},
      {TTriggerSource::Bus, true, TTriggerState::Waiting, {}, {BatchOf(3)}},
      {TTriggerSource::Internal, false, TTriggerState::Hold, {}, {}},
      {TTriggerSource::Bus, false, TTriggerState::Hold, {}, {}},
  };
  TFakeRange* range = AddRange("A");
  Connect();
  int cycleStarts = 0;
  Scanner->OnCycleStart = [&](TObject*) { ++cycleStarts; };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Source) * 10 + c.Swept);
    // The cycle of the previous case is stopped first; the source is then written as a field, so
    // that no cycle starts before the call under test.
    Scanner->Abort();
    Scanner->TriggerSource = c.Source;
    range->Mode = c.Swept ? TTriggerMode::Continuous : TTriggerMode::Hold;
    // Mode was set without calling Changed, so the item list has to be rebuilt by hand.
    Scanner->RebuildScanItems();
    TakeLog();
    cycleStarts = 0;
    Scanner->StartSweepCycle();
    EXPECT_EQ(Scanner->TriggerState, c.State);
    EXPECT_EQ(TakeBatches(), c.Batches);
    // The start event fires once in every case, even when no range is swept and the state ends in
    // Hold.
    EXPECT_EQ(cycleStarts, 1);
    EXPECT_EQ(Scanner->Trigger(), !c.AfterTrigger.empty());
    EXPECT_EQ(TakeBatches(), c.AfterTrigger);
    if (!c.AfterTrigger.empty()) {
      EXPECT_EQ(Scanner->TriggerState, TTriggerState::Measuring);
    }
  }
}

// Before the link is up (and after it went down) the scanner may wait for the bus: the
// trigger then starts nothing and says so, and the scanner stays waiting. So does a
// waiting scanner whose last range left.
TEST_F(ScannerTest, ATriggerTellsWhetherItStartedASweep) {
  TFakeRange* range = AddRange("A");
  // The setter starts a cycle even without a session, which is how the scanner comes to wait here.
  Scanner->SetTriggerSource(TTriggerSource::Bus);
  ASSERT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
  EXPECT_FALSE(Scanner->Trigger());
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
  EXPECT_EQ(TakeBatches(), TLog{});

  Connect();
  ASSERT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
  TakeLog();
  EXPECT_TRUE(Scanner->Trigger());
  EXPECT_EQ(TakeBatches(), TLog{BatchOf(3)});
  EXPECT_FALSE(Scanner->Trigger());  // measuring: not waiting

  Scanner->RemoveChild(range);
  // The state is forced back to Waiting, so that a refusal can be due to the empty range list and
  // not to the state.
  Scanner->TriggerState = TTriggerState::Waiting;
  TakeLog();
  EXPECT_FALSE(Scanner->Trigger());
  EXPECT_EQ(TakeBatches(), TLog{});
  Scanner->AddChild(range);
}

// A batch may be in flight while measuring, and also while waiting for the external trigger,
// because the armed batch has already been sent. Waiting for the bus or manual trigger has sent
// nothing, so no resync is needed. Without an active session there is no resync in any state, but
// the state still goes to Hold.
TEST_F(ScannerTest, AbortResynchronisesOnlyWhenABatchMayBeInFlight) {
  struct {
    TTriggerState State;
    TTriggerSource Source;
    bool Active;
    bool Resync;
  } cases[] = {
      {TTriggerState::Measuring, TTriggerSource::Internal, true, true},
      {TTriggerState::Measuring, TTriggerSource::Bus, true, true},
      {TTriggerState::Waiting, TTriggerSource::External, true, true},
      {TTriggerState::Waiting, TTriggerSource::Bus, true, false},
      {TTriggerState::Waiting, TTriggerSource::Manual, true, false},
      {TTriggerState::Hold, TTriggerSource::External, true, false},
      {TTriggerState::Measuring, TTriggerSource::Internal, false, false},
  };
  AddRange("A");
  Connect();
  for (const auto& c : cases) {
    Scanner->TriggerState = c.State;
    Scanner->TriggerSource = c.Source;
    Scanner->Active = c.Active;
    TakeLog();
    Scanner->Abort();
    EXPECT_EQ(TakeLog(), c.Resync ? TLog{"resync"} : TLog{}) << static_cast<int>(c.State) << static_cast<int>(c.Source);
    EXPECT_EQ(Scanner->TriggerState, TTriggerState::Hold);
  }
}

TEST_F(ScannerTest, TriggerStateChangesAreTold) {
  AddRange("A");
  TLog told;
  Scanner->OnStateChange = [&](TObject*) { told.push_back("state " + Scanner->GetStateText()); };
  Scanner->OnTriggerStateChange = [&](TObject*) { told.push_back("trigger"); };
  // The state texts depend on the language, so it is fixed before Connect causes the first change.
  TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 1;
  Connect();
  Scanner->SetTriggerState(TTriggerState::Measuring);  // unchanged: nothing
  Scanner->Abort();
  // Connect gives the first pair and Abort the second. The general event comes before the trigger
  // event, and the state text is already the new one when it fires.
  EXPECT_EQ(told, (TLog{"state Meas", "trigger", "state Hold", "trigger"}));
}

TEST_F(ScannerTest, SingleRangeIsMeasuredOnceAndTheNextIsNotSkipped) {
  TFakeRange* a = AddRange("A");
  TFakeRange* b = AddRange("B");
  a->Mode = TTriggerMode::Single;
  b->Points = DistinctPoints(2);
  Connect();
  ASSERT_EQ(Session->Batches.size(), 4u);  // init, reference, RF, A
  Session->Deliver({PointReply(1, 0), PointReply(1, 1), PointReply(1, 2), EndReply()});
  // The next range went out before A's points were stored, and no restart followed A's
  // switch to hold.
  EXPECT_EQ(TakeLog(), (TLog{"batch " + std::string(BatchOf(2)), "store A 1:0 a=1", "store A 1:1 a=1",
                             "store A 1:2 a=1", "count A", "points A", "done A", "finished A"}));
  EXPECT_EQ(a->Mode, TTriggerMode::Hold);
  EXPECT_TRUE(a->OnChange);
  // A has left the item list, so B moved from index 1 to index 0 while its batch was already out.
  // The measured range must still be B, and the cycle is not counted until B is done.
  EXPECT_EQ(Scanner->GetItems().size(), 1u);
  EXPECT_EQ(Scanner->GetMeasuredRange(), b);
  EXPECT_EQ(Scanner->CycleCount, 0);

  Session->Deliver({PointReply(1, 0), PointReply(1, 1), EndReply()});
  // B is now the whole cycle, so its own batch is the next one to go out early.
  EXPECT_EQ(TakeLog(), (TLog{"batch " + std::string(BatchOf(2)), "store B 1:0 a=1", "store B 1:1 a=1", "count B",
                             "points B", "done B", "finished B"}));
  EXPECT_EQ(Scanner->CycleCount, 1);
}

// With OnRangeDone assigned and averaging on, the next batch can't go out before the block is
// stored: whether the range repeats is known only after its sweep has been counted. The batch
// therefore follows "done A" in the log instead of leading it.
TEST_F(ScannerTest, CalibrationSweepsRepeatARangeUntilItsAverageIsComplete) {
  TFakeRange* a = AddRange("A");
  AddRange("B");
  a->AverageOn = true;
  a->AverageCountValue = 3;
  int rangesDone = 0;
  Scanner->OnRangeDone = [&](TObject*) {
    ++rangesDone;
    Log.push_back("range done");
  };
  Connect();
  const std::vector<TCmdReply> block{PointReply(1, 0), PointReply(1, 1), PointReply(1, 2), EndReply()};
  Session->Deliver(block);
  // Averaging at 4 of 10: A again, no event, and nothing went early.
  EXPECT_EQ(TakeLog(), (TLog{"store A 1:0 a=1", "store A 1:1 a=1", "store A 1:2 a=1", "count A", "points A",
                             "done A", "batch " + std::string(BatchOf(3)), "finished A"}));
  EXPECT_EQ(a->AverageCountValue, 4);
  EXPECT_EQ(rangesDone, 0);

  // The sweep in this block raises the count from 9 to 10, which completes the average and lets
  // the event fire.
  a->AverageCountValue = 9;
  Session->Deliver(block);
  const TLog log = TakeLog();
  const TLog tail(log.end() - 4, log.end());
  EXPECT_EQ(tail, (TLog{"range done", "resync", "batch " + std::string(BatchOf(3)), "finished A"}));
  EXPECT_EQ(rangesDone, 1);
  // B has not been measured yet, so finishing A's average does not complete a cycle.
  EXPECT_EQ(Scanner->CycleCount, 0);
}

TEST_F(ScannerTest, SingleRangeUnderCalibrationReturnsToHoldBeforeTheEvent) {
  TFakeRange* a = AddRange("A");
  TFakeRange* b = AddRange("B");
  a->Mode = TTriggerMode::Single;
  // Both start values differ from the expected ones, so the test also fails if the event never
  // fires.
  TTriggerMode modeAtEvent = TTriggerMode::Continuous;
  std::size_t itemsAtEvent = 0;
  Scanner->OnRangeDone = [&](TObject*) {
    modeAtEvent = a->Mode;
    itemsAtEvent = Scanner->GetItems().size();
  };
  Connect();
  Session->Deliver({PointReply(1, 0), EndReply()});
  EXPECT_EQ(modeAtEvent, TTriggerMode::Hold);
  // The item list has already been rebuilt without A when the handler runs, so a handler sees the
  // final state.
  EXPECT_EQ(itemsAtEvent, 1u);
  EXPECT_EQ(Scanner->GetMeasuredRange(), b);
}

TEST_F(ScannerTest, RestartOfARangeInHold) {
  TFakeRange* a = AddRange("A");
  TFakeRange* b = AddRange("B");
  b->Points = DistinctPoints(2);
  a->Mode = TTriggerMode::Hold;
  a->Restart();  // no session yet
  EXPECT_TRUE(Log.empty());
  Connect();
  // Had the restart without a session switched A to single, A would be first in the list and
  // measured here instead of B.
  EXPECT_EQ(Scanner->GetMeasuredRange(), b);
  // A restart in hold switches the range to single and starts from it, although B was being
  // measured.
  a->Restart();
  // One resync for the abort of B, none for A's switch to single.
  EXPECT_EQ(TakeLog(), (TLog{"resync", "batch " + std::string(BatchOf(3))}));
  EXPECT_EQ(a->Mode, TTriggerMode::Single);
  EXPECT_EQ(Scanner->GetMeasuredRange(), a);
  EXPECT_FALSE(Scanner->RestartRange(nullptr));
}

TEST_F(ScannerTest, RangeChangeRestartsTheCycleOrWaitsForTheSession) {
  TFakeRange* a = AddRange("A");
  Scanner->OpenSession();
  Session->Stop();
  a->Points = DistinctPoints(2);
  a->Changed();  // no session: nothing sent
  TakeLog();
  Session->Probe();
  // The change made while the session was down is picked up by the start-up that the new arrival
  // runs.
  EXPECT_EQ(TakeBatches(), (TLog{"init", "ref", "rf", BatchOf(2)}));
  a->Points = DistinctPoints(1);
  a->Changed();
  EXPECT_EQ(TakeLog(), (TLog{"resync", "batch " + std::string(BatchOf(1))}));
}

// Each cycle is numbered when it starts and records once how it ended; what stops a
// triggered cycle says which end it was. A source change alone to the internal source
// measures the same set-up at once, and names the cycle that does; a recall never counts
// as that, whatever its source.
TEST_F(ScannerTest, EachCycleRecordsHowItEnded) {
  using E = TCycleEnd;
  TFakeRange* range = AddRange("A");
  // The section holds just the trigger source, so a recall also brings the other settings to their
  // defaults, which are RF on and the internal reference.
  const auto load = [&](const char* source) {
    TFastIni ini("");
    ini.WriteString("S", "TriggerSource", source);
    Scanner->LoadFromIni(&ini, "S");
  };
  // For the recall with BUS the loaded values equal those in force, so the running cycle is not
  // disturbed and stays open.
  const struct {
    const char* Name;
    std::function<void()> Stop;
    TCycleEnd End;
    TCycleEnd NextEnd;  // Open: no next cycle named
  } cases[] = {
      {"measured", [&] { Session->Deliver({PointReply(1, 0), EndReply()}); }, E::Measured, E::Open},
      {"range changed", [&] { range->Changed(); }, E::StartedAnew, E::Open},
      {"range restarted", [&] { range->Restart(); }, E::StartedAnew, E::Open},
      {"restart", [&] { Scanner->StartSweepCycle(); }, E::StartedAnew, E::Open},
      {"abort", [&] { Scanner->Abort(E::Aborted); }, E::Aborted, E::Open},
      {"source INT", [&] { Scanner->SetTriggerSource(TTriggerSource::Internal); }, E::Remeasured, E::Measured},
      {"source MAN", [&] { Scanner->SetTriggerSource(TTriggerSource::Manual); }, E::StartedAnew, E::Open},
      {"RF off", [&] { Scanner->SetRFOut(0); }, E::StartedAnew, E::Open},
      {"recall with INT", [&] { load("0"); }, E::StartedAnew, E::Open},
      {"recall with BUS", [&] { load("3"); }, E::Open, E::Open},
      {"session stopped", [&] { Session->Stop(); }, E::Lost, E::Open},
      {"session closed", [&] { Scanner->CloseSession(); }, E::Lost, E::Open},
  };
  std::uint64_t previous = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Connects for the first case and again after the case that stopped the session.
    if (!Scanner->Active) Connect();
    Scanner->SetRFOut(1);
    Scanner->SetTriggerSource(TTriggerSource::Bus);
    // The abort at the end of the previous case leaves Hold, and the source may already be Bus, so
    // the waiting cycle is started explicitly.
    Scanner->StartSweepCycle();
    ASSERT_EQ(Scanner->TriggerState, TTriggerState::Waiting);
    const std::shared_ptr<const TSweepCycle> waiting = Scanner->GetCycle();
    ASSERT_TRUE(Scanner->Trigger());
    // Holding the shared pointer keeps the record readable after the scanner has gone on to
    // another cycle.
    const std::shared_ptr<const TSweepCycle> cycle = Scanner->GetCycle();
    EXPECT_EQ(cycle, waiting);  // the trigger starts the cycle that waited
    const std::uint64_t number = cycle->Number;
    // Numbers grow but need not be consecutive, since the settings made between the cases can
    // start cycles too.
    EXPECT_GT(number, previous);
    previous = number;
    c.Stop();
    EXPECT_EQ(cycle->End, c.End);
    EXPECT_EQ(cycle->Number, number);
    // Next is set for the change to the internal source and stays null in all the other cases.
    ASSERT_EQ(cycle->Next != nullptr, c.NextEnd != E::Open);
    if (cycle->Next) {
      EXPECT_EQ(cycle->Next, Scanner->GetCycle());
      EXPECT_EQ(Scanner->TriggerState, TTriggerState::Measuring);
      // There is one range, so a single end record completes the following cycle.
      Session->Deliver({EndReply()});
      EXPECT_EQ(cycle->Next->End, c.NextEnd);
    }
    // An end is recorded once: what comes after does not rewrite it.
    const TCycleEnd ended = cycle->End;
    Scanner->Abort(E::Aborted);
    // A cycle that was still open is ended by this abort, so it is left out of the check.
    if (ended != E::Open) {
      EXPECT_EQ(cycle->End, ended);
    }
  }
}

TEST_F(ScannerTest, RangesJoinAndLeave) {
  TFakeRange* a = AddRange("A");
  Connect();
  TFakeRange* b = AddRange("B");
  EXPECT_TRUE(b->OnChange);
  EXPECT_TRUE(b->OnRestart);
  // A range that joins while another is measured abandons the batch in flight and starts the cycle
  // again from the first item.
  EXPECT_EQ(TakeLog(), (TLog{"resync", "batch " + std::string(BatchOf(3))}));
  EXPECT_EQ(Scanner->GetItems().size(), 2u);
  Scanner->Remove(a);
  EXPECT_FALSE(a->OnChange);
  EXPECT_FALSE(a->OnRestart);
  ASSERT_EQ(Scanner->GetItems().size(), 1u);
  EXPECT_EQ(Scanner->GetItems()[0].Range, b);
  // Removing a range stops the sweep and does not restart it, even though B is still there to
  // measure.
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Hold);
  FreeFObject(a);
  FreeFObject(b);
  // B was never removed explicitly; freeing it takes it out of the item list.
  EXPECT_TRUE(Scanner->GetItems().empty());
  Scanner->StartSweepCycle();
  // With no items a new cycle has nothing to wait for or measure, so the state stays Hold.
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Hold);
}

TEST_F(ScannerTest, ReferenceSourceUnderTheExternalTriggerPassesThroughInternal) {
  AddRange("A");
  Connect();
  Scanner->SetTriggerSource(TTriggerSource::External);
  TakeLog();
  const std::string a = "batch " + std::string(BatchOf(3));
  Scanner->SetReferenceSource(1);
  // The armed batch is abandoned before the DSP is touched.
  EXPECT_EQ(TakeLog(), (TLog{"resync", "reload", "batch init", "batch ref", "batch rf", a, "batch ref", "resync",
                             "batch arm", a}));
  const auto& batches = Session->Batches;
  // The last three batches are the reference request, the arm batch and A's set-up, so the request
  // is third from the end.
  EXPECT_EQ(batches[batches.size() - 3]->at(0).Byte2(), 1);  // the reference request
  EXPECT_EQ(Scanner->TriggerSource, TTriggerSource::External);
  EXPECT_EQ(Scanner->TriggerState, TTriggerState::Waiting);

  // A failed reload is shown, and the sweep goes on.
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  Session->ReloadSucceeds = false;
  Scanner->SetRFOut(0);
  EXPECT_EQ(notifier.Messages, (std::vector<std::string>{"Ошибка загрузки DSP"}));
  // The sequence is the same as with a successful reload, except that the changed setting now goes
  // out in the RF batch.
  EXPECT_EQ(TakeLog(), (TLog{"resync", "reload", "batch init", "batch ref", "batch rf", a, "batch rf", "resync",
                             "batch arm", a}));
  EXPECT_EQ(Session->Batches[Session->Batches.size() - 3]->at(0).Byte2(), 0);
}

TEST_F(ScannerTest, SettingsWithoutASessionAreStoredAndSentWhenItComesUp) {
  AddRange("A");
  int changes = 0;
  Scanner->OnStateChange = [&](TObject*) { ++changes; };
  Scanner->SetReferenceSource(1);
  Scanner->SetRFOut(0);
  Scanner->SetReferenceSource(7);  // any non-zero value is external: unchanged
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(Log.empty());
  Scanner->OpenSession();
  TLog batches = TakeBatches();
  // Drops the sweep batch that follows the three start-up batches.
  batches.resize(3);
  EXPECT_EQ(batches, (TLog{"init", "ref", "rf"}));
  // The settings stored before the session existed are carried by the start-up batches themselves:
  // 1 for the external reference and 0 for RF off.
  EXPECT_EQ(Session->Batches[1]->at(0).Byte2(), 1);
  EXPECT_EQ(Session->Batches[2]->at(0).Byte2(), 0);
}

TEST_F(ScannerTest, SourceTexts) {
  struct {
    const char* Text;
    int Code;  // 0: accepted
    const char* Trigger;
  } triggers[] = {
      {"extern", 0, "EXT"}, {"BUS", 0, "BUS"}, {"manual", 0, "MAN"}, {"Int", 0, "INT"},
      {"EX", 205, "INT"},   {"", 205, "INT"},  {" INT", 205, "INT"},
  };
  for (const auto& c : triggers) {
    // Reset before each text, so a rejected one must leave INT and an accepted one can't pass on
    // the result of the row before.
    Scanner->TriggerSource = TTriggerSource::Internal;
    try {
      Scanner->SetTriggerSourceText(c.Text);
      // Reached when the setter did not throw, so a text that should have been rejected fails
      // here.
      EXPECT_EQ(c.Code, 0) << c.Text;
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, c.Code) << c.Text;
      EXPECT_STREQ(e.what(), "Invalid trigger source specifier");
    }
    EXPECT_EQ(Scanner->GetTriggerSourceText(), c.Trigger) << c.Text;
  }
  struct {
    const char* Text;
    int Code;
    const char* Reference;
  } references[] = {{"external", 0, "EXT"}, {"int", 0, "INT"}, {"EXTERNAL", 0, "EXT"}, {"E", 224, "EXT"}};
  // The setting is not reset between these rows: "E" is rejected with 224 and must keep the EXT
  // set by the row before it.
  for (const auto& c : references) {
    try {
      Scanner->SetReferenceSourceText(c.Text);
      EXPECT_EQ(c.Code, 0) << c.Text;
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, c.Code) << c.Text;
      EXPECT_STREQ(e.what(), "Illegal parameter value");
    }
    EXPECT_EQ(Scanner->GetReferenceSourceText(), c.Reference) << c.Text;
  }
}

// The source matters only while waiting, when its name is the text; in Hold and Measuring it is
// ignored. A state or source outside the known values gives an empty text. The language is looked
// up on each call, so switching it takes effect at once.
TEST_F(ScannerTest, StateTextsInBothLanguages) {
  TLang* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  struct {
    TTriggerState State;
    TTriggerSource Source;
    const char* English;
    const char* Russian;
  } cases[] = {
      {TTriggerState::Hold, TTriggerSource::Bus, "Hold", "Стоп"},
      {TTriggerState::Measuring, TTriggerSource::External, "Meas", "Измер"},
      {TTriggerState::Waiting, TTriggerSource::Internal, "Int", "Внут"},
      {TTriggerState::Waiting, TTriggerSource::External, "Ext", "Внеш"},
      {TTriggerState::Waiting, TTriggerSource::Manual, "Man", "Ручн"},
      {TTriggerState::Waiting, TTriggerSource::Bus, "Bus", "Шина"},
      {static_cast<TTriggerState>(3), TTriggerSource::Bus, "", ""},
      {TTriggerState::Waiting, static_cast<TTriggerSource>(4), "", ""},
  };
  for (const auto& c : cases) {
    Scanner->TriggerState = c.State;
    Scanner->TriggerSource = c.Source;
    lang->UsesEnglish = 1;
    EXPECT_EQ(Scanner->GetStateText(), c.English);
    lang->UsesEnglish = 0;
    EXPECT_EQ(Scanner->GetStateText(), c.Russian);
  }
}

TEST_F(ScannerTest, StateKeysOnlyWhenNotDefaultAndAnUnknownSourceIsIgnored) {
  TFastIni ini("");
  Scanner->SaveToIni(&ini, "NWA State");
  // With all settings at their defaults not even the section header is written.
  EXPECT_FALSE(ini.SectionExists("NWA State"));

  Scanner->SetReferenceSource(1);
  Scanner->SetRFOut(0);
  Scanner->SetTriggerSource(TTriggerSource::Bus);
  Scanner->SaveToIni(&ini, "NWA State");
  EXPECT_EQ(ini.GetStrings(),
            (TStrings{"[NWA State]", "ReferenceSource=1", "RFOut=0", "TriggerSource=3", ""}));

  // A second module starts from the defaults, so the values checked below must have come from the
  // saved keys.
  const std::unique_ptr<TScannerModule> other = std::make_unique<TScannerModule>();
  other->DataModuleCreate();
  other->Scanner->LoadFromIni(&ini, "NWA State");
  EXPECT_EQ(other->Scanner->ReferenceSource, 1);
  EXPECT_EQ(other->Scanner->RFOut, 0);
  EXPECT_EQ(other->Scanner->TriggerSource, TTriggerSource::Bus);

  // The values lie above, below and beyond one byte: 256 cut to eight bits would become 0, a valid
  // source. A bad number keeps the source already set, Bus, and does not fall back to the default.
  for (const char* bad : {"7", "-1", "256"}) {
    TFastIni wrong("");
    wrong.WriteString("S", "TriggerSource", bad);
    other->Scanner->LoadFromIni(&wrong, "S");
    EXPECT_EQ(other->Scanner->TriggerSource, TTriggerSource::Bus) << bad;
    EXPECT_EQ(other->Scanner->ReferenceSource, 0);  // absent: the default
    EXPECT_EQ(other->Scanner->RFOut, 1);
  }
}

}  // namespace
