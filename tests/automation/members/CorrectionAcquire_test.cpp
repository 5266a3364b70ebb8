// Calibrations over remote control through the real scanner: a one-port calibration
// measured standard by standard and applied, a response calibration from loaded terms,
// and the ways an acquisition's wait ends (stored, given up, link down, shutdown) with
// what each leaves behind.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/MeasParam.h"
#include "tests/automation/ChannelSettings.h"
#include "tests/automation/PathCalls.h"
#include "tests/automation/RemoteCalBench.h"
#include "traces/Trace.h"

namespace {

std::string At(const std::string& rest) { return "SENSe(1).CORRection." + rest; }

constexpr const char* ExecutionError =
    "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_COLLect_ACQuire]";

// S22 of a reflection standard at port 2, different per point and per standard.
TSParams Reflection(int standard, int i) {
  const double x = 0.01 * i;
  const TComplex gamma = standard == 0   ? TComplex(0.8 - x, 0.3 + x)
                         : standard == 1 ? TComplex(-0.7 + x, -0.2 - x)
                                         : TComplex(0.05, 0.02 + x);
  return {TComplex(0.1, 0.1), TComplex(0.01, 0), TComplex(0.01, 0), gamma};
}

// Holds the instrument's writer thread until the loop opens it; gives up after a while so
// that a broken build fails instead of hanging.
struct TGate {
  std::atomic<bool> Armed{true};
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Opened = false;
  void Open() {
    std::lock_guard lock(Mutex);
    Opened = true;
    Changed.notify_all();
  }
  void Wait() {
    std::unique_lock lock(Mutex);
    Changed.wait_for(lock, std::chrono::seconds(20), [this] { return Opened; });
  }
};

class CorrectionAcquireTest : public ::testing::Test {
 protected:
  TChannel& Channel() const { return Bench.Channel(); }
  TCalData& Data() const { return CalDataOf(*Channel().CalData); }
  TCalibrator& Calibrator() const { return *Bench.Program.Model->Calibrator; }
  IEventLoop& Loop() { return Bench.Program.Loop; }
  std::size_t N() const { return static_cast<std::size_t>(Bench.N()); }

  TStrings Settings() const { return ChannelSettings(Channel()); }
  TStrings Reloaded() const { return ReloadedChannelSettings(Channel()); }

  // Puts the channel on hold and waits until the instrument is idle, so the first request
  // the instrument sees afterwards is the one an acquisition's sweep makes.
  void HoldChannel() {
    Bench.Range().SetTriggerMode(TTriggerMode::Hold);
    ASSERT_TRUE(Bench.Program.PumpUntil([this] {
      return Bench.Program.Scanner->TriggerState == TTriggerState::Hold && Bench.Fake->InFlight(UsbOutPipe) == 0 &&
             Bench.Fake->PendingReplies() == 0;
    }));
  }

  // Runs `act` on the loop while the acquisition waits for the answer to its sweep's
  // first point request: the instrument holds that answer until the loop has taken up
  // `act`, so no reply can complete the sweep first however the machine is loaded. On a
  // channel that sweeps freely a sweep already under way could serve the acquisition
  // before any new request arrives, so the channel is held first.
  void WhenSweeping(std::function<void()> act) {
    HoldChannel();
    auto gate = std::make_shared<TGate>();
    TPoster poster = Loop().poster();
    Bench.Fake->SetResponder([gate, poster, act = std::move(act)](const TCmdRequest&) {
      if (!gate->Armed.exchange(false)) return TFakeReadings{};
      // The answer may go once `act` runs: the loop handles it only after `act` returns.
      poster.post([gate, act] {
        gate->Open();
        act();
      });
      gate->Wait();
      return TFakeReadings{};
    });
  }

  TRemoteCalBench Bench;
};

TEST_F(CorrectionAcquireTest, AOnePortCalibrationMeasuredOverRemoteControlCorrectsPortTwo) {
  Channel().SetTraceCount(2);
  Channel().Trace(1)->SetParameter(MeasParam::S22);
  EXPECT_EQ(Ask(At("COLLect.METHod.SOLT1 = 2")), "ok");
  const TStrings before = Reloaded();
  const char* standards[] = {"OPEN", "SHORt", "LOAD"};
  for (int standard = 0; standard < 3; ++standard) {
    SCOPED_TRACE(standards[standard]);
    std::vector<TSParams> replies;
    for (std::size_t i = 0; i < N(); ++i) replies.push_back(Reflection(standard, static_cast<int>(i)));
    Bench.SetReplies(replies);
    EXPECT_EQ(Ask(At("COLLect.ACQuire." + std::string(standards[standard]) + " = 2")), "ok");
    EXPECT_EQ(Calibrator().State, 0);
    TPathCall call;
    std::string error;
    ASSERT_TRUE(ParsePathCall(At("COLLect.DATA." + std::string(standards[standard]) + "(2) ?"), call, error));
    const TAutomationReply reply = TDispatcher().Call(call);
    ASSERT_TRUE(reply.Ok());
    const std::vector<double>& values = reply.Value.asDoubles();
    ASSERT_EQ(values.size(), 2 * N());
    for (std::size_t i = 0; i < N(); ++i) {
      const TComplex sent = TCalSweepHarness::AsSent(replies[i][3]);
      // The reply records carry single precision.
      EXPECT_NEAR(values[2 * i], sent.Re, 1e-6) << i;
      EXPECT_NEAR(values[2 * i + 1], sent.Im, 1e-6) << i;
    }
    EXPECT_EQ(Settings(), before);
  }
  EXPECT_EQ(Ask(At("COLLect.SAVE()")), "ok");
  EXPECT_EQ(Ask(At("TYPE(2) ?")), "[\"SOLT1\",2,2]");
  EXPECT_EQ(Ask(At("COLLect.DATA.OPEN(2) ?")), "[]");
  EXPECT_EQ(Ask(At("COLLect.DATA.LOAD(2) ?")), "[]");
  EXPECT_EQ(Ask(At("STATe ?")), "1");
  EXPECT_EQ(Ask(At("CLEar()")), "ok");
  EXPECT_EQ(Ask(At("TYPE(2) ?")), "[\"NONE\",2,2]");
  EXPECT_EQ(Ask(At("STATe ?")), "1");
}

TEST_F(CorrectionAcquireTest, AResponseCalibrationFromLoadedTermsIsAppliedOnce) {
  Channel().SetTraceCount(2);
  Channel().Trace(1)->SetParameter(MeasParam::S21);
  EXPECT_EQ(Ask(At("COEFficient.METHod.RESPonse.THRU = [2, 1]")), "ok");
  std::vector<double> ones;
  for (std::size_t i = 0; i < N(); ++i) ones.insert(ones.end(), {1.0, 0.0});
  TPathCall call;
  std::string error;
  ASSERT_TRUE(ParsePathCall(At("COEFficient.DATA(\"ET\", 2, 1) = 0"), call, error));
  call.Args.back() = Variant(ones);
  EXPECT_TRUE(TDispatcher().Call(call).Ok());
  EXPECT_EQ(Ask(At("COEFficient.SAVE()")), "ok");
  ASSERT_TRUE(ParsePathCall(At("TYPE(2) ?"), call, error));
  const TAutomationReply type = TDispatcher().Call(call);
  ASSERT_TRUE(type.Ok());
  EXPECT_EQ(VariantToText(type.Value), "RESPT,2,1");
  // The terms were used up.
  EXPECT_EQ(Ask(At("COEFficient.SAVE()")), "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_COEFficient]");
}

TEST_F(CorrectionAcquireTest, TheThruOfAFullTwoPortIsMeasuredBothWaysInOneCall) {
  EXPECT_EQ(Ask(At("COLLect.METHod.SOLT2 = [1, 2]")), "ok");
  Bench.SetReplies(TSParams{TComplex(0.1, 0), TComplex(0.9, 0.1), TComplex(0.8, -0.1), TComplex(0.2, 0)});
  EXPECT_EQ(Ask(At("COLLect.ACQuire.THRU = [2, 1]")), "ok");
  for (int source : {0, 1}) {
    EXPECT_EQ(Data().ThruTransData[source].size(), N()) << source;
    EXPECT_EQ(Data().ThruMatchData[source].size(), N()) << source;
  }
  EXPECT_NEAR(Data().ThruTransData[1][0].Re, 0.8, 1e-6);
  EXPECT_EQ(Ask(At("COLLect.ACQuire.ISOLation = [1, 2]")), "ok");
  EXPECT_EQ(Data().IsolationData[0].size(), N());
  EXPECT_EQ(Data().IsolationData[1].size(), N());

  // Under another method only the pair's source port is measured.
  EXPECT_EQ(Ask(At("COLLect.METHod.ERESponse = [2, 1]")), "ok");
  Data().ThruTransData[1].clear();
  Data().ThruTransData[0].clear();
  EXPECT_EQ(Ask(At("COLLect.ACQuire.THRU = [1, 2]")), "ok");
  EXPECT_TRUE(Data().ThruTransData[0].empty());
  EXPECT_EQ(Data().ThruTransData[1].size(), N());
}

// Other calls are served while an acquisition waits; a change of the stimulus meanwhile
// starts the sweep anew, so the calibrator gives the standard up, and the acquisition says
// so as a waited sweep does.
TEST_F(CorrectionAcquireTest, AStimulusChangeDuringTheWaitEndsItWithNothingStored) {
  std::string during;
  WhenSweeping([&] {
    during = Ask(At("COLLect.METHod.TYPE ?")) + " " + std::to_string(Calibrator().State);
    Bench.Range().SetStopFrequency(2e9);
  });
  EXPECT_EQ(Ask(At("COLLect.ACQuire.OPEN = 1")),
            "error 0x800402C8 \"Execution error: the sweep was started anew before it was measured\" "
            "[ISCPI_SENSe_CORRection_COLLect_ACQuire]");
  EXPECT_EQ(during, "\"RESPT\" 1");
  EXPECT_EQ(Calibrator().State, 0);
  EXPECT_TRUE(Data().OpenData[0].empty());
}

// The session closes while the acquisition waits (the way an I/O fault of the instrument
// ends it): no sweep will come, so the measurement is cancelled and the call fails. The
// channel is on hold, so the first request the instrument sees is the standard's, and
// the instrument holds its answer until the session is being closed: no reply of the
// standard's sweep can arrive first.
TEST_F(CorrectionAcquireTest, ASessionClosedDuringTheWaitCancelsTheMeasurement) {
  HoldChannel();
  const TStrings before = Reloaded();
  auto gate = std::make_shared<TGate>();
  TPoster poster = Loop().poster();
  TScanner* scanner = Bench.Program.Scanner;
  Bench.Fake->SetResponder([gate, poster, scanner](const TCmdRequest&) {
    if (!gate->Armed.exchange(false)) return TFakeReadings{};
    poster.post([gate, scanner] {
      gate->Open();
      scanner->CloseSession();
    });
    gate->Wait();
    return TFakeReadings{};
  });
  EXPECT_EQ(Ask(At("COLLect.ACQuire.SHORt = 1")), ExecutionError);
  EXPECT_EQ(Bench.Program.Scanner->Active, 0);
  EXPECT_EQ(Calibrator().State, 0);
  EXPECT_TRUE(Data().ShortData[0].empty());
  EXPECT_EQ(Settings(), before);
}

TEST_F(CorrectionAcquireTest, RefusalsComeAtOnceWithTheCalibratorIdle) {
  const TStrings before = Reloaded();
  Calibrator().PowerRunActive = true;
  EXPECT_EQ(Ask(At("COLLect.ACQuire.OPEN = 1")), ExecutionError);
  Calibrator().PowerRunActive = false;
  EXPECT_EQ(Calibrator().State, 0);

  Bench.Range().SetFOMState(true);
  ASSERT_TRUE(Bench.Range().FOMState);
  const TStrings offset = Reloaded();
  EXPECT_EQ(Ask(At("COLLect.ACQuire.LOAD = 2")), ExecutionError);
  EXPECT_EQ(Calibrator().State, 0);
  EXPECT_EQ(Settings(), offset);
  Bench.Range().SetFOMState(false);
  EXPECT_EQ(Settings(), before);
}

// The program shuts down inside the wait: the channels and the calibrator are gone when
// the call returns, and it touches neither.
TEST_F(CorrectionAcquireTest, AShutdownDuringTheWaitEndsTheCall) {
  WhenSweeping([this] {
    Bench.Program.Model->Shutdown();
    Loop().requestShutdown();
  });
  EXPECT_EQ(Ask(At("COLLect.ACQuire.OPEN = 2")), ExecutionError);
  EXPECT_FALSE(Bench.Program.Model->Calibrator);
}

}  // namespace
