// The DISPlay branch over the headless demo model: layouts and their window checks, the
// data and memory switches, clamps, keywords, the colour arrays and their refusals, the
// immediate update and the reset of the display settings.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "automation/Shell.h"
#include "core/FastIni.h"
#include "core/FloatText.h"
#include "core/ScreenUtils.h"
#include "remote/PathText.h"
#include "display/model/DisplayProperties.h"
#include "display/model/View.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// Ends in a dot, so a member name is appended directly. The path counts windows from 1, so this
// addresses View(0) of the fixture.
const std::string Win = "DISPlay.WINDow(1).";
const std::string Tr = "DISPlay.WINDow(1).TRACe(1).";

// Makes a typed call, for values that are awkward or impossible to write in the text form, such as
// NaN, a null byte or an array with its own lower bound. The path is parsed as a read to fill in
// the target, then the kind and arguments are overwritten. A parse failure is recorded but does
// not stop the call.
TAutomationReply Call(const std::string& path, TMemberKind kind, std::vector<Variant> args) {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(path + " ?", call, error)) << error;
  call.Kind = kind;
  call.Args = std::move(args);
  return TDispatcher().Call(call);
}

// The framework builds a new fixture for each test, so every test starts with its own headless
// model. The display properties are reached through a pointer outside the fixture, not through
// Program.
class DisplayMembersTest : public ::testing::Test {
 protected:
  // Takes an index from 0, whereas WINDow(n) in a path counts from 1: WINDow(3) is View(2).
  TView& View(int i) { return *Program.Model->GetView(i); }
  // The first trace of the first channel, the one that Tr addresses.
  TTrace& Trace() { return *Program.Channel(0).Trace(0); }
  TDisplayProperties& Properties() { return *DisplayProperties; }
  THeadlessModel Program;
};

TEST_F(DisplayMembersTest, ChannelLayoutsReadBackAndBoundTheWindows) {
  // Number of windows for each SPLit value, found at split - 1. SPLit is a layout number, not a
  // window count: SPLit 9 gives counts[8] = 6 windows, and several layouts share a count.
  const int counts[] = {1, 2, 2, 3, 3, 3, 4, 4, 6, 6, 8, 8, 9, 12, 12, 16};
  for (int split = 1; split <= 16; ++split) {
    SCOPED_TRACE(split);
    EXPECT_EQ(Ask("DISPlay.SPLit = " + std::to_string(split)), "ok");
    EXPECT_EQ(Ask("DISPlay.SPLit ?"), std::to_string(split));
    const int n = counts[split - 1];
    // The last window of the layout must resolve to a node and the next one must be refused.
    // Together they pin the exact count, for example WINDow(6) against WINDow(7) at SPLit 9.
    EXPECT_EQ(Ask("DISPlay.WINDow(" + std::to_string(n) + ") ?").rfind("node ", 0), 0u);
    EXPECT_EQ(Ask("DISPlay.WINDow(" + std::to_string(n + 1) + ").SPLit ?"),
              "error 0x800402C9 \"Channel index out of range\" [ISCPI_DISPlay]");
  }
  // Values outside 1..16 are answered with ok and moved to the nearer end, including both extremes
  // of a 32-bit integer.
  const struct {
    const char* Put;
    const char* Read;
  } clamps[] = {{"-7", "1"}, {"0", "1"}, {"-2147483648", "1"}, {"17", "16"}, {"99", "16"}, {"2147483647", "16"}};
  for (const auto& c : clamps) {
    SCOPED_TRACE(c.Put);
    EXPECT_EQ(Ask(std::string("DISPlay.SPLit = ") + c.Put), "ok");
    EXPECT_EQ(Ask("DISPlay.SPLit ?"), c.Read);
  }
}

TEST_F(DisplayMembersTest, WindowLayoutClampsAndEndsTheMaximizedTrace) {
  // Maximized beforehand, so that the layout write below has a state to end.
  View(0).SetMaximizeTrace(true);
  EXPECT_EQ(Ask(Win + "SPLit = 4"), "ok");
  EXPECT_EQ(Ask(Win + "SPLit ?"), "4");
  EXPECT_EQ(View(0).MaximizeTrace, 0);
  for (const char* put : {"-2147483648", "0"}) {
    EXPECT_EQ(Ask(Win + "SPLit = " + put), "ok");
    EXPECT_EQ(Ask(Win + "SPLit ?"), "1");
  }
  EXPECT_EQ(Ask(Win + "SPLit = 2147483647"), "ok");
  EXPECT_EQ(Ask(Win + "SPLit ?"), "16");
}

TEST_F(DisplayMembersTest, ActivateFailSignAndDisplayUpdate) {
  // The model counts layouts from 0, so 4 is SPLit 5 in a path and shows three windows. That makes
  // WINDow(3) a valid target.
  Program.Model->SetChannelLayout(4);
  EXPECT_EQ(Ask("DISPlay.WINDow(3).ACTivate()"), "ok");
  EXPECT_EQ(Program.Model->ActiveViewIndex, 2);

  // Put reaches all sixteen windows, shown or not; get reads the active one only.
  EXPECT_EQ(Ask("DISPlay.FSIGn = 1"), "ok");
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_TRUE(View(i).ShowFailSign) << i;
  // Window 3 is active here. Turning off only its sign, and then giving windows 1 and 3 opposite
  // values, shows that the read follows the active window and not the first one.
  View(2).SetShowFailSign(false);
  EXPECT_EQ(Ask("DISPlay.FSIGn ?"), "0");
  View(0).SetShowFailSign(false);
  View(2).SetShowFailSign(true);
  EXPECT_EQ(Ask("DISPlay.FSIGn ?"), "1");

  EXPECT_EQ(Ask("DISPlay.ENABle = 0"), "ok");
  EXPECT_FALSE(Program.Model->DisplayUpdate);
  EXPECT_EQ(Ask("DISPlay.ENABle ?"), "0");
  EXPECT_EQ(Ask("DISPlay.ENABle = 1"), "ok");
  EXPECT_EQ(Ask("DISPlay.ENABle ?"), "1");
}

TEST_F(DisplayMembersTest, DataAndMemorySwitches) {
  // One transition: the display state From, a write of Value to one of the two switches, and the
  // expected state To.
  struct Row {
    bool Memory;
    TTraceDisplay From;
    const char* Member;  // "STATe" (data) or "MEMory.STATe"
    int Value;
    TTraceDisplay To;
  };
  using D = TTraceDisplay;
  // The display state acts as two independent switches, data and memory. Clearing STATe on
  // DataAndMemory therefore leaves Memory, and clearing MEMory.STATe on Memory leaves None. While
  // the trace has no stored memory, a write to the memory switch still answers ok but changes
  // nothing.
  const Row rows[] = {
      {false, D::Data, "STATe", 0, D::None},        {false, D::None, "STATe", 1, D::Data},
      {false, D::Data, "MEMory.STATe", 1, D::Data}, {false, D::None, "MEMory.STATe", 1, D::None},
      {false, D::Data, "MEMory.STATe", 0, D::Data},
      {true, D::DataAndMemory, "STATe", 0, D::Memory},
      {true, D::DataAndMemory, "MEMory.STATe", 0, D::Data}, {true, D::Memory, "STATe", 1, D::DataAndMemory},
      {true, D::Memory, "MEMory.STATe", 0, D::None}, {true, D::None, "MEMory.STATe", 1, D::Memory},
      {true, D::Data, "MEMory.STATe", 1, D::DataAndMemory}, {true, D::None, "STATe", 0, D::None},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Member) + " memory " + std::to_string(r.Memory) + " from " +
                 std::to_string(static_cast<int>(r.From)) + " = " + std::to_string(r.Value));
    // Rows without a memory come first: a stored memory stays.
    if (r.Memory && !Trace().HasMemory()) Trace().StoreDataToMemory();
    // Stops the test at once, since a row run with the wrong memory condition would make its
    // expected state meaningless.
    ASSERT_EQ(Trace().HasMemory(), r.Memory);
    Trace().SetTraceDisplay(r.From);
    ASSERT_EQ(Trace().TraceDisplay, r.From);
    EXPECT_EQ(Ask(Tr + r.Member + " = " + std::to_string(r.Value)), "ok");
    EXPECT_EQ(Trace().TraceDisplay, r.To);
    // Both switches are read after each write, with the expected answers derived from To: Memory
    // must read 0 for data and 1 for memory.
    const bool data = r.To == D::Data || r.To == D::DataAndMemory;
    const bool memory = r.To == D::Memory || r.To == D::DataAndMemory;
    EXPECT_EQ(Ask(Tr + "STATe ?"), data ? "1" : "0");
    EXPECT_EQ(Ask(Tr + "MEMory.STATe ?"), memory ? "1" : "0");
  }
}

TEST_F(DisplayMembersTest, ScaleDivisionsAndReadoutPositionsClamp) {
  struct Row {
    const char* Path;
    const char* Put;
    const char* Read;
  };
  // Row order matters. RPOSition is limited to 0 up to the current number of divisions, so
  // 2147483647 becomes 10 only because the row before it group set DIVisions to 10. Divisions stay
  // within 4..30 and an odd number goes down to an even one: 11 becomes 10.
  const Row rows[] = {
      {"TRACe(1).Y.SCALe.PDIVision", "0", "1e-17"},
      {"TRACe(1).Y.SCALe.PDIVision", "1e30", "1e+20"},
      {"TRACe(1).Y.SCALe.PDIVision", "2.5", "2.5"},
      {"TRACe(1).Y.SCALe.RLEVel", "-123.25", "-123.25"},
      {"TRACe(1).ANNotation.MARKer.POSition.X", "150", "100"},
      {"TRACe(1).ANNotation.MARKer.POSition.X", "-5", "0"},
      {"TRACe(1).ANNotation.MARKer.POSition.X", "25", "25"},
      {"TRACe(1).ANNotation.MARKer.POSition.Y", "150", "100"},
      {"TRACe(1).ANNotation.MARKer.POSition.Y", "40", "40"},
      {"Y.SCALe.DIVisions", "11", "10"},
      {"Y.SCALe.DIVisions", "2", "4"},
      {"Y.SCALe.DIVisions", "31", "30"},
      {"Y.SCALe.DIVisions", "-2147483648", "4"},
      {"Y.SCALe.DIVisions", "2147483647", "30"},
      {"Y.SCALe.DIVisions", "10", "10"},
      {"TRACe(1).Y.SCALe.RPOSition", "2147483647", "10"},
      {"TRACe(1).Y.SCALe.RPOSition", "-2147483648", "0"},
      {"TRACe(1).Y.SCALe.RPOSition", "10", "10"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Path) + " = " + r.Put);
    EXPECT_EQ(Ask(Win + r.Path + " = " + r.Put), "ok");
    // The expected text is parsed and formatted again, so the table may write a number such as
    // 1e-17 without matching the exponent style of the reply.
    EXPECT_EQ(Ask(Win + r.Path + " ?"), FormatShortest(std::stod(r.Read)));
  }
  // Fewer divisions pull the reference line in with them.
  EXPECT_EQ(Ask(Win + "Y.SCALe.DIVisions = 8"), "ok");
  // The last row left the reference line at 10. With only 8 divisions it has to move to 8.
  EXPECT_EQ(Ask(Tr + "Y.SCALe.RPOSition ?"), "8");
  EXPECT_EQ(Ask(Tr + "Y.SCALe.AUTO()"), "ok");
}

TEST_F(DisplayMembersTest, NonFiniteNumbersAreRefused) {
  const char* members[] = {"Y.SCALe.PDIVision", "Y.SCALe.RLEVel", "Y.SCALe.RPOSition",
                           "ANNotation.MARKer.POSition.X"};
  for (const char* member : members) {
    SCOPED_TRACE(member);
    // Kept as reply text, so the comparison after the refusals is exact and needs no tolerance.
    const std::string before = Ask(Tr + member + " ?");
    EXPECT_EQ(Call(Tr + member, TMemberKind::Put, {Variant(std::nan(""))}).Status, 0x800402DEu);
    // Infinity is refused and not clamped, unlike a finite value that is too large: PDIVision
    // takes 1e30 and stores 1e20.
    EXPECT_EQ(Call(Tr + member, TMemberKind::Put, {Variant(std::numeric_limits<double>::infinity())}).Status,
              0x800402DEu);
    EXPECT_EQ(Ask(Tr + member + " ?"), before);
  }
}

TEST_F(DisplayMembersTest, KeywordsAndTheirRefusals) {
  struct Row {
    const char* Path;
    const char* Text;
    const char* Stored;
  };
  // Keywords are accepted in any of the letter cases used here, in long or short form, and read
  // back as the short upper-case form. An unknown word also answers ok but leaves the value alone,
  // so such a row expects what the row before it stored: "xyz" still reads INV.
  const Row rows[] = {
      {"DISPlay.IMAGe", "inverse", "INV"},
      {"DISPlay.IMAGe", "xyz", "INV"},
      {"DISPlay.IMAGe", "normal", "NORM"},
      {"DISPlay.WINDow(1).X.SPACing", "obase", "OBAS"},
      {"DISPlay.WINDow(1).X.SPACing", "log", "OBAS"},
      {"DISPlay.WINDow(1).X.SPACing", "LINear", "LIN"},
      {"DISPlay.WINDow(1).ANNotation.MARKer.ALIGn.TYPE", "vertical", "VERT"},
      {"DISPlay.WINDow(1).ANNotation.MARKer.ALIGn.TYPE", "sideways", "VERT"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Path) + " " + r.Text);
    EXPECT_EQ(Ask(std::string(r.Path) + " = \"" + r.Text + "\""), "ok");
    EXPECT_EQ(Ask(std::string(r.Path) + " ?"), std::string("\"") + r.Stored + "\"");
  }
  const std::string align = Win + "ANNotation.MARKer.ALIGn.TYPE";
  // With the markers uncoupled, the write answers ok but has no effect, and VERT from the table
  // above remains. The same write takes hold once they are coupled.
  Program.Channel(0).SetMarkersCoupled(false);
  EXPECT_EQ(Ask(align + " = \"HOR\""), "ok");
  EXPECT_EQ(Ask(align + " ?"), "\"VERT\"");
  Program.Channel(0).SetMarkersCoupled(true);
  EXPECT_EQ(Ask(align + " = \"HOR\""), "ok");
  EXPECT_EQ(Ask(align + " ?"), "\"HOR\"");

  // The path goes through the window, but the value lands in the channel's MarkerActiveOnly.
  const std::string single = Win + "ANNotation.MARKer.SINGle.STATe";
  EXPECT_EQ(Ask(single + " = 0"), "ok");
  EXPECT_FALSE(Program.Channel(0).MarkerActiveOnly);
  EXPECT_EQ(Ask(single + " ?"), "0");
}

TEST_F(DisplayMembersTest, TitlesAreStoredAsGiven) {
  // The second text needs its explicit length of 16, because construction from a plain literal
  // would stop at the null byte after 10 characters. The third is 1,048,576 characters long and
  // guards against truncation.
  const std::string texts[] = {"Filter A", std::string("line\r\nnext\0bytes", 16), std::string(1 << 20, 'w')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(Call(Win + "TITLe.DATA", TMemberKind::Put, {Variant(text)}).Status, 0u);
    EXPECT_EQ(Call(Win + "TITLe.DATA", TMemberKind::Get, {}).Value, Variant(text));
  }
  // The state file keeps a title with line breaks on its one line.
  EXPECT_EQ(Call(Win + "TITLe.DATA", TMemberKind::Put, {Variant(std::string("up\r\ndown"))}).Status, 0u);
  TFastIni ini("", TIniOpen::Replace);
  View(0).SaveToIni(&ini, "View", 0);
  int titles = 0;
  for (const std::string& line : ini.GetStrings()) {
    // A raw line break inside a value would split the entry when the strings are written out as
    // lines. Counting the Title= entries below also rules out a missing or repeated title.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    if (line.rfind("Title=", 0) == 0) ++titles;
  }
  EXPECT_EQ(titles, 1);

  EXPECT_EQ(Ask(Win + "TITLe.STATe = 1"), "ok");
  EXPECT_TRUE(View(0).GetShowTitle());
  EXPECT_EQ(Ask(Win + "TITLe.STATe ?"), "1");
}

TEST_F(DisplayMembersTest, ColourArraysReadAndWrite) {
  // Field points at a single colour of the properties. When it is null, Memory selects the trace
  // or memory table and Entry is the index from 0, so TRACe(16) goes with entry 15.
  struct Target {
    std::string Path;
    TColor TDisplayProperties::*Field;  // or null: the trace tables
    bool Memory;
    int Entry;
  };
  const Target targets[] = {
      {"DISPlay.COLor.BACK", &TDisplayProperties::BkgndColor, false, 0},
      {"DISPlay.COLor.GRATicule", &TDisplayProperties::GridColor, false, 0},
      {"DISPlay.COLor.TRACe(1).DATA", nullptr, false, 0},
      {"DISPlay.COLor.TRACe(16).MEMory", nullptr, true, 15},
      {"DISPlay.COLor.TRACe(7).DATA", nullptr, false, 6},
  };
  struct Write {
    const char* Array;
    const char* Reply;  // "ok" or the status
    TColor Stored;      // when ok
  };
  // Elements above 255 stop at 255, while -2 gives 254, its value as a byte. Halves round to the
  // even neighbour: 2.5 becomes 2 and 3.5 becomes 4. A wrong element count or a plain number has a
  // different status from an element that cannot be converted.
  const Write writes[] = {
      {"[12,34,56]", "ok", RGBColor(12, 34, 56)},
      {"[1000,7,7]", "ok", RGBColor(255, 7, 7)},
      {"[-2,7,7]", "ok", RGBColor(254, 7, 7)},
      {"[2.5,3.5,0]", "ok", RGBColor(2, 4, 0)},
      {"[1,2]", "error 0x800402DC \"Parameter error\"", 0},
      {"[1,2,3,4]", "error 0x800402DC \"Parameter error\"", 0},
      {"5", "error 0x800402DC \"Parameter error\"", 0},
      {"[\"x\",1,2]", "error 0x80040200", 0},
      {"[1e300,1,2]", "error 0x80040200", 0},
  };
  for (const Target& t : targets) {
    auto stored = [&]() -> TColor {
      if (t.Field) return Properties().*(t.Field);
      const auto e = static_cast<std::size_t>(t.Entry);
      return t.Memory ? Properties().MemColor[e] : Properties().TraceColor[e];
    };
    for (const Write& w : writes) {
      SCOPED_TRACE(t.Path + " = " + w.Array);
      // A known colour goes in before each write, so a refused write can be checked to have left
      // all three components untouched.
      EXPECT_EQ(Ask(t.Path + " = [9,9,9]"), "ok");
      const std::string reply = Ask(t.Path + " = " + w.Array);
      // Only the start of the reply is compared, which lets a row give just the status where the
      // rest of the message does not matter.
      EXPECT_EQ(reply.substr(0, std::string(w.Reply).size()), w.Reply);
      const TColor expect = std::string(w.Reply) == "ok" ? w.Stored : RGBColor(9, 9, 9);
      EXPECT_EQ(stored(), expect);
      EXPECT_EQ(Ask(t.Path + " ?"), FormatPathValue(Variant(std::vector<double>{
                                        double(GetRValue(expect)), double(GetGValue(expect)),
                                        double(GetBValue(expect))})));
    }
    // A lower bound other than 0 counts from there; a non-finite element is out of range.
    EXPECT_EQ(Call(t.Path, TMemberKind::Put, {Variant(std::vector<double>{1, 2, 3}, 5)}).Status, 0u);
    EXPECT_EQ(stored(), RGBColor(1, 2, 3));
    // NaN has its own status, different from the one for the finite but oversized 1e300 in the
    // table. The colour from the write before it must survive.
    EXPECT_EQ(Call(t.Path, TMemberKind::Put, {Variant(std::vector<double>{std::nan(""), 2, 3})}).Status,
              0x800402DEu);
    EXPECT_EQ(stored(), RGBColor(1, 2, 3));
  }
  // A system colour reads as its present RGB value.
  Properties().BkgndColor = clBtnFace;
  // A system colour constant holds a reference to a colour and not its components, so it is
  // resolved before red, green and blue are taken from it.
  const TColor face = ColorToRGB(clBtnFace);
  EXPECT_EQ(Ask("DISPlay.COLor.BACK ?"),
            FormatPathValue(Variant(std::vector<double>{double(GetRValue(face)), double(GetGValue(face)),
                                                        double(GetBValue(face))})));
  // The numbers just outside 1..16. The refusal names the colour node as its source, not the
  // display node.
  for (const char* tr : {"0", "17"})
    EXPECT_EQ(Ask(std::string("DISPlay.COLor.TRACe(") + tr + ").DATA ?"),
              "error 0x80040272 \"Header suffix out of range\" [ISCPI_DISPlay_COLor]");
}

TEST_F(DisplayMembersTest, ResetBringsBackEveryDisplaySetting) {
  TDisplayProperties& p = Properties();
  // Settings are moved away from their defaults first, for example width 3 against 1 and font size
  // 13 against 11, because otherwise the checks could pass without a reset.
  p.SetBkgndColor(RGBColor(1, 2, 3));
  p.SetGridColor(RGBColor(4, 5, 6));
  p.SetTraceColor(3, RGBColor(7, 8, 9));
  p.SetMemColor(15, RGBColor(7, 8, 9));
  p.SetTraceWidth(3);
  p.SetChanFontSize(13);
  p.SetInvertColor(true);
  EXPECT_EQ(Ask("DISPlay.COLor.RESet()"), "ok");
  EXPECT_EQ(p.BkgndColor, TDisplayProperties::DefaultBkgndColor);
  EXPECT_EQ(p.GridColor, TDisplayProperties::DefaultGridColor);
  // The whole table is compared, so a reset that restored entry 3 but disturbed another would fail
  // as well.
  EXPECT_EQ(p.TraceColor, TDisplayProperties::DefaultTraceColor);
  EXPECT_EQ(p.MemColor, TDisplayProperties::DefaultMemColor);
  EXPECT_EQ(p.TraceWidth, 1);
  EXPECT_EQ(p.ChanFontSize, 11);
  EXPECT_FALSE(p.InvertColor);
  EXPECT_EQ(Ask("DISPlay.IMAGe ?"), "\"NORM\"");
}

TEST_F(DisplayMembersTest, ImmediateUpdateRepaintsTheShownWindowsInOrder) {
  // Counted from 0, so this is SPLit 9 in a path.
  Program.Model->SetChannelLayout(8);  // six windows
  // Updating is switched off to show that the immediate update repaints even then.
  Program.Model->SetDisplayUpdate(false);
  std::vector<int> shown;
  // Handlers go on all sixteen views, hidden ones included, so a repaint of a window outside the
  // layout would appear as an extra index.
  for (int i = 0; i < TMain::ViewCount; ++i) {
    TView& view = View(i);
    view.OnSweepShown = [&shown, i](TObject*) { shown.push_back(i); };
  }
  EXPECT_EQ(Ask("DISPlay._UPDate.IMMediate()"), "ok");
  // Comparing the full list checks the order and also that each shown window was repainted exactly
  // once.
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
