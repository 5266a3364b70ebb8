// A boot stream too long for its 16-bit piece offsets, refused at every arrival of an
// analyzer that boots from a stream: the first refusal comes while the start-up splash
// shows and ends it; "Loading" ends at each refusal; each leaves one line on standard
// error; and five of them leave one notice, the newest.

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/program/instrument/InstrumentLog.h"
#include "tests/program/instrument/InstrumentSuite.h"

namespace {

class RefusedBootStream : public TBedTest {};

// Only keeps a broken build from hanging.
constexpr std::chrono::seconds Patience{60};

int LinesStartingWith(const std::string& output, const std::string& start) {
  std::istringstream in(output);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.starts_with(start) ? 1 : 0;
  return count;
}

int IndexOf(const std::vector<TTraceLine>& lines, const std::string& text) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Text == text || (text.ends_with("*") && lines[i].Text.starts_with(text.substr(0, text.size() - 1)))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST_F(RefusedBootStream, FiveRefusalsLeaveOneNoticeNoLoadingAndALineEachOnStandardError) {
  TProgramOnBed program(6);
  ASSERT_TRUE(program.Started());
  // The program reads its image at each load: one byte too many, written before the
  // analyzer arrives.
  std::string image;
  char line[8];
  for (int i = 0; i < 65536; ++i) {
    std::snprintf(line, sizeof line, "0x%02X\r\n", static_cast<unsigned>((i * 7 + 3) & 0xFF));
    image += line;
  }
  WriteBytes(program.Dir.Path("run/firmware/DSPFirmware9281"), image);
  // The session is open and the splash shows: the analyzer arrives now.
  ASSERT_TRUE(program.WaitForTrace("OpenSession", Patience)) << program.Output();
  TEmulatedAnalyzer& box = AddBox(AnalyzerSetupForRow(6));

  const std::string errorLine = "Error loading BF DSP: Firmware image ";
  constexpr int Refusals = 5;
  int failed = 0;
  for (int refusal = 1; refusal <= Refusals; ++refusal) {
    SCOPED_TRACE(refusal);
    if (refusal > 1) {
      box.Unplug();
      box.Plug(TEmulatedAnalyzer::TPlugAs::Cold);
    }
    ASSERT_TRUE(program.WaitForTraceCount("Load failed", failed + 1, Patience)) << program.Output();
    failed = program.TraceCount("Load failed");
    if (refusal == 1) {
      // The notice ended the splash (the splash's own timer would have ended it before the
      // load began), and the status left "Loading" right after.
      const std::vector<TTraceLine> lines = program.TraceLines();
      const int loading = IndexOf(lines, "Loading");
      const int splash = IndexOf(lines, "Splash closed");
      const int notice = IndexOf(lines, "Notice: Error loading BF DSP*");
      ASSERT_GE(loading, 0);
      EXPECT_LT(loading, splash);
      EXPECT_EQ(splash + 1, notice);
      EXPECT_EQ(lines[static_cast<std::size_t>(notice) + 1].Text, "Load failed");
    }
  }
  // A replug can be probed twice, by its arrival and by the rescan of the tree's change,
  // each probe one more refused load, and the rescan may come late: wait until every load
  // that began has failed and its notice's predecessor has closed, then judge from one
  // look at the trace; a load that began after the count was taken means settling again.
  std::vector<TTraceLine> lines;
  for (int settled = 0;; ++settled) {
    ASSERT_LT(settled, 10) << program.Output();
    for (int loads = -1; loads != program.TraceCount("Loading");) {
      loads = program.TraceCount("Loading");
      ASSERT_TRUE(program.WaitForTraceCount("Load failed", loads, Patience)) << program.Output();
    }
    failed = program.TraceCount("Load failed");
    // The boxes replaced close on the program's loop: once they have, one is left.
    ASSERT_TRUE(program.WaitForTraceCount("Notice closed: " + ProgramNotices(program).Opened.front(), failed - 1,
                                          Patience))
        << Joined(ProgramNotices(program).Opened);
    lines = program.TraceLines();
    int loadings = 0;
    for (const TTraceLine& entry : lines) loadings += entry.Text == "Loading" ? 1 : 0;
    if (loadings == failed) break;
  }
  EXPECT_GE(failed, Refusals);
  const std::string output = program.Output();
  EXPECT_EQ(LinesStartingWith(output, errorLine), failed) << output;
  EXPECT_EQ(box.Counts().Reenumerations, 0);
  EXPECT_NE(output.find(errorLine + program.Dir.Path("run/firmware/DSPFirmware9281") +
                        " holds 65536 bytes; a boot stream must be shorter than 65536 bytes.\n"),
            std::string::npos)
      << output;

  const TNotices notices = NoticesIn(lines);
  std::string last;
  int loadings = 0;
  for (const TTraceLine& entry : lines) {
    if (entry.Text == "Loading") ++loadings;
    if (entry.Text == "Loading" || entry.Text == "Load failed" || entry.Text == "Ready" ||
        entry.Text == "Disconnected") {
      last = entry.Text;
    }
  }
  EXPECT_EQ(notices.Opened.size(), static_cast<std::size_t>(failed));
  EXPECT_EQ(notices.Open, 1) << Joined(notices.Opened);
  // Every "Loading" was ended, the last status word is the failure's.
  EXPECT_EQ(loadings, failed);
  EXPECT_EQ(last, "Load failed");
  ASSERT_TRUE(program.Connect()) << program.Output();
  EXPECT_FALSE(AutomationReady(program));
}

}  // namespace
