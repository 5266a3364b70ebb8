// The MMEMory and HCOPy nodes over the headless model on a temporary data root: the remote
// file-name policy through the members (a refused name changes nothing on disk, an empty
// one recalls defaults and saves nothing), the file members, the two-parameter puts with
// their index checks, the Touchstone and save-type keywords and the print options.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Dispatcher.h"
#include "automation/ModelAccess.h"
#include "automation/Shell.h"
#include "calibration/CalData.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/RemoteFileName.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "traces/ChannelStore.h"
#include "traces/LimitLine.h"
#include "traces/Trace.h"
#include "remote/PathText.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/TempDir.h"
#include "ui/model/PrintServices.h"

namespace {

namespace fs = std::filesystem;

std::string Outcome(const std::string& text) {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(text, call, error)) << error;
  const TAutomationReply reply = TDispatcher().Call(call);
  if (reply.Ok()) return "ok";
  return std::to_string(static_cast<int>(reply.Status & 0xFFFFu) - 0x200) + " " + reply.Message;
}

// Every file and folder under the root with its content, to see that nothing changed.
std::vector<std::string> Snapshot(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string line = fs::relative(e.path(), root).string();
    if (e.is_regular_file()) line += "=" + ReadFileBytes(e.path().string()).value_or("?");
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TNode ActiveNode() {
  TNode node;
  node.Capture(MainModel().ActiveViewIndex);
  return node;
}

class MemoryMembers : public ::testing::Test {
 protected:
  MemoryMembers() {
    Root = GetDataRoot();
    if (Root.back() != '/') Root += '/';
    fs::create_directories(Root);
  }
  TTrace& Trace() { return NodeActiveTrace(ActiveNode()); }
  TCalData& CalData() { return CalDataOf(*Program.Channel(Program.Model->ActiveViewIndex).CalData); }

  THeadlessModel Program{false};
  std::string Root;
};

TEST(RemoteFileNamePolicy, NamesMapInsideTheRootOrAreRefused) {
  const std::string root = "/data/root/";
  struct Row {
    const char* Name;
    const char* Expected;  // "" refused; "bare:x" kept bare
  };
  const Row rows[] = {
      {"Test", "bare:Test"},
      {"C:\\Data\\Test", "/data/root/Data/Test"},
      {"a\\..\\b", "/data/root/b"},
      {"/x/./y//z", "/data/root/x/y/z"},
      {"..\\x", ""},
      {"/../x", ""},
      {"D:..\\x", ""},
      {"..", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TRemoteFileName m = MapRemoteFileName(root, row.Name);
    const std::string expected = row.Expected;
    if (expected.empty()) {
      EXPECT_TRUE(m.Refused());
    } else if (expected.rfind("bare:", 0) == 0) {
      EXPECT_TRUE(m.Bare());
      EXPECT_EQ(m.Path, expected.substr(5));
    } else {
      EXPECT_FALSE(m.Refused() || m.Bare());
      EXPECT_EQ(m.Path, expected);
    }
  }
  EXPECT_TRUE(MapRemoteFileName(root, std::string("a\0b", 3)).Refused());
}

TEST_F(MemoryMembers, RefusedNamesTouchNothingOnDisk) {
  WriteBytes(Root + "keep", "old");
  Trace().LimitLine->InsertSegment(0);
  const std::vector<std::string> before = Snapshot(Root);
  const std::vector<std::string> puts = {
      "MMEMory.STORe.STATe = ",  "MMEMory.STORe.LIMit = ", "MMEMory.STORe.RLIMit = ",
      "MMEMory.STORe.SEGMent = ", "MMEMory.STORe.FDATa = ", "MMEMory.STORe.SNP.DATA = ",
      "MMEMory.STORe.IMAGe = ",   "MMEMory.MDIRectory = ",  "MMEMory.LOAD.STATe = ",
      "MMEMory.LOAD.LIMit = ",    "MMEMory.STORe.CKIT(1) = ", "MMEMory.STORe.PLOSs(1) = "};
  for (const char* name : {"..\\x", "/../x", "D:..\\x", "a/../../x"}) {
    for (const std::string& put : puts) {
      SCOPED_TRACE(put + name);
      EXPECT_EQ(Outcome(put + Quoted(name)), "200 Execution error");
    }
    EXPECT_EQ(Outcome(std::string("MMEMory.DELete(") + Quoted(name) + ")"), "200 Execution error");
    EXPECT_EQ(Outcome(std::string("MMEMory.COPY(\"keep\", ") + Quoted(name) + ")"), "200 Execution error");
    EXPECT_EQ(Outcome(std::string("MMEMory.COPY(") + Quoted(name) + ", \"copy\")"), "200 Execution error");
  }
  EXPECT_EQ(Snapshot(Root), before);
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
  EXPECT_EQ(CalData().PowerCalPort, 0);
}

TEST_F(MemoryMembers, NamesLandUnderTheRoot) {
  // A limit table without a folder lies in the root; an empty one is an empty file.
  Trace().LimitLine->InsertSegment(0);
  EXPECT_EQ(Ask("MMEMory.STORe.LIMit = \"lim1\""), "ok");
  EXPECT_TRUE(fs::is_regular_file(Root + "lim1"));
  Trace().LimitLine->Clear();
  EXPECT_EQ(Ask("MMEMory.STORe.LIMit = \"lim1\""), "ok");
  EXPECT_EQ(fs::file_size(Root + "lim1"), 0u);
  EXPECT_FALSE(fs::exists(Root + "Limit"));

  // State files: a bare name in the "State" folder, a drive path from the root.
  ASSERT_EQ(Ask("MMEMory.STORe.STYPe = \"STAT\""), "ok");
  EXPECT_EQ(Ask("MMEMory.STORe.STATe = \"Test\""), "ok");
  EXPECT_TRUE(fs::is_regular_file(Root + "State/Test.sta"));
  EXPECT_EQ(Ask("MMEMory.STORe.STATe = \"C:\\\\Data\\\\Test\""), "ok");
  EXPECT_TRUE(fs::is_regular_file(Root + "Data/Test.sta"));
  EXPECT_EQ(Ask("MMEMory.LOAD.STATe = \"C:\\\\Data\\\\Test\""), "ok");
  EXPECT_EQ(Ask("MMEMory.STORe.IMAGe = \"/shots/Screen\""), "ok");
  EXPECT_TRUE(fs::is_regular_file(Root + "shots/Screen.bmp"));

  // A climb that stays inside is taken back.
  EXPECT_EQ(Ask("MMEMory.STORe.CKIT(1) = \"a\\\\..\\\\kit\""), "ok");
  EXPECT_TRUE(fs::is_regular_file(Root + "kit"));
  EXPECT_FALSE(fs::exists(Root + "a"));
  EXPECT_EQ(Outcome("MMEMory.LOAD.SEGMent = \"nothing\""), "256 File name not found: \"" + Root + "nothing\"");
}

TEST_F(MemoryMembers, FolderCopyAndDelete) {
  fs::create_directories(Root + "there");
  WriteBytes(Root + "file", "f");
  const std::pair<std::string, std::string> folders[] = {
      {"\"there\"", "ok"},          {"\"new\"", "ok"},   {"\"/missing/child\"", "200 Execution error"},
      {"\"file\"", "200 Execution error"},
  };
  for (const auto& [name, expected] : folders) EXPECT_EQ(Outcome("MMEMory.MDIRectory = " + name), expected) << name;
  EXPECT_TRUE(fs::is_directory(Root + "new"));
  EXPECT_FALSE(fs::exists(Root + "missing"));

  WriteBytes(Root + "src", "new bytes");
  WriteBytes(Root + "dst", "old");
  EXPECT_EQ(Ask("MMEMory.COPY(\"src\", \"C:\\\\dst\")"), "ok");
  EXPECT_EQ(ReadFileBytes(Root + "dst"), "new bytes");
  // No box waits for an operator: it would hold every other client of the bus.
  EXPECT_TRUE(Program.Notifier.Boxes.empty());

  // A source that is missing or a folder: 200, no box, the target as it was.
  for (const char* src : {"\"nothing\"", "\"there\""}) {
    EXPECT_EQ(Outcome(std::string("MMEMory.COPY(") + src + ", \"dst\")"), "200 Execution error") << src;
  }
  // A target that cannot be written: the file error with its cause.
  EXPECT_NE(Outcome("MMEMory.COPY(\"src\", \"/missing/dst\")").find(std::strerror(ENOENT)), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Root + "dst"), "new bytes");
  EXPECT_TRUE(Program.Notifier.Boxes.empty());

  EXPECT_EQ(Ask("MMEMory.DELete(\"dst\")"), "ok");
  EXPECT_FALSE(fs::exists(Root + "dst"));
  EXPECT_EQ(Ask("MMEMory.DELete(\"dst\")"), "ok");
  EXPECT_EQ(Ask("MMEMory.DELete(\"there\")"), "ok");
  EXPECT_TRUE(fs::is_directory(Root + "there"));
}

// Links in the data folder: one to a folder outside, one to a file outside, and one that
// stays inside. Through the first two every file member is refused and nothing outside is
// written, read or deleted; through the third each works as on a plain folder.
TEST_F(MemoryMembers, LinksLeadingOutOfTheRootAreRefused) {
  TTempDir outside;
  Trace().LimitLine->InsertSegment(0);
  ASSERT_EQ(Ask("MMEMory.STORe.STYPe = \"STAT\""), "ok");
  // Valid files outside, so a load that got through would show.
  ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"/valid.sta\""), "ok");
  const std::string valid = *ReadFileBytes(Root + "valid.sta");
  fs::remove(Root + "valid.sta");
  WriteBytes(outside.Path("out.dat"), valid);
  WriteBytes(outside.Path("x.dat"), valid);
  fs::create_directories(Root + "sub");
  fs::create_symlink(outside.Path(""), Root + "away");
  fs::create_symlink(outside.Path("out.dat"), Root + "out.dat");
  fs::create_symlink("sub", Root + "inner");
  WriteBytes(Root + "src.dat", valid);
  const std::vector<std::string> outsideBefore = Snapshot(outside.Path(""));

  const char* const members[] = {
      "MMEMory.STORe.STATe = %",  "MMEMory.STORe.LIMit = %",    "MMEMory.STORe.RLIMit = %",
      "MMEMory.STORe.SEGMent = %", "MMEMory.STORe.FDATa = %",   "MMEMory.STORe.SNP.DATA = %",
      "MMEMory.STORe.IMAGe = %",  "MMEMory.STORe.CKIT(1) = %",  "MMEMory.STORe.PLOSs(1) = %",
      "MMEMory.LOAD.STATe = %",   "MMEMory.LOAD.LIMit = %",     "MMEMory.LOAD.RLIMit = %",
      "MMEMory.LOAD.SEGMent = %", "MMEMory.LOAD.CKIT(1) = %",   "MMEMory.LOAD.PLOSs(1) = %",
      "MMEMory.DELete(%)",        "MMEMory.COPY(\"src.dat\", %)", "MMEMory.COPY(%, \"copy.dat\")",
      "CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = %",
      "MMEMory.MDIRectory = %",
  };
  auto with = [](std::string pattern, const std::string& name) {
    return pattern.replace(pattern.find('%'), 1, Quoted(name));
  };
  for (const char* member : members) {
    const bool folderMember = std::string(member).find("MDIR") != std::string::npos;
    for (const char* name : {"away/x.dat", "C:\\away\\new\\", "/out.dat", "away/../away/x.dat"}) {
      const std::string call = with(member, folderMember && std::string(name) == "/out.dat" ? "away/d" : name);
      SCOPED_TRACE(call);
      EXPECT_EQ(Outcome(call), "200 Execution error");
    }
    for (const char* name : {"inner/in.dat", "C:\\inner\\in.dat"}) {
      const std::string call = with(member, folderMember ? std::string(name) + "d" : std::string(name));
      SCOPED_TRACE(call);
      WriteBytes(Root + "sub/in.dat", valid);
      // Not refused for its name; a table load may refuse the state's content.
      EXPECT_NE(Outcome(call), "200 Execution error");
    }
  }
  EXPECT_EQ(Snapshot(outside.Path("")), outsideBefore);
  EXPECT_TRUE(fs::is_directory(Root + "sub/in.datd"));
  EXPECT_TRUE(fs::is_regular_file(Root + "copy.dat"));
}

// Every change the kernel reports in a folder (opened, read, written, made, moved or
// removed in it), from now on: the events queue as the steps happen, so reading them
// right after a call misses none.
class TFolderWatch {
 public:
  explicit TFolderWatch(const std::string& folder) : Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(Fd, folder.c_str(),
                      IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~TFolderWatch() { close(Fd); }
  int Events() {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(Fd, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        ++count;
    return count;
  }

 private:
  int Fd;
};

// The swap at the moment between a member's check of a name and its first file step: the
// checked folder "sub" becomes a link to a folder outside the root. No file member may
// then open, read, write, make or remove anything outside, with openat2, with openat2
// refused by a sandbox (EPERM) and with the component walk; swapped for a link that stays
// inside, every member still works.
TEST_F(MemoryMembers, ALinkSwappedInAfterTheCheckLeadsNowhere) {
  TTempDir outside;
  Trace().LimitLine->InsertSegment(0);
  ASSERT_EQ(Ask("MMEMory.STORe.STYPe = \"STAT\""), "ok");
  ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"/valid.sta\""), "ok");
  const std::string valid = *ReadFileBytes(Root + "valid.sta");
  WriteBytes(outside.Path("x.dat"), valid);
  WriteBytes(Root + "src.dat", valid);
  fs::create_directories(Root + "other");
  const char* const calls[] = {
      "MMEMory.STORe.STATe = \"sub/x.dat\"",  "MMEMory.STORe.LIMit = \"sub/x.dat\"",
      "MMEMory.STORe.RLIMit = \"sub/x.dat\"", "MMEMory.STORe.SEGMent = \"sub/x.dat\"",
      "MMEMory.STORe.FDATa = \"sub/x.dat\"",  "MMEMory.STORe.SNP.DATA = \"sub/x.dat\"",
      "MMEMory.STORe.IMAGe = \"sub/x.dat\"",  "MMEMory.STORe.CKIT(1) = \"sub/x.dat\"",
      "MMEMory.STORe.PLOSs(1) = \"sub/x.dat\"", "MMEMory.LOAD.STATe = \"sub/x.dat\"",
      "MMEMory.LOAD.LIMit = \"sub/x.dat\"",   "MMEMory.LOAD.RLIMit = \"sub/x.dat\"",
      "MMEMory.LOAD.SEGMent = \"sub/x.dat\"", "MMEMory.LOAD.CKIT(1) = \"sub/x.dat\"",
      "MMEMory.LOAD.PLOSs(1) = \"sub/x.dat\"", "MMEMory.DELete(\"sub/x.dat\")",
      "MMEMory.COPY(\"src.dat\", \"sub/x.dat\")", "MMEMory.COPY(\"sub/x.dat\", \"copy.dat\")",
      "MMEMory.MDIRectory = \"sub/made\"",
      "CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"sub/x.dat\"",
  };
  std::string swapTo;
  bool swapped = false;
  TFileFaults faults;
  faults.Inject = [&](TFileStep, const std::string& path) {
    if (!swapped && path.find("/sub/") != std::string::npos) {
      swapped = true;
      fs::rename(Root + "sub", Root + "sub.checked");
      fs::create_directory_symlink(swapTo, Root + "sub");
    }
    return 0;
  };
  enum class TResolve { Kernel, Refused, Walk };
  for (const TResolve resolve : {TResolve::Kernel, TResolve::Refused, TResolve::Walk}) {
    UseComponentWalkForRemoteNames(resolve == TResolve::Walk);
    AnswerOpenat2With(resolve == TResolve::Refused ? EPERM : 0);
    for (const bool out : {true, false}) {
      swapTo = out ? outside.Path("") : std::string("other");
      for (const char* call : calls) {
        SCOPED_TRACE(std::string(call) + (out ? " out" : " in") + " mode " + std::to_string(static_cast<int>(resolve)));
        fs::create_directories(Root + "sub");
        WriteBytes(Root + "sub/x.dat", valid);
        WriteBytes(Root + "other/x.dat", valid);
        WriteBytes(outside.Path("x.dat"), valid);
        TFolderWatch watch(outside.Path(""));
        swapped = false;
        TAppContext::Instance().Attach<TFileFaults>(&faults);
        const std::string outcome = Outcome(call);
        TAppContext::Instance().Attach<TFileFaults>(nullptr);
        EXPECT_TRUE(swapped);
        EXPECT_EQ(watch.Events(), 0) << outcome;
        if (!out) {
          // The table, kit and fixture loads read the state inside and refuse it for its
          // content, not for its name.
          const std::string text = call;
          const bool tableLoad = (text.find("LOAD.") != std::string::npos && text.find("LOAD.STATe") == std::string::npos) ||
                                 text.find("FILename") != std::string::npos;
          if (tableLoad) {
            EXPECT_EQ(outcome.rfind("200 Execution error: ", 0), 0u) << outcome;
          } else {
            EXPECT_EQ(outcome, "ok");
          }
        }
        fs::remove(Root + "sub");
        fs::rename(Root + "sub.checked", Root + "sub");
      }
    }
  }
  AnswerOpenat2With(0);
  UseComponentWalkForRemoteNames(false);
  EXPECT_EQ(ReadFileBytes(outside.Path("x.dat")), valid);
  EXPECT_TRUE(fs::is_directory(Root + "other/made"));
  EXPECT_FALSE(fs::exists(outside.Path("made")));
}

TEST_F(MemoryMembers, IndexesAreCheckedFirstAndThePowerCalPortComesBack) {
  const std::vector<std::string> before = Snapshot(Root);
  for (const char* put : {"MMEMory.STORe.CKIT(12) = \"k\"", "MMEMory.LOAD.CKIT(0) = \"k\"",
                          "MMEMory.STORe.PLOSs(3) = \"p\"", "MMEMory.LOAD.PLOSs(-2147483648) = \"p\"",
                          "MMEMory.STORe.PLOSs(3) = \"..\\\\x\""}) {
    EXPECT_EQ(Outcome(put), "114 Header suffix out of range") << put;
  }
  EXPECT_EQ(Snapshot(Root), before);

  EXPECT_EQ(Ask("MMEMory.STORe.CKIT(11) = \"kit11\""), "ok");
  EXPECT_TRUE(fs::is_regular_file(Root + "kit11"));
  EXPECT_EQ(Ask("MMEMory.LOAD.CKIT(11) = \"kit11\""), "ok");

  CalData().SetPowerCalPort(0);
  CalData().LossCompen[1]->InsertPoint(0);
  EXPECT_EQ(Ask("MMEMory.STORe.PLOSs(2) = \"loss2\""), "ok");
  EXPECT_EQ(Ask("MMEMory.LOAD.PLOSs(2) = \"loss2\""), "ok");
  EXPECT_EQ(CalData().PowerCalPort, 0);
  EXPECT_EQ(Outcome("MMEMory.LOAD.PLOSs(2) = \"none\"").substr(0, 4), "256 ");
  EXPECT_EQ(CalData().PowerCalPort, 0);

  // A save that fails part-way through the file layer: the file error, the port restored.
  TFileFaults faults;
  faults.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  const std::string failed = Outcome("MMEMory.STORe.PLOSs(2) = \"loss3\"");
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_NE(failed, "ok");
  EXPECT_FALSE(fs::exists(Root + "loss3"));
  EXPECT_EQ(CalData().PowerCalPort, 0);
}

// On a full disk every save answers as the state save does: the file error naming the
// file and the cause, and the older file stays.
TEST_F(MemoryMembers, FailedWritesNameTheirCauseAsTheStateSaveDoes) {
  WriteBytes(Root + "src", "new bytes");
  WriteBytes(Root + "dst", "old");
  Trace().LimitLine->InsertSegment(0);
  ASSERT_EQ(Ask("MMEMory.STORe.STYPe = \"STAT\""), "ok");
  TFileFaults faults;
  faults.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  const std::pair<std::string, std::string> saves[] = {
      {"MMEMory.STORe.STATe = \"st\"", Root + "State/st.sta"},
      {"MMEMory.STORe.LIMit = \"lim\"", Root + "lim"},
      {"MMEMory.STORe.SNP.DATA = \"out.s2p\"", Root + "out.s2p"},
      {"MMEMory.STORe.FDATa = \"out.txt\"", Root + "out.txt"},
      {"MMEMory.COPY(\"src\", \"dst\")", Root + "dst"},
  };
  for (const auto& [command, path] : saves) {
    SCOPED_TRACE(command);
    const std::string outcome = Outcome(command);
    EXPECT_EQ(outcome.substr(0, 2), "0 ");
    EXPECT_NE(outcome.find("\"" + path + "\""), std::string::npos) << outcome;
    EXPECT_NE(outcome.find(std::strerror(ENOSPC)), std::string::npos) << outcome;
  }
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_FALSE(fs::exists(Root + "out.s2p"));
  EXPECT_FALSE(fs::exists(Root + "out.txt"));
  EXPECT_EQ(ReadFileBytes(Root + "dst"), "old");
  EXPECT_EQ(Outcome("MMEMory.STORe.SNP.DATA = \"/sub/out.s2p\"").substr(0, 2), "0 ");
  // An unknown format is no file error.
  Program.Model->TouchFormat = 7;
  EXPECT_EQ(Outcome("MMEMory.STORe.SNP.DATA = \"out.s2p\""), "200 Execution error");
  Program.Model->TouchFormat = 0;
  // Remote control is never held up by a box, also for a file with unmeasured columns:
  // the reply names them.
  Program.Notifier.Messages.clear();
  Program.Notifier.Boxes.clear();
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.DATA = \"out.s2p\""), "ok \"Not measured, written as zeros: S11, S21, S12, S22\"");
  EXPECT_TRUE(Program.Notifier.Messages.empty());
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
  EXPECT_EQ(Ask("MMEMory.STORe.FDATa = \"out.txt\""), "ok");
  EXPECT_TRUE(fs::is_regular_file(Root + "out.s2p"));
  EXPECT_TRUE(fs::is_regular_file(Root + "out.txt"));
}

TEST_F(MemoryMembers, KeywordsOfTouchstoneSaveTypeAndRegisters) {
  TMain& main = *Program.Model;
  EXPECT_EQ(Outcome("MMEMory.STORe.SNP.TYPE.S1P = 3"), "222 Data out of range");
  EXPECT_EQ(Outcome("MMEMory.STORe.SNP.TYPE.S1P = 0"), "222 Data out of range");
  EXPECT_EQ(main.TouchType, 1);
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.TYPE.S1P = 2"), "ok");
  EXPECT_EQ(main.TouchType, 0);
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.TYPE.S2P = \"anything\""), "ok");
  EXPECT_EQ(main.TouchType, 1);
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.TYPE.S1P ?"), "2");
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.TYPE.S2P ?"), FormatPathValue(Variant(std::vector<double>{1, 2})));

  EXPECT_EQ(Ask("MMEMory.STORe.SNP.FORMat = \"ma\""), "ok");
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.FORMat ?"), "\"MA\"");
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.FORMat = \"MAG\""), "ok");
  EXPECT_EQ(Ask("MMEMory.STORe.SNP.FORMat = \"d\""), "ok");
  EXPECT_EQ(main.TouchFormat, 1);

  EXPECT_EQ(Ask("MMEMory.STORe.STYPe = \"cst\""), "ok");
  EXPECT_EQ(Ask("MMEMory.STORe.STYPe ?"), "\"CST\"");
  EXPECT_EQ(Outcome("MMEMory.STORe.STYPe = \"x\""), "205 Invalid save type specifier");
  EXPECT_EQ(Ask("MMEMory.STORe.STYPe ?"), "\"CST\"");

  TChannelStore& store = *ChannelStore;
  EXPECT_EQ(Outcome("MMEMory.STORe.CHANnel.STATe = \"AB\""), "224 Illegal parameter value");
  for (int i = 0; i < TChannelStore::RegisterCount; ++i) EXPECT_FALSE(store.IsOccupied(i));
  EXPECT_EQ(Ask("MMEMory.STORe.CHANnel.STATe = \"b\""), "ok");
  EXPECT_TRUE(store.IsOccupied(1));
  EXPECT_FALSE(store.IsOccupied(0));
  EXPECT_EQ(Ask("MMEMory.LOAD.CHANnel.STATe = \"B\""), "ok");
  EXPECT_EQ(Ask("MMEMory.STORe.CHANnel.CLEar()"), "ok");
  EXPECT_FALSE(store.IsOccupied(1));
}

class TCountingPreviewer : public TPreviewerBase {
 public:
  void ShowPreview(const TScreenImage&) override { ++Shown; }
  void PrintNow(const TScreenImage&) override { ++Printed; }
  int Shown = 0;
  int Printed = 0;
};

TEST_F(MemoryMembers, HardCopyOptionsAndPrinting) {
  TCountingPreviewer previewer;
  TAppContext::Instance().Attach<TPreviewerBase>(&previewer);
  EXPECT_EQ(Ask("HCOPy.IMMediate()"), "ok");
  EXPECT_EQ(previewer.Printed, 1);
  EXPECT_EQ(previewer.Shown, 0);
  EXPECT_EQ(Ask("HCOPy.ABORt()"), "ok");
  TAppContext::Instance().Attach<TPreviewerBase>(nullptr);

  const std::string image = Ask("HCOPy.IMAGe ?");
  EXPECT_EQ(Ask("HCOPy.IMAGe = \"x\""), "ok");
  EXPECT_EQ(Ask("HCOPy.IMAGe ?"), image);
  const std::string paint = Ask("HCOPy.PAINt ?");
  EXPECT_EQ(Ask("HCOPy.PAINt = \"x\""), "ok");
  EXPECT_EQ(Ask("HCOPy.PAINt ?"), paint);
  // The headless model has no print keys: the options are taken and read back as off.
  for (const char* put : {"HCOPy.DATE.STAMp = 1", "HCOPy.IMAGe = \"inverted\"", "HCOPy.PAINt = \"gray\""})
    EXPECT_EQ(Ask(put), "ok") << put;
  EXPECT_EQ(Ask("HCOPy.IMAGe ?"), "\"NORM\"");
  EXPECT_EQ(Ask("HCOPy.DATE.STAMp ?"), "0");
}

// The print options live in the print keys' check marks: with keys on the frame, each put
// reads back through its get, a text that begins with no keyword changes nothing, and one
// palette key stays checked.
TEST_F(MemoryMembers, HardCopyOptionsReadBackWhatWasSet) {
  TFakeSoftKeys keys;
  Program.Frame.SoftKeys = &keys;
  keys.SetChecked(KeyId::btPrintInverted, true);
  keys.SetChecked(KeyId::btPrintTime, true);
  keys.SetChecked(KeyId::btPrintBlackWhite, true);
  EXPECT_EQ(Ask("HCOPy.IMAGe ?"), "\"INV\"");
  EXPECT_EQ(Ask("HCOPy.PAINt ?"), "\"BW\"");
  EXPECT_EQ(Ask("HCOPy.DATE.STAMp ?"), "1");

  struct Row {
    const char* Put;
    const char* Get;
    const char* Expected;
  };
  const std::vector<Row> rows = {
      {"HCOPy.IMAGe = \"norm\"", "HCOPy.IMAGe ?", "\"NORM\""},
      {"HCOPy.IMAGe = \"IN\"", "HCOPy.IMAGe ?", "\"NORM\""},
      {"HCOPy.IMAGe = \"Inverted\"", "HCOPy.IMAGe ?", "\"INV\""},
      {"HCOPy.IMAGe = \"\"", "HCOPy.IMAGe ?", "\"INV\""},
      {"HCOPy.IMAGe = \" NORM\"", "HCOPy.IMAGe ?", "\"INV\""},
      {"HCOPy.PAINt = \"col\"", "HCOPy.PAINt ?", "\"COL\""},
      {"HCOPy.PAINt = \"gray\"", "HCOPy.PAINt ?", "\"GRAY\""},
      {"HCOPy.PAINt = \"Grey\"", "HCOPy.PAINt ?", "\"GRAY\""},
      {"HCOPy.PAINt = \"bw\"", "HCOPy.PAINt ?", "\"BW\""},
      {"HCOPy.PAINt = \"Color\"", "HCOPy.PAINt ?", "\"COL\""},
      {"HCOPy.PAINt = \"B\"", "HCOPy.PAINt ?", "\"COL\""},
      {"HCOPy.PAINt = \"\"", "HCOPy.PAINt ?", "\"COL\""},
      {"HCOPy.PAINt = \"GRAYSCALE\"", "HCOPy.PAINt ?", "\"GRAY\""},
      {"HCOPy.DATE.STAMp = 0", "HCOPy.DATE.STAMp ?", "0"},
      {"HCOPy.DATE.STAMp = 1", "HCOPy.DATE.STAMp ?", "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Put);
    EXPECT_EQ(Ask(row.Put), "ok");
    EXPECT_EQ(Ask(row.Get), row.Expected);
    const int palettes = int(keys.Checked(KeyId::btPrintColorColor)) + int(keys.Checked(KeyId::btPrintGrayScale)) +
                         int(keys.Checked(KeyId::btPrintBlackWhite));
    EXPECT_EQ(palettes, 1);
  }
  // The keys are what printing reads: the options set remotely are the operator's too.
  EXPECT_EQ(Program.Model->PrintPalette(), TPrintPalette::Gray);
  EXPECT_TRUE(keys.Checked(KeyId::btPrintInverted));
  EXPECT_TRUE(keys.Checked(KeyId::btPrintTime));

  // No palette key checked: an empty text.
  for (KeyId key : {KeyId::btPrintColorColor, KeyId::btPrintGrayScale, KeyId::btPrintBlackWhite})
    keys.SetChecked(key, false);
  EXPECT_EQ(Ask("HCOPy.PAINt ?"), "\"\"");
  Program.Frame.SoftKeys = nullptr;
}


// An empty name: a recall finds no file and is refused as a missing name, changing
// nothing (a script whose name variable is empty keeps its set-up; the preset is
// SYSTem.PRESet); a save names the data folder itself and fails with the file error,
// writing no file anywhere.
TEST_F(MemoryMembers, EmptyNamesAreRefusedToRecallAndFailToSave) {
  TScanRange& range = *Program.Channel(0).Range;
  const int points = range.Count();
  range.SetPoints(51);
  ASSERT_EQ(Ask("MMEMory.STORe.STYPe = \"STAT\""), "ok");
  EXPECT_EQ(Outcome("MMEMory.LOAD.STATe = \"\""), "256 File name not found: \"\"");
  EXPECT_EQ(range.Count(), 51);
  EXPECT_EQ(Program.Model->SaveType, 0);
  EXPECT_TRUE(Program.Notifier.Messages.empty());
  EXPECT_EQ(Ask("SYSTem.PRESet()"), "ok");
  EXPECT_EQ(range.Count(), points);
  EXPECT_EQ(Program.Model->SaveType, 1);

  Trace().LimitLine->InsertSegment(0);
  const std::pair<const char*, const char*> saves[] = {
      {"MMEMory.STORe.STATe = \"\"", "0 "},      {"MMEMory.STORe.IMAGe = \"\"", "0 "},
      {"MMEMory.STORe.LIMit = \"\"", "0 "},      {"MMEMory.STORe.CKIT(1) = \"\"", "0 "},
      {"MMEMory.STORe.FDATa = \"\"", "0 "},      {"MMEMory.STORe.SNP.DATA = \"\"", "0 "},
  };
  for (const auto& [put, code] : saves) {
    SCOPED_TRACE(put);
    EXPECT_EQ(Outcome(put).rfind(code, 0), 0u) << Outcome(put);
  }
  for (const auto& e : fs::recursive_directory_iterator(Root)) EXPECT_FALSE(e.is_regular_file()) << e.path();
  EXPECT_TRUE(fs::is_directory(Root));
}

// A recall by a name with no file (a mistyped name, a folder) is refused with the
// file-name error naming the file it looked for, and changes nothing; a state saved right
// after a preset is an empty file whose recall brings every default back.
TEST_F(MemoryMembers, ARecallOfANameWithNoFileIsRefusedAndChangesNothing) {
  TScanRange& range = *Program.Channel(0).Range;
  range.SetPoints(401);
  TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullOnePort, range.SweepView());
  for (int i = 0; i < terms->Count(); ++i) terms->Point(i).Term1 = {1, 0};
  range.SetCorrRange(0, std::move(terms));
  range.SetCorrectionEnabled(true);
  ASSERT_EQ(Ask("MMEMory.STORe.STYPe = \"STAT\""), "ok");
  fs::create_directories(Root + "State/folder.sta");
  fs::create_directories(Root + "Data");
  const std::pair<const char*, std::string> names[] = {
      {"typo", Root + "State/typo.sta"},
      {"C:\\\\Data\\\\typo", Root + "Data/typo.sta"},
      {"folder.sta", Root + "State/folder.sta"},
  };
  for (const auto& [name, path] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Outcome(std::string("MMEMory.LOAD.STATe = \"") + name + "\""),
              "256 File name not found: \"" + path + "\"");
    EXPECT_EQ(range.Count(), 401);
    EXPECT_TRUE(range.HasPathCorrection(0));
    EXPECT_TRUE(range.CorrectionEnabled);
    EXPECT_EQ(Program.Model->SaveType, 0);
  }
  EXPECT_FALSE(fs::exists(Root + "State/typo.sta"));
  EXPECT_TRUE(Program.Notifier.Messages.empty());

  ASSERT_EQ(Ask("SYSTem.PRESet()"), "ok");
  EXPECT_EQ(Ask("MMEMory.STORe.STATe = \"blank\""), "ok");
  ASSERT_TRUE(fs::is_regular_file(Root + "State/blank.sta"));
  EXPECT_EQ(fs::file_size(Root + "State/blank.sta"), 0u);
  range.SetPoints(401);
  ASSERT_EQ(Ask("MMEMory.STORe.STYPe = \"STAT\""), "ok");
  EXPECT_EQ(Ask("MMEMory.LOAD.STATe = \"blank\""), "ok");
  EXPECT_EQ(range.Count(), 201);
  EXPECT_EQ(Program.Model->SaveType, 1);
}

// A state file there when anything looks, gone when the recall opens it: the read's own
// answer refuses it as a missing name, and the points and the calibration stay.
TEST_F(MemoryMembers, ARecallWhoseFileVanishesBeforeTheReadIsRefused) {
  TScanRange& range = *Program.Channel(0).Range;
  ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"rotated\""), "ok");
  const std::string path = Root + "State/rotated.sta";
  ASSERT_TRUE(fs::is_regular_file(path));
  range.SetPoints(401);
  TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullOnePort, range.SweepView());
  for (int i = 0; i < terms->Count(); ++i) terms->Point(i).Term1 = {1, 0};
  range.SetCorrRange(0, std::move(terms));
  range.SetCorrectionEnabled(true);
  TFileFaults faults;
  faults.Inject = [](TFileStep step, const std::string& at) {
    return step == TFileStep::Open && at.find("rotated.sta") != std::string::npos ? ENOENT : 0;
  };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  EXPECT_EQ(Outcome("MMEMory.LOAD.STATe = \"rotated\""), "256 File name not found: \"" + path + "\"");
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_EQ(range.Count(), 401);
  EXPECT_TRUE(range.HasPathCorrection(0));
  EXPECT_TRUE(range.CorrectionEnabled);
  EXPECT_TRUE(Program.Notifier.Messages.empty());
}

TEST(MemoryMembersContract, EveryMemberOfTheFileAndPrintNodesIsBuilt) {
  const TContract& contract = TContract::Get();
  const TMemberTable& table = TMemberTable::Program();
  for (const char* name : {"ISCPI_MMEMory", "ISCPI_MMEMory_LOAD", "ISCPI_MMEMory_LOAD_CHANnel", "ISCPI_MMEMory_STORe",
                           "ISCPI_MMEMory_STORe_CHANnel", "ISCPI_MMEMory_STORe_SNP", "ISCPI_MMEMory_STORe_SNP_TYPE",
                           "ISCPI_HCOPy", "ISCPI_HCOPy_DATE"}) {
    const int iface = contract.FindInterface(name);
    ASSERT_NE(iface, NoInterface) << name;
    for (int m : contract.Interfaces[static_cast<std::size_t>(iface)].Members)
      EXPECT_NE(table.Find(m), nullptr) << name << "." << contract.Members[static_cast<std::size_t>(m)].Name;
  }
}

}  // namespace

namespace kvezo_memory_bounds_test {

// A sparse file one byte over each reader's bound is refused before a byte of it is read,
// the message naming both sizes: the execution error with that reason of the state, table,
// kit and fixture loads, the file error of a copy.
TEST_F(MemoryMembers, FilesOverTheirReadersBoundAreRefusedUnread) {
  struct Row {
    const char* Call;
    const char* File;
    std::uint64_t Bound;
  };
  const Row rows[] = {
      {"MMEMory.LOAD.STATe = \"/big.sta\"", "big.sta", MaxStateFileBytes},
      {"MMEMory.LOAD.LIMit = \"/big.lim\"", "big.lim", MaxLimitTableFileBytes},
      {"MMEMory.LOAD.RLIMit = \"/big.rlim\"", "big.rlim", MaxRippleTableFileBytes},
      {"MMEMory.LOAD.SEGMent = \"/big.seg\"", "big.seg", MaxSegmentTableFileBytes},
      {"MMEMory.LOAD.CKIT(1) = \"/big.ckit\"", "big.ckit", MaxCalKitFileBytes},
      {"MMEMory.LOAD.PLOSs(1) = \"/big.loss\"", "big.loss", MaxLossTableFileBytes},
      {"MMEMory.COPY(\"/big.dat\", \"/copy.dat\")", "big.dat", MaxCopiedFileBytes},
      {"CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"/big.s2p\"", "big.s2p",
       MaxTouchstoneFileBytes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Call);
    const std::string path = Root + row.File;
    WriteBytes(path, "");
    fs::resize_file(path, row.Bound + 1);
    auto faults = std::make_unique<TFileFaults>();
    const TFileFaults& counted = *faults;
    TAppContext::Instance().Install(std::move(faults));
    const std::string outcome = Outcome(row.Call);
    EXPECT_EQ(counted.BytesRead, 0u);
    const std::string reason = "Cannot read file \"" + path + "\": the file holds " + std::to_string(row.Bound + 1) +
                               " bytes, more than the " + std::to_string(row.Bound) + " bytes this kind of file may hold";
    const bool load = std::string(row.Call).find("COPY") == std::string::npos;
    EXPECT_EQ(outcome, (load ? "200 Execution error: " : "0 ") + reason);
    if (std::string(row.File) == "big.s2p") {
      EXPECT_EQ(Ask("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename ?"), "\"\"");
    }
    TAppContext::Instance().Install(std::unique_ptr<TFileFaults>());
    // A file of the bound's size passes the size check: its first read is where it fails
    // here, and the cause is the read's, not the size.
    {
      fs::resize_file(path, row.Bound);
      TFileFaults failingRead;
      failingRead.Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Read ? EIO : 0; };
      TAppContext::Instance().Attach<TFileFaults>(&failingRead);
      const std::string below = Outcome(row.Call);
      TAppContext::Instance().Attach<TFileFaults>(nullptr);
      EXPECT_NE(below.find(std::strerror(EIO)), std::string::npos) << below;
      EXPECT_EQ(below.find("more than the"), std::string::npos) << below;
    }
    fs::remove(path);
  }
  EXPECT_FALSE(fs::exists(Root + "copy.dat"));
}

// The program never writes a state its recall would refuse: a save whose file would pass
// the state bound is refused with both sizes named, for a client and for the operator, and
// the old file stays; a state of the bound's size is saved. The size is reached through the
// seam that counts extra bytes, not by building hundreds of megabytes.
TEST_F(MemoryMembers, AStateOverTheBoundIsRefusedAtSaveAndTheOldFileKept) {
  Trace().LimitLine->InsertSegment(0);  // a state with content, whose size counts
  ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"probe\""), "ok");
  const std::string probe = Root + "State/probe.sta";
  const std::uint64_t size = fs::file_size(probe);
  const std::string path = Root + "State/st.sta";
  WriteBytes(path, "old state");
  TFileFaults faults;
  faults.BoundedSaveExtraBytes = MaxStateFileBytes - size + 1;
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  const std::string refusal = "Cannot write file \"" + path + "\": the file would hold " +
                              std::to_string(MaxStateFileBytes + 1) + " bytes, more than the " +
                              std::to_string(MaxStateFileBytes) + " bytes this kind of file may hold";
  EXPECT_EQ(Outcome("MMEMory.STORe.STATe = \"st\""), "0 " + refusal);
  EXPECT_EQ(ReadFileBytes(path), "old state");
  Program.Notifier.Boxes.clear();
  EXPECT_FALSE(Program.Model->SaveStateFile("st", false));
  ASSERT_EQ(Program.Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Program.Notifier.Boxes[0].Caption, "Save Refused");
  EXPECT_EQ(Program.Notifier.Boxes[0].Text, refusal);
  EXPECT_EQ(ReadFileBytes(path), "old state");

  faults.BoundedSaveExtraBytes -= 1;
  EXPECT_EQ(Ask("MMEMory.STORe.STATe = \"st\""), "ok");
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(probe));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Root + "State")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"probe.sta", "st.sta"})) << "no temporary file is left";
}

// A two-port file of 200,001 points from another tool, wider than the program writes and
// larger than a sweep's own files (some 41 MiB), loads as a fixture network whole.
TEST_F(MemoryMembers, ATwoHundredThousandPointFixtureFileLoads) {
  constexpr int points = 200001;
  const std::string path = Root + "wide.s2p";
  {
    std::string text = "! S-parameters of a long line, another tool's export\n# Hz S RI R 50\n";
    text.reserve(points * 220u);
    char line[512];
    for (int i = 0; i < points; ++i) {
      const double f = 1.0e6 + 4.0e4 * i, phase = 1e-7 * f;
      const double v[8] = {0.1 * std::cos(phase),  0.1 * std::sin(phase),  0.9 * std::cos(-phase), 0.9 * std::sin(-phase),
                           0.9 * std::cos(-phase), 0.9 * std::sin(-phase), 0.2 * std::cos(2 * phase), -0.2 * std::sin(phase)};
      int n = std::snprintf(line, sizeof line, "%.16e", f);
      for (double x : v) n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "\t% .16e", x);
      text.append(line, static_cast<std::size_t>(n)).append("\n");
    }
    WriteBytes(path, text);
  }
  const std::uint64_t size = fs::file_size(path);
  EXPECT_GT(size, 40 * MiB);
  EXPECT_LT(size, MaxTouchstoneFileBytes);
  const std::string node = "CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(2).USER.FILename";
  ASSERT_EQ(Ask(node + " = \"/wide.s2p\""), "ok");
  EXPECT_EQ(Ask(node + " ?"), "\"/wide.s2p\"");
  const TFixtParam& network = NodeRange(ActiveNode()).DeembNetwork[1];
  ASSERT_EQ(network.Frequencies.size(), static_cast<std::size_t>(points));
  EXPECT_EQ(network.Frequencies.front(), 1.0e6);
  EXPECT_EQ(network.Frequencies.back(), 1.0e6 + 4.0e4 * (points - 1));
  EXPECT_NEAR(network.S21.back().Abs(), 0.9, 1e-12);
}

// A client learns what the operator is told of an export with columns of zeros: the reply
// carries the same note (the bridge passes none on, so SCPI has only the titles in the
// file), and nobody is shown a box.
TEST_F(MemoryMembers, AnExportWithUnmeasuredColumnsSaysWhichOnesInItsReply) {
  TScanRange& range = NodeRange(ActiveNode());
  range.CurrentData = {1, 1, 0, 0};  // as after a sweep of port 1 alone
  Program.Notifier.Messages.clear();
  Program.Notifier.Boxes.clear();
  struct Row {
    const char* Type;
    const char* File;
    const char* Reply;
    const char* Titles;  // what line 4 holds
  };
  const Row rows[] = {
      {"MMEMory.STORe.SNP.TYPE.S2P = 0", "a.s2p", "ok \"Not measured, written as zeros: S12, S22\"",
       "S12: Re/Im (not measured)"},
      {"MMEMory.STORe.SNP.TYPE.S1P = 2", "b.s1p", "ok \"Not measured, written as zeros: S22\"",
       "S22: Re/Im (not measured)"},
      {"MMEMory.STORe.SNP.TYPE.S1P = 1", "c.s1p", "ok", "S11: Re/Im"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Type);
    ASSERT_EQ(Ask(row.Type), "ok");
    EXPECT_EQ(Ask(std::string("MMEMory.STORe.SNP.DATA = \"") + row.File + "\""), row.Reply);
    const std::string text = ReadFileBytes(Root + row.File).value_or("");
    std::size_t line4 = 0;
    for (int k = 0; k < 3; ++k) line4 = text.find("\r\n", line4) + 2;
    EXPECT_NE(text.substr(line4, text.find("\r\n", line4) - line4).find(row.Titles), std::string::npos) << text;
  }
  ASSERT_EQ(Ask("MMEMory.STORe.SNP.TYPE.S1P = 2"), "ok");
  EXPECT_EQ(Call("MMEMory.STORe.SNP.DATA = \"b.s1p\"").Message, "Not measured, written as zeros: S22");
  range.CurrentData = {1, 1, 1, 1};
  EXPECT_EQ(Call("MMEMory.STORe.SNP.DATA = \"b.s1p\"").Message, "");
  EXPECT_TRUE(Program.Notifier.Messages.empty());
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
}

// A limit table of 10^5 rows, as the program writes it, stays within the bound and loads.
TEST_F(MemoryMembers, ALimitTableOfAHundredThousandRowsLoads) {
  constexpr int rows = 100000;
  TLimitLine& line = *Trace().LimitLine;
  line.BeginUpdate();
  for (int i = 0; i < rows; ++i) {
    line.InsertSegment(i);
    line.SetType(i, i % 2 ? TLimitType::Max : TLimitType::Min);
    line.SetStimulusBeg(i, 1.0e6 + 1234.5678 * i);
    line.SetStimulusEnd(i, 1.0e6 + 1234.5678 * (i + 1));
    line.SetResponseBeg(i, -12.345678 - 1e-3 * i);
    line.SetResponseEnd(i, -10.987654 + 1e-3 * i);
  }
  line.EndUpdate();
  ASSERT_EQ(Ask("MMEMory.STORe.LIMit = \"/big.lim\""), "ok");
  const std::uintmax_t size = fs::file_size(Root + "big.lim");
  EXPECT_GT(size, 10'000'000u);
  EXPECT_LT(size, MaxLimitTableFileBytes);
  const double lastEnd = line.GetStimulusEnd(rows - 1);
  line.Clear();
  ASSERT_EQ(Ask("MMEMory.LOAD.LIMit = \"/big.lim\""), "ok");
  EXPECT_EQ(line.Count(), rows);
  EXPECT_EQ(line.GetStimulusEnd(rows - 1), lastEnd);
  EXPECT_EQ(line.GetType(rows - 1), TLimitType::Max);
}

}  // namespace kvezo_memory_bounds_test

namespace {

constexpr const char* FixtureNetwork =
    "# GHz S RI R 50\r\n"
    "1 0.1 0 0.9 0 0.9 0 0.1 0\r\n"
    "2 0.2 0 0.8 0 0.8 0 0.2 0\r\n";

// Channel 1's port-1 de-embedding reads "FixtureSim/net.s2p".
void DeembedPortOneFrom(const std::string& root) {
  fs::create_directories(root + "FixtureSim");
  SaveFileBytes(root + "FixtureSim/net.s2p", FixtureNetwork);
  ASSERT_EQ(Ask("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"net\""), "ok");
}

// Every remote writer a data-folder name reaches, and the delete, aimed at the file a
// fixture network reads (also through a link) is refused before anything is written or
// removed, naming that network; the same writers may write a fixture file no network reads.
TEST_F(MemoryMembers, EveryStoreAndTheDeleteSpareAFixtureFileInUse) {
  DeembedPortOneFrom(Root);
  const std::string path = Root + "FixtureSim/net.s2p";
  fs::create_directories(Root + "Limit");
  fs::create_directory_symlink("../FixtureSim", Root + "Limit/fixtures");
  const char* const members[] = {
      "MMEMory.STORe.STATe = ",   "MMEMory.STORe.LIMit = ",    "MMEMory.STORe.RLIMit = ",
      "MMEMory.STORe.SEGMent = ", "MMEMory.STORe.FDATa = ",    "MMEMory.STORe.CKIT(1) = ",
      "MMEMory.STORe.PLOSs(1) = ", "MMEMory.STORe.IMAGe = ",   "MMEMory.DELete(",
  };
  const char* const names[] = {"\\FixtureSim\\net.s2p", "Limit/fixtures/net.s2p"};
  for (const char* member : members) {
    for (const char* name : names) {
      const std::string text = std::string(member) + Quoted(name) + (member[std::strlen(member) - 1] == '(' ? ")" : "");
      SCOPED_TRACE(text);
      const std::string outcome = Outcome(text);
      // The file error the other saves give, its cause named.
      EXPECT_EQ(outcome.rfind("0 ", 0), 0u) << outcome;
      EXPECT_NE(outcome.find("channel 1, port 1, de-embedding"), std::string::npos) << outcome;
      EXPECT_NE(outcome.find(std::strstr(member, "DEL") ? "it was not deleted" : "save under another name"),
                std::string::npos)
          << outcome;
      EXPECT_EQ(ReadFileBytes(path), FixtureNetwork);
    }
    // A fixture file no network reads is written (or deleted) as any other file.
    SaveFileBytes(Root + "FixtureSim/spare.s2p", FixtureNetwork);
    const std::string spare =
        std::string(member) + Quoted("\\FixtureSim\\spare.s2p") + (member[std::strlen(member) - 1] == '(' ? ")" : "");
    EXPECT_EQ(Ask(spare), "ok") << spare;
  }
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
  EXPECT_EQ(Program.Channel(0).Range->DeembFile[0], "net");
}

}  // namespace
