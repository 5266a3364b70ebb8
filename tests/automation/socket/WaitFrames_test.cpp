// Each remote call that waits, put inside each frame that used to hold such a wait (the
// instrument's settle, another client's waited sweep, another client's calibration
// acquisition, an operator's modal dialog, the print wait) and the other way round (a
// dialog opened while the call waits): each client is answered once its own condition is
// met, whatever the other waits on, and a frame still open stays open. The headless
// program with the demo instrument, its automation server and clients on the fixture's
// loop, whose clock is the fixture's own: it moves only when nothing is posted or readable,
// to the next timer, so "within 50 ms of its condition" reads the program's own delay and
// not the machine's. The demo instrument paces its sweeps on the real clock, held while a
// call is sent into a sweep, so the sweep is still there when the call runs.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "automation/Host.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/DesktopOpener.h"
#include "platform/base/SettingsStore.h"
#include "tests/automation/socket/SocketProgram.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/HeadlessFrame.h"
#include "tests/support/HeadlessStartup.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"
#include "ui/model/StartupTrace.h"
#include "ui/model/keys/KeyBindings.h"

namespace wait_frames {

// The most the program may take to answer a call once its condition is met.
constexpr std::int64_t WithinMs = 50;
// The delay before each point of a sweep (s): the demo instrument paces its sweeps by it.
constexpr double PaceDelay = 0.002;

// The real clock, its sleeps on the instrument's threads held while a call is sent into a
// sweep, so that the call meets the sweep still running.
using THoldablePace = TGatedSleeps<TSteadyClock>;

// A frame that tells the test when the start's wiring paints the power meter's state.
class TWatchedFrame : public THeadlessFrame {
 public:
  void PaintStatusNow(TStatusPanel) override {
    if (OnPaintNow) OnPaintNow();
  }
  std::function<void()> OnPaintNow;
};

// The operator's message box as the program shows it: its own pump, which turns the loop
// until the operator closes it (as runModal does).
class TPumpingBoxNotifier : public TRecordingNotifier {
 public:
  void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) override {
    TRecordingNotifier::ShowMessageBox(caption, text, icon);
    if (OnBox) OnBox();
  }
  std::function<void()> OnBox;
};

// The desktop's viewer of a shell print: it opens nothing, and the test acts as it is handed
// the image.
class TWatchedOpener : public IDesktopOpener {
 public:
  void OpenFile(const std::string&) override {
    if (OnOpen) OnOpen();
  }
  std::function<void()> OnOpen;
};

enum class TMember { Name, Single, Standard, Receiver, Power };
enum class TFrame { Settle, OtherSweep, OtherAcquisition, Dialog, DialogAfter, PrintWait };

const char* MemberName(TMember m) {
  switch (m) {
    case TMember::Name: return "NAME";
    case TMember::Single: return "SINGle";
    case TMember::Standard: return "a standard's ACQuire";
    case TMember::Receiver: return "the receiver's ACQuire";
    case TMember::Power: return "the source power's ACQuire";
  }
  return "?";
}

// What ends a call's wait: its condition.
enum class TDueOn { AtOnce, Known, ItsSweep, ItsMeasurement, ItsMeterRun };

// One call that waits, as the test follows it.
struct TAwaited {
  std::string What;
  TLoopClient* Client = nullptr;
  std::size_t Reply = 0;  // the index of its reply
  TDueOn On = TDueOn::AtOnce;
  std::int64_t SentMs = -1;
  std::int64_t DueMs = -1;
  std::int64_t AnsweredMs = -1;
  std::string Text;
  // What its condition is read from, captured as it begins.
  std::shared_ptr<const TSweepCycle> Cycle;
  std::shared_ptr<const TCalMeasurement> MeasurementAtSend;
  std::shared_ptr<const TCalMeasurement> Measurement;
  bool RunSeen = false;
  // Whether the frame around it was still open when it was answered.
  bool FrameOpenAtAnswer = false;
};

class WaitFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareProgramPlaces(Dir, Notifier);
    TAppContext::Instance().Attach<TStartupTrace>(&Trace);
    // Listening, with calls held until the start's wiring is done, as the program does.
    Loop.AfterTurn = [this] { LookAll(); };
    Host = std::make_unique<TAutomationHost>(Loop, false, [] {});
    Host->Server().HoldCalls();
    ASSERT_TRUE(Host->Server().Claim(Dir.Path("run"))) << Host->Server().Error();
    ASSERT_TRUE(Host->Server().Listen()) << Host->Server().Error();
  }
  void TearDown() override {
    Loop.AfterTurn = nullptr;
    if (Sampler) Loop.stopTimer(Sampler);
    Clients.clear();
    Host.reset();
    if (AboutOnDestroy) AboutOnDestroy(nullptr);
    TAppContext::Instance().Reset();
  }

  // The program's start: the data modules, the main window's model, the session opened by
  // the wiring. Clients made before it are there while it starts.
  void StartProgram() {
    Scanner = &InstallProgram(HeadlessModelOptions(Loop, Pace, &Notifier, Dir.Path("locks"), true, Frame, Model,
                                                   &AboutOnDestroy, [this] {
                                                     Model->OnWired = [this] { Host->Server().ServeCalls(); };
                                                   }));
  }
  // Short sweeps on channel 1, paced by a short delay before each point so that the loop
  // has moments with nothing to do, in which the fixture's clock moves; and the fake meter
  // as the power meter.
  void ShortSweepsAndAMeter() {
    Model->GetChannel(0)->Range->SetPoints(11);
    Model->GetChannel(0)->Range->SetDelay(PaceDelay);
    TAppContext& context = TAppContext::Instance();
    context.Install(std::make_unique<TSettingsStore>(Dir.Path("meter-settings.ini")));
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", FakeMeterPath);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", FakeMeterPath);
    context.Install(std::make_unique<TPowerMeter>());
    Meter.Reset();
    Meter.SetReading(1e-3);
  }
  bool Ready() const { return Scanner->Active != 0 && Model->Panel(TStatusPanel::Ready).Text == "Ready"; }
  bool Settling() const { return Scanner->InstrumentKnown() && !Scanner->Active; }
  TCalibrator& Calibrator() const { return *Model->Calibrator; }
  TCalData& Data() const { return CalDataOf(*Model->GetChannel(0)->CalData); }

  TLoopClient& Client(const char* name) {
    Clients.push_back(std::make_unique<TLoopClient>(Loop, Host->Server().socketPath(), name));
    TLoopClient& client = *Clients.back();
    client.OnReply = [this, &client](const TReplyFrame&) { Answered(client); };
    return client;
  }

  bool PumpUntil(const std::function<bool()>& done) { return PumpLoopUntil(Loop, done); }
  // Sends a call that needs no following and pumps until it is answered.
  std::string Call(TLoopClient& client, const std::string& text) { return CallOnLoop(Loop, client, text); }

  // Sends a call the test follows: its condition, when it was met and when it was answered.
  TAwaited& Await(TLoopClient& client, const std::string& text, TDueOn on, std::string what) {
    auto awaited = std::make_unique<TAwaited>();
    awaited->What = std::move(what);
    awaited->Client = &client;
    awaited->Reply = client.Replies.size();
    awaited->On = on;
    awaited->SentMs = Clock.NowMs();
    if (Model && Model->Calibrator) awaited->MeasurementAtSend = Calibrator().Measurement;
    if (on == TDueOn::AtOnce) awaited->DueMs = awaited->SentMs;
    Followed.push_back(std::move(awaited));
    // While a call is followed the clock moves a millisecond at a time, so a frame timed on
    // it (the print wait, the settle) lasts while the instrument's real-time sweep runs.
    if (!Sampler) Sampler = Loop.startTimer(1, true, [] {});
    client.Send(text);
    return *Followed.back();
  }
  bool AllAnswered() const {
    for (const auto& a : Followed)
      if (a->AnsweredMs < 0) return false;
    return true;
  }
  // Every call followed is answered within WithinMs of its own condition, with the reply
  // given.
  void ExpectAnswered(const TAwaited& a, const std::string& reply) const {
    SCOPED_TRACE(a.What);
    EXPECT_EQ(a.Text, reply);
    EXPECT_GE(a.DueMs, 0) << "answered before its condition was met";
    EXPECT_GE(a.AnsweredMs, a.DueMs);
    EXPECT_LE(a.AnsweredMs - a.DueMs, WithinMs);
  }
  void EndRow() {
    Followed.clear();
    if (Sampler) Loop.stopTimer(Sampler);
    Sampler = 0;
  }

  static bool CycleEnded(std::shared_ptr<const TSweepCycle>& cycle) {
    while (cycle->End == TCycleEnd::Remeasured && cycle->Next) cycle = cycle->Next;
    return cycle->End != TCycleEnd::Open && cycle->End != TCycleEnd::Remeasured;
  }
  void Look(TAwaited& a) {
    if (a.DueMs >= 0) return;
    bool due = false;
    switch (a.On) {
      case TDueOn::AtOnce:
        due = true;
        break;
      case TDueOn::Known:
        due = Scanner && Scanner->InstrumentKnown();
        break;
      case TDueOn::ItsSweep:
        if (!a.Cycle && Scanner->TriggerState == TTriggerState::Measuring) a.Cycle = Scanner->GetCycle();
        due = a.Cycle && CycleEnded(a.Cycle);
        break;
      case TDueOn::ItsMeasurement:
        if (!a.Measurement && Calibrator().Measurement != a.MeasurementAtSend) a.Measurement = Calibrator().Measurement;
        due = a.Measurement && a.Measurement->End != TMeasurementEnd::Running;
        break;
      case TDueOn::ItsMeterRun:
        a.RunSeen = a.RunSeen || Calibrator().PowerRunActive;
        due = a.RunSeen && !Calibrator().PowerRunActive;
        break;
    }
    if (due) a.DueMs = Clock.NowMs();
  }
  // After every turn of the loop: the conditions met are noted.
  void LookAll() {
    for (const auto& a : Followed) Look(*a);
  }
  void Answered(TLoopClient& client) {
    for (const auto& a : Followed) {
      if (a->Client != &client || a->AnsweredMs >= 0 || client.Replies.size() <= a->Reply) continue;
      Look(*a);
      a->AnsweredMs = Clock.NowMs();
      a->Text = client.Reply(a->Reply);
      a->FrameOpenAtAnswer = FrameOpen();
    }
    LookAll();
    if (AllAnswered() && Sampler) {
      Loop.stopTimer(Sampler);
      Sampler = 0;
    }
  }

  // The member `m` from `client`, as a script sends it; the bus trigger's source first.
  TAwaited& SendMember(TLoopClient& client, TMember m, TDueOn on) {
    switch (m) {
      case TMember::Name:
        return Await(client, "NAME ?", on, MemberName(m));
      case TMember::Single:
        EXPECT_EQ(Call(client, "TRIGger.SEQuence.SOURce = \"BUS\""), "ok");
        return Await(client, "TRIGger.SEQuence.SINGle()", on, MemberName(m));
      case TMember::Standard:
        return Await(client, "SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1", on, MemberName(m));
      case TMember::Receiver:
        return Await(client, "SENSe(1).CORRection.RECeiver(1).COLLect.ACQuire = 1", on, MemberName(m));
      case TMember::Power:
        return Await(client, "SOURce(1).POWer.PORT(1).CORRection.COLLect.ACQuire()", on, MemberName(m));
    }
    return Await(client, "NAME ?", on, "?");
  }
  std::string Identification() const { return "\"" + Device->GetIdentification() + "\""; }
  // The serial field of an identification reply.
  static std::string SerialOf(const std::string& reply) {
    const std::size_t first = reply.find(", ");
    const std::size_t second = first == std::string::npos ? first : reply.find(", ", first + 2);
    const std::size_t third = second == std::string::npos ? second : reply.find(", ", second + 2);
    return third == std::string::npos ? std::string() : reply.substr(second + 2, third - second - 2);
  }
  // Sends the member and waits until it has started (parked or answered), the instrument's
  // pace held meanwhile: the frame it was sent into is still there when it runs.
  TAwaited& SendAndStart(const std::function<TAwaited&()>& send, TLoopClient& client) {
    const auto held = Pace.Hold();
    TAwaited& sent = send();
    EXPECT_TRUE(PumpUntil([&] {
      return sent.AnsweredMs >= 0 || Host->Server().PhaseOf(client.Session()) == TSessionPhase::Parked;
    }));
    return sent;
  }

  // Back to the internal source and an idle calibrator, every answer read.
  void Settle(TLoopClient& client) {
    EXPECT_EQ(Call(client, "TRIGger.SEQuence.SOURce = \"INT\""), "ok");
    EXPECT_TRUE(PumpUntil([this] { return Calibrator().State == 0 && !Calibrator().PowerRunActive; }));
  }

  TTempDir Dir;
  FakeClock Clock;
  TSocketAwareLoop Loop{Clock};
  THoldablePace Pace;
  TPumpingBoxNotifier Notifier;
  TStartupTrace Trace;
  TWatchedFrame Frame;
  TFakeMeter Meter;
  TMain* Model = nullptr;
  TScanner* Scanner = nullptr;
  std::function<void(TObject*)> AboutOnDestroy;
  std::unique_ptr<TAutomationHost> Host;
  std::vector<std::unique_ptr<TLoopClient>> Clients;
  std::vector<std::unique_ptr<TAwaited>> Followed;
  TTimerId Sampler = 0;
  // Whether the frame a call was sent into is still open.
  std::function<bool()> FrameOpen = [] { return false; };
};

const TMember AllMembers[] = {TMember::Name, TMember::Single, TMember::Standard, TMember::Receiver, TMember::Power};

const std::string NotReady =
    "error 0x800402F0 \"Hardware error: the instrument is not ready to sweep\" [ISCPI_TRIGger_SEQuence]";
const std::string NotWaiting =
    "error 0x800402D3 \"Trigger system is not in the trigger wait state\" [ISCPI_TRIGger_SEQuence]";
const std::string SweepStartedAnew =
    "error 0x800402C8 \"Execution error: the sweep was started anew before it was measured\" ";
const std::string MeasurementEnded =
    "error 0x800402C8 \"Execution error: the measurement was ended before its sweep was measured\" ";
const std::string StandardNode = "[ISCPI_SENSe_CORRection_COLLect_ACQuire]";

// Inside the instrument's settle (its five seconds after arriving, which pump the loop):
// every member is answered at its own condition while the settle goes on: the name at once
// with the serial, a sweep and the acquisitions refused at once (nothing can sweep yet),
// the meter's run once its readings are in.
TEST_F(WaitFramesTest, InsideTheInstrumentsSettleEachCallIsAnsweredAtItsCondition) {
  std::vector<TLoopClient*> clients;
  for (TMember m : AllMembers) clients.push_back(&Client(MemberName(m)));
  StartProgram();
  ShortSweepsAndAMeter();
  FrameOpen = [this] { return Settling(); };
  std::vector<TAwaited*> calls;
  // From inside the settle's pump.
  RunWhenTrue(Loop, 1, [this] { return Settling(); },
           [&] {
             for (std::size_t i = 0; i < std::size(AllMembers); ++i) {
               const TMember m = AllMembers[i];
               calls.push_back(&SendMember(*clients[i], m, m == TMember::Power ? TDueOn::ItsMeterRun : TDueOn::AtOnce));
             }
           });
  ASSERT_TRUE(PumpUntil([this] { return !Followed.empty() && AllAnswered(); }));
  ASSERT_EQ(calls.size(), std::size(AllMembers));
  ExpectAnswered(*calls[0], Identification());
  ExpectAnswered(*calls[1], NotReady);
  ExpectAnswered(*calls[2], "error 0x800402C8 \"Execution error\" " + StandardNode);
  ExpectAnswered(*calls[3], "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_RECeiver_COLLect]");
  ExpectAnswered(*calls[4], "ok");
  for (const TAwaited* call : calls) EXPECT_TRUE(call->FrameOpenAtAnswer) << call->What;
}

// What each member does inside another client's call that waits, and what that call then
// gets: both are answered at their own conditions, whichever ends first.
struct TNestedRow {
  TMember Inner;
  TDueOn InnerOn;
  std::string InnerReply;  // "(name)": the identification
  TDueOn OuterOn;
  std::string OuterReply;
};

class NestedWaitsTest : public WaitFramesTest {
 protected:
  // Each row: the other client's call started by `startOuter` and running (`runs`), the
  // member sent into it; both answered at their own conditions.
  void RunRows(const std::function<TAwaited&(TLoopClient&, TDueOn)>& startOuter, const std::function<bool()>& runs,
               const std::vector<TNestedRow>& rows) {
    TLoopClient& a = Client("outer");
    TLoopClient& b = Client("member");
    StartProgram();
    ASSERT_TRUE(PumpUntil([this] { return Ready(); }));
    ShortSweepsAndAMeter();
    for (const TNestedRow& row : rows) {
      SCOPED_TRACE(MemberName(row.Inner));
      // The instrument paces each point, so the other client's call runs while the member
      // comes.
      Model->GetChannel(0)->Range->SetDelay(0.02);
      TAwaited& outer = startOuter(a, row.OuterOn);
      ASSERT_TRUE(PumpUntil(runs));
      LookAll();
      TAwaited& inner = SendAndStart([&]() -> TAwaited& { return SendMember(b, row.Inner, row.InnerOn); }, b);
      ASSERT_TRUE(PumpUntil([this] { return AllAnswered(); }));
      ExpectAnswered(outer, row.OuterReply);
      ExpectAnswered(inner, row.InnerReply == "(name)" ? Identification() : row.InnerReply);
      EndRow();
      Model->GetChannel(0)->Range->SetDelay(PaceDelay);
      Settle(a);
    }
  }
};

// Inside another client's waited sweep (bus trigger): the other client's sweep goes on
// unless the member starts channel 1 anew, and then it is answered at once, while the
// member's own measurement runs on.
TEST_F(NestedWaitsTest, InsideAnotherClientsWaitedSweepEachIsAnsweredAtItsOwnCondition) {
  const std::string sequence = "[ISCPI_TRIGger_SEQuence]";
  RunRows(
      [this](TLoopClient& a, TDueOn on) -> TAwaited& {
        EXPECT_EQ(Call(a, "TRIGger.SEQuence.SOURce = \"BUS\""), "ok");
        EXPECT_TRUE(PumpUntil([this] { return Scanner->TriggerState == TTriggerState::Waiting; }));
        return Await(a, "TRIGger.SEQuence.SINGle()", on, "the other client's SINGle");
      },
      [this] { return Scanner->TriggerState == TTriggerState::Measuring; },
      {
          {TMember::Name, TDueOn::AtOnce, "(name)", TDueOn::ItsSweep, "ok"},
          {TMember::Single, TDueOn::AtOnce, NotWaiting, TDueOn::ItsSweep, "ok"},
          {TMember::Standard, TDueOn::ItsMeasurement, "ok", TDueOn::ItsSweep, SweepStartedAnew + sequence},
          {TMember::Receiver, TDueOn::ItsMeasurement, "ok", TDueOn::ItsSweep, SweepStartedAnew + sequence},
          {TMember::Power, TDueOn::ItsMeterRun, "ok", TDueOn::ItsSweep, SweepStartedAnew + sequence},
      });
}

// Inside another client's calibration acquisition: a member that starts another
// measurement, or sets the trigger source, ends the other client's standard, which is
// answered at once; the member is answered at its own end.
TEST_F(NestedWaitsTest, InsideAnotherClientsAcquisitionEachIsAnsweredAtItsOwnCondition) {
  RunRows(
      [this](TLoopClient& a, TDueOn on) -> TAwaited& {
        return Await(a, "SENSe(1).CORRection.COLLect.ACQuire.SHORt = 1", on, "the other client's SHORt");
      },
      [this] { return Calibrator().State == 1; },
      {
          {TMember::Name, TDueOn::AtOnce, "(name)", TDueOn::ItsMeasurement, "ok"},
          {TMember::Single, TDueOn::ItsSweep, "ok", TDueOn::ItsMeasurement, SweepStartedAnew + StandardNode},
          {TMember::Standard, TDueOn::ItsMeasurement, "ok", TDueOn::ItsMeasurement, MeasurementEnded + StandardNode},
          {TMember::Receiver, TDueOn::ItsMeasurement, "ok", TDueOn::ItsMeasurement, MeasurementEnded + StandardNode},
          {TMember::Power, TDueOn::ItsMeterRun, "ok", TDueOn::ItsMeasurement, MeasurementEnded + StandardNode},
      });
}

// The operator's modal dialog, opened from the loop before the call (its pump under the
// call) or while the call waits (its pump above it), and the print wait's half second:
// each call is answered at its own condition while the frame is still open; the operator
// closes the dialog only after that.
TEST_F(WaitFramesTest, AnOperatorsDialogOrThePrintWaitHoldsNoCall) {
  TLoopClient& b = Client("member");
  StartProgram();
  ASSERT_TRUE(PumpUntil([this] { return Ready(); }));
  ShortSweepsAndAMeter();
  TWatchedOpener opener;
  TAppContext::Instance().Attach<IDesktopOpener>(&opener);
  const std::string rowReplies[] = {"(name)", "ok", "ok", "ok", "ok"};
  const TDueOn rowOn[] = {TDueOn::AtOnce, TDueOn::ItsSweep, TDueOn::ItsMeasurement, TDueOn::ItsMeasurement,
                          TDueOn::ItsMeterRun};
  for (TFrame frame : {TFrame::Dialog, TFrame::DialogAfter, TFrame::PrintWait}) {
    for (std::size_t i = 0; i < std::size(AllMembers); ++i) {
      const TMember m = AllMembers[i];
      SCOPED_TRACE(std::string(MemberName(m)) + (frame == TFrame::Dialog        ? " inside a dialog"
                                                 : frame == TFrame::DialogAfter ? " under a dialog"
                                                                                : " inside the print wait"));
      bool frameEnded = false;
      TAwaited* call = nullptr;
      bool open = false;
      FrameOpen = [&] { return open; };
      const auto openDialog = [&] {
        open = true;
        // The operator closes it once the call was answered, which it sees on the screen.
        EXPECT_EQ(Loop.pumpUntil([&] { return call && AllAnswered(); }, NoTimeout), TPumpResult::ConditionMet);
        open = false;
        frameEnded = true;
      };
      // A sweep's source is set before the frame: only the call itself goes inside it.
      if (m == TMember::Single) {
        EXPECT_EQ(Call(b, "TRIGger.SEQuence.SOURce = \"BUS\""), "ok");
        ASSERT_TRUE(PumpUntil([this] { return Scanner->TriggerState == TTriggerState::Waiting; }));
      }
      const auto send = [&] {
        call = m == TMember::Single ? &Await(b, "TRIGger.SEQuence.SINGle()", rowOn[i], MemberName(m))
                                    : &SendMember(b, m, rowOn[i]);
      };
      switch (frame) {
        case TFrame::Dialog:
          Loop.post([&] {
            Loop.post(send);
            openDialog();
          });
          break;
        case TFrame::DialogAfter:
          send();
          // Opened once the call waits (at once for the name, whose wait is over).
          ASSERT_TRUE(PumpUntil([&] {
            return Model->Calibrator->State == 1 || Calibrator().PowerRunActive ||
                   Scanner->TriggerState == TTriggerState::Measuring || m == TMember::Name;
          }));
          Loop.post(openDialog);
          break;
        default:
          opener.OnOpen = [&] {
            open = true;
            send();
          };
          Loop.post([&] {
            Model->PrintWithShell();
            open = false;
            frameEnded = true;
          });
          break;
      }
      ASSERT_TRUE(PumpUntil([&] { return call && AllAnswered(); }));
      ExpectAnswered(*call, rowReplies[i] == "(name)" ? Identification() : rowReplies[i]);
      EXPECT_TRUE(call->FrameOpenAtAnswer);
      ASSERT_TRUE(PumpUntil([&] { return frameEnded; }));
      opener.OnOpen = nullptr;
      EndRow();
      FrameOpen = [] { return false; };
      Settle(b);
    }
  }
  TAppContext::Instance().Attach<IDesktopOpener>(nullptr);
}

// A NAME ? that comes while the start wires its handlers, and a turn of the loop inside the
// wiring (where the power meter's keys used to pump one): the call does not run inside the
// wiring, the session opens right after it, and the call is answered with the serial as
// soon as the instrument is known, before its settle is over. Calls asked from the first
// moment on are each answered the same way.
TEST_F(WaitFramesTest, ACallDuringTheStartsWiringHoldsNothingAndGetsTheSerial) {
  // Answered before the instrument's settle is over: before Ready.
  FrameOpen = [this] { return Scanner && !Scanner->Active; };
  TLoopClient& early = Client("from the first moment");
  TLoopClient& wiring = Client("during the wiring");
  TAwaited& first = Await(early, "NAME ?", TDueOn::Known, "NAME from the first moment");
  TAwaited* during = nullptr;
  bool ranInTheWiring = false;
  TSessionPhase phaseInTheWiring = TSessionPhase::Idle;
  Frame.OnPaintNow = [&] {
    if (during) return;
    during = &Await(wiring, "NAME ?", TDueOn::Known, "NAME during the wiring");
    Loop.pumpUntil([] { return false; }, 0);
    ranInTheWiring = !wiring.Replies.empty();
    phaseInTheWiring = Host->Server().PhaseOf(wiring.Session());
  };
  StartProgram();
  ASSERT_TRUE(PumpUntil([&] { return during && AllAnswered(); }));
  // The condition of both: the instrument known.
  for (TAwaited* call : {&first, during}) {
    SCOPED_TRACE(call->What);
    ExpectAnswered(*call, Identification());
    EXPECT_NE(SerialOf(call->Text), "");
    EXPECT_TRUE(call->FrameOpenAtAnswer) << "answered once the instrument's settle was over";
  }
  EXPECT_FALSE(ranInTheWiring);
  EXPECT_EQ(phaseInTheWiring, TSessionPhase::Queued);
  const int served = Trace.IndexOf("Serving remote calls");
  const int opened = Trace.IndexOf("OpenSession");
  ASSERT_GE(served, 0);
  EXPECT_EQ(opened, served + 1);
  ASSERT_TRUE(PumpUntil([this] { return Ready(); }));
}

// A wiring row that throws: the fault leaves the start as any fault of the start does,
// and the calls held meanwhile are served: a NAME ? sent before the start and one after it
// are both answered.
TEST_F(WaitFramesTest, AWiringRowThatThrowsHoldsNoCall) {
  TLoopClient& early = Client("held");
  early.Send("NAME ?");
  Frame.OnPaintNow = [] { throw std::runtime_error("a wiring row failed"); };
  int faults = 0;
  const auto pumpThroughFaults = [&](const std::function<bool()>& done) {
    for (;;) {
      try {
        return PumpUntil(done);
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "a wiring row failed");
        ++faults;
      }
    }
  };
  StartProgram();
  ASSERT_TRUE(pumpThroughFaults([&] { return !early.Replies.empty(); }));
  EXPECT_EQ(faults, 1);
  EXPECT_GE(Trace.IndexOf("Serving remote calls"), 0);
  EXPECT_NE(early.Reply(0), "");
  early.Send("NAME ?");
  ASSERT_TRUE(pumpThroughFaults([&] { return early.Replies.size() > 1; }));
  EXPECT_EQ(faults, 1);
}

// A client that hangs up while its acquisition is parked: what it started ends as it would,
// the standard measured and kept, and the other client is served meanwhile; only its answer
// goes nowhere, and its session closes then.
TEST_F(WaitFramesTest, AClientThatHangsUpWhileItsCallIsParkedLeavesItsStandardMeasured) {
  TLoopClient& a = Client("leaving");
  TLoopClient& b = Client("staying");
  StartProgram();
  ASSERT_TRUE(PumpUntil([this] { return Ready(); }));
  ShortSweepsAndAMeter();
  Model->GetChannel(0)->Range->SetDelay(0.02);
  const std::size_t sessions = Host->Server().SessionCount();
  a.Send("SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1");
  ASSERT_TRUE(PumpUntil([&] { return Host->Server().PhaseOf(a.Session()) == TSessionPhase::Parked; }));
  const std::shared_ptr<const TCalMeasurement> measurement = Calibrator().Measurement;
  ASSERT_NE(measurement, nullptr);
  a.Close();
  {
    const auto held = Pace.Hold();
    EXPECT_EQ(Call(b, "NAME ?"), Identification());
    EXPECT_EQ(measurement->End, TMeasurementEnd::Running);
  }
  ASSERT_TRUE(PumpUntil([&] { return Host->Server().SessionCount() == sessions - 1; }));
  EXPECT_EQ(measurement->End, TMeasurementEnd::Measured);
  EXPECT_EQ(Data().OpenData[0].size(), 11u);
  EXPECT_EQ(Host->Server().ParkedCalls(), 0u);
}

// Where the operator's error box is opened from: the keys' handler (a plain error, shown
// after the report's own handler has ended, as every error out of an event is; a file
// refused, shown inside it), and a destructor run while an exception unwinds.
enum class TBoxOpener { KeyError, KeyFileRefusal, DestructorWhileUnwinding };
// The call that waits: started inside the box, or parked before it and resumed inside it,
// parking again there.
enum class TCallAtBox { StartedInside, ParkedBefore };

const char* OpenerName(TBoxOpener opener) {
  switch (opener) {
    case TBoxOpener::KeyError: return "a key's error";
    case TBoxOpener::KeyFileRefusal: return "a key's refused file";
    case TBoxOpener::DestructorWhileUnwinding: return "a destructor while unwinding";
  }
  return "?";
}

// Shows the box as it would be shown from `opener`.
void OpenBoxFrom(TBoxOpener opener) {
  switch (opener) {
    case TBoxOpener::KeyError:
      RunKeyAction([] { throw std::runtime_error("the key failed"); });
      return;
    case TBoxOpener::KeyFileRefusal:
      RunKeyAction([] { throw EFileRefused("State01.sta holds no state", "State01.sta", 0); });
      return;
    case TBoxOpener::DestructorWhileUnwinding: {
      struct TShowsWhenLeft {
        ~TShowsWhenLeft() { ShowOperatorMessageBox("Error", "while unwinding", TMessageIcon::Error); }
      };
      try {
        TShowsWhenLeft leaving;
        throw std::runtime_error("unwinding");
      } catch (const std::runtime_error&) {
      }
      return;
    }
  }
}

// The operator's error box open, shown from inside an exception's handler or its
// unwinding: a call that waits still parks. Client A's waited sweep, started inside the box,
// is started anew by client B's acquisition and answered at once, not at B's end; a power
// run parked before the box and resumed inside it parks again at its next meter wait, and
// another client is answered meanwhile. The operator closes the box once the answers are
// seen, and it closes then.
TEST_F(WaitFramesTest, AnErrorBoxOpenedInsideAHandlerOrAnUnwindingHoldsNoCall) {
  TLoopClient& a = Client("waiting");
  TLoopClient& b = Client("other");
  StartProgram();
  ASSERT_TRUE(PumpUntil([this] { return Ready(); }));
  ShortSweepsAndAMeter();
  for (TCallAtBox when : {TCallAtBox::StartedInside, TCallAtBox::ParkedBefore}) {
    for (TBoxOpener opener :
         {TBoxOpener::KeyError, TBoxOpener::KeyFileRefusal, TBoxOpener::DestructorWhileUnwinding}) {
      SCOPED_TRACE(std::string(OpenerName(opener)) +
                   (when == TCallAtBox::StartedInside ? ", the call started inside" : ", the call parked before"));
      bool open = false;
      bool closed = false;
      bool allSent = false;
      FrameOpen = [&] { return open; };
      Notifier.OnBox = [&] {
        open = true;
        if (when == TCallAtBox::StartedInside) {
          Loop.post([&] { Await(a, "TRIGger.SEQuence.SINGle()", TDueOn::ItsSweep, "A's SINGle"); });
          RunWhenTrue(Loop, 1, [this] { return Scanner->TriggerState == TTriggerState::Measuring; }, [&] {
            Await(b, "SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1", TDueOn::ItsMeasurement, "B's OPEN");
            allSent = true;
          });
        } else {
          Loop.post([&] {
            Await(b, "NAME ?", TDueOn::AtOnce, "B's NAME");
            allSent = true;
          });
        }
        EXPECT_EQ(Loop.pumpUntil([&] { return allSent && AllAnswered(); }, NoTimeout), TPumpResult::ConditionMet);
        open = false;
        closed = true;
      };
      TAwaited* power = nullptr;
      if (when == TCallAtBox::StartedInside) {
        Model->GetChannel(0)->Range->SetDelay(0.02);
        EXPECT_EQ(Call(a, "TRIGger.SEQuence.SOURce = \"BUS\""), "ok");
        ASSERT_TRUE(PumpUntil([this] { return Scanner->TriggerState == TTriggerState::Waiting; }));
        Loop.post([opener] { OpenBoxFrom(opener); });
      } else {
        power = &Await(a, "SOURce(1).POWer.PORT(1).CORRection.COLLect.ACQuire()", TDueOn::ItsMeterRun,
                       "A's power run");
        ASSERT_TRUE(PumpUntil([&] { return Host->Server().PhaseOf(a.Session()) == TSessionPhase::Parked; }));
        Loop.post([opener] { OpenBoxFrom(opener); });
      }
      ASSERT_TRUE(PumpUntil([&] { return closed; }));
      ASSERT_TRUE(AllAnswered());
      if (when == TCallAtBox::StartedInside) {
        ExpectAnswered(*Followed[0], SweepStartedAnew + "[ISCPI_TRIGger_SEQuence]");
        EXPECT_TRUE(Followed[0]->FrameOpenAtAnswer);
        ExpectAnswered(*Followed[1], "ok");
      } else {
        ExpectAnswered(*power, "ok");
        ExpectAnswered(*Followed[1], Identification());
        EXPECT_TRUE(Followed[1]->FrameOpenAtAnswer);
      }
      Notifier.OnBox = nullptr;
      EndRow();
      FrameOpen = [] { return false; };
      Model->GetChannel(0)->Range->SetDelay(PaceDelay);
      Settle(a);
    }
  }
}

}  // namespace wait_frames
