// The run frame of the service procedures on the bench: the meter's connect, the window's
// caption and modal run, cancel and shutdown in a wait, one procedure at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/power/PowerMeter.h"
#include "service/model/Service.h"
#include "tests/service/ServiceToolsFixture.h"

namespace {

// Runs the service procedures with small lambdas placed in Tools->Steps, so the frame around a
// step is tested without its measurement. An entry point connects the meter, shows the window,
// starts the step from a timer and returns once a modal result is set. The tests judge a run by
// the fake window's state, the fake clock and the meter library's log. A step has to set a modal
// result or be cancelled, otherwise its window stays up.
class ServiceRunTest : public ServiceToolsTest {
 protected:
  // Lines of the fake library's log that open or close a sensor session.
  std::vector<std::string> SessionCalls() const {
    std::vector<std::string> calls;
    for (const std::string& line : Library.Log()) {
      // Cuts the logged call at its parenthesis; a line without one is kept whole, since find then
      // gives npos.
      const std::string name = line.substr(0, line.find('('));
      if (name == "rsnrpz_init" || name == "rsnrpz_close") calls.push_back(name);
    }
    return calls;
  }
};

TEST_F(ServiceRunTest, EachEntryPointCaptionsTheWindowRunsItsStepOnceAndReportsTheModalResult) {
  // The port index counts from zero, so 1 appears as "Port 2" in the captions.
  Service->SetPwrTunPort(1);
  const struct {
    TServiceProcedure Which;
    bool (TService::*Entry)();
    const char* Caption;
  } rows[] = {
      {TServiceProcedure::TestLevel, &TService::CalibrateTestLevel, "Port 2 Test Power Level"},
      {TServiceProcedure::RCompression, &TService::MeasureRCompression, "Port 2 R-Receiver Compression"},
      {TServiceProcedure::TCompression, &TService::MeasureTCompression, "Port 2 T-Receiver Compression"},
      {TServiceProcedure::PowerMinimum, &TService::MeasurePowerMinimum, "Port 2 Power Minimum"},
      {TServiceProcedure::PortPower, &TService::MeasurePortPower, "Port 2 Power Measurement"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Caption);
    // Both endings are run, as only ProcedureDone may come back as true.
    for (int result : {ProcedureDone, ProcedureCancelled}) {
      int runs = 0;
      std::int64_t startedAt = -1;
      const std::int64_t shownAt = Bench.Clock.NowMs();
      // The enum value is the slot's index. The lambda holds references to this pass's locals, so
      // the slot is filled anew on each pass before the entry point runs.
      Tools->Steps[static_cast<std::size_t>(r.Which)] = [&](TService& tools) {
        ++runs;
        startedAt = Bench.Clock.NowMs();
        EXPECT_TRUE(PowerMeter->IsConnected());
        EXPECT_TRUE(tools.Running());
        tools.SetModalResult(result);
      };
      // The call blocks until the modal run is over, so the checks after it see the finished
      // state.
      EXPECT_EQ((Tools.get()->*r.Entry)(), result == ProcedureDone);
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(startedAt - shownAt, 10);  // the start timer
      EXPECT_EQ(Window->Caption(), r.Caption);
      EXPECT_FALSE(Window->Visible);
      EXPECT_FALSE(Tools->Running());
      EXPECT_FALSE(PowerMeter->IsConnected());
    }
  }
  // The power calibration reports nothing; its step runs in the same frame.
  int runs = 0;
  Tools->Steps[static_cast<std::size_t>(TServiceProcedure::PowerCal)] = [&runs](TService& tools) {
    ++runs;
    tools.SetModalResult(ProcedureCancelled);
  };
  Tools->FactoryPowerCal();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Window->Caption(), "Port 2 Power Cal");
  EXPECT_FALSE(PowerMeter->IsConnected());
}

TEST_F(ServiceRunTest, ARefusedConnectReturnsFalseWithoutAWindowAndAMissingStepStartsNothing) {
  int runs = 0;
  for (auto& step : Tools->Steps) step = [&runs](TService&) { ++runs; };
  // A failing init makes the connect fail, which must end the call before the window or a step is
  // reached.
  Library.SetStatus("rsnrpz_init", -1);
  EXPECT_FALSE(Tools->CalibrateTestLevel());
  EXPECT_FALSE(Tools->MeasurePortPower());
  EXPECT_EQ(Window->Shows, 0);
  EXPECT_EQ(runs, 0);

  Library.Reset();
  // Slot 0 is the step CalibrateTestLevel runs. The empty session list below shows that a missing
  // step is noticed before the meter is opened.
  Tools->Steps[0] = nullptr;
  EXPECT_FALSE(Tools->CalibrateTestLevel());
  EXPECT_EQ(Window->Shows, 0);
  EXPECT_TRUE(SessionCalls().empty());
}

TEST_F(ServiceRunTest, PortPowerLeavesAMeterConnectedBeforeItConnectedTheOthersCloseIt) {
  for (auto& step : Tools->Steps) step = [](TService& tools) { tools.SetModalResult(ProcedureDone); };
  ASSERT_TRUE(PowerMeter->Connect());
  EXPECT_TRUE(Tools->MeasurePortPower());
  EXPECT_TRUE(PowerMeter->IsConnected());
  EXPECT_EQ(SessionCalls(), (std::vector<std::string>{"rsnrpz_init"}));
  // Unlike the port power run, this one closes the session even though it was open before the
  // call.
  EXPECT_TRUE(Tools->MeasurePowerMinimum());
  EXPECT_FALSE(PowerMeter->IsConnected());
  EXPECT_EQ(SessionCalls(), (std::vector<std::string>{"rsnrpz_init", "rsnrpz_close"}));
  // Not connected before: connected for the run only.
  EXPECT_TRUE(Tools->MeasurePortPower());
  EXPECT_FALSE(PowerMeter->IsConnected());
  // Two full sessions by now: init and close from above, then init and close of this last run.
  EXPECT_EQ(SessionCalls().size(), 4u);
}

TEST_F(ServiceRunTest, CancelInAWaitReturnsAtOnceTheProcedureEndsAndTheMeterCloses) {
  std::int64_t waitedFrom = 0;
  std::int64_t waitedTo = 0;
  // Starts as true, so the false expected below can only come from the wait itself.
  bool waitResult = true;
  bool afterWait = false;
  Tools->Steps[0] = [&](TService& tools) {
    waitedFrom = Bench.Clock.NowMs();
    waitResult = tools.Wait(1000);
    waitedTo = Bench.Clock.NowMs();
    if (!waitResult) return;  // skips the rest, as every procedure does
    afterWait = true;
    tools.SetModalResult(ProcedureDone);
  };
  // 10 ms pass before the step starts, so the cancel falls 300 ms into the 1000 ms wait.
  Window->CancelAfterMs = 10 + 300;
  EXPECT_FALSE(Tools->CalibrateTestLevel());
  EXPECT_FALSE(waitResult);
  EXPECT_FALSE(afterWait);
  EXPECT_EQ(waitedTo - waitedFrom, 300);
  EXPECT_EQ(Window->ModalResult(), ProcedureCancelled);
  EXPECT_FALSE(PowerMeter->IsConnected());
  EXPECT_EQ(SessionCalls(), (std::vector<std::string>{"rsnrpz_init", "rsnrpz_close"}));
  EXPECT_EQ(Library.OpenSessions(), 0);

  // A wait that runs out goes on.
  Window->CancelAfterMs = -1;
  // The same step runs again with the cancel switched off, so a cancelled run must not stop the
  // next one.
  EXPECT_TRUE(Tools->CalibrateTestLevel());
  EXPECT_TRUE(waitResult);
  EXPECT_EQ(waitedTo - waitedFrom, 1000);
}

TEST_F(ServiceRunTest, AnErrorTextKeepsTheWindowUntilCancel) {
  // The step returns without a modal result, so the window stays up with its text and only the
  // cancel at 5000 ms ends the run.
  Tools->Steps[0] = [](TService& tools) { tools.SetMessage("*** Error ***"); };
  std::int64_t closedAt = 0;
  Window->CancelAfterMs = 5000;
  Window->OnPress = [&] { closedAt = Bench.Clock.NowMs(); };
  const std::int64_t shownAt = Bench.Clock.NowMs();
  EXPECT_FALSE(Tools->CalibrateTestLevel());
  EXPECT_EQ(closedAt - shownAt, 5000);
  EXPECT_EQ(Window->Message(), "*** Error ***");
}

TEST_F(ServiceRunTest, ShutdownInAWaitEndsTheProcedureAsCancelledWithTheWindowClosed) {
  bool cleanedUp = false;
  bool waitResult = true;
  Tools->Steps[0] = [&](TService& tools) {
    // The shutdown comes 200 ms into the wait. The wait returns false instead of leaving the step,
    // so the lines after it still run and a procedure can clean up.
    Bench.Loop.startTimer(200, false, [&] { Bench.Loop.requestShutdown(); });
    waitResult = tools.Wait(1000);
    cleanedUp = true;
    if (waitResult) tools.SetModalResult(ProcedureDone);
  };
  EXPECT_FALSE(Tools->CalibrateTestLevel());
  EXPECT_FALSE(waitResult);
  EXPECT_TRUE(cleanedUp);
  EXPECT_EQ(Window->ModalResult(), ProcedureCancelled);
  EXPECT_FALSE(Window->Visible);
  EXPECT_FALSE(PowerMeter->IsConnected());
  // Every later wait returns at once.
  EXPECT_TRUE(Tools->Stopped());
}

TEST_F(ServiceRunTest, AnEntryPointReachedThroughAPumpWhileOneRunsReturnsFalseAtOnce) {
  int inner = 0;
  // Starts as true, so false proves that the inner call was made and refused.
  bool nested = true;
  Tools->Steps[1] = [&inner](TService& tools) {
    ++inner;
    tools.SetModalResult(ProcedureDone);
  };
  // The timer fires at 50 ms, inside the 100 ms wait, so the second entry point is called while
  // the first is still on the stack.
  Tools->Steps[0] = [&](TService& tools) {
    // As a key pressed while the procedure waits.
    Bench.Loop.startTimer(50, false, [&] { nested = Tools->MeasureRCompression(); });
    if (tools.Wait(100)) tools.SetModalResult(ProcedureDone);
  };
  EXPECT_TRUE(Tools->CalibrateTestLevel());
  EXPECT_FALSE(nested);
  EXPECT_EQ(inner, 0);
  // A single show means the refused call never touched the window of the running procedure.
  EXPECT_EQ(Window->Shows, 1);
  // Once the first run is over the same entry point works, so the refusal lasts only as long as
  // the run.
  EXPECT_TRUE(Tools->MeasureRCompression());
  EXPECT_EQ(inner, 1);
}

TEST_F(ServiceRunTest, AFreshServiceHoldsEmptyTablesAndTheCalibrationReference) {
  EXPECT_DOUBLE_EQ(Tools->MaxCalLevel, 10);
  // One set of tables for each of the two ports.
  for (int p = 0; p < 2; ++p) {
    EXPECT_TRUE(Tools->TLDacCodes[p].empty());
    EXPECT_TRUE(Tools->TLStepSettings[p].empty());
    EXPECT_TRUE(Tools->TLPowers[p].empty());
    EXPECT_TRUE(Tools->RCompMeterLevels[p].empty());
    EXPECT_TRUE(Tools->RCompRefLevels[p].empty());
  }
  EXPECT_EQ(TService::Settings(), Service.get());
  // Without a window nothing runs.
  TService bare(&Bench.Host, nullptr);
  // The step is set, so the missing window is the reason for the refusal.
  bare.Steps[0] = [](TService& tools) { tools.SetModalResult(ProcedureDone); };
  EXPECT_FALSE(bare.CalibrateTestLevel());
  EXPECT_TRUE(bare.Stopped());
}

}  // namespace
