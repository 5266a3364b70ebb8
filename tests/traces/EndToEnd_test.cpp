// From the demo instrument to formatted traces: the session's real threads, the sweep
// scheduler and one channel with four traces, on the fake clock.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "engine/link/DemoMode.h"
#include "engine/link/Device.h"
#include "engine/link/ScannerThreads.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/DemoTransport.h"
#include "platform/base/DeviceLock.h"
#include "tests/support/ChannelFixture.h"
#include "tests/support/SweepContext.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

constexpr int Points = 101;
// Far more than the demo's noise and its table's straight-line steps between two points
// of a sweep; far less than the difference between two points' values.
constexpr double Bound = 2e-3;

struct TTraceCase {
  TMeasParam Parameter;
  TFormatType Format;
};
constexpr TTraceCase TraceCases[] = {
    {MeasParam::S11, TFormatType::LogMag},
    {MeasParam::S21, TFormatType::Phase},
    {MeasParam::S12, TFormatType::SmithLin},
    {MeasParam::S22, TFormatType::Delay},
};

class EndToEndTest : public ::testing::Test, protected TSweepContext {
 protected:
  void SetUp() override {
    InstallBasics();
    TAppContext& context = TAppContext::Instance();
    auto factory = std::make_unique<TCalDataFactory>();
    factory->Create = [this] { return std::make_unique<TCountingCalData>(&CalClears); };
    context.Install(std::move(factory));

    TDataModuleSteps steps;
    steps.DeviceReady = [](TDevice& device) { device.DemoMode = 1; };
    InstallModules(steps);
    TDevice* device = Device.get();
    Demo = std::make_unique<TDemoTransport>(Loop, Clock, MakeDemoSetup(*device, Scanner->EmulationLookup()));
    context.Attach<IUsbTransport>(Demo.get());

    Channel = MakeOwned<TChannel>(&View, Scanner);
    Range = Channel->Range;
    Range->BeginUpdate();
    Range->SetSweepType(TSweepType::Linear);
    Range->SetStartFrequency(1e9);
    Range->SetStopFrequency(2e9);
    Range->SetPoints(Points);
    Range->EndUpdate();
    Channel->SetTraceCount(4);
    for (int t = 0; t < 4; ++t) {
      Channel->Trace(t)->SetParameter(TraceCases[t].Parameter);
      Channel->Trace(t)->SetFormatType(TraceCases[t].Format);
    }
    Channel->SetEnabled(true);

    // Watches what the range announces before the channel hears it.
    Announced.assign(Points, 0);
    Range->OnPointsUpdated = [this, channel = Range->OnPointsUpdated](bool& redraw) {
      for (int i : Range->GetUpdatedPoints(MeasParam::S11, 0)) {
        if (i >= 0 && i < static_cast<int>(Announced.size())) ++Announced[static_cast<std::size_t>(i)];
      }
      AnnouncedS22 += static_cast<int>(Range->GetUpdatedPoints(MeasParam::S22, 0).size());
      for (const TTraceCase& c : TraceCases) {
        for (int i : Range->GetUpdatedPoints(c.Parameter, 0)) {
          if (!MatchesTable(i, c.Parameter)) ++Stale;
        }
      }
      channel(redraw);
    };
    Range->OnSweepComplete = [this](TObject*) {
      ++Sweeps;
      SweepAnnouncements.push_back(Announced);
      Announced.assign(static_cast<std::size_t>(Range->Count()), 0);
      AnnouncedS22 = 0;
    };
  }

  void TearDown() override {
    Channel.Reset();
    DestroyScanner();
    TAppContext::Instance().Attach<IUsbTransport>(nullptr);
    Demo.reset();
    TAppContext::Instance().Reset();
  }

  // Some points of the sweep under way announced, not all of them.
  bool MidSweep() const {
    int count = AnnouncedS22;
    for (int n : Announced) count += n;
    return count > 0 && count < 2 * Range->Count();
  }

  void OpenAndWaitForSweeps(int sweeps) {
    Scanner->OpenSession();
    ASSERT_TRUE(PumpUntil([&] { return Scanner->Active != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return Sweeps >= sweeps; }));
  }

  // The demo table's S-parameter at the point's frequency, in the order of the codes.
  TComplex Expected(int i, TMeasParam parameter) const {
    const double f = Range->ScanPoint(i)->Frequency;
    const bool port2 = parameter == MeasParam::S12 || parameter == MeasParam::S22;
    const auto values = Demo->Table().ValuesAt(f, port2 ? 1 : 0);
    const bool second = parameter == MeasParam::S21 || parameter == MeasParam::S22;
    return second ? TComplex(values[2], values[3]) : TComplex(values[0], values[1]);
  }
  TComplex Measured(int i, TMeasParam parameter) const {
    const TScanPoint& point = *Range->ScanPoint(i);
    switch (parameter) {
      case MeasParam::S11: return point.S11;
      case MeasParam::S21: return point.S21;
      case MeasParam::S12: return point.S12;
      default: return point.S22;
    }
  }
  bool MatchesTable(int i, TMeasParam parameter) const {
    return (Measured(i, parameter) - Expected(i, parameter)).Abs() <= Bound;
  }

  // Every trace's formatted value at every point against the demo table.
  void ExpectTracesShowTheTable() {
    for (int t = 0; t < 4; ++t) {
      const TTrace& trace = *Channel->Trace(t);
      const TTraceCase& c = TraceCases[t];
      SCOPED_TRACE("trace " + std::to_string(t));
      ASSERT_EQ(static_cast<int>(trace.DisplayData.size()), Range->Count());
      for (int i = 0; i < Range->Count(); ++i) {
        SCOPED_TRACE(i);
        const TComplex s = Expected(i, c.Parameter);
        const TComplex shown = trace.DisplayData[static_cast<std::size_t>(i)];
        ASSERT_LE((trace.WorkData[static_cast<std::size_t>(i)] - s).Abs(), Bound);
        switch (c.Format) {
          case TFormatType::LogMag:
            // dB only where the value is well above the bound.
            if (s.Abs() > 0.05) {
              ASSERT_NEAR(shown.Re, 20 * std::log10(s.Abs()), 0.5);
            }
            break;
          case TFormatType::Phase:
            if (s.Abs() > 0.05) {
              const double degrees = std::remainder(shown.Re - s.Arg() * 180 / M_PI, 360.0);
              ASSERT_NEAR(degrees, 0.0, 2.0);
            }
            break;
          case TFormatType::SmithLin:
            ASSERT_LE((shown - s).Abs(), Bound);
            break;
          default:
            ASSERT_TRUE(std::isfinite(shown.Re));
        }
      }
    }
  }

  TRecordingView View;
  int CalClears = 0;
  std::unique_ptr<TDemoTransport> Demo;
  TOwned<TChannel> Channel;
  TScanRange* Range = nullptr;
  std::vector<int> Announced;  // by point, S11 announcements of the sweep under way
  int AnnouncedS22 = 0;
  std::vector<std::vector<int>> SweepAnnouncements;
  int Sweeps = 0;
  int Stale = 0;
};

TEST_F(EndToEndTest, SweepsTheDemoInstrumentIntoFourFormattedTraces) {
  EXPECT_EQ(Range->MeasureMask, Measure::SParameters);
  EXPECT_EQ(Range->GetPortPasses(0), 1U);
  EXPECT_EQ(Range->GetPortPasses(1), 1U);
  ASSERT_NO_FATAL_FAILURE(OpenAndWaitForSweeps(4));
  // The first sweep may have begun before the range was watched; the later ones are whole.
  for (std::size_t k = 1; k < SweepAnnouncements.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(SweepAnnouncements[k], std::vector<int>(Points, 1));
  }
  EXPECT_EQ(Stale, 0);
  EXPECT_GT(View.Updates, 0);
  ExpectTracesShowTheTable();
  EXPECT_TRUE(Notifier.Messages.empty());

  Channel->SetEnabled(false);
  EXPECT_EQ(Range->MeasureMask, 0);
}

TEST_F(EndToEndTest, AStopChangeWhileSweepingRestartsWithTheNewPlanOnly) {
  ASSERT_NO_FATAL_FAILURE(OpenAndWaitForSweeps(2));
  ASSERT_TRUE(PumpUntil([&] { return MidSweep(); }));
  Range->SetStopFrequency(1.5e9);
  EXPECT_DOUBLE_EQ(Range->ScanPoint(Points - 1)->Frequency, 1.5e9);
  const int changed = Sweeps;
  ASSERT_TRUE(PumpUntil([&] { return Sweeps >= changed + 3; }));
  EXPECT_EQ(Stale, 0);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(Channel->Trace(t)->DisplayData.size(), static_cast<std::size_t>(Points));
  // The sweep after the abandoned one and those after it are whole.
  for (std::size_t k = static_cast<std::size_t>(changed) + 1; k < SweepAnnouncements.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(SweepAnnouncements[k], std::vector<int>(Points, 1));
  }
  ExpectTracesShowTheTable();
}

TEST_F(EndToEndTest, ShutsDownCleanlyInTheMiddleOfASweep) {
  ASSERT_NO_FATAL_FAILURE(OpenAndWaitForSweeps(1));
  ASSERT_TRUE(PumpUntil([&] { return MidSweep(); }));
  Scanner->CloseSession();
  EXPECT_FALSE(Scanner->Active);
  EXPECT_EQ(Scanner->GetSession(), nullptr);
  TDeviceLock probe(Dir.Path("locks"));
  EXPECT_EQ(probe.Claim(TScannerThreads::ClaimName + std::string("0")), TLockClaim::Held);
  // Nothing arrives after the close.
  const int sweeps = Sweeps;
  Loop.pumpUntil([] { return false; }, 2000);
  EXPECT_EQ(Sweeps, sweeps);
  EXPECT_EQ(Stale, 0);
}

// The demo comes back after every reopen, whether the close came between sweeps, in the
// middle of one or while the previous reopen was still waiting for the instrument, and
// whether the open was asked once or twice.
TEST_F(EndToEndTest, EveryReopenComesBackReadyAndSweeps) {
  ASSERT_NO_FATAL_FAILURE(OpenAndWaitForSweeps(1));
  enum class TClose { BetweenSweeps, MidSweep, WhileReturning };
  struct Case {
    const char* Name;
    TClose When;
    int Opens;
  };
  const Case cases[] = {
      {"between sweeps", TClose::BetweenSweeps, 1},
      {"mid sweep", TClose::MidSweep, 1},
      {"asked twice", TClose::BetweenSweeps, 2},
      {"while returning", TClose::WhileReturning, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.When == TClose::MidSweep) {
      ASSERT_TRUE(PumpUntil([&] { return MidSweep(); }));
    }
    if (c.When == TClose::WhileReturning) {
      Scanner->CloseSession();
      Scanner->OpenSession();
      Loop.pumpUntil([] { return false; }, 300);
    }
    Scanner->CloseSession();
    EXPECT_FALSE(Scanner->Active);
    for (int k = 0; k < c.Opens; ++k) Scanner->OpenSession();
    const int sweeps = Sweeps;
    ASSERT_TRUE(PumpUntil([&] { return Scanner->Active != 0; }));
    ASSERT_TRUE(PumpUntil([&] { return Sweeps >= sweeps + 2; }));
  }
  EXPECT_EQ(Stale, 0);
  ExpectTracesShowTheTable();
  EXPECT_TRUE(Notifier.Messages.empty());
}

}  // namespace
