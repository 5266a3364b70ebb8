/*
 * Drives the trace, marker, display and sense commands through a link with a fake automation
 * server. Golden tables cover the four families; the other tests cover a missing server, empty
 * answers, binary formats, long messages and replies that are too large. A test first puts values
 * into the server under their member path, then sends settings such as the data format, then asks,
 * and last reads the error queue. Each message or query under test gets its own fixture, so
 * formats and queued errors don't carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/bridge/GoldenTable.h"
#include "tests/bridge/LinkFixture.h"

namespace {

std::string Golden(const char* name) { return std::string(KVEZO_BRIDGE_TESTS_DIR) + "/" + name; }

// The tables replayed without a server; a new family needs an entry here to be covered by that
// test.
const char* const Families[] = {"TraceHandlers.golden", "MarkerHandlers.golden", "DisplayHandlers.golden",
                                "SenseHandlers.golden"};

// Gives a value's bytes in the order of the machine running the test, or reversed. Unswapped
// blocks put the least significant byte first, so the expected text is right on a little-endian
// machine.
template <class T>
std::string Bytes(T value, bool swapped) {
  auto bits = std::bit_cast<std::array<char, sizeof(T)>>(value);
  if (swapped) std::reverse(bits.begin(), bits.end());
  return std::string(bits.begin(), bits.end());
}

}  // namespace

TEST(TraceHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("TraceHandlers.golden"))); }
TEST(MarkerHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("MarkerHandlers.golden"))); }
TEST(DisplayHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("DisplayHandlers.golden"))); }
TEST(SenseHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("SenseHandlers.golden"))); }

// Without a server every row's first golden message answers nothing and queues one -200,
// the list rows included: their conversion reports nothing, so the connection comes first.
TEST(TraceSenseHandlers, NoServerGivesExecutionErrorAndNoCall) {
  for (const char* family : Families) {
    std::map<int, std::string> first;
    // emplace keeps an entry that already exists, so only the first message of each row remains.
    for (const GoldenCase& c : ReadGoldenTable(Golden(family)).Cases) first.emplace(c.Row, c.Message);
    for (const auto& [row, message] : first) {
      SCOPED_TRACE(std::string(family) + " row " + std::to_string(row) + ": " + message);
      LinkFixture f;
      // Must be set before the message is sent, since the command is what needs the connection.
      f.Server.Connects = FakeAutomationServer::Presence::Absent;
      EXPECT_FALSE(f.Ask(message).has_value());
      EXPECT_TRUE(f.Server.Log.empty());
      EXPECT_EQ(f.Errors(), std::vector<std::string>{"-200, Execution error"});
    }
  }
}

TEST(TraceSenseHandlers, EmptyFileNameIsSentAsEmptyText) {
  for (const char* message : {"MMEM:LOAD \"\"", "MMEM:STOR ''"}) {
    SCOPED_TRACE(message);
    LinkFixture f;
    EXPECT_FALSE(f.Ask(message).has_value());
    ASSERT_EQ(f.Server.Log.size(), 1u);
    // "put BSTR " has nine characters. Ending right after its last space means the text sent was
    // empty, but it was sent.
    EXPECT_EQ(f.Server.Log[0].substr(f.Server.Log[0].size() - 9), "put BSTR ");
    EXPECT_TRUE(f.Errors().empty());
  }
}

// The frequency list of a 201-point sweep in every data format and byte order.
TEST(TraceSenseHandlers, FrequencyDataBlocksCarryTheValuesBytes) {
  std::vector<double> values;
  for (int i = 0; i < 201; ++i) values.push_back(1e6 + i * 12345.678);
  struct Case {
    const char* Format;
    bool Single;
    bool Swapped;
  };
  for (const Case& c : {Case{"REAL", false, false}, Case{"REAL32", true, false}, Case{"REAL", false, true},
                        Case{"REAL32", true, true}}) {
    SCOPED_TRACE(std::string(c.Format) + (c.Swapped ? " swapped" : ""));
    LinkFixture f;
    f.Server.Values["SENSe(1).FREQuency.DATA"] = Variant(values);
    // BORD is found under FORM because the second unit continues the path of the first.
    f.Send(std::string("FORM:DATA ") + c.Format + (c.Swapped ? ";BORD SWAP" : ""));
    const std::optional<std::string> reply = f.Ask("SENS:FREQ:DATA?");
    ASSERT_TRUE(reply.has_value());
    // 201 values take 804 bytes as singles and 1608 as doubles.
    std::string expected = c.Single ? "#6000804" : "#6001608";
    for (double v : values)
      expected += c.Single ? Bytes(static_cast<float>(v), c.Swapped) : Bytes(v, c.Swapped);
    EXPECT_EQ(*reply, expected);
    EXPECT_TRUE(f.Errors().empty());
  }
}

// Marker readings and statistics stay ASCII whatever the data format says.
TEST(TraceSenseHandlers, MarkerReadingsStayAsciiInEveryFormat) {
  for (const char* format : {"ASC", "REAL", "REAL32"}) {
    for (const char* query : {"CALC:MARK3:Y?", "CALC:MARK3:BWID:DATA?", "CALC:MST:DATA?"}) {
      SCOPED_TRACE(std::string(format) + " " + query);
      LinkFixture f;
      // The three members get the same list, so one expected text serves every query.
      f.Server.Values["CALCulate(1).SELected.MARKer(3).Y"] = Variant(std::vector<double>{-1.5, 2});
      f.Server.Values["CALCulate(1).SELected.MARKer(3).BWIDth.DATA"] = Variant(std::vector<double>{-1.5, 2});
      f.Server.Values["CALCulate(1).SELected.MSTatistics.DATA"] = Variant(std::vector<double>{-1.5, 2});
      f.Send(std::string("FORM:DATA ") + format);
      EXPECT_EQ(f.Ask(query), std::optional<std::string>("-1.500000000E+000,+2.000000000E+000"));
      EXPECT_TRUE(f.Errors().empty());
    }
  }
}

// A long segment table reaches the server as the numbers that were sent.
TEST(TraceSenseHandlers, LongSegmentTableReachesTheServerWhole) {
  std::vector<double> values;
  std::string message = "SENS:SEGM:DATA ";
  for (int i = 0; i < 20002; ++i) {
    // Mixes small negative fractions with large positive numbers, so both signs and differing
    // exponents pass through the parser.
    const double v = (i % 7 == 0) ? -1.25e-3 * i : 1e6 + 0.5 * i;
    values.push_back(v);
    char text[40];
    // Seventeen significant digits are enough to read back the same double, which the exact
    // comparison at the end relies on.
    std::snprintf(text, sizeof text, "%.17g", v);
    message += (i ? "," : "") + std::string(text);
  }
  // The default fixture is not used here: this one is sized by the message, with 16 bytes to
  // spare.
  LinkFixture f(message.size() + 16);
  f.Send(message);
  EXPECT_TRUE(f.Errors().empty());
  ASSERT_EQ(f.Server.Calls.size(), 1u);
  const TPathCall& call = f.Server.Calls[0];
  EXPECT_EQ(call.Member, "DATA");
  ASSERT_EQ(call.Args.size(), 1u);
  // The numbers must arrive as one array of doubles in a single argument, not as an array of
  // variants.
  ASSERT_EQ(call.Args[0].kind(), Variant::Kind::DoubleArray);
  EXPECT_EQ(call.Args[0].asDoubles(), values);
}

// A server that answers nothing gives -200 and no reply, whatever the reply kind.
TEST(TraceSenseHandlers, EmptyAnswerIsAnExecutionErrorForEveryReplyKind) {
  for (const char* query : {"CALC:PAR:COUN?", "SENS:SWE:POIN?", "SENS:FREQ:CENT?", "CALC:LIM:FAIL?", "CALC:FORM?",
                            "CALC:DATA:FDAT?", "CALC:MARK:Y?"}) {
    SCOPED_TRACE(query);
    LinkFixture f;
    EXPECT_FALSE(f.Ask(query).has_value());
    // The call did reach the server, unlike the case without a connection, where the log stays
    // empty.
    EXPECT_EQ(f.Server.Log.size(), 1u);
    EXPECT_EQ(f.Errors(), std::vector<std::string>{"-200, Execution error"});
  }
}

// Text and ASCII lists beyond the output capacity are cut with 404; a block that does not
// fit is not sent at all.
TEST(TraceSenseHandlers, RepliesBeyondTheOutputCapacity) {
  {
    LinkFixture f;
    f.Server.Values["CALCulate(1).SELected.FORMat"] = Variant(std::string(5000, 'M'));
    const std::optional<std::string> reply = f.Ask("CALC:FORM?");
    ASSERT_TRUE(reply.has_value());
    // Only a shorter reply is required; the exact place of the cut is left open.
    EXPECT_LT(reply->size(), 5000u);
    EXPECT_EQ(f.Errors(), std::vector<std::string>{"404, Query truncated"});
  }
  {
    LinkFixture f;
    // Each number takes 17 characters, so with 999 commas the whole list would be 17999 bytes.
    f.Server.Values["SENSe(1).FREQuency.DATA"] = Variant(std::vector<double>(1000, 1.5));
    const std::optional<std::string> reply = f.Ask("SENS:FREQ:DATA?");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(f.Errors(), std::vector<std::string>{"404, Query truncated"});
  }
  {
    LinkFixture f;
    f.Server.Values["SENSe(1).FREQuency.DATA"] = Variant(std::vector<double>(1000, 1.5));
    // As doubles the block needs 8 + 8000 bytes. A cut block would contradict the length in its
    // own header and leave the reader waiting for data, so nothing is sent and 403 is queued
    // instead of 404.
    f.Send("FORM:DATA REAL");
    EXPECT_FALSE(f.Ask("SENS:FREQ:DATA?").has_value());
    EXPECT_EQ(f.Errors(), std::vector<std::string>{"403, Query ignored"});
  }
}
