// The remote-control settings as the main window sees them: stored and notified, the two
// switches excluding each other, and the base alone starting and saving nothing.

#include <gtest/gtest.h>

#include <cstdint>

#include <vector>

#include "ui/model/Gpib.h"

namespace {

// Counts the bridge's starts and stops the base asks for.
class TCountingGpib : public TGPIBBase {
 public:
  std::vector<int> Starts;
  int Stops = 0;

 protected:
  bool StartBridge(bool gpibMode) override {
    Starts.push_back(gpibMode ? GPIBAddress : -1);
    return true;
  }
  bool StopBridge() override {
    ++Stops;
    return true;
  }
};

TEST(Gpib, AddressIsClampedAndIgnoredWhileGpibIsOn) {
  TCountingGpib gpib;
  int changes = 0;
  gpib.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &gpib);
    ++changes;
  };
  EXPECT_EQ(gpib.GPIBAddress, 17);
  struct {
    int Asked;
    int Held;
    int Changes;
  } steps[] = {{5, 5, 1},      {5, 5, 1},       {-4, 0, 2},          {31, 30, 3}, {32767, 30, 3},
               {-32768, 0, 4}, {65547, 30, 5}, {INT32_MIN, 0, 6}};
  for (const auto& step : steps) {
    EXPECT_EQ(gpib.SetGPIBAddress(step.Asked), step.Held) << step.Asked;
    EXPECT_EQ(gpib.GPIBAddress, step.Held);
    EXPECT_EQ(changes, step.Changes) << step.Asked;
  }
  gpib.SetGPIBEnabled(true);
  EXPECT_EQ(gpib.SetGPIBAddress(12), 0);
  EXPECT_EQ(gpib.GPIBAddress, 0);
}

TEST(Gpib, TheTwoModesExcludeEachOther) {
  TCountingGpib gpib;
  int changes = 0;
  gpib.OnChange = [&](TObject*) { ++changes; };
  gpib.SetGPIBEnabled(false);
  EXPECT_EQ(changes, 0);
  gpib.SetGPIBEnabled(true);
  EXPECT_TRUE(gpib.GPIBEnabled);
  EXPECT_EQ(gpib.Starts, std::vector<int>{17});
  gpib.SetVXI11Enabled(true);
  EXPECT_TRUE(gpib.VXI11Enabled);
  EXPECT_FALSE(gpib.GPIBEnabled);
  EXPECT_EQ(gpib.Starts, (std::vector<int>{17, -1}));
  EXPECT_EQ(gpib.Stops, 1);
  gpib.SetGPIBEnabled(true);
  EXPECT_FALSE(gpib.VXI11Enabled);
  EXPECT_EQ(gpib.Stops, 2);
  gpib.SetGPIBEnabled(false);
  EXPECT_FALSE(gpib.GPIBEnabled);
  EXPECT_EQ(gpib.Stops, 3);
  // Each switch that turns the other mode off on its way fires the event for that too.
  EXPECT_EQ(changes, 6);

  // The base starts and saves nothing.
  TGPIBBase plain;
  plain.SetVXI11Enabled(true);
  plain.SaveSettingsAndStopBridge();
  EXPECT_TRUE(plain.VXI11Enabled);
}

}  // namespace
