// A frequency-offset auto-adjustment under a real channel: the channel keeps its state
// across the adjustment's many setting changes and restores it when the value is found.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FastIni.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/ConverterSweeper.h"

namespace {

constexpr double IF = 10.7e6;

class TRecordingProgress : public IAdjustProgress {
 public:
  std::vector<bool> Calls;
  void SetVisible(bool visible) override { Calls.push_back(visible); }
};

class ChannelAdjustTest : public ChannelTest {
 protected:
  TStrings SavedWithoutAdjustValue() const {
    TFastIni ini("");
    Channel->SaveToIni(&ini, "Channel0", 3);
    TStrings lines;
    for (const std::string& line : ini.GetStrings()) {
      if (line.rfind("FOMAdjValue", 0) != 0) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ChannelAdjustTest, TheChannelComesBackAsItWasSaveTheFoundValue) {
  TRecordingProgress progress;
  TAppContext::Instance().Attach<IAdjustProgress>(&progress);
  Channel->SetTraceCount(2);
  Trace(1)->SetParameter(MeasParam::S21);
  Channel->SetEnabled(true);
  TScanRange& range = *Channel->Range;
  range.BeginUpdate();
  range.SetStartFrequency(100e6);
  range.SetStopFrequency(200e6);
  range.SetPoints(201);
  range.SetIFBW(1000);
  range.SetFOMState(true);
  range.SetFOMOffset(1, IF);  // port 2 becomes the adjusted port
  range.SetFOMAdjust(true);
  range.EndUpdate();

  // What the channel saves when it hears the start and the end, and how often the window
  // rebuilt its layout in between.
  TStrings atStart, atDone;
  int layoutsAtStart = -1, layoutsBeforeDone = -1;
  range.OnChangeFlags = [&, channel = range.OnChangeFlags](TObject* sender, TRangeChangeFlags flags) {
    if (flags & RangeChange::AdjustStart) atStart = SavedWithoutAdjustValue();
    if (flags & RangeChange::AdjustDone) layoutsBeforeDone = View.Layouts;
    channel(sender, flags);
    if (flags & RangeChange::AdjustStart) layoutsAtStart = View.Layouts;
    if (flags & RangeChange::AdjustDone) atDone = SavedWithoutAdjustValue();
  };
  const double before = range.GetFOMAdjValue(1);
  TConverterSweeper sweeper(range, IF + 1234);
  range.StartFOMAdjust();
  ASSERT_TRUE(range.Adjusting);
  EXPECT_EQ(progress.Calls, std::vector<bool>{true});
  sweeper.RunWhileAsked();

  ASSERT_FALSE(range.Adjusting);
  EXPECT_NE(range.GetFOMAdjValue(1), before);
  ASSERT_FALSE(atStart.empty());
  EXPECT_EQ(atDone, atStart);
  EXPECT_EQ(layoutsBeforeDone, layoutsAtStart);
  EXPECT_EQ(progress.Calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(Channel->FOMAdjustSnapshot, nullptr);
  TAppContext::Instance().Attach<IAdjustProgress>(nullptr);
}

}  // namespace
