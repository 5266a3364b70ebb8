/*
 * Drives the power meter module against a fake driver library and compares the exact library
 * calls, the reported state texts and the elapsed time. The fixture installs a fake clock, a
 * manual event loop, settings and language, then points both library settings at the fake, so
 * time-outs of several seconds pass without real waiting. A test usually scripts the fake, makes a
 * module, runs one operation and reads the log. The same module serves a sensor type and a GPIB
 * meter type, which have separate call sequences but share states, settings and setters. The last
 * tests change the module or the loop from timers that fire inside its waits.
 */
#include "engine/power/PowerMeter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <memory>

#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/TempDir.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// These are lines of the fake's call log, compared as text. The leading 1 in the later calls is
// the session that the first rsnrpz_init after a reset hands out.
const char* const SensorInit = "rsnrpz_init(\"USB::0x0aad::*::*\", 1, 1)";
const char* const SensorInfo = "rsnrpz_chan_info(1, 1, \"Type\", 256)";
const char* const SensorAvg = "rsnrpz_avg_configureAvgAuto(1, 1, 3)";
const char* const SensorPoll = "rsnrpz_chan_isMeasurementComplete(1, 1)";
const char* const ZeroPoll = "rsnrpz_chans_isZeroingComplete(1)";

// The complete connect sequence in order. Handle 1 is the resource manager and handle 2 the
// instrument. The failure test cuts this list by position, so inserting or moving an entry changes
// its counts too.
const char* const VisaSetup[] = {
    "viOpenDefaultRM()",
    "viOpen(1, \"GPIB0::7::INSTR\", 0, 0)",
    "viWrite(2, \"SP\\n\", 3, null)",
    "viRead(2, 256, &)",
    "viWrite(2, \"C1\\n\", 3, null)",
    "viWrite(2, \"W4\\n\", 3, null)",
    "viWrite(2, \"N1\\n\", 3, null)",
    "viWrite(2, \"A0\\n\", 3, null)",
    "viWrite(2, \"U1\\n\", 3, null)",
    "viWrite(2, \"KF1\\n\", 4, null)",
    "viSetAttribute(2, 0x3FFF001A, 5000)",
};
// A normal disconnect: the instrument call comes while its handle is still open, then the
// instrument closes before the resource manager it was opened from.
const char* const VisaClose[] = {"viGpibControlREN(2, 6)", "viClose(2)", "viClose(1)"};

// Joins the parts of an expected log into one flat list, in the order given.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

std::vector<std::string> Repeat(const std::string& line, int count) {
  return std::vector<std::string>(count, line);
}

const std::vector<std::string> VisaSetupLines(std::begin(VisaSetup), std::end(VisaSetup));
const std::vector<std::string> VisaCloseLines(std::begin(VisaClose), std::end(VisaClose));

class PowerMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Root.string());
    // The services must be in place before a module is made, and UseLibraries must come last
    // because it writes to the settings store installed just above and takes its key from TLang.
    TAppContext& context = TAppContext::Instance();
    context.Attach<IClock>(&Time);
    context.Attach<IEventLoop>(&Loop);
    context.Install(std::make_unique<TLang>())->UsesEnglish = 1;
    context.Install(std::make_unique<TSettingsStore>(Dir.Path("settings.ini")));
    UseLibraries(FakeMeterPath);
    ResetFake();
  }

  // A fresh fake whose meter on GPIB answers its identity.
  void ResetFake() {
    Fake.Reset();
    Fake.SetReply("SP\n", "NRVS /V1\r\n");
  }

  // Both libraries of the modules made from now on are the file `path`.
  void UseLibraries(const std::string& path) {
    Settings->WriteString(TLang::GetRegistryKey(), "PowerSensorLibrary", path);
    Settings->WriteString(TLang::GetRegistryKey(), "VisaLibrary", path);
  }

  // A new module with its changes recorded as the state text after each.
  TPowerMeter& Make() {
    // The new module is constructed before the assignment destroys the previous one. Clearing
    // States afterwards drops whatever was recorded up to then.
    Meter = std::make_unique<TPowerMeter>();
    States.clear();
    Meter->OnChange = [this](TObject* sender) {
      // The handler reads the state through Meter, so the pointer has to be set before an
      // operation can report a change.
      EXPECT_EQ(sender, Meter.get());
      States.push_back(Meter->GetStateText());
    };
    return *Meter;
  }

  // Makes a module of the GPIB kind. The setters report changes themselves, so States is cleared
  // again and a test sees only what its own operation reports.
  TPowerMeter& MakeNrvs(int board = 0, int address = 7) {
    TPowerMeter& meter = Make();
    meter.SetPowerMeterType(TPowerMeter::TypeNrvs);
    meter.SetGpibBoard(board);
    meter.SetGpibAddress(address);
    States.clear();
    return meter;
  }

  std::vector<std::string> LogSince(std::size_t start) const {
    std::vector<std::string> log = Fake.Log();
    // The limit on start gives an empty list, not an iterator past the end, when the log is
    // shorter than expected.
    return std::vector<std::string>(log.begin() + std::min(start, log.size()), log.end());
  }

  // Reads the fake clock and drops fractions of a millisecond.
  std::int64_t ElapsedMs(std::int64_t startNs) const { return (Time.NowNs() - startNs) / 1'000'000; }

  TTempDir Dir;
  FakeClock Time;
  // Built from Time, which therefore has to be declared before it. Meter comes later still, so the
  // module is destroyed while the fake, the loop and the clock exist.
  ManualEventLoop Loop{Time};
  TFakeMeter Fake;
  std::unique_ptr<TPowerMeter> Meter;
  std::vector<std::string> States;
};

// ---- Power sensor ------------------------------------------------------------------------------

TEST_F(PowerMeterTest, SensorConnectOpensAndConfiguresOnce) {
  TPowerMeter& meter = Make();
  Fake.SetInfo("NRP-Z51");
  EXPECT_TRUE(meter.Connect());
  EXPECT_THAT(Fake.Log(), ElementsAre(SensorInit, SensorInfo, SensorAvg));
  EXPECT_THAT(States, ElementsAre("Connecting", "Ready"));
  EXPECT_TRUE(meter.IsConnected());
  EXPECT_TRUE(meter.GetLastOk());
  EXPECT_EQ(meter.GetSensorInfo(), "NRP-Z51");
  EXPECT_EQ(meter.GetSession(), 1u);

  // A second connect neither reaches the meter nor reports anything.
  EXPECT_TRUE(meter.Connect());
  // Still the three calls of the first connect, and still its two states.
  EXPECT_EQ(Fake.Log().size(), 3u);
  EXPECT_EQ(States.size(), 2u);

  meter.Disconnect();
  // Skips the three connect calls, leaving what the disconnect added.
  EXPECT_THAT(LogSince(3), ElementsAre("rsnrpz_close(1)"));
  EXPECT_THAT(States, ElementsAre("Connecting", "Ready", ""));
  EXPECT_FALSE(meter.IsConnected());
  // Disconnecting twice is allowed; the second time must not report a change.
  meter.Disconnect();
  EXPECT_EQ(States.size(), 3u);
  EXPECT_EQ(Fake.OpenSessions(), 0);
  EXPECT_EQ(Fake.RefusedCalls(), 0);
}

TEST_F(PowerMeterTest, SensorConnectFailureClosesWhatItOpened) {
  // Log is the whole expected call list. When rsnrpz_init itself fails there is no session, so no
  // close may follow; when a later step fails, the session must be closed again.
  struct TCase {
    std::string Entry;
    std::int32_t Status;
    bool Connects;
    std::vector<std::string> Log;
  } cases[] = {
      {"rsnrpz_init", -1, false, {SensorInit}},
      {"rsnrpz_chan_info", -1, false, {SensorInit, SensorInfo, "rsnrpz_close(1)"}},
      {"rsnrpz_avg_configureAvgAuto", -5, false, {SensorInit, SensorInfo, SensorAvg, "rsnrpz_close(1)"}},
      // Positive statuses are warnings: the driver did its work.
      {"rsnrpz_avg_configureAvgAuto", 1, true, {SensorInit, SensorInfo, SensorAvg}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Entry + " " + std::to_string(c.Status));
    ResetFake();
    Fake.SetStatus(c.Entry, c.Status);
    TPowerMeter& meter = Make();
    EXPECT_EQ(meter.Connect(), c.Connects);
    EXPECT_EQ(Fake.Log(), c.Log);
    EXPECT_EQ(meter.IsConnected(), c.Connects);
    EXPECT_EQ(meter.GetLastOk(), c.Connects);
    EXPECT_EQ(meter.GetStateText(), c.Connects ? "Ready" : "Connection Error");
    // A failed connect must leave no session behind, while the warning case keeps its one session
    // open.
    EXPECT_EQ(Fake.OpenSessions(), c.Connects ? 1 : 0);
    EXPECT_EQ(Fake.RefusedCalls(), 0);
  }
}

TEST_F(PowerMeterTest, SensorMeasuresAtAFrequencyWithinItsRange) {
  // The cases show the limits applied before the driver is called: 1 MHz and -1 Hz are raised to
  // 10 MHz, 40 GHz is lowered to 18 GHz, and 2.5 GHz passes unchanged.
  struct TCase {
    double Frequency;
    const char* SetFrequency;
    int PollsNeeded;
  } cases[] = {
      {1e6, "rsnrpz_chan_setCorrectionFrequency(1, 1, 10000000)", 1},
      {40e9, "rsnrpz_chan_setCorrectionFrequency(1, 1, 18000000000)", 1},
      {2.5e9, "rsnrpz_chan_setCorrectionFrequency(1, 1, 2500000000)", 4},
      {-1, "rsnrpz_chan_setCorrectionFrequency(1, 1, 10000000)", 2},
  };
  TPowerMeter& meter = Make();
  ASSERT_TRUE(meter.Connect());
  // The driver reports watts: 2e-3 W is 2 mW, and 10 * log10(2) is 3.0103 dBm.
  Fake.SetReading(2e-3);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Frequency);
    // Makes the fake report completion at the given poll, so the log must contain exactly that
    // many polls between initiate and fetch.
    Fake.SetCompleteAfter("rsnrpz_chan_isMeasurementComplete", c.PollsNeeded);
    std::size_t start = Fake.Log().size();
    double dbm = 0;
    EXPECT_TRUE(meter.MeasureDBm(c.Frequency, dbm));
    EXPECT_NEAR(dbm, 3.010299957, 1e-9);
    EXPECT_EQ(LogSince(start), Lines({{c.SetFrequency, "rsnrpz_chans_initiate(1)"},
                                      Repeat(SensorPoll, c.PollsNeeded),
                                      {"rsnrpz_meass_fetchMeasurement(1, 1)"}}));
    // The state stays at measuring after the reading has returned; it does not fall back to ready.
    EXPECT_EQ(meter.GetStateText(), "Measuring");
  }
  double watts = 0;
  EXPECT_TRUE(meter.MeasureWatts(1e9, watts));
  // Watts are passed on as the driver gave them, hence the exact comparison.
  EXPECT_EQ(watts, 2e-3);
}

TEST_F(PowerMeterTest, SensorMeasurementFailuresLeaveTheOutput) {
  // The time limits tell where the operation stopped. A refused initiate or first poll returns
  // before the clock moves, a refused fetch comes after a 10 ms wait, and a measurement that never
  // completes is given up just after 3000 ms.
  struct TCase {
    const char* Name;
    std::function<void(TFakeMeter&)> Script;
    double Frequency;
    bool Succeeds;
    std::int64_t MinMs, MaxMs;
  } cases[] = {
      {"never completes", [](TFakeMeter& f) { f.SetCompleteAfter("rsnrpz_chan_isMeasurementComplete", -1); },
       1e9, false, 3001, 3020},
      {"initiate fails", [](TFakeMeter& f) { f.SetStatus("rsnrpz_chans_initiate", -1); }, 1e9, false, 0, 0},
      {"poll fails", [](TFakeMeter& f) { f.SetStatus("rsnrpz_chan_isMeasurementComplete", -1); }, 1e9, false, 0, 0},
      {"fetch fails", [](TFakeMeter& f) { f.SetStatus("rsnrpz_meass_fetchMeasurement", -1); }, 1e9, false, 10, 10},
      // The correction frequency is a refinement; the reading is good without it.
      {"frequency refused", [](TFakeMeter& f) { f.SetStatus("rsnrpz_chan_setCorrectionFrequency", -1); },
       1e9, true, 10, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetFake();
    TPowerMeter& meter = Make();
    ASSERT_TRUE(meter.Connect());
    // The script runs after the connect, so the injected fault meets the measurement only.
    c.Script(Fake);
    Fake.SetReading(1e-3);
    // 99 is a marker: a failed measurement must leave the caller's variable as it was. The
    // successful case reads 1 mW, which is exactly 0 dBm.
    double dbm = 99;
    std::int64_t start = Time.NowNs();
    EXPECT_EQ(meter.MeasureDBm(c.Frequency, dbm), c.Succeeds);
    EXPECT_EQ(dbm, c.Succeeds ? 0.0 : 99.0);
    EXPECT_GE(ElapsedMs(start), c.MinMs);
    EXPECT_LE(ElapsedMs(start), c.MaxMs);
    // A failed reading does not cost the connection, so the caller can measure again without
    // connecting.
    EXPECT_TRUE(meter.IsConnected());
  }
}

TEST_F(PowerMeterTest, MeasuringNeedsAConnectionAndAFiniteFrequency) {
  TPowerMeter& meter = Make();
  double watts = 5;
  EXPECT_FALSE(meter.MeasureWatts(1e9, watts));
  // Measuring without a connection is refused without any state report.
  EXPECT_TRUE(States.empty());
  ASSERT_TRUE(meter.Connect());
  std::size_t start = Fake.Log().size();
  // These cannot be brought into the range the way -1 is, so they are refused before the driver is
  // called or the state changes.
  for (double frequency : {NAN, INFINITY, -INFINITY}) {
    EXPECT_FALSE(meter.MeasureWatts(frequency, watts));
    EXPECT_FALSE(meter.MeasureDBm(frequency, watts));
  }
  EXPECT_EQ(watts, 5);
  EXPECT_EQ(Fake.Log().size(), start);
  EXPECT_EQ(meter.GetStateText(), "Ready");
}

TEST_F(PowerMeterTest, SensorZeroingRunsInASessionOfItsOwn) {
  // Zeroing connects, zeroes, polls and disconnects by itself. Three polls take 30 ms; without
  // completion it gives up just after 10 s. The empty state comes from closing the session, so on
  // failure the error text is reported after it and remains as the final state.
  struct TCase {
    int PollsNeeded;
    bool Succeeds;
    std::vector<std::string> States;
    std::int64_t MinMs, MaxMs;
  } cases[] = {
      {3, true, {"Connecting", "Ready", "Zeroing", ""}, 30, 30},
      {-1, false, {"Connecting", "Ready", "Zeroing", "", "Zeroing Error"}, 10001, 10020},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.PollsNeeded);
    ResetFake();
    Fake.SetCompleteAfter("rsnrpz_chans_isZeroingComplete", c.PollsNeeded);
    TPowerMeter& meter = Make();
    std::int64_t start = Time.NowNs();
    EXPECT_EQ(meter.Zero(), c.Succeeds);
    EXPECT_GE(ElapsedMs(start), c.MinMs);
    EXPECT_LE(ElapsedMs(start), c.MaxMs);
    EXPECT_EQ(States, c.States);
    EXPECT_EQ(meter.GetLastOk(), c.Succeeds);
    EXPECT_FALSE(meter.IsConnected());
    std::vector<std::string> log = Fake.Log();
    // Three connect calls, the zero call, at least one poll and the close make six, which also
    // keeps the indexes below in range.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[3], "rsnrpz_chans_zero(1)");
    EXPECT_EQ(log[4], ZeroPoll);
    EXPECT_EQ(log.back(), "rsnrpz_close(1)");
    EXPECT_EQ(Fake.OpenSessions(), 0);
  }

  ResetFake();
  Fake.SetStatus("rsnrpz_init", -1);
  TPowerMeter& meter = Make();
  EXPECT_FALSE(meter.Zero());
  // When the session cannot be opened, the connection error stands and no zeroing state is
  // reported.
  EXPECT_THAT(States, ElementsAre("Connecting", "Connection Error"));
}

// ---- Power meter on GPIB -------------------------------------------------------------------------

TEST_F(PowerMeterTest, GpibConnectSetsTheMeterUp) {
  TPowerMeter& meter = MakeNrvs(2, 17);
  EXPECT_TRUE(meter.Connect());
  std::vector<std::string> expected = VisaSetupLines;
  // Board and address appear only in the resource name, so this is the one line that differs from
  // the default setup.
  expected[1] = "viOpen(1, \"GPIB2::17::INSTR\", 0, 0)";
  EXPECT_EQ(Fake.Log(), expected);
  EXPECT_EQ(meter.GetSensorInfo(), "NRVS");
  // The resource manager and the instrument are two handles, and both have to be closed.
  EXPECT_EQ(meter.GetResourceManager(), 1u);
  EXPECT_EQ(meter.GetSession(), 2u);
  EXPECT_THAT(States, ElementsAre("Connecting", "Ready"));

  meter.Disconnect();
  EXPECT_EQ(LogSince(expected.size()), VisaCloseLines);
  EXPECT_EQ(Fake.OpenSessions(), 0);
  EXPECT_EQ(Fake.RefusedCalls(), 0);
}

TEST_F(PowerMeterTest, GpibIdentityIsTheReplyBeforeItsVersion) {
  // The identity ends before the first slash and loses the space in front of it, so "A /B /C"
  // gives "A". A reply without a slash gives an empty text, and the connect still succeeds.
  struct TCase {
    std::string Reply, Info;
  } cases[] = {
      {"NRVS /V1", "NRVS"}, {"NRVS", ""}, {"A /B /C\n", "A"}, {" /x", ""}, {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reply);
    ResetFake();
    Fake.SetReply("SP\n", c.Reply);
    TPowerMeter& meter = MakeNrvs();
    EXPECT_TRUE(meter.Connect());
    EXPECT_EQ(meter.GetSensorInfo(), c.Info);
  }
}

TEST_F(PowerMeterTest, GpibConnectFailureClosesWhatItOpened) {
  // Gives the first count setup calls. The failing call is logged too, so it is the last of them.
  auto upTo = [](std::size_t count) {
    return std::vector<std::string>(VisaSetupLines.begin(), VisaSetupLines.begin() + count);
  };
  // After a failed connect the handles are closed directly, without the viGpibControlREN call of a
  // normal disconnect.
  const std::vector<std::string> closeBoth = {"viClose(2)", "viClose(1)"};
  struct TCase {
    const char* Name;
    std::function<void(TFakeMeter&)> Script;
    std::vector<std::string> Log;
  } cases[] = {
      {"no resource manager", [](TFakeMeter& f) { f.SetStatus("viOpenDefaultRM", -1); }, upTo(1)},
      {"no instrument", [](TFakeMeter& f) { f.SetStatus("viOpen", -1); }, Lines({upTo(2), {"viClose(1)"}})},
      {"identity not sent", [](TFakeMeter& f) { f.SetStatus("viWrite", -1); }, Lines({upTo(3), closeBoth})},
      {"no identity", [](TFakeMeter& f) { f.SetStatus("viRead", -1); },
       Lines({upTo(4), closeBoth})},
      {"third setting refused",
       [](TFakeMeter& f) {
         // The statuses are used up one per viWrite: SP, C1 and W4 succeed and N1 is refused. With
         // the two opens and the read that makes seven logged calls.
         for (std::int32_t status : {0, 0, 0, -1}) f.QueueStatus("viWrite", status);
       },
       Lines({upTo(7), closeBoth})},
      // Only a plain success counts: a warning status fails the step too.
      {"time-out refused", [](TFakeMeter& f) { f.SetStatus("viSetAttribute", 0x3FFF0005); },
       Lines({upTo(11), closeBoth})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetFake();
    c.Script(Fake);
    TPowerMeter& meter = MakeNrvs();
    EXPECT_FALSE(meter.Connect());
    EXPECT_EQ(Fake.Log(), c.Log);
    // The error is reported once, with no empty state in between, although handles were closed.
    EXPECT_THAT(States, ElementsAre("Connecting", "Connection Error"));
    EXPECT_FALSE(meter.IsConnected());
    EXPECT_FALSE(meter.GetLastOk());
    EXPECT_EQ(Fake.OpenSessions(), 0);
    EXPECT_EQ(Fake.RefusedCalls(), 0);
  }
}

TEST_F(PowerMeterTest, GpibReadingIsTheReplyInDBm) {
  // Watts are 10^(dBm / 10) / 1000, so -23 gives 5.01e-6. At the extremes, -3090 must give exactly
  // 0 and 3090 gives 1e308 / 1000, because 10^309 does not fit a double. White space around the
  // number and a trailing NUL are accepted; other trailing text, infinities, NaN and numbers too
  // large for a double are not.
  struct TCase {
    std::string Reply;
    bool Succeeds;
    double Watts;
  } cases[] = {
      {"-23", true, 5.011872336e-6},
      {" -30.0\r\n", true, 1e-6},
      {"+1.5E1\n", true, std::pow(10.0, 1.5) / 1000},
      {"-3090", true, 0},
      {"3090", true, 1e305},
      {"abc", false, 0},
      {"", false, 0},
      {"\r\n", false, 0},
      {"nan", false, 0},
      {"inf", false, 0},
      {"1e999", false, 0},
      {"-23 dBm", false, 0},
      {std::string("-23\0", 4), true, 5.011872336e-6},
  };
  TPowerMeter& meter = MakeNrvs();
  ASSERT_TRUE(meter.Connect());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reply);
    Fake.SetReply("X1\n", c.Reply);
    std::size_t start = Fake.Log().size();
    std::int64_t startNs = Time.NowNs();
    // 7 marks the output as untouched when the reply is refused.
    double watts = 7;
    EXPECT_EQ(meter.MeasureWatts(2.5e9, watts), c.Succeeds);
    // The tolerance is relative, since the expected values run from 0 to 1e305; for 0 it demands
    // an exact result.
    if (c.Succeeds) EXPECT_NEAR(watts, c.Watts, c.Watts * 1e-9);
    else EXPECT_EQ(watts, 7);
    // The count of 16 is three characters of "DF ", twelve of the number and the newline.
    EXPECT_THAT(LogSince(start), ElementsAre("viWrite(2, \"DF 2.500000e+09\\n\", 16, null)",
                                             "viWrite(2, \"X1\\n\", 3, null)", "viRead(2, 256, &)"));
    // The fixed 100 ms pass for a refused reply as well, because the text is judged only after it
    // has been read.
    EXPECT_EQ(ElapsedMs(startNs), 100);
  }
  Fake.SetReply("X1\n", "-23");
  double dbm = 0;
  EXPECT_TRUE(meter.MeasureDBm(1e9, dbm));
  EXPECT_NEAR(dbm, -23, 1e-9);
}

TEST_F(PowerMeterTest, GpibFrequencyTextIgnoresTheLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // Needs this locale on the test machine. Its decimal comma would show up in the frequency
  // command if the number were formatted by locale.
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  TPowerMeter& meter = MakeNrvs();
  ASSERT_TRUE(meter.Connect());
  // The reply has a decimal point, so parsing by the same locale would stop after -23.
  Fake.SetReply("X1\n", "-23.5");
  std::size_t start = Fake.Log().size();
  double dbm = 0;
  // Kept in a variable so that the locale is restored before the results are checked.
  bool measured = meter.MeasureDBm(2.5e9, dbm);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_TRUE(measured);
  EXPECT_NEAR(dbm, -23.5, 1e-9);
  EXPECT_EQ(LogSince(start).front(), "viWrite(2, \"DF 2.500000e+09\\n\", 16, null)");
}

TEST_F(PowerMeterTest, GpibMeasurementFailures) {
  struct TCase {
    const char* Name;
    // Statuses for the two writes of a measurement, in order: the frequency command, then the
    // trigger.
    std::vector<std::int32_t> WriteStatuses;
    std::int32_t ReadStatus;
    bool Succeeds;
  } cases[] = {
      // The frequency command is a refinement; the reading is good without it.
      {"frequency refused", {-1, 0}, 0, true},
      {"trigger refused", {0, -1}, 0, false},
      {"read fails", {0, 0}, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetFake();
    Fake.SetReply("X1\n", "-30");
    TPowerMeter& meter = MakeNrvs();
    ASSERT_TRUE(meter.Connect());
    // Queued only after the connect, whose own writes would otherwise use them up.
    for (std::int32_t status : c.WriteStatuses) Fake.QueueStatus("viWrite", status);
    Fake.QueueStatus("viRead", c.ReadStatus);
    double watts = 7;
    EXPECT_EQ(meter.MeasureWatts(1e9, watts), c.Succeeds);
    EXPECT_EQ(watts, c.Succeeds ? 1e-6 : 7);
  }
}

TEST_F(PowerMeterTest, GpibZeroingRefusesASignalAtTheSensor) {
  // Zeroing first measures at 1 GHz to see whether a signal is present. The A0 that ends the
  // sequence is sent whether or not zeroing goes on.
  const std::vector<std::string> measure = {"viWrite(2, \"AV3\\n\", 4, null)",
                                            "viWrite(2, \"DF 1.000000e+09\\n\", 16, null)",
                                            "viWrite(2, \"X1\\n\", 3, null)", "viRead(2, 256, &)",
                                            "viWrite(2, \"A0\\n\", 3, null)"};
  // At -15 dBm zeroing is refused, O1 is never sent, and only the 100 ms of the measurement pass.
  // At -40 dBm O1 follows with a wait of 7000 ms, 7100 in all. Both ways end with the normal
  // close.
  struct TCase {
    std::string Reply;
    bool Succeeds;
    std::vector<std::string> Log;
    std::int64_t Ms;
  } cases[] = {
      {"-15", false, Lines({VisaSetupLines, measure, VisaCloseLines}), 100},
      {"-40", true, Lines({VisaSetupLines, measure, {"viWrite(2, \"O1\\n\", 3, null)"}, VisaCloseLines}), 7100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reply);
    ResetFake();
    Fake.SetReply("X1\n", c.Reply);
    TPowerMeter& meter = MakeNrvs();
    std::int64_t start = Time.NowNs();
    EXPECT_EQ(meter.Zero(), c.Succeeds);
    EXPECT_EQ(Fake.Log(), c.Log);
    EXPECT_EQ(ElapsedMs(start), c.Ms);
    // A refusal is reported after the session is closed, so the error text is what remains.
    EXPECT_EQ(meter.GetStateText(), c.Succeeds ? "" : "Zeroing Error");
    EXPECT_EQ(Fake.OpenSessions(), 0);
  }
}

// ---- Both kinds --------------------------------------------------------------------------------

TEST_F(PowerMeterTest, StateTextsFollowTheLanguage) {
  // The eleven states come from four operations in the order below: connect and measure give
  // three, disconnect one, the zeroing that times out five, and the refused connect two.
  struct TCase {
    unsigned char English;
    std::vector<std::string> States;
  } cases[] = {
      {1, {"Connecting", "Ready", "Measuring", "", "Connecting", "Ready", "Zeroing", "", "Zeroing Error",
           "Connecting", "Connection Error"}},
      {0, {"подключение", "готов", "измерение", "", "подключение", "готов", "уст. нуля", "",
           "ошибка уст. нуля", "подключение", "ошибка подключения"}},
  };
  for (const TCase& c : cases) {
    ResetFake();
    // Set before the module is made, so all its texts come in one language.
    Lang->UsesEnglish = c.English;
    TPowerMeter& meter = Make();
    double watts = 0;
    meter.Connect();
    meter.MeasureWatts(1e9, watts);
    meter.Disconnect();
    // Set only now, so that the zeroing runs into its time-out and passes through the error text
    // as well.
    Fake.SetCompleteAfter("rsnrpz_chans_isZeroingComplete", -1);
    meter.Zero();
    Fake.SetStatus("rsnrpz_init", -1);
    meter.Connect();
    EXPECT_EQ(States, c.States);
  }
}

TEST_F(PowerMeterTest, TypeNames) {
  // A new module starts as the sensor type; no settings file has been written in this test.
  TPowerMeter& meter = Make();
  EXPECT_EQ(meter.GetTypeName(), "R&S NRP-Z");
  meter.SetPowerMeterType(TPowerMeter::TypeNrvs);
  EXPECT_EQ(meter.GetTypeName(), "R&S NRVS");
}

TEST_F(PowerMeterTest, AMissingLibraryIsAConnectionErrorWithItsReason) {
  std::string missing = Dir.Path("nothing.so");
  // Named is what the error text must contain: the file's path if it cannot be loaded, or the
  // missing function if it loads but is incomplete.
  struct TCase {
    std::uint8_t Type;
    std::string Library;
    std::string Named;
  } cases[] = {
      {TPowerMeter::TypeNrpz, missing, missing},
      {TPowerMeter::TypeNrvs, missing, missing},
      {TPowerMeter::TypeNrpz, FakeMeterPartialPath, "rsnrpz_avg_configureAvgAuto"},
      {TPowerMeter::TypeNrvs, FakeMeterPartialPath, "viSetAttribute"},
  };
  // Watches the incomplete library, which is a different file from the usual fake and so needs its
  // own control object.
  TFakeMeter partial(FakeMeterPartialPath);
  partial.SetReply("SP\n", "NRVS /V1");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Named);
    UseLibraries(c.Library);
    TPowerMeter& meter = Make();
    meter.SetPowerMeterType(c.Type);
    // Both start as true, so a false below can only come from the call itself.
    bool connected = true, zeroed = true;
    EXPECT_NO_THROW(connected = meter.Connect());
    EXPECT_FALSE(connected);
    EXPECT_EQ(meter.GetStateText(), "Connection Error");
    EXPECT_THAT(meter.GetLibraryError(), HasSubstr(c.Named));
    // Zeroing has to open a session first, so it meets the same library error and must also return
    // false without throwing.
    EXPECT_NO_THROW(zeroed = meter.Zero());
    EXPECT_FALSE(zeroed);
    EXPECT_EQ(partial.OpenSessions(), 0);
    EXPECT_EQ(partial.RefusedCalls(), 0);
  }
  // Without settings the libraries are the usual ones.
  TAppContext::Instance().Attach<TSettingsStore>(nullptr);
  // The library name appears in quotes in the error text. These cases hold where neither library
  // can be loaded on the test machine.
  struct TDefault {
    std::uint8_t Type;
    const char* Name;
  } defaults[] = {{TPowerMeter::TypeNrpz, "librsnrpz.so"}, {TPowerMeter::TypeNrvs, "libvisa.so"}};
  for (const TDefault& d : defaults) {
    TPowerMeter& meter = Make();
    meter.SetPowerMeterType(d.Type);
    EXPECT_FALSE(meter.Connect());
    EXPECT_THAT(meter.GetLibraryError(), HasSubstr(std::string("\"") + d.Name + "\""));
  }
}

TEST_F(PowerMeterTest, ALibraryInstalledLaterIsFoundAtTheNextConnect) {
  std::string path = Dir.Path("libsensor.so");
  UseLibraries(path);
  TPowerMeter& meter = Make();
  EXPECT_FALSE(meter.Connect());
  EXPECT_THAT(meter.GetLibraryError(), HasSubstr(path));
  std::filesystem::copy_file(FakeMeterPath, path);
  // Controls the copied library. It can be made only after the copy, when there is a file at that
  // path.
  TFakeMeter installed(path.c_str());
  // The same module connects now, so a failed load is not remembered; it is tried again and the
  // old error text is cleared.
  EXPECT_TRUE(meter.Connect());
  EXPECT_EQ(meter.GetLibraryError(), "");
  EXPECT_THAT(installed.Log(), ElementsAre(SensorInit, SensorInfo, SensorAvg));
}

// ---- Settings ----------------------------------------------------------------------------------

TEST_F(PowerMeterTest, SettingsAreReadThroughTheSetters) {
  // Addresses are limited to 0 to 31 and boards to 0 to 7, so 40 becomes 31 and 9 becomes 7. The
  // type is first cut to a signed byte: 255 becomes -1 and then 0, 257 becomes 1, and 5 is limited
  // to 1. Hexadecimal text is read, text that is no number gives the default, and keys in other
  // sections do not count.
  struct TCase {
    const char* File;  // null: no file
    int Type, Address, Board;
  } cases[] = {
      {nullptr, 0, 7, 0},
      {"[Power Meter Setup]\nPowerMeterType=1\nGpibAddress=40\nGpibBoard=9\n", 1, 31, 7},
      {"[Power Meter Setup]\nPowerMeterType=255\nGpibAddress=-4\nGpibBoard=x\n", 0, 0, 0},
      {"[Power Meter Setup]\nPowerMeterType=5\nGpibAddress=0x10\nGpibBoard=3\n", 1, 16, 3},
      {"[Power Meter Setup]\nPowerMeterType=257\n[Other]\nGpibAddress=3\n", 1, 7, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File ? c.File : "no file");
    // Removes the folder left by the previous case, so that the check on its existence starts from
    // nothing.
    std::filesystem::remove_all(GetSystemFolder(false));
    if (c.File) {
      std::filesystem::create_directories(GetSystemFolder(false));
      WriteBytes(GetSystemFolder(false) + "Setup.dat", c.File);
    }
    TPowerMeter& meter = Make();
    EXPECT_EQ(meter.GetPowerMeterType(), c.Type);
    EXPECT_EQ(meter.GetGpibAddress(), c.Address);
    EXPECT_EQ(meter.GetGpibBoard(), c.Board);
    // Reading never makes the folder.
    EXPECT_EQ(std::filesystem::exists(GetSystemFolder(false)), c.File != nullptr);
  }

  // A file that cannot be read counts as a missing one.
  auto faults = std::make_unique<TFileFaults>();
  // Fails the read step only, and the module then has to come up with its defaults without
  // throwing.
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Read ? EIO : 0; };
  TAppContext::Instance().Install(std::move(faults));
  TPowerMeter* meter = nullptr;
  EXPECT_NO_THROW(meter = &Make());
  EXPECT_EQ(meter->GetPowerMeterType(), 0);
  EXPECT_EQ(meter->GetGpibAddress(), 7);
}

TEST_F(PowerMeterTest, SettingsSaveOnlyWhatDiffersFromTheDefaults) {
  std::string setup = GetSystemFolder(false) + "Setup.dat";
  TPowerMeter& meter = Make();
  meter.SetPowerMeterType(1);
  meter.SetGpibAddress(40);
  meter.SetGpibBoard(9);
  // The file receives the limited values, 31 and 7, not the 40 and 9 that were passed in.
  meter.SaveSettings();
  EXPECT_EQ(ReadBytes(setup),
            "[Power Meter Setup]\r\nPowerMeterType=1\r\nGpibAddress=31\r\nGpibBoard=7\r\n\r\n");
  // A second module proves that the settings came from the file and not from the first object.
  TPowerMeter& reread = Make();
  EXPECT_EQ(reread.GetPowerMeterType(), 1);
  EXPECT_EQ(reread.GetGpibAddress(), 31);
  EXPECT_EQ(reread.GetGpibBoard(), 7);

  // Back to the defaults: with nothing else in the file, the file goes.
  reread.SetPowerMeterType(0);
  reread.SetGpibAddress(7);
  reread.SetGpibBoard(0);
  reread.SaveSettings();
  EXPECT_FALSE(std::filesystem::exists(setup));
  TPowerMeter& defaults = Make();
  EXPECT_EQ(defaults.GetPowerMeterType(), 0);
  EXPECT_EQ(defaults.GetGpibAddress(), 7);

  // Other sections of the file stay.
  WriteBytes(setup, "[Hardware]\nModelIndex=2\n[Power Meter Setup]\nGpibAddress=3\n");
  TPowerMeter& other = Make();
  // 7 is the default address, so the section has nothing left to store and disappears as a whole.
  // The rest is written back with CRLF line ends and a blank line after the section.
  other.SetGpibAddress(7);
  other.SaveSettings();
  EXPECT_EQ(ReadBytes(setup), "[Hardware]\r\nModelIndex=2\r\n\r\n");
}

TEST_F(PowerMeterTest, AFailedSaveReachesTheCallerAndKeepsTheFile) {
  std::string setup = GetSystemFolder(true) + "Setup.dat";
  // Already in the form the module writes, and with a value that differs from the default, so that
  // saving the default address has something to remove.
  const std::string old = "[Power Meter Setup]\r\nGpibAddress=3\r\n\r\n";
  for (TFileStep step : {TFileStep::Write, TFileStep::Rename, TFileStep::Remove}) {
    SCOPED_TRACE(static_cast<int>(step));
    // Restores the starting content before the fault for this step is installed.
    WriteBytes(setup, old);
    auto faults = std::make_unique<TFileFaults>();
    // Only the chosen step fails, so making the module can still read the old file.
    faults->Inject = [step](TFileStep at, const std::string&) { return at == step ? ENOSPC : 0; };
    TFileFaults* installed = TAppContext::Instance().Install(std::move(faults));
    TPowerMeter& meter = Make();
    // Removing is the save of the defaults; writing and renaming the save of a change.
    meter.SetGpibAddress(step == TFileStep::Remove ? 7 : 9);
    EXPECT_THROW(meter.SaveSettings(), EFileError);
    // The old content must be intact even if the failure comes at the rename, after the new
    // content has been written.
    EXPECT_EQ(ReadBytes(setup), old);
    // Ends the fault here, so that it does not reach the file work of the next pass.
    installed->Inject = nullptr;
  }
}

TEST_F(PowerMeterTest, SettersChangeNothingWhileConnected) {
  TPowerMeter& meter = MakeNrvs(1, 5);
  EXPECT_TRUE(States.empty());
  // Changes counts the reports. They depend on the value after limiting: 33 becomes 31 and is one
  // change, and the 31 that follows is none. Board -1 becomes 0, which differs from the 1 set at
  // the start.
  struct TStep {
    std::function<void(TPowerMeter&)> Set;
    int Changes;
  } steps[] = {
      {[](TPowerMeter& m) { m.SetGpibAddress(5); }, 0},
      {[](TPowerMeter& m) { m.SetGpibAddress(33); }, 1},
      {[](TPowerMeter& m) { m.SetGpibAddress(31); }, 0},
      {[](TPowerMeter& m) { m.SetGpibBoard(-1); }, 1},
      {[](TPowerMeter& m) { m.SetPowerMeterType(1); }, 0},
      {[](TPowerMeter& m) { m.SetPowerMeterType(200); }, 1},  // -56 as a signed byte
  };
  for (const TStep& step : steps) {
    States.clear();
    step.Set(meter);
    EXPECT_EQ(int(States.size()), step.Changes);
  }
  // The last step left type 0, so the GPIB type is set again before connecting.
  meter.SetPowerMeterType(1);
  ASSERT_TRUE(meter.Connect());
  States.clear();
  meter.SetPowerMeterType(0);
  meter.SetGpibAddress(3);
  meter.SetGpibBoard(4);
  // The setters return without a report, and the values below are those from before the connect.
  EXPECT_TRUE(States.empty());
  EXPECT_EQ(meter.GetPowerMeterType(), 1);
  EXPECT_EQ(meter.GetGpibAddress(), 31);
  EXPECT_EQ(meter.GetGpibBoard(), 0);
  meter.Disconnect();
  States.clear();
  meter.SetGpibAddress(3);
  EXPECT_EQ(meter.GetGpibAddress(), 3);
  // After the disconnect the same call takes effect again and reports one change.
  EXPECT_EQ(States.size(), 1u);
}

// ---- Re-entry through the waits ------------------------------------------------------------------

TEST_F(PowerMeterTest, ADisconnectDuringAWaitEndsTheOperation) {
  TPowerMeter& meter = Make();
  ASSERT_TRUE(meter.Connect());
  Fake.SetCompleteAfter("rsnrpz_chan_isMeasurementComplete", -1);
  // The polls never complete, and the module's waits run the event loop, so this timer fires in
  // the middle of the measurement.
  Loop.startTimer(55, false, [&] { meter.Disconnect(); });
  double watts = 7;
  EXPECT_FALSE(meter.MeasureWatts(1e9, watts));
  EXPECT_EQ(watts, 7);
  EXPECT_EQ(Fake.Log().back(), "rsnrpz_close(1)");
  // No refused call means that the measurement did not touch the session again after it was
  // closed.
  EXPECT_EQ(Fake.RefusedCalls(), 0);
  // The state is the empty text of the disconnect; the interrupted measurement must not put an
  // error over it.
  EXPECT_EQ(meter.GetStateText(), "");
}

TEST_F(PowerMeterTest, ASessionOpenedDuringZeroingIsLeftToItsOwner) {
  Fake.SetCompleteAfter("rsnrpz_chans_isZeroingComplete", -1);
  TPowerMeter& meter = Make();
  // Fires while zeroing waits: it closes the zeroing session and opens another, which gets handle
  // 2.
  Loop.startTimer(55, false, [&] {
    meter.Disconnect();
    meter.Connect();
  });
  EXPECT_FALSE(meter.Zero());
  // Zeroing must notice that the session is no longer its own. Closing whatever is open would end
  // session 2, and reporting its error would overwrite the ready state.
  EXPECT_TRUE(meter.IsConnected());
  EXPECT_EQ(meter.GetSession(), 2u);
  EXPECT_EQ(meter.GetStateText(), "Ready");
  EXPECT_EQ(Fake.OpenSessions(), 1);
  EXPECT_EQ(Fake.RefusedCalls(), 0);
}

TEST_F(PowerMeterTest, ShutdownDuringZeroingEndsItAndClosesTheSession) {
  struct TCase {
    std::uint8_t Type;
    std::int64_t ShutdownMs;
  } cases[] = {{TPowerMeter::TypeNrvs, 1000}, {TPowerMeter::TypeNrpz, 1000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Type));
    ResetFake();
    Fake.SetReply("X1\n", "-40");
    // Keeps the sensor polling for up to 10 s. The GPIB type is in its 7 s wait when the shutdown
    // comes at 1 s, so both are interrupted midway.
    Fake.SetCompleteAfter("rsnrpz_chans_isZeroingComplete", -1);
    // A loop for this case alone, since a loop that has been told to shut down could not serve the
    // next one.
    ManualEventLoop loop(Time);
    TAppContext::Instance().Attach<IEventLoop>(&loop);
    TPowerMeter& meter = Make();
    meter.SetPowerMeterType(c.Type);
    loop.startTimer(c.ShutdownMs, false, [&] { loop.requestShutdown(); });
    std::int64_t start = Time.NowNs();
    EXPECT_FALSE(meter.Zero());
    // Allows one 10 ms step beyond the shutdown; waiting on to the normal end would take far
    // longer.
    EXPECT_LE(ElapsedMs(start), c.ShutdownMs + 10);
    EXPECT_FALSE(meter.IsConnected());
    EXPECT_EQ(meter.GetStateText(), "Zeroing Error");
    EXPECT_EQ(Fake.OpenSessions(), 0);
    EXPECT_EQ(Fake.RefusedCalls(), 0);
    // Puts the fixture's loop back before the local one is destroyed at the end of this pass.
    TAppContext::Instance().Attach<IEventLoop>(&Loop);
  }
}

}  // namespace
