// The bridge's handlers joined to the real automation dispatcher over the headless model:
// status registers and file commands as a bus client sees them through the whole chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Gpib.h"
#include "automation/Sessions.h"
#include "automation/Shell.h"
#include "automation/SocketHandler.h"
#include "bridge/BusText.h"
#include "bridge/DeviceErrors.h"
#include "bridge/DeviceFramework.h"
#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiComClient.h"
#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "calibration/LossCompen.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/OwnStack.h"
#include "platform/base/SettingsStore.h"
#include "remote/PathText.h"
#include "tests/bridge/DeviceTalk.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/SimulatedTransport.h"
#include "tests/support/TempDir.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

// The sessions' view of the status registers, as the program's host gives it.
class TModuleTree : public IStatusRegisterTree {
 public:
  void CreateStatusRegisters() override { ProgramGpib()->CreateStatusRegisters(); }
  void DeleteStatusRegisters() override { ProgramGpib()->DeleteStatusRegisters(); }
};

// The automation server as the bridge's session reaches it, in the test's thread: the
// bridge's session is opened as the socket opens it, each call goes to the program's
// dispatcher and its reply comes back at the next poll. A call that may wait runs on a
// stack of its own and parks there, as the server runs it; while one is parked, each poll
// turns the program's loop, where its answer is made once its condition is met.
class TDispatcherPeer final : public IAutomationPeer {
 public:
  std::uint32_t Open() override {
    Session = Handler.OpenSession(TPeerRole::Bridge, 1, "KvezoGpib");
    return 0;
  }
  std::uint32_t Send(const TPathCall& call) override {
    const std::uint32_t id = ++LastId;
    if (Handler.MayWait(call) && EventLoop) {
      auto reply = std::make_shared<TReplyFrame>();
      ++Parked;
      RunOnOwnStack(
          *EventLoop, [this, call, reply] { *reply = Handler.Call(Session, call); },
          [this, id, reply] {
            --Parked;
            reply->Id = id;
            Replies.push_back(std::move(*reply));
          });
      return id;
    }
    TReplyFrame frame = Handler.Call(Session, call);
    frame.Id = id;
    Replies.push_back(std::move(frame));
    return id;
  }
  bool Poll() override {
    if (Parked > 0 && Replies.empty()) EventLoop->pumpUntil([this] { return !Replies.empty(); }, 10);
    while (!Replies.empty()) {
      TReplyFrame frame = std::move(Replies.front());
      Replies.pop_front();
      if (OnReply) OnReply(frame);
    }
    return true;
  }
  std::uint32_t Status() const override { return 0; }

  // The call as a script's client sends it over the same socket, beside the bridge.
  TReplyFrame ClientCall(const std::string& line) {
    if (!ClientSession) ClientSession = Handler.OpenSession(TPeerRole::Client, 2, "script");
    TPathCall call;
    std::string error;
    EXPECT_TRUE(ParsePathCall(line, call, error)) << error;
    return Handler.Call(*ClientSession, call);
  }

 private:
  TModuleTree Tree;
  TAutomationSessions Sessions{Tree, false};
  TDispatcher Dispatcher;
  TSocketHandler Handler{Sessions, Dispatcher, &GetDataRoot};
  int Session = 0;
  std::optional<int> ClientSession;
  std::deque<TReplyFrame> Replies;
  std::uint32_t LastId = 0;
  int Parked = 0;
};

class JoinedBridge : public DeviceTalk<JoinedBridge>, public ::testing::Test {
 public:
  // `demo` puts the demo instrument on the link.
  explicit JoinedBridge(bool demo = false)
      : Program(demo), Link(Peer, [this] { Bus.DeliverOne(); }), Client(Link), Calls(Client) {
    TGPIBSetup setup;
    setup.Sink = &Sink;
    setup.Launcher = &Launcher;
    Gpib = std::make_unique<TGPIB>(setup);
    TAppContext::Instance().Attach<TGPIBBase>(Gpib.get());
    Root = GetDataRoot();
    if (Root.back() != '/') Root += '/';
    std::filesystem::create_directories(Root);
    DeviceOptions options;
    options.DataRoot = Root;
    Device = std::make_unique<CDeviceFramework>(Bus, Calls, Handlers, options);
    Client.OwnerDevice = Device.get();
    Link.SetDevice(Device.get());
    EXPECT_TRUE(RegisterBridgeHandlers(Handlers, Client));
    EXPECT_TRUE(Device->EnableTcpIpInterface());
  }

  ~JoinedBridge() override {
    // The start-up's own module is back in its slot for the shutdown.
    Device.reset();
    TAppContext::Instance().Attach<TGPIBBase>(Startup);
    Gpib.reset();
  }

  THeadlessModel Program;
  TGPIBBase* Startup = GPIB.get();
  TFakeLauncher Launcher;
  TRecordingSink Sink;
  std::unique_ptr<TGPIB> Gpib;
  std::string Root;
  SimulatedTransport Bus;
  TDispatcherPeer Peer;
  AutomationLink Link;
  ScpiComClient Client;
  ScpiDeviceCalls Calls;
  ScpiHandlerRegistry Handlers;
  std::unique_ptr<CDeviceFramework> Device;
};

// Every 16-bit register reads back over SCPI as the number written, 0..65535, while the
// automation member keeps the server's signed value.
TEST_F(JoinedBridge, SixteenBitRegistersReadBackUnsigned) {
  const char* const registers[] = {
      "STAT:OPER:ENAB",          "STAT:OPER:PTR",          "STAT:OPER:NTR",
      "STAT:QUES:ENAB",          "STAT:QUES:PTR",          "STAT:QUES:NTR",
      "STAT:QUES:LIM:ENAB",      "STAT:QUES:LIM:PTR",      "STAT:QUES:LIM:NTR",
      "STAT:QUES:LIM:CHAN2:ENAB", "STAT:QUES:LIM:CHAN2:PTR", "STAT:QUES:LIM:CHAN2:NTR",
      "STAT:QUES:RLIM:ENAB",     "STAT:QUES:RLIM:PTR",     "STAT:QUES:RLIM:NTR",
      "STAT:QUES:RLIM:CHAN2:ENAB", "STAT:QUES:RLIM:CHAN2:PTR", "STAT:QUES:RLIM:CHAN2:NTR",
  };
  for (const char* reg : registers) {
    for (const char* value : {"65535", "32768", "0", "1"}) {
      SCOPED_TRACE(std::string(reg) + " " + value);
      EXPECT_EQ(Ask(std::string(reg) + " " + value + ";:" + reg + "?"), value) << ::testing::PrintToString(Errors());
    }
  }
  EXPECT_EQ(Ask("STAT:QUES:RLIM:ENAB 65535;:STAT:QUES:RLIM:ENAB?"), "65535");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(RunPathText(TDispatcher(), "STATus.QUEStionable.RLIMit.ENABle ?"), "-1");
  // Conditions and events of an idle instrument: 0, never a negative number.
  for (const char* query : {"STAT:OPER:COND?", "STAT:QUES:EVEN?", "STAT:QUES:LIM:COND?", "STAT:QUES:RLIM:EVEN?"})
    EXPECT_EQ(Ask(query), "0") << query;
}

// A copy is done with no box waiting for an operator, and the bus is answered at once.
TEST_F(JoinedBridge, CopyOpensNoBoxAndTheBusGoesOn) {
  WriteBytes(Root + "src.dat", "bytes");
  Send("MMEM:COPY 'src.dat','dst.dat'");
  EXPECT_EQ(ReadFileBytes(Root + "dst.dat"), "bytes");
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
  EXPECT_EQ(Ask("STAT:QUES:ENAB 5;:STAT:QUES:ENAB?"), "5");
  EXPECT_TRUE(Errors().empty());
}

// A recall by a name with no file, the empty name too, raises the file-name error, naming
// the file from the data folder after its text, and changes nothing; the preset is
// SYST:PRES, and a state saved right after it is recalled as every default, without an
// error.
TEST_F(JoinedBridge, ARecallOfANameWithNoFileIsFileNameNotFound) {
  TScanRange& range = *Program.Channel(0).Range;
  range.SetPoints(401);
  TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullOnePort, range.SweepView());
  range.SetCorrRange(0, std::move(terms));
  range.SetCorrectionEnabled(true);
  const struct {
    const char* Command;
    const char* Error;
  } recalls[] = {
      {"MMEM:LOAD:STAT 'typo'", "-256, File name not found;\"State/typo.sta\""},
      {"MMEM:LOAD \"typo.sta\"", "-256, File name not found;\"State/typo.sta\""},
      {"MMEM:LOAD:STAT 'C:\\none\\x'", "-256, File name not found;\"none/x.sta\""},
      {"MMEM:LOAD:STAT \"\"", "-256, File name not found;\"\""},
      {"MMEM:LOAD:STAT ''", "-256, File name not found;\"\""},
      {"MMEM:LOAD \"\"", "-256, File name not found;\"\""},
  };
  for (const auto& recall : recalls) {
    SCOPED_TRACE(recall.Command);
    Send(recall.Command);
    EXPECT_EQ(Errors(), std::vector<std::string>{recall.Error});
    EXPECT_EQ(Ask("*ESR?"), "16");
    EXPECT_EQ(Ask("SYST:ERR?"), recall.Error);
    EXPECT_EQ(range.Count(), 401);
    EXPECT_TRUE(range.HasPathCorrection(0));
    EXPECT_TRUE(range.CorrectionEnabled);
  }
  EXPECT_TRUE(Program.Notifier.Messages.empty());

  Send("SYST:PRES");
  Send("MMEM:STOR:STAT 'blank'");
  EXPECT_EQ(std::filesystem::file_size(Root + "State/blank.sta"), 0u);
  range.SetPoints(401);
  Send("MMEM:LOAD:STAT 'blank'");
  EXPECT_EQ(range.Count(), 201);
  EXPECT_TRUE(Errors().empty());
}

// No instrument on the link, but the sweep items one that came and went leaves behind: the
// bus waits, and a trigger can start nothing. *OPC? after it still answers, and the error
// the trigger left tells the script that nothing was measured; with the internal source
// the scanner waits for no trigger, as ever.
TEST_F(JoinedBridge, ATriggerThatStartsNoSweepLeavesAnExecutionError) {
  TScanner& scanner = *Program.Scanner;
  scanner.RebuildScanItems();
  ASSERT_FALSE(scanner.GetItems().empty());
  Send("TRIG:SOUR BUS");
  ASSERT_EQ(scanner.TriggerState, TTriggerState::Waiting);
  struct Row {
    const char* Source;
    const char* Command;
    const char* Error;
    bool Hold = false;  // the channel on hold first
  };
  const Row rows[] = {
      {"BUS", "TRIG:SING;*OPC?", "-240, Hardware error;the instrument is not ready to sweep"},
      {"BUS", "TRIG:SEQ:SING;*OPC?", "-240, Hardware error;the instrument is not ready to sweep"},
      {"BUS", "TRIG;*OPC?", "-240, Hardware error;the instrument is not ready to sweep"},
      {"INT", "TRIG:SING;*OPC?", "-211, Trigger ignored"},
      // *TRG leaves what TRIG:SEQ:IMM leaves in the same state.
      {"BUS", "*TRG;*OPC?", "-240, Hardware error;the instrument is not ready to sweep"},
      {"INT", "*TRG;*OPC?", "-211, Trigger ignored"},
      {"MAN", "*TRG;*OPC?", "-211, Trigger ignored;the trigger source is not BUS"},
      {"BUS", "*TRG;*OPC?", "-211, Trigger ignored", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.Source) + " " + row.Command + (row.Hold ? " on hold" : ""));
    Send(std::string("TRIG:SOUR ") + row.Source);
    if (row.Hold) scanner.TriggerState = TTriggerState::Hold;
    EXPECT_EQ(Ask(row.Command), "1");
    EXPECT_EQ(Errors(), std::vector<std::string>{row.Error});
    EXPECT_EQ(Ask("*ESR?"), "16");
    EXPECT_EQ(Ask("SYST:ERR?"), row.Error);
    EXPECT_EQ(Ask("SYST:ERR?"), "0, No error");
    EXPECT_EQ(scanner.CycleCount, 0);
  }
}

// Each table, kit and fixture load of a name with no file, the empty name and a folder is
// the file-name error over SCPI, naming what it looked for, with the execution bit, and
// leaves the tables as they were; a file of another kind is the execution error with the
// reason.
TEST_F(JoinedBridge, ALoadOfANameWithNoFileIsFileNameNotFoundAndChangesNothing) {
  TScanRange& range = *Program.Channel(0).Range;
  TTrace& trace = *Program.Channel(0).Trace(0);
  trace.LimitLine->InsertSegment(0);
  trace.RippleLimit->InsertBand(0);
  range.InsertSegment(0);
  CalDataOf(*Program.Channel(0).CalData).LossCompen[0]->InsertPoint(0);
  std::filesystem::create_directories(Root + "FixtureSim");
  WriteBytes(Root + "FixtureSim/fixture.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'fixture'");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:STAT ON");
  ASSERT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  const auto tables = [&] {
    const TCalKit& kit = *GetCalKitStore()->GetKit(0);
    return std::to_string(trace.LimitLine->Count()) + " " + std::to_string(trace.RippleLimit->Count()) + " " +
           std::to_string(range.GetSegmentCount()) + " " + kit.Label + "/" + std::to_string(kit.GetStdCount()) + " " +
           std::to_string(CalDataOf(*Program.Channel(0).CalData).LossCompen[0]->Count()) + " " +
           std::to_string(range.DeembEnabled[0]) + "/" + range.DeembFile[0];
  };
  const std::string before = tables();
  std::filesystem::create_directories(Root + "folder");
  for (const char* load : {"MMEM:LOAD:LIM", "MMEM:LOAD:RLIM", "MMEM:LOAD:SEGM", "MMEM:LOAD:CKIT1", "MMEM:LOAD:PLOS1",
                           "CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL"}) {
    const bool fixture = std::string(load).starts_with("CALC");
    for (const auto& [name, named] : {std::pair{"'nolim'", fixture ? "FixtureSim/nolim.s2p" : "nolim"},
                                      std::pair{"''", fixture ? "FixtureSim/" : ""},
                                      std::pair{"'folder'", fixture ? "FixtureSim/folder.s2p" : "folder"}}) {
      SCOPED_TRACE(std::string(load) + " " + name);
      Send(std::string(load) + " " + name);
      const std::string error = std::string("-256, File name not found;\"") + named + "\"";
      EXPECT_EQ(Errors(), std::vector<std::string>{error});
      EXPECT_EQ(Ask("*ESR?"), "16");
      EXPECT_EQ(Ask("SYST:ERR?"), error);
      EXPECT_EQ(tables(), before);
    }
  }
  // A file there but not of its kind is the execution error.
  WriteBytes(Root + "other.lim", "[Something Else]\r\n");
  Send("MMEM:LOAD:LIM 'other.lim'");
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "-200, Execution error;Cannot read file \"other.lim\": it holds no section [Limit Line Data]"});
  EXPECT_EQ(Ask("*ESR?"), "16");
  EXPECT_EQ(tables(), before);
  EXPECT_TRUE(Program.Notifier.Messages.empty());
}

// One file has one name for every remote reader: a script's client reads the reason the bus
// reads after its text, the file named from the data folder, and one outside the folder
// (a state's fixture network, written there by hand) by its whole path on both.
TEST_F(JoinedBridge, AFileIsNamedTheSameOnTheSocketAndOnTheBus) {
  WriteBytes(Root + "other.lim", "[Something Else]\r\n");
  std::filesystem::create_directories(Root + "State");
  WriteBytes(Root + "State/nostate.sta", "[Limit Line Data]\r\nCount=0\r\n");
  // A state that turns on a fixture network outside the data folder: a remote recall reads
  // no file there.
  std::filesystem::create_directories(Root + "FixtureSim");
  WriteBytes(Root + "FixtureSim/fixture.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'fixture'");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:STAT ON");
  Send("MMEM:STOR:STAT 'outside'");
  ASSERT_EQ(Ask("SYST:ERR?"), "0, No error");
  const std::string outside = std::filesystem::path(Root).parent_path().parent_path().string() + "/nets/fixture.s2p";
  ASSERT_EQ(outside.rfind(Root, 0), std::string::npos);
  std::filesystem::create_directories(std::filesystem::path(outside).parent_path());
  WriteBytes(outside, ReadFileBytes(Root + "FixtureSim/fixture.s2p").value_or(""));
  std::string state = ReadFileBytes(Root + "State/outside.sta").value_or("");
  const std::string key = "DeembFile[0]=";
  const std::size_t at = state.find(key);
  ASSERT_NE(at, std::string::npos) << state;
  const std::size_t value = at + key.size();
  state.replace(value, state.find_first_of("\r\n", value) - value, outside);
  WriteBytes(Root + "State/outside.sta", state);
  const struct {
    const char* Client;
    const char* Bus;
    std::string Error;  // the text both read before the reason
    std::string Reason;
  } rows[] = {
      {"SCPI.MMEMory.LOAD.LIMit = \"other.lim\"", "MMEM:LOAD:LIM 'other.lim'", "-200, Execution error",
       "Cannot read file \"other.lim\": it holds no section [Limit Line Data]"},
      {"SCPI.MMEMory.LOAD.STATe = \"nostate\"", "MMEM:LOAD:STAT 'nostate'", "-200, Execution error",
       "Cannot read file \"State/nostate.sta\": it holds no state section ([NWA State] or [Channel<n>])"},
      {"SCPI.MMEMory.LOAD.STATe = \"typo\"", "MMEM:LOAD:STAT 'typo'", "-256, File name not found",
       "\"State/typo.sta\""},
      {"SCPI.MMEMory.LOAD.STATe = \"outside\"", "MMEM:LOAD:STAT 'outside'", "-200, Execution error",
       "The fixture network is off: channel 1, port 1, de-embedding \"" + outside + "\": the file cannot be read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Bus);
    const TReplyFrame client = Peer.ClientCall(row.Client);
    EXPECT_EQ(client.Message, row.Error.substr(row.Error.find(' ') + 1) + ": " + row.Reason);
    EXPECT_EQ(client.Interface, "ISCPI_MMEMory_LOAD");
    Send(row.Bus);
    EXPECT_EQ(Ask("SYST:ERR?"), row.Error + ";" + row.Reason);
  }
}

// A channel register that is not there is refused (the bridge's own keyword check gives the
// data type error before any call), an empty one is an execution error; neither changes
// the channel.
TEST_F(JoinedBridge, ARegisterThatIsNotThereOrEmptyIsAnError) {
  TScanRange& range = *Program.Channel(0).Range;
  range.SetPoints(51);
  const struct {
    const char* Command;
    const char* Error;
    const char* Esr;
  } rows[] = {
      {"MMEM:LOAD:CHAN:STAT Q", "-104, Data type error", "32"},
      {"MMEM:STOR:CHAN:STAT \"Q\"", "-104, Data type error", "32"},
      {"MMEM:LOAD:CHAN:STAT A", "-200, Execution error;register A is empty", "16"},
      {"MMEM:LOAD:CHAN D", "-200, Execution error;register D is empty", "16"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Command);
    Send(row.Command);
    EXPECT_EQ(Errors(), std::vector<std::string>{row.Error});
    EXPECT_EQ(Ask("*ESR?"), row.Esr);
    EXPECT_EQ(Ask("SYST:ERR?"), row.Error);
    EXPECT_EQ(range.Count(), 51);
    EXPECT_FALSE(ChannelStore->IsOccupied(0));
  }
}

// A channel register stored with port 1's de-embedding on, recalled once its fixture file
// is gone or refused: the rest of the register is applied, the de-embedding stays off,
// and the bus gets what a state recall gives, after the recall: -256 for the missing
// file, -200 for a refused one, each with the reason. With the file back the recall is
// whole and the queue stays empty.
TEST_F(JoinedBridge, ARegisterRecallThatTurnsAFixtureOffSaysSo) {
  TScanRange& range = *Program.Channel(0).Range;
  std::filesystem::create_directories(Root + "FixtureSim");
  const std::string fixture = Root + "FixtureSim/fixture.s2p";
  const std::string twoPoints = "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n";
  WriteBytes(fixture, twoPoints);
  Send("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'fixture'");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:STAT ON");
  range.SetPoints(51);
  Send("MMEM:STOR:CHAN:STAT A");
  ASSERT_EQ(Ask("SYST:ERR?"), "0, No error");
  const std::string leftOff = "The fixture network is off: channel 1, port 1, de-embedding \"FixtureSim/fixture.s2p\": ";
  const struct {
    const char* Name;
    std::function<void()> Fault;
    std::string Error;  // its start when the reason goes on
    const char* Esr;
  } rows[] = {
      {"the file removed", [&] { std::filesystem::remove(fixture); },
       "-256, File name not found;" + leftOff + "the file is not there", "16"},
      {"the file cut inside its last line", [&] { WriteBytes(fixture, twoPoints + "3 0.3 0"); },
       "-200, Execution error;" + leftOff + "The fixture file was not loaded: ", "16"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    WriteBytes(fixture, twoPoints);
    Send("CALC1:FSIM:SEND:DEEM:PORT1:STAT OFF");
    range.SetPoints(101);
    row.Fault();
    Send("MMEM:LOAD:CHAN:STAT A");
    EXPECT_EQ(Ask("*ESR?"), row.Esr);
    const std::string error = Ask("SYST:ERR?").value_or("(none)");
    EXPECT_TRUE(error.starts_with(row.Error)) << error;
    EXPECT_EQ(Ask("SYST:ERR?"), "0, No error");
    EXPECT_EQ(range.Count(), 51);
    EXPECT_EQ(range.DeembEnabled[0], 0);
    EXPECT_EQ(Program.Notifier.OpenNotices.count(TMain::RecallFixtureNoticeTopic), 1u);
  }
  WriteBytes(fixture, twoPoints);
  Send("MMEM:LOAD:CHAN:STAT A");
  EXPECT_EQ(Ask("SYST:ERR?"), "0, No error");
  EXPECT_EQ(range.DeembEnabled[0], 1);
  EXPECT_EQ(Program.Notifier.OpenNotices.count(TMain::RecallFixtureNoticeTopic), 0u);
}

// Every refused load's error, read as SYST:ERR? reads it, is 7-bit ASCII in either language,
// so that a controller's default decoding takes it: the reason is the English one whatever
// the interface's language (the same line in both), a name's letters beyond ASCII are
// \xNN of the bus's code page, and a long name gives way in its middle so that the reason
// ends whole.
TEST_F(JoinedBridge, EveryRefusedLoadIsReadInAsciiInEitherLanguage) {
  std::filesystem::create_directories(Root + "FixtureSim");
  std::filesystem::create_directories(Root + "State");
  const std::string longName(226, 'n');
  WriteBytes(Root + "other.lim", "[Something Else]\r\n");
  WriteBytes(Root + "header.lim", "[Limit Line Data]\r\n");
  WriteBytes(Root + "cut.lim", "[Limit Line Data]\r\nCount=0");
  WriteBytes(Root + "header.rlm", "[Ripple Limit Data]\r\n");
  WriteBytes(Root + "other.seg", "[Something Else]\r\n");
  WriteBytes(Root + "other.los", "[Something Else]\r\n");
  WriteBytes(Root + "State/other.sta", "[Something Else]\r\nA=1\r\n");
  WriteBytes(Root + "kit.ckt", "[CalKit]\r\n");
  WriteBytes(Root + "FixtureSim/word.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 x 1 0 0 0\n");
  WriteBytes(Root + "FixtureSim/falls.s2p", "# GHz S RI R 50\n2 0 0 1 0 1 0 0 0\n1 0 0 1 0 1 0 0 0\n");
  WriteBytes(Root + "FixtureSim/one.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n");
  WriteBytes(Root + "FixtureSim/fixture.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'fixture'");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:STAT ON");
  ASSERT_EQ(Ask("SYST:ERR?"), "0, No error");
  WriteBytes(Root + "\u0434\u0440.lim", "[Something Else]\r\n");
  WriteBytes(Root + longName + ".lim", "[Something Else]\r\n");
  const struct {
    std::string Command;
    std::string End;  // the English reason's end
  } loads[] = {
      {"MMEM:LOAD:LIM 'other.lim'", "it holds no section [Limit Line Data]"},
      {"MMEM:LOAD:LIM 'header.lim'", "it ends after its header [Limit Line Data]: the file was cut short"},
      {"MMEM:LOAD:LIM 'cut.lim'", "it ends inside a line: the file was cut short, or its last line has no line end"},
      {"MMEM:LOAD:RLIM 'header.rlm'", "it ends after its header [Ripple Limit Data]: the file was cut short"},
      {"MMEM:LOAD:SEGM 'other.seg'", "it holds no section [Segment Sweep Data]"},
      {"MMEM:LOAD:PLOS1 'other.los'", "it holds no section [Loss Compenation]"},
      {"MMEM:LOAD:STAT 'other'", "\"State/other.sta\": it holds no state section ([NWA State] or [Channel<n>])"},
      {"MMEM:LOAD:CKIT1 'kit.ckt'", "it ends after its header [CalKit]: the file was cut short"},
      {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'word'",
       "The fixture file was not loaded: line 3 holds \"x\", which is no finite number: \"2 0 0 1 x 1 0 0 0\""},
      {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'falls'",
       "the frequency of line 3 is not above the one before: \"1 0 0 1 0 1 0 0 0\""},
      {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'one'", "it has fewer than two data lines of 9 numbers"},
      {"MMEM:LOAD:LIM '\xE4\xF0.lim'", "Cannot read file \"\\xE4\\xF0.lim\": it holds no section [Limit Line Data]"},
      {"MMEM:LOAD:LIM '" + longName + ".lim'", "nnnnnnnn.lim\": it holds no section [Limit Line Data]"},
      {"MMEM:LOAD:CHAN:STAT A", "register A is empty"},
      // A store over, or a delete of, the file a fixture network reads: the reason names
      // the file first, as a refused load's does.
      {"MMEM:STOR:LIM 'FixtureSim/fixture.s2p'",
       "Cannot write file \"FixtureSim/fixture.s2p\": it holds the fixture network that channel 1, port 1, "
       "de-embedding uses; save under another name"},
      {"MMEM:DEL 'FixtureSim/fixture.s2p'",
       "Cannot delete file \"FixtureSim/fixture.s2p\": it holds the fixture network that channel 1, port 1, "
       "de-embedding uses; it was not deleted"},
  };
  TLang language;
  TAppContext::Instance().Attach<TLang>(&language);
  for (const auto& load : loads) {
    SCOPED_TRACE(load.Command);
    std::string lines[2];
    for (unsigned char english : {0, 1}) {
      language.UsesEnglish = english;
      Send(load.Command);
      lines[english] = Ask("SYST:ERR?").value_or("(none)");
      EXPECT_EQ(Ask("SYST:ERR?"), "0, No error");
    }
    EXPECT_EQ(lines[0], lines[1]);
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.starts_with("-200, Execution error;")) << line;
      EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << line;
      EXPECT_LE(line.size() - std::string("-200, ").size(), ErrorTextBytes) << line;
      EXPECT_TRUE(line.ends_with(load.End)) << line;
    }
  }
  TAppContext::Instance().Attach<TLang>(nullptr);
}

// A refusal's bus line: the command, and the line's start (after "-200, Execution error;")
// and end.
struct TBusLineRow {
  std::string Command;
  std::string Begin;
  std::string End;
};

// Each row's line as SYST:ERR? reads it, with the program in Russian and in English: one
// line, 7-bit ASCII, ending whole within SCPI's bound.
void ExpectOneAsciiLineInEitherLanguage(JoinedBridge& bus, const std::vector<TBusLineRow>& rows) {
  const std::string entry = "-200, Execution error;";
  TLang language;
  TAppContext::Instance().Attach<TLang>(&language);
  for (const TBusLineRow& row : rows) {
    SCOPED_TRACE(row.Command);
    std::string lines[2];
    for (unsigned char english : {0, 1}) {
      language.UsesEnglish = english;
      bus.Send(row.Command);
      lines[english] = bus.Ask("SYST:ERR?").value_or("(none)");
      EXPECT_EQ(bus.Ask("SYST:ERR?"), "0, No error");
    }
    EXPECT_EQ(lines[0], lines[1]) << "the Russian program's line is the English one";
    const std::string& line = lines[1];
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << line;
    EXPECT_LE(line.size() - std::string("-200, ").size(), ErrorTextBytes) << line;
    EXPECT_TRUE(line.starts_with(entry + row.Begin)) << line;
    EXPECT_TRUE(line.ends_with(row.End)) << line;
  }
  TAppContext::Instance().Attach<TLang>(nullptr);
}

// One line on the bus whatever the interface's language, naming the user's file exactly as
// given: a name is never told in English, even where it holds the program's own phrase;
// every byte of a name that is not printable ASCII, control bytes included, comes as \xNN;
// a name holding a control byte is refused, naming it; and a long name gives way in its
// middle, wherever its own quotes stand, so that the line ends whole within SCPI's bound.
TEST_F(JoinedBridge, ABusLineNamesTheUsersFileAsGivenAndEndsWholeInEitherLanguage) {
  const std::string noSection = "\": it holds no section [Limit Line Data]";
  const std::string phrase =
      "\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c \u043f\u0440\u043e\u0447"
      "\u0438\u0442\u0430\u0442\u044c \u0444\u0430\u0439\u043b.lim";  // the reason's phrase
  const std::string ending =
      "\u0432 \u043d\u0451\u043c \u043d\u0435\u0442 \u0440\u0430\u0437\u0434\u0435\u043b"
      "\u0430.lim";  // the phrase that ends a reason
  std::string pieces;
  while (pieces.size() < 240) pieces += "qq\"";
  pieces += ".lim";
  std::string cyrillic;
  for (int i = 0; i < 120; ++i) cyrillic += "\u0436";
  cyrillic += ".lim";
  for (const std::string& name : {phrase, ending, pieces, cyrillic}) WriteBytes(Root + name, "[Something Else]\r\n");
  ExpectOneAsciiLineInEitherLanguage(
      *this,
      {
          {"MMEM:LOAD:LIM 'a\x01"
           "b.lim'",
           "Cannot use file \"a\\x01b.lim\"", ": the name holds the control character \\x01"},
          {"MMEM:LOAD:STAT 'x\x1B[1m\x7F'", "Cannot use file \"x\\x1B[1m\\x7F\"",
           ": the name holds the control character \\x1B"},
          {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'a\tb'", "Cannot use file \"a\\x09b\"",
           ": the name holds the control character \\x09"},
          {"MMEM:LOAD:LIM '" + TextFromBstr(phrase) + "'",
           "Cannot read file \"\\xCD\\xE5 \\xF3\\xE4\\xE0\\xEB\\xEE\\xF1\\xFC \\xEF\\xF0\\xEE\\xF7\\xE8\\xF2\\xE0\\xF2"
           "\\xFC \\xF4\\xE0\\xE9\\xEB.lim\"",
           noSection},
          {"MMEM:LOAD:LIM '" + TextFromBstr(ending) + "'",
           "Cannot read file \"\\xE2 \\xED\\xB8\\xEC \\xED\\xE5\\xF2 \\xF0\\xE0\\xE7\\xE4\\xE5\\xEB\\xE0.lim\"",
           noSection},
          {"MMEM:LOAD:LIM '" + pieces + "'", "Cannot read file \"qq\"qq\"qq", "qq\".lim" + noSection},
          {"MMEM:LOAD:LIM '" + TextFromBstr(cyrillic) + "'", "Cannot read file \"\\xE6\\xE6",
           "\\xE6\\xE6.lim" + noSection},
      });
}

// The fixture reader's reasons on the bus: a quoted line's control bytes as \xNN, and its
// count of numbers in the English words whatever the interface's language.
TEST_F(JoinedBridge, AFixtureLinesReasonIsOneAsciiLineInEitherLanguage) {
  std::filesystem::create_directories(Root + "FixtureSim");
  WriteBytes(Root + "FixtureSim/control.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 x\x1B[1m\x7F 1 0 0 0\n");
  WriteBytes(Root + "FixtureSim/eight.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0\n");
  ExpectOneAsciiLineInEitherLanguage(
      *this, {
                 {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'control'", "The fixture file was not loaded: ",
                  "line 3 holds \"x\\x1B[1m\\x7F\", which is no finite number: \"2 0 0 1 x\\x1B[1m\\x7F 1 0 0 0\""},
                 {"CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'eight'", "The fixture file was not loaded: ",
                  "line 3 holds 8 numbers where a data line holds 9: \"2 0 0 1 0 1 0 0\""},
             });
}

// A query whose answer is the empty text (a fixture file name never set) is answered "",
// as the automation socket answers it, not left without a reply for the read to time out.
TEST_F(JoinedBridge, AnEmptyTextIsAnsweredAsTwoQuotes) {
  EXPECT_EQ(Ask("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?"), "\"\"");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  std::filesystem::create_directories(Root + "FixtureSim");
  WriteBytes(Root + "FixtureSim/fixture.s2p", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n");
  Send("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'fixture'");
  EXPECT_EQ(Ask("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL?"), "fixture");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

// With the demo instrument on the link.
class JoinedBridgeSweeping : public JoinedBridge {
 public:
  JoinedBridgeSweeping() : JoinedBridge(true) {}
};

// A call that parks and then fails, with the program in Russian: the reason reads on the
// bus as it does in English, 7-bit ASCII, whatever the call met while it waited (the
// bridge's English words go with the call while it is parked). A TRIG:SING whose sweep is
// started anew meanwhile, and a power-meter acquisition whose meter refuses a reading once
// the run has waited for earlier ones.
TEST_F(JoinedBridgeSweeping, AParkedCallThatFailsGivesItsReasonInEnglishInEitherLanguage) {
  ASSERT_TRUE(Program.PumpUntilReady());
  TScanRange& range = *Program.Channel(0).Range;
  range.SetPoints(11);
  TAppContext& context = TAppContext::Instance();
  context.Install(std::make_unique<TSettingsStore>(Program.Dir.Path("meter-settings.ini")));
  Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", FakeMeterPath);
  Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", FakeMeterPath);
  context.Install(std::make_unique<TPowerMeter>());
  TFakeMeter meter;
  TScanner& scanner = *Program.Scanner;
  // Runs `act` once from the program's loop, inside the parked call's wait, when `ready`.
  const auto whenTrue = [this](std::function<bool()> ready, std::function<void()> act) {
    auto timer = std::make_shared<TTimerId>(0);
    *timer = Program.Loop.startTimer(1, true, [this, timer, ready = std::move(ready), act = std::move(act)] {
      if (!ready()) return;
      Program.Loop.stopTimer(*timer);
      act();
    });
  };
  const struct {
    const char* What;
    std::function<void()> Arrange;
    std::string Command;
    std::string Error;
  } rows[] = {
      {"a sweep started anew",
       [&] {
         Send("TRIG:SOUR BUS");
         // The instrument paces each point by its delay; that pace held, the sweep stands
         // until the stop frequency changes.
         range.SetDelay(0.01);
         auto hold = std::make_shared<std::shared_ptr<void>>(Program.Clock.Hold());
         whenTrue([&] { return scanner.TriggerState == TTriggerState::Measuring; },
                  [&range, hold] {
                    range.SetStopFrequency(range.GetStopFrequency() / 2);
                    hold->reset();
                  });
       },
       "TRIG:SING;*OPC?", "-200, Execution error;the sweep was started anew before it was measured"},
      {"a reading refused",
       [&] {
         meter.Reset();
         meter.SetReading(1e-3);
         whenTrue([&] { return Program.Model->Calibrator->PowerRunActive; },
                  [&] { meter.SetStatus("rsnrpz_meass_fetchMeasurement", -1); });
       },
       "SOUR1:POW:PORT1:CORR:COLL;*OPC?", "-240, Hardware error;power meter: no reading"},
  };
  TLang& language = *Lang;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    std::string lines[2];
    for (unsigned char english : {0, 1}) {
      language.UsesEnglish = english;
      row.Arrange();
      EXPECT_EQ(Ask(row.Command), "1");
      lines[english] = Ask("SYST:ERR?").value_or("(none)");
      EXPECT_EQ(Ask("SYST:ERR?"), "0, No error");
      Send("TRIG:SOUR INT");
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[1], row.Error);
    EXPECT_TRUE(std::all_of(lines[0].begin(), lines[0].end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << lines[0];
  }
  language.UsesEnglish = 1;
  range.SetDelay(0);
}

}  // namespace
