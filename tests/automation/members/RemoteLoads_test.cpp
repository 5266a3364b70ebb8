// The six loads by a client's name (limit, ripple limit, segment table, kit, loss table,
// fixture file) and the state recall over the headless model on a temporary data root: a
// name with no file behind it, the empty name and a folder are the file-name error; a file
// there but not of its kind, or cut short, the execution error with the reason; and each
// leaves every table, kit and setting as it was, while a file of blanks is the empty table
// or the preset. Beside them what must keep taking a missing file: the factory restore of
// the kits without a factory file and a state whose fixture file is gone. And the channel
// registers: a name that is no register, and an empty register.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "automation/ModelAccess.h"
#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/LossCompen.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/TempDir.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace kvezo_remote_loads_test {

namespace fs = std::filesystem;

constexpr const char* TwoPoints =
    "# GHz S RI R 50\r\n"
    "1 0.1 0 0.9 0 0.9 0 0.1 0\r\n"
    "2 0.2 0 0.8 0 0.8 0 0.2 0\r\n";

// The code of a failed call and its message, or "ok".
std::string Outcome(const std::string& text) {
  const TAutomationReply reply = Call(text);
  if (reply.Ok()) return "ok";
  return std::to_string(static_cast<int>(reply.Status & 0xFFFFu) - 0x200) + " " + reply.Message;
}

class RemoteLoads : public ::testing::Test {
 protected:
  RemoteLoads() {
    Root = GetDataRoot();
    if (Root.back() != '/') Root += '/';
    fs::create_directories(Root + "folder.lim");
    fs::create_directories(Root + "FixtureSim");
    SaveFileBytes(Root + "FixtureSim/fixture.s2p", TwoPoints);
  }

  TNode Active() const {
    TNode node;
    node.Capture(Program.Model->ActiveViewIndex);
    return node;
  }
  TTrace& Trace() const { return NodeActiveTrace(Active()); }
  TScanRange& Range() const { return NodeRange(Active()); }
  TCalData& CalData() const { return CalDataOf(*NodeChannel(Active()).CalData); }
  TCalKit& Kit() const { return *GetCalKitStore()->GetKit(0); }

  // Every table and kit a load can replace, and the fixture port's network, switch and name.
  std::string Tables() const {
    const TScanRange& range = Range();
    return "limit " + std::to_string(Trace().LimitLine->Count()) + ", ripple " +
           std::to_string(Trace().RippleLimit->Count()) + ", segments " + std::to_string(range.GetSegmentCount()) +
           ", kit " + Kit().Label + "/" + std::to_string(Kit().GetStdCount()) + ", loss " +
           std::to_string(CalData().LossCompen[0]->Count()) + ", fixture " +
           std::to_string(range.DeembNetwork[0].Frequencies.size()) + "/" + std::to_string(range.DeembEnabled[0]) +
           "/" + range.DeembFile[0];
  }

  // Tables none of which is the default: what a load read as empty would wipe.
  void FillTables() {
    Trace().LimitLine->InsertSegment(0);
    Trace().LimitLine->InsertSegment(0);
    Trace().RippleLimit->InsertBand(0);
    Range().InsertSegment(0);
    Range().InsertSegment(0);
    CalData().LossCompen[0]->InsertPoint(0);
    CalData().LossCompen[0]->InsertPoint(0);
    ASSERT_EQ(Ask("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"fixture\""), "ok");
    ASSERT_EQ(Ask("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).STATe = 1"), "ok");
  }

  THeadlessModel Program{false};
  std::string Root;
};

const struct {
  const char* Put;  // the load, its name following
  const char* Section;
  bool Table;  // its saver writes an empty or default table as an empty file
} Loads[] = {
    {"MMEMory.LOAD.LIMit = ", "Limit Line Data", true},
    {"MMEMory.LOAD.RLIMit = ", "Ripple Limit Data", true},
    {"MMEMory.LOAD.SEGMent = ", "Segment Sweep Data", true},
    {"MMEMory.LOAD.CKIT(1) = ", "CalKit", false},
    {"MMEMory.LOAD.PLOSs(1) = ", "Loss Compenation", true},
    {"CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = ", nullptr, false},
};

std::string LoadCall(const char* put, const std::string& name) { return put + Quoted(name); }

TEST_F(RemoteLoads, NoFileTheEmptyNameAndAFolderAreRefusedAndChangeNothing) {
  FillTables();
  const std::string before = Tables();
  ASSERT_EQ(before.find("limit 0"), std::string::npos) << before;
  for (const auto& load : Loads) {
    for (const char* name : {"nosuch.xyz", "", "folder.lim"}) {
      SCOPED_TRACE(LoadCall(load.Put, name));
      const std::string outcome = Outcome(LoadCall(load.Put, name));
      EXPECT_EQ(outcome.rfind("256 File name not found: \"", 0), 0u) << outcome;
      EXPECT_EQ(Tables(), before);
    }
  }
  EXPECT_EQ(Outcome(LoadCall(Loads[0].Put, "nosuch.xyz")), "256 File name not found: \"" + Root + "nosuch.xyz\"");
  EXPECT_TRUE(Program.Notifier.Messages.empty());
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
}

// A file of another kind is no empty table: each table file holds the section its kind
// writes, and a file without it is refused with the reason. A file of the right kind
// still loads.
TEST_F(RemoteLoads, AFileWithoutTheSectionOfItsKindIsRefusedWithTheReason) {
  FillTables();
  const std::string before = Tables();
  SaveFileBytes(Root + "other.txt", "[Something Else]\r\nCount=0\r\n");
  SaveFileBytes(Root + "empty.txt", "");
  for (const auto& load : Loads) {
    for (const std::string name : {"other.txt", "empty.txt"}) {
      if (load.Table && name == "empty.txt") continue;  // the empty table: below
      SCOPED_TRACE(LoadCall(load.Put, "/" + name));
      const std::string outcome = Outcome(LoadCall(load.Put, "/" + name));
      if (load.Section) {
        EXPECT_EQ(outcome, "200 Execution error: Cannot read file \"" + Root + name + "\": it holds no section [" +
                               load.Section + "]");
      } else {
        EXPECT_EQ(outcome.rfind("200 Execution error: The fixture file was not loaded", 0), 0u) << outcome;
      }
      EXPECT_EQ(Tables(), before);
    }
  }

  ASSERT_EQ(Ask("MMEMory.STORe.LIMit = \"kept.lim\""), "ok");
  Trace().LimitLine->InsertSegment(0);
  EXPECT_EQ(Ask("MMEMory.LOAD.LIMit = \"kept.lim\""), "ok");
  EXPECT_EQ(Tables(), before);
}

// A table stored empty, or the default segment table, is an empty file, and loading it
// back gives that table again: a save that answered ok can be loaded.
TEST_F(RemoteLoads, ATableStoredEmptyLoadsBackEmpty) {
  const std::string kit = "kit " + Kit().Label;
  auto tableCounts = [this] {
    return "limit " + std::to_string(Trace().LimitLine->Count()) + ", ripple " +
           std::to_string(Trace().RippleLimit->Count()) + ", segments " + std::to_string(Range().GetSegmentCount()) +
           ", loss " + std::to_string(CalData().LossCompen[0]->Count());
  };
  const std::string defaults = tableCounts();
  const char* stores[] = {"MMEMory.STORe.LIMit = \"e.lim\"", "MMEMory.STORe.RLIMit = \"e.rlm\"",
                          "MMEMory.STORe.SEGMent = \"e.seg\"", "MMEMory.STORe.PLOSs(1) = \"e.lct\""};
  for (const char* store : stores) ASSERT_EQ(Ask(store), "ok") << store;
  for (const char* name : {"e.lim", "e.rlm", "e.seg", "e.lct"}) {
    ASSERT_TRUE(fs::exists(Root + name)) << name;
    EXPECT_EQ(fs::file_size(Root + name), 0u) << name;
  }
  FillTables();
  ASSERT_NE(tableCounts(), defaults);
  for (const char* load : {"MMEMory.LOAD.LIMit = \"e.lim\"", "MMEMory.LOAD.RLIMit = \"e.rlm\"",
                           "MMEMory.LOAD.SEGMent = \"e.seg\"", "MMEMory.LOAD.PLOSs(1) = \"e.lct\""})
    EXPECT_EQ(Ask(load), "ok") << load;
  EXPECT_EQ(tableCounts(), defaults);
  EXPECT_EQ("kit " + Kit().Label, kit);
}

// A deterministic run of bytes of every value: no line of it is a section header.
std::string RandomBytes(std::size_t n) {
  std::string bytes;
  std::uint32_t x = 12345;
  while (bytes.size() < n) {
    x = x * 1664525u + 1013904223u;
    const char c = static_cast<char>(x >> 24);
    if (c != '[') bytes += c;
  }
  return bytes;
}

const char* const TouchstoneText = "! a network\r\n# GHz S RI R 50\r\n1 0.1 0 0.9 0 0.9 0 0.1 0\r\n";
const char* const CsvText = "Frequency,S11 Re,S11 Im\r\n1e9,0.5,0\r\n2e9,0.4,0\r\n";

// Any text without a table's section is refused, whatever it is, with the reason, and the
// table stays; a file of nothing but blanks, as an empty one, is the empty table.
TEST_F(RemoteLoads, TextWithoutATablesSectionIsRefusedAndBlanksAreTheEmptyTable) {
  SaveFileBytes(Root + "net.s2p", TouchstoneText);
  SaveFileBytes(Root + "data.csv", CsvText);
  SaveFileBytes(Root + "random.bin", RandomBytes(3000));
  SaveFileBytes(Root + "zero.txt", "");
  SaveFileBytes(Root + "blanks.txt", "  \t\r\n\r\n \n");
  for (const auto& load : Loads) {
    if (!load.Table) continue;
    for (const char* name : {"net.s2p", "data.csv", "random.bin"}) {
      SCOPED_TRACE(LoadCall(load.Put, name));
      FillTables();
      const std::string before = Tables();
      EXPECT_EQ(Outcome(LoadCall(load.Put, name)), "200 Execution error: Cannot read file \"" + Root + name +
                                                       "\": it holds no section [" + load.Section + "]");
      EXPECT_EQ(Tables(), before);
    }
  }
  // A file of blanks, as an empty one, gives each kind its empty (or default) table.
  for (const char* name : {"zero.txt", "blanks.txt"}) {
    SCOPED_TRACE(name);
    FillTables();
    for (const auto& load : Loads)
      if (load.Table) {
        EXPECT_EQ(Ask(LoadCall(load.Put, name)), "ok") << load.Put;
      }
    const std::string emptied = Tables();
    EXPECT_EQ(emptied.rfind("limit 0, ripple 0, segments 1, ", 0), 0u) << emptied;
    EXPECT_NE(emptied.find(", loss 0, "), std::string::npos) << emptied;
  }
}

// Every setting the state saver writes, as its file holds them.
std::string SavedState(const std::string& root) {
  EXPECT_EQ(Ask("MMEMory.STORe.STATe = \"/probe.sta\""), "ok");
  return ReadFileBytes(root + "probe.sta").value_or("none");
}

// A state recall of a file with text but no state in it is refused with the reason and
// changes no setting: read as every default, it would preset the set-up and answer ok. A
// state of one channel's section alone still recalls, and a file of blanks is the preset.
TEST_F(RemoteLoads, AStateRecallRefusesAFileThatHoldsNoState) {
  ASSERT_EQ(Ask("MMEMory.STORe.LIMit = \"table.lim\""), "ok");
  fs::create_directories(Root + "State");
  const struct {
    const char* Name;
    std::string Bytes;
  } files[] = {
      {"ts", TouchstoneText},          {"csv", CsvText},
      {"random", RandomBytes(3000)},   {"comment", "; saved by hand\r\n"},
      {"bang", "! a comment\r\n"},     {"limit", "[Limit Line Data]\r\nCount=0\r\n"},
      {"channel99", "[Channel99]\r\nPoints=51\r\n"},
  };
  FillTables();
  Range().SetPoints(401);
  const std::string before = SavedState(Root);
  for (const auto& file : files) {
    SCOPED_TRACE(file.Name);
    const std::string path = Root + "State/" + file.Name + ".sta";
    SaveFileBytes(path, file.Bytes);
    EXPECT_EQ(Outcome(std::string("MMEMory.LOAD.STATe = \"") + file.Name + "\""),
              "200 Execution error: Cannot read file \"" + path +
                  "\": it holds no state section ([NWA State] or [Channel<n>])");
    EXPECT_EQ(SavedState(Root), before);
  }
  EXPECT_TRUE(Program.Notifier.Messages.empty());
  EXPECT_TRUE(Program.Notifier.Boxes.empty());

  SaveFileBytes(Root + "State/points.sta", "[Channel0]\r\nPoints=51\r\n");
  EXPECT_EQ(Ask("MMEMory.LOAD.STATe = \"points\""), "ok");
  EXPECT_EQ(Range().Count(), 51);
  SaveFileBytes(Root + "State/trace.sta", "[Channel0\\Trace0]\r\n");
  EXPECT_EQ(Ask("MMEMory.LOAD.STATe = \"trace\""), "ok");
  EXPECT_EQ(Range().Count(), 201);  // the channel's own section gone: its defaults
  for (const std::string blank : {"", " \r\n\t\r\n"}) {
    Range().SetPoints(401);
    SaveFileBytes(Root + "State/blank.sta", blank);
    EXPECT_EQ(Ask("MMEMory.LOAD.STATe = \"blank\""), "ok");
    EXPECT_EQ(Range().Count(), 201);
  }
}

// A file cut short is refused whole, with the reason, by every load: a table whose count
// names rows it lacks, a kit whose assignment names a standard it lacks, a fixture file
// whose last line stops among a data line's numbers, and a loss table whose count is more
// than a table holds. Nothing changes.
TEST_F(RemoteLoads, AFileCutShortIsRefusedWhole) {
  FillTables();
  for (int i = 0; i < 8; ++i) {
    Trace().LimitLine->InsertSegment(0);
    Trace().RippleLimit->InsertBand(0);
    Range().InsertSegment(0);
    CalData().LossCompen[0]->InsertPoint(0);
  }
  const struct {
    const char* Store;
    const char* Load;
    const char* File;
  } tables[] = {
      {"MMEMory.STORe.LIMit = ", "MMEMory.LOAD.LIMit = ", "cut.lim"},
      {"MMEMory.STORe.RLIMit = ", "MMEMory.LOAD.RLIMit = ", "cut.rlm"},
      {"MMEMory.STORe.SEGMent = ", "MMEMory.LOAD.SEGMent = ", "cut.seg"},
      {"MMEMory.STORe.PLOSs(1) = ", "MMEMory.LOAD.PLOSs(1) = ", "cut.lct"},
      {"MMEMory.STORe.CKIT(1) = ", "MMEMory.LOAD.CKIT(1) = ", "cut.ckd"},
  };
  const std::string before = Tables();
  const int open = Kit().Open[0];
  for (const auto& t : tables) {
    SCOPED_TRACE(t.File);
    ASSERT_EQ(Ask(LoadCall(t.Store, t.File)), "ok");
    const std::string whole = *ReadFileBytes(Root + t.File);
    SaveFileBytes(Root + t.File, whole.substr(0, whole.size() / 2));
    const std::string outcome = Outcome(LoadCall(t.Load, t.File));
    EXPECT_EQ(outcome.rfind("200 Execution error: Cannot read file \"" + Root + t.File + "\": ", 0), 0u) << outcome;
    EXPECT_EQ(Tables(), before);
    EXPECT_EQ(Kit().Open[0], open);
    // Whole, it loads.
    SaveFileBytes(Root + t.File, whole);
    EXPECT_EQ(Ask(LoadCall(t.Load, t.File)), "ok");
    EXPECT_EQ(Tables(), before);
  }

  SaveFileBytes(Root + "FixtureSim/cut.s2p", std::string(TwoPoints) + "3 0.3 0 0.7");
  EXPECT_EQ(Outcome("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = \"cut\""),
            "200 Execution error: The fixture file was not loaded: it ends inside a line: the file was cut short, or "
            "its last line has no line end");
  EXPECT_EQ(Tables(), before);

  for (const std::string count : {"100001", "-1"}) {
    SaveFileBytes(Root + "count.lct", "[Loss Compenation]\r\nCount=" + count + "\r\nFrequency[0]=1e9\r\nLoss[0]=1\r\n");
    EXPECT_EQ(Outcome("MMEMory.LOAD.PLOSs(1) = \"count.lct\""),
              "200 Execution error: Cannot read file \"" + Root + "count.lct\": its count " + count +
                  " lies outside 0..100000");
    EXPECT_EQ(Tables(), before);
  }
}

// A kit cut right after a line end, where no count tells it: after its Label (no standard
// and no assignment: read, it would empty the kit) or right after a standard's header
// (read, that standard would be a new one and the opens repaired to others); and a table
// whose count names fewer rows than the file holds (read, the rows past it would be
// dropped). Each is refused with the reason, both numbers for the count, and nothing
// changes. An empty kit as the program saves it, and a kit of CR line ends, still load.
TEST_F(RemoteLoads, AKitCutAtALineEndAndATableWhoseCountIsShortAreRefused) {
  FillTables();
  ASSERT_EQ(Ask("MMEMory.STORe.CKIT(1) = \"kit.ckd\""), "ok");
  const std::string kit = *ReadFileBytes(Root + "kit.ckd");
  const std::string before = Tables();
  const auto end = [&kit](const std::string& line) { return kit.find(line) + line.size(); };
  const std::string head = "200 Execution error: Cannot read file \"" + Root;
  const struct {
    const char* File;
    std::string Bytes;
    std::string Reason;
  } kits[] = {
      {"label.ckd", kit.substr(0, kit.find("\r\n", kit.find("Label=")) + 2),
       "it holds no standard and no assignment Open[0]: the file was cut short"},
      {"std06.ckd", kit.substr(0, end("[STD06]\r\n")), "it ends after its header [STD06]: the file was cut short"},
      {"std03.ckd", kit.substr(0, end("[STD03]\r\n")) + kit.substr(kit.find("[STD04]")),
       "it ends after its header [STD03]: the file was cut short"},
      {"l0.ckd", kit.substr(0, kit.find("\r\n", kit.find("\r\nL0=", kit.rfind("[STD")) + 2) + 2),
       "its last standard " + kit.substr(kit.rfind("[STD"), kit.rfind("]") - kit.rfind("[STD") + 1) +
           " has no key L1: the file was cut short"},
  };
  for (const auto& k : kits) {
    SCOPED_TRACE(k.File);
    SaveFileBytes(Root + k.File, k.Bytes);
    EXPECT_EQ(Outcome(LoadCall("MMEMory.LOAD.CKIT(1) = ", k.File)), head + k.File + "\": " + k.Reason);
    EXPECT_EQ(Tables(), before);
    ASSERT_EQ(Ask("MMEMory.STORe.CKIT(1) = \"back.ckd\""), "ok");
    EXPECT_EQ(ReadFileBytes(Root + "back.ckd"), kit);
  }
  std::string crKit = kit;
  for (std::size_t at = crKit.find("\r\n"); at != std::string::npos; at = crKit.find("\r\n", at)) crKit.erase(at + 1, 1);
  SaveFileBytes(Root + "cr.ckd", crKit);
  EXPECT_EQ(Ask("MMEMory.LOAD.CKIT(2) = \"cr.ckd\""), "ok");
  EXPECT_EQ(GetCalKitStore()->GetKit(1)->Label, Kit().Label);
  EXPECT_EQ(GetCalKitStore()->GetKit(1)->GetStdCount(), Kit().GetStdCount());
  // Kit 8 holds no standard, and the program saves all its assignments as 0.
  ASSERT_EQ(Ask("MMEMory.STORe.CKIT(8) = \"empty.ckd\""), "ok");
  EXPECT_EQ(Ask("MMEMory.LOAD.CKIT(2) = \"empty.ckd\""), "ok");
  EXPECT_EQ(GetCalKitStore()->GetKit(1)->GetStdCount(), 0);

  const struct {
    const char* Store;
    const char* Load;
    const char* File;
  } tables[] = {
      {"MMEMory.STORe.LIMit = ", "MMEMory.LOAD.LIMit = ", "short.lim"},
      {"MMEMory.STORe.RLIMit = ", "MMEMory.LOAD.RLIMit = ", "short.rlm"},
      {"MMEMory.STORe.SEGMent = ", "MMEMory.LOAD.SEGMent = ", "short.seg"},
      {"MMEMory.STORe.PLOSs(1) = ", "MMEMory.LOAD.PLOSs(1) = ", "short.lct"},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.File);
    ASSERT_EQ(Ask(LoadCall(t.Store, t.File)), "ok");
    const std::string whole = *ReadFileBytes(Root + t.File);
    const std::size_t count = whole.find("Count=") + 6;
    const std::size_t countEnd = whole.find("\r\n", count);
    const int rows = std::stoi(whole.substr(count, countEnd - count));
    SaveFileBytes(Root + t.File, whole.substr(0, count) + std::to_string(rows - 1) + whole.substr(countEnd));
    EXPECT_EQ(Outcome(LoadCall(t.Load, t.File)), head + t.File + "\": its count " + std::to_string(rows - 1) +
                                                     " names fewer rows than it holds: " + std::to_string(rows));
    EXPECT_EQ(Tables(), before);
  }
}

// Every copy of a file the program saved, cut inside a line that is not blank (its line end
// lost, or some of its text), is refused by its load with the reason, and nothing changes;
// the whole file loads. Any other cut may load (a shorter file it cannot be told from) or
// not. A file of over 1000 bytes (a kit, a state) is cut at every byte of its last lines
// and at every 7th before them.
TEST_F(RemoteLoads, NoCopyCutInsideALineLoads) {
  // The tables, every setting and the kit as their savers write them; and, read without a
  // save after every cut, what each load would change.
  const auto Everything = [this] {
    EXPECT_EQ(Ask("MMEMory.STORe.CKIT(1) = \"/probe.ckd\""), "ok");
    return Tables() + "\n" + SavedState(Root) + "\n" + ReadFileBytes(Root + "probe.ckd").value_or("none");
  };
  const auto Values = [this] {
    std::string text = Tables();
    const auto add = [&text](double x) { text += " " + std::to_string(x); };
    for (int i = 0; i < Trace().LimitLine->Count(); ++i) add(Trace().LimitLine->GetStimulusEnd(i));
    for (int i = 0; i < Trace().RippleLimit->Count(); ++i) add(Trace().RippleLimit->GetStimulusEnd(i));
    for (int i = 0; i < Range().GetSegmentCount(); ++i) add(Range().GetSegmentPower(i));
    for (double db : CalData().LossCompen[0]->Frequencies()) add(db);
    for (int i = 0; i < Kit().GetStdCount(); ++i) add(Kit().GetStd(i)->OffsetDelay);
    add(Range().Count());
    add(Range().GetStartFrequency());
    add(Range().GetStopFrequency());
    return text;
  };
  FillTables();
  for (int i = 0; i < 2; ++i) {
    Trace().LimitLine->InsertSegment(0);
    Trace().RippleLimit->InsertBand(0);
    CalData().LossCompen[0]->InsertPoint(1);
  }
  Range().SetSegmentPower(1, -7);
  Kit().AddStd();
  Kit().AddStd()->SetOffsetDelay(1.7411e-11);
  Range().SetPoints(333);
  fs::create_directories(Root + "State");
  const struct {
    const char* Store;
    const char* Load;
    const char* File;   // as the load names it
    const char* Path;   // where the store puts it, under the data root
  } files[] = {
      {"MMEMory.STORe.LIMit = ", "MMEMory.LOAD.LIMit = ", "scan.lim", "scan.lim"},
      {"MMEMory.STORe.RLIMit = ", "MMEMory.LOAD.RLIMit = ", "scan.rlm", "scan.rlm"},
      {"MMEMory.STORe.SEGMent = ", "MMEMory.LOAD.SEGMent = ", "scan.seg", "scan.seg"},
      {"MMEMory.STORe.PLOSs(1) = ", "MMEMory.LOAD.PLOSs(1) = ", "scan.lct", "scan.lct"},
      {"MMEMory.STORe.CKIT(1) = ", "MMEMory.LOAD.CKIT(1) = ", "scan.ckd", "scan.ckd"},
      {"MMEMory.STORe.STATe = ", "MMEMory.LOAD.STATe = ", "scan", "State/scan.sta"},
  };
  const std::string cutReason = "\": it ends inside a line: the file was cut short, or its last line has no line end";
  for (const auto& f : files) {
    SCOPED_TRACE(f.File);
    ASSERT_EQ(Ask(LoadCall(f.Store, f.File)), "ok");
    const std::string path = Root + f.Path;
    const std::string whole = *ReadFileBytes(path);
    const std::string before = Everything();
    const std::string values = Values();
    int refused = 0;
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
      if (whole.size() > 1000 && cut < whole.size() - 300 && cut % 7 != 0) continue;
      // Inside a line: what is kept of the line the cut falls in holds more than blanks.
      const std::size_t lineStart = whole.rfind('\n', cut - 1) == std::string::npos ? 0 : whole.rfind('\n', cut - 1) + 1;
      const bool insideALine =
          lineStart < cut && whole.find_first_not_of(" \t\r", lineStart) < cut;
      SaveFileBytes(path, whole.substr(0, cut));
      const std::string outcome = Outcome(LoadCall(f.Load, f.File));
      if (!insideALine) {
        // Whatever it made of the shorter file, the whole one puts it back below.
        if (outcome == "ok") {
          SaveFileBytes(path, whole);
          ASSERT_EQ(Ask(LoadCall(f.Load, f.File)), "ok");
        }
        continue;
      }
      ++refused;
      const std::string head = "200 Execution error: Cannot read file \"" + path;
      // A cut before the end of the first header's line leaves no section at all.
      if (outcome.find("\": it holds no") != std::string::npos) {
        EXPECT_LT(cut, whole.find("\r\n")) << outcome;
      } else {
        EXPECT_EQ(outcome, head + cutReason) << "cut at " << cut;
      }
      ASSERT_EQ(Values(), values) << "cut at " << cut;
    }
    EXPECT_GT(refused, 10);
    SaveFileBytes(path, whole);
    EXPECT_EQ(Ask(LoadCall(f.Load, f.File)), "ok");
    EXPECT_EQ(Everything(), before);
  }
}

// What keeps taking a missing file: the kits without a factory file restore to "Empty",
// and a state whose fixture file is gone, or refused, recalls with the fixture off and
// the rest applied; it says so, to the client (the file-name error for a file not there,
// the execution error with the reason otherwise) and in one notice.
TEST_F(RemoteLoads, RestoredUserKitsAndAStateWithoutItsFixtureFileStillLoad) {
  TCalKitsDM& kits = *GetCalKitStore();
  for (int index = 6; index <= 10; ++index) {
    SCOPED_TRACE(index);
    kits.GetKit(index)->AddStd();
    kits.RestoreFactoryKit(index);
    EXPECT_EQ(kits.GetKit(index)->Label, "Empty");
    EXPECT_EQ(kits.GetKit(index)->GetStdCount(), 0);
  }

  FillTables();
  ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"withfixture\""), "ok");
  const std::string fixture = Root + "FixtureSim/fixture.s2p";
  const std::string leftOff = "The fixture network is off: channel 1, port 1, de-embedding \"" + fixture + "\": ";
  const auto notice = [this] {
    const auto open = Program.Notifier.OpenNotices.find(TMain::RecallFixtureNoticeTopic);
    return open == Program.Notifier.OpenNotices.end() ? std::string("none") : open->second;
  };
  fs::remove(fixture);
  Range().SetPoints(51);
  EXPECT_EQ(Outcome("MMEMory.LOAD.STATe = \"withfixture\""),
            "256 File name not found: " + leftOff + "the file is not there");
  EXPECT_NE(Range().Count(), 51);
  EXPECT_EQ(Range().DeembEnabled[0], 0);
  EXPECT_TRUE(Range().DeembNetwork[0].Frequencies.empty());
  EXPECT_EQ(notice(), "The state \"withfixture\" was recalled, but not every fixture network it turns on. " +
                          leftOff + "the file is not there");

  // So does one whose fixture file was cut in the middle of a line since.
  SaveFileBytes(Root + "FixtureSim/fixture.s2p", TwoPoints);
  FillTables();
  ASSERT_EQ(Range().DeembEnabled[0], 1);
  ASSERT_EQ(Ask("MMEMory.STORe.STATe = \"withfixture\""), "ok");
  // An empty one says so.
  for (const auto& [text, reason] : {std::pair{std::string(TwoPoints) + "3 0.3 0", std::string()},
                                     std::pair{std::string(), std::string("it is empty")}}) {
    SCOPED_TRACE(text.size());
    SaveFileBytes(fixture, text);
    Range().SetPoints(51);
    const std::string outcome = Outcome("MMEMory.LOAD.STATe = \"withfixture\"");
    EXPECT_EQ(outcome.rfind("200 Execution error: " + leftOff + "The fixture file was not loaded: " + reason, 0), 0u)
        << outcome;
    EXPECT_NE(Range().Count(), 51);
    EXPECT_EQ(Range().DeembEnabled[0], 0);
    EXPECT_TRUE(Range().DeembNetwork[0].Frequencies.empty());
    EXPECT_NE(notice().find(leftOff), std::string::npos);
  }

  // With its file back the recall is whole again, and the word on the earlier one goes.
  SaveFileBytes(fixture, TwoPoints);
  EXPECT_EQ(Ask("MMEMory.LOAD.STATe = \"withfixture\""), "ok");
  EXPECT_EQ(Range().DeembEnabled[0], 1);
  EXPECT_EQ(notice(), "none");
}

// "Q" is no register: the illegal value, for a store and a recall alike. A register that
// holds nothing is refused by name. Neither changes the channel or the registers.
TEST_F(RemoteLoads, ARegisterThatIsNotThereOrEmptyIsRefused) {
  TChannelStore& store = *ChannelStore;
  Range().SetPoints(51);
  EXPECT_EQ(Outcome("MMEMory.STORe.CHANnel.STATe = \"Q\""), "224 Illegal parameter value");
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"Q\""), "224 Illegal parameter value");
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"\""), "224 Illegal parameter value");
  for (int i = 0; i < TChannelStore::RegisterCount; ++i) EXPECT_FALSE(store.IsOccupied(i));
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"a\""), "200 Execution error: register A is empty");
  EXPECT_EQ(Outcome("MMEMory.LOAD.CHANnel.STATe = \"D\""), "200 Execution error: register D is empty");
  EXPECT_EQ(Range().Count(), 51);

  EXPECT_EQ(Ask("MMEMory.STORe.CHANnel.STATe = \"d\""), "ok");
  Range().SetPoints(101);
  EXPECT_EQ(Ask("MMEMory.LOAD.CHANnel.STATe = \"D\""), "ok");
  EXPECT_EQ(Range().Count(), 51);
}

// A kit the program cannot keep is refused when it is asked for: with the kit folder
// read-only (a fault, as root writes anywhere) a load into a slot and the choice of a kit
// fail with the file named and why, and the kit and the choice stay as they were.
TEST_F(RemoteLoads, AKitFolderThatCannotBeWrittenRefusesTheLoadAndTheChoiceWithTheReason) {
  ASSERT_EQ(Ask("MMEMory.STORe.CKIT(2) = \"kit-whole.ckd\""), "ok");
  const std::string before = Tables();
  const std::string kitFolder = Root + "CalKit/";
  TFileFaults faults;
  faults.Inject = [&kitFolder](TFileStep step, const std::string& path) {
    return step == TFileStep::Write && path.rfind(kitFolder, 0) == 0 ? EACCES : 0;
  };
  TAppContext::Instance().Attach<TFileFaults>(&faults);
  // The load's file error is its execution error; any other member's carries no code of
  // its own, which the bus answers as its execution error.
  const struct {
    const char* Call;
    const char* Head;
    const char* File;
  } calls[] = {
      {"MMEMory.LOAD.CKIT(1) = \"kit-whole.ckd\"", "200 Execution error: ", "CalKit01.ckd"},
      {"SENSe(1).CORRection.COLLect.CKIT.SELect = 2", "0 ", "CalKits.dat"},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.Call);
    EXPECT_EQ(Outcome(c.Call), c.Head + ("Cannot write file \"" + kitFolder + c.File + "\": Permission denied"));
    EXPECT_EQ(Tables(), before);
    EXPECT_EQ(GetCalKitStore()->ActiveKitIndex, 0);
    EXPECT_FALSE(Kit().Modified);
  }
  TAppContext::Instance().Attach<TFileFaults>(nullptr);
  EXPECT_EQ(Ask("MMEMory.LOAD.CKIT(1) = \"kit-whole.ckd\""), "ok");
  EXPECT_TRUE(fs::exists(kitFolder + "CalKit01.ckd"));
  EXPECT_TRUE(Program.Notifier.Boxes.empty());
}

}  // namespace kvezo_remote_loads_test
