/*
 * Exercises the run-time loading of the power sensor and VISA libraries against fake shared
 * libraries, one complete and one lacking some entry points. The wrappers load their library at
 * first use, pass the call on and return its status, or no value when the call could not be made,
 * with the reason in GetError. TFakeMeter steers the fake's answers and keeps a log of the calls
 * that arrived, which the tests compare as text. Sessions must be opened before use, and the
 * handles in the log follow the order of opening.
 */
#include "platform/MeterLibraries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/FakePowerMeter.h"
#include "tests/support/TempDir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(DynamicLibrary, FailuresNameTheLibraryOrEntryPointAndTheReason) {
  TTempDir folder;
  std::string notALibrary = folder.Path("text.so");
  WriteBytes(notALibrary, "not a library\n");
  struct TCase {
    std::string FileName;
    std::vector<std::string> Expected;
  } cases[] = {
      {folder.Path("missing.so"), {folder.Path("missing.so"), "No such file"}},
      {notALibrary, {notALibrary, "Cannot load"}},
      {"", {"No library name"}},
  };
  // Open and then Find run on the same object: the lookup after a failed open must give null,
  // leave the library closed and still end with an error that holds the expected parts.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FileName);
    TDynamicLibrary library(c.FileName);
    std::string error;
    EXPECT_FALSE(library.Open(error));
    EXPECT_EQ(library.Find("viOpen", error), nullptr);
    EXPECT_FALSE(library.IsOpen());
    for (const std::string& part : c.Expected) EXPECT_THAT(error, HasSubstr(part));
  }

  // Find is called without Open and loads the library itself. A missing entry point is an error of
  // that lookup alone: the message quotes the name and gives the library's path, and the library
  // stays loaded.
  TDynamicLibrary partial(FakeMeterPartialPath);
  std::string error;
  EXPECT_NE(partial.Find("viOpen", error), nullptr);
  EXPECT_EQ(partial.Find("viSetAttribute", error), nullptr);
  EXPECT_THAT(error, HasSubstr("\"viSetAttribute\""));
  EXPECT_THAT(error, HasSubstr(FakeMeterPartialPath));
  EXPECT_TRUE(partial.IsOpen());
}

TEST(DynamicLibrary, AFailedOpenIsRetriedAtTheNextUse) {
  TTempDir folder;
  std::string path = folder.Path("libmeter.so");
  TVisaLibrary visa(path);
  TMeterSession rm = 0;
  // No value means the library function was never called, which differs from a status that the
  // library returned.
  EXPECT_FALSE(visa.OpenDefaultRM(rm).has_value());
  EXPECT_THAT(visa.GetError(), HasSubstr(path));

  // The operator installs the library while the program runs.
  std::filesystem::copy_file(FakeMeterPath, path);
  // Made only after the copy, because it is given the path of the copied file. The same visa
  // object then succeeds, so the earlier failure was not remembered.
  TFakeMeter fake(path.c_str());
  EXPECT_EQ(visa.OpenDefaultRM(rm), TMeterResult(0));
  EXPECT_EQ(rm, 1u);
  EXPECT_THAT(fake.Log(), ElementsAre("viOpenDefaultRM()"));
}

TEST(MeterLibraries, CallsReachTheLibraryWithTheirExactArguments) {
  TFakeMeter fake;
  TPowerSensorLibrary sensor(FakeMeterPath);
  TMeterSession s = 0;
  // The two flags differ so that swapped arguments would show: the log must read 1, 0.
  EXPECT_EQ(sensor.Init("USB::*", true, false, s), TMeterResult(0));
  bool complete = false;
  double watts = 0;
  fake.SetReading(2.5e-3);
  EXPECT_EQ(sensor.SetCorrectionFrequency(s, 1, 1.5e9), TMeterResult(0));
  EXPECT_EQ(sensor.Initiate(s), TMeterResult(0));
  EXPECT_EQ(sensor.IsMeasurementComplete(s, 1, complete), TMeterResult(0));
  EXPECT_TRUE(complete);
  EXPECT_EQ(sensor.FetchMeasurement(s, 1, watts), TMeterResult(0));
  EXPECT_EQ(watts, 2.5e-3);
  EXPECT_EQ(sensor.Zero(s), TMeterResult(0));
  // With -1 the fake reports zeroing as unfinished. The variable still holds true from the
  // measurement, so the check below proves that false was written to it.
  fake.SetCompleteAfter("rsnrpz_chans_isZeroingComplete", -1);
  EXPECT_EQ(sensor.IsZeroingComplete(s, complete), TMeterResult(0));
  EXPECT_FALSE(complete);
  EXPECT_EQ(sensor.ConfigureAvgAuto(s, 1, 3), TMeterResult(0));
  EXPECT_EQ(sensor.Close(s), TMeterResult(0));

  TVisaLibrary visa(FakeMeterPath);
  TMeterSession rm = 0, instrument = 0;
  EXPECT_EQ(visa.OpenDefaultRM(rm), TMeterResult(0));
  EXPECT_EQ(visa.Open(rm, "GPIB0::7::INSTR", 0, 0, instrument), TMeterResult(0));
  // Four bytes with a NUL in the middle: the length has to come from the string's size, as a C
  // string would end after "A". The log shows it as "A\x00B\n", 4.
  EXPECT_EQ(visa.Write(instrument, std::string("A\0B\n", 4)), TMeterResult(0));
  EXPECT_EQ(visa.SetAttribute(instrument, VI_ATTR_TMO_VALUE, 5000), TMeterResult(0));
  EXPECT_EQ(visa.GpibControlREN(instrument, GpibRenAddressGoToLocal), TMeterResult(0));
  EXPECT_EQ(visa.Close(instrument), TMeterResult(0));
  EXPECT_EQ(visa.Close(rm), TMeterResult(0));

  // The fake numbers sessions across both libraries: the sensor got 1, the resource manager 2 and
  // the instrument 3. That is why viOpen is logged with 2 and viWrite with 3, and why the
  // instrument, 3, is closed before its manager, 2.
  EXPECT_THAT(fake.Log(),
              ElementsAre("rsnrpz_init(\"USB::*\", 1, 0)",
                          "rsnrpz_chan_setCorrectionFrequency(1, 1, 1500000000)",
                          "rsnrpz_chans_initiate(1)", "rsnrpz_chan_isMeasurementComplete(1, 1)",
                          "rsnrpz_meass_fetchMeasurement(1, 1)", "rsnrpz_chans_zero(1)",
                          "rsnrpz_chans_isZeroingComplete(1)", "rsnrpz_avg_configureAvgAuto(1, 1, 3)",
                          "rsnrpz_close(1)", "viOpenDefaultRM()",
                          "viOpen(2, \"GPIB0::7::INSTR\", 0, 0)",
                          "viWrite(3, \"A\\x00B\\n\", 4, null)",
                          "viSetAttribute(3, 0x3FFF001A, 5000)", "viGpibControlREN(3, 6)",
                          "viClose(3)", "viClose(2)"));
  EXPECT_EQ(fake.RefusedCalls(), 0);
  EXPECT_EQ(fake.OpenSessions(), 0);
}

TEST(MeterLibraries, TextsFromTheLibraryStayWithinWhatItReports) {
  TFakeMeter fake;
  TPowerSensorLibrary sensor(FakeMeterPath);
  TMeterSession s = 0;
  ASSERT_EQ(sensor.Init("USB", true, true, s), TMeterResult(0));
  // The info text ends at the first NUL or at the end of the 256-byte buffer, whichever comes
  // first: "NRP\0junk" gives "NRP", and 300 characters give 256.
  struct TInfoCase {
    std::string Written;
    std::string Expected;
  } infos[] = {
      {"NRP-Z21", "NRP-Z21"},
      {std::string("NRP\0junk", 8), "NRP"},
      {std::string(300, 'x'), std::string(256, 'x')},  // no NUL inside the buffer
      {"", ""},
  };
  for (const TInfoCase& c : infos) {
    fake.SetInfo(c.Written);
    // Old content shows that the text is replaced, also when the library writes an empty one.
    std::string info = "old";
    EXPECT_EQ(sensor.ChanInfo(s, 1, "Type", 256, info), TMeterResult(0));
    EXPECT_EQ(info, c.Expected);
  }

  TVisaLibrary visa(FakeMeterPath);
  TMeterSession rm = 0, instrument = 0;
  ASSERT_EQ(visa.OpenDefaultRM(rm), TMeterResult(0));
  ASSERT_EQ(visa.Open(rm, "GPIB0::7::INSTR", 0, 0, instrument), TMeterResult(0));
  // Replies go by the byte count and not by a NUL, unlike the info texts: "12\0ab" arrives as five
  // bytes, and "123456" read with a limit of 4 gives "1234".
  struct TReplyCase {
    std::string Reply;
    std::uint32_t MaxBytes;
    std::string Expected;
  } replies[] = {
      {"-23.5\n", 256, "-23.5\n"},
      {std::string("12\0ab", 5), 256, std::string("12\0ab", 5)},
      {"123456", 4, "1234"},
  };
  for (const TReplyCase& c : replies) {
    fake.SetReply("Q\n", c.Reply);
    ASSERT_EQ(visa.Write(instrument, "Q\n"), TMeterResult(0));
    std::string reply;
    EXPECT_EQ(visa.Read(instrument, c.MaxBytes, reply), TMeterResult(0));
    EXPECT_EQ(reply, c.Expected);
  }
  // No query was written since the last read, so the fake times out. The status is passed on as it
  // came, and the old text must be cleared so that it cannot pass for a reply.
  std::string unanswered = "old";
  EXPECT_EQ(visa.Read(instrument, 256, unanswered), TMeterResult(FakeVisaTimeout));
  EXPECT_EQ(unanswered, "");
}

TEST(MeterLibraries, AMissingEntryPointFailsOnlyItsOwnCall) {
  TFakeMeter fake(FakeMeterPartialPath);
  TPowerSensorLibrary sensor(FakeMeterPartialPath);
  TMeterSession s = 0;
  EXPECT_EQ(sensor.Init("USB", true, true, s), TMeterResult(0));
  // The entry point is missing, so there is no status to return; the session stays usable and
  // Close still works.
  EXPECT_EQ(sensor.ConfigureAvgAuto(s, 1, 3), std::nullopt);
  EXPECT_THAT(sensor.GetError(), HasSubstr("rsnrpz_avg_configureAvgAuto"));
  EXPECT_EQ(sensor.Close(s), TMeterResult(0));

  TVisaLibrary visa(FakeMeterPartialPath);
  TMeterSession rm = 0;
  EXPECT_EQ(visa.OpenDefaultRM(rm), TMeterResult(0));
  EXPECT_EQ(visa.SetAttribute(rm, VI_ATTR_TMO_VALUE, 5000), std::nullopt);
  EXPECT_THAT(visa.GetError(), HasSubstr("viSetAttribute"));
  // Only the calls that reached the library are logged; the two without an entry point leave no
  // line.
  EXPECT_THAT(fake.Log(), ElementsAre("rsnrpz_init(\"USB\", 1, 1)", "rsnrpz_close(1)",
                                      "viOpenDefaultRM()"));
}

}  // namespace
