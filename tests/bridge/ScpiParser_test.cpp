// Program messages through the parser as the executor runs them: unit by unit until the
// first code, the rows that would run and the code that stops the message.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ScpiParser.h"
#include "tests/support/ScpiExpansions.h"

namespace {

// Runs whole program messages through the parser and compares the rows they select with short
// expected traces. Trace calls ParseMessageUnit in a loop over one cursor until the units run out
// or a code stops the message, and RunBoth repeats this with the plain walk, which must give the
// same trace as the indexed one. The counter here is raised by the replaced operator new, and the
// last test reads it before and after parsing to prove that no memory was taken.
std::atomic<std::size_t> Allocations{0};

[[gnu::noinline]] void* Allocate(std::size_t size) {
  // Relaxed order is enough, because the counter guards no other data and only its value is read.
  Allocations.fetch_add(1, std::memory_order_relaxed);
  // operator new must return a usable pointer even for size 0, where malloc may return null.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }

}  // namespace

// Every allocation of this test binary is counted, so that a parse that allocates shows.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The size goes unused, because free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace {

// The rows a message runs, each with its suffixes up to the last one that is not 1
// ("70(3,2)"), and "!code" for the code that stops it.
std::string Trace(ScpiParser& parser, std::string_view message) {
  std::string trace;
  std::size_t cursor = 0;
  for (bool first = true;; first = false) {
    ScpiUnit unit;
    const std::size_t before = cursor;
    const int code = parser.ParseMessageUnit(message, cursor, first, unit);
    if (code == ScpiNoMoreUnits) break;
    if (!trace.empty()) trace += ' ';
    if (code != 0) {
      trace += '!' + std::to_string(code);
      break;
    }
    // A unit that succeeds without moving the cursor would be read again and again by this loop.
    EXPECT_GT(cursor, before);
    trace += std::to_string(RowIndex(unit.Row));
    // Only ones at the end are dropped: 3,2,1 shows as (3,2), but 1,2,1 shows as (1,2), because
    // the leading 1 holds the place of the first suffix.
    std::size_t shown = 3;
    while (shown > 0 && unit.Suffixes[shown - 1] == 1) --shown;
    for (std::size_t k = 0; k < shown; ++k) trace += (k == 0 ? "(" : ",") + std::to_string(unit.Suffixes[k]);
    if (shown > 0) trace += ')';
  }
  return trace;
}

// Each message gets two new parsers, so no path from an earlier case can help or hurt it.
std::string RunBoth(std::string_view message) {
  ScpiParser indexed;
  ScpiParser plain(ScpiParser::Walk::Plain);
  const std::string trace = Trace(indexed, message);
  EXPECT_EQ(trace, Trace(plain, message)) << "the index changed the result of " << message;
  return trace;
}

struct Case {
  std::string Message;
  std::string Trace;
};

// A unit without a leading colon is looked up below the path of the unit before it, which is why
// SYST:ERR? fails after SENS:FREQ:STAR. The path keeps the suffixes and the optional parts as they
// were written, so SLOP is not found below SOUR2:POW:LEV:IMM. Common commands such as *OPC leave
// the path alone. The numbers in the traces are row positions, so inserting a row in the table
// shifts them.
TEST(ScpiParser, MessagesRunTheirRowsOrStopAtTheirCode) {
  using namespace std::string_literals;
  const std::vector<Case> cases{
      // The current path.
      {"SENS:FREQ:STAR 1E6;STOP 2E6", "126 128"},
      {"SENS:FREQ:STAR 1;*OPC;STOP 2", "126 5 128"},
      {"SENS:FREQ:STAR 1;:CALC:FORM MLOG;FORM?", "126 34 35"},
      {"SENS:FREQ:STAR 1;SYST:ERR?", "126 !110"},
      {";:SYST:ERR?", "13"},
      {"CALC3:MARK2:FUNC:TYPE LPE;TRAC ON", "70(3,2) 66(3,2)"},
      {"DISP:WIND2:TRAC3:Y:PDIV 10DB;RLEV -20", "93(2,3) 95(2,3)"},
      {"SENS4:AVER:COUN 8;*OPC;:SENS4:SWE:POIN 51;TYPE LIN", "107(4) 5 132(4) 134(4)"},
      {"SOUR2:POW:LEV:IMM:AMPL -5;SLOP 0.5", "138(2) !110"},
      {"CALC2:PAR3:DEF S21;:CALC2:PAR3:SEL;FORM SMIT", "27(2,3) 29(2,3) !110"},
      // Forms, case and suffixes.
      {"sens1:freq:star 1e6", "126"},
      {"SENSE1:FREQUENCY:START 1E6", "126"},
      {"SENS:FREQU:STAR 1", "!110"},
      {"CALC:MARK:COUN 3", "188"},
      {"CALC0:FORM MLOG", "!110"},
      {"CALC17:FORM MLOG", "!110"},
      {"CALC016:FORM MLOG", "34(16)"},
      {"CALC99999999999999999:FORM MLOG", "!110"},
      {"SENS2:CORR:IMP 75", "!110"},
      {"SENS:CORR:IMP 75", "300"},
      {"SERV:CHAN3:ACT?", "!110"},
      {"SERV:CHAN3:TRAC:ACT?", "484(3)"},
      // Optional parts.
      {"SENS:FREQ 1E6", "119"},
      {"SENS:FREQ:FIX 1E6", "121"},
      {"CALC:MARK2:X 1E9", "74(1,2)"},
      {"OUTP?", "179"},
      {"TRIG", "149"},
      {"TRIG:SEQ:SING", "150"},
      // Parameter counts and the smallest code.
      {"SENS:FREQ:STAR 1,2", "!108"},
      {"SENS:FREQ:STAR", "!109"},
      {"SENS:SEGM:DATA 1,2,3,4,5,6", "130"},
      {"CALC:MARK:X 1,2", "!108"},
      {"DISP:WIND:TRAC:Y:PDIV 1HZ", "!107"},
      {"SENS:FREQ:STAR 1KS", "!107"},
      {"CALC:FORM BOGUS", "!104"},
      {"SENS:CORR:COEF ER,1,2,3,4,5", "224"},
      {"SENS:CORR:COEF? ER,1,2", "225"},
      {"SENS:CORR:COEF? ER,1,2,3", "!108"},
      {"MMEM:COPY 'a','b'", "458"},
      {"MMEM:COPY 'a'", "!109"},
      // Units, quotes and the end of the header.
      {"", ""},
      {" ;; ; \t\r\n", ""},
      {"MMEM:STOR 'a;b'", "103"},
      {"MMEM:STOR \"it's;\";*CLS", "103 0"},
      {"MMEM:STOR'a'", "!110"},
      {"MMEM:STOR 'abc;*RST", "!101"},
      {"*RST;BOGUS;*CLS", "7 !110"},
      // A NUL is an ordinary character: the unit holding it fails, the rest is dropped.
      {"*CLS;*R\0ST;*WAI"s, "0 !110"},
      {"MMEM:STOR 'a\0b';*CLS"s, "!104"},
      {"SENS:AVER:COUN 1;COUN 2\0;*CLS"s, "107 !107"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunBoth(c.Message), c.Trace) << c.Message;
}

TEST(ScpiParser, ThePathLastsOneMessage) {
  ScpiParser parser;
  EXPECT_EQ(Trace(parser, "SENS:FREQ:STAR 1"), "126");
  // The path SENS:FREQ: of the message before would make this valid, so the first unit of a
  // message has to start from the root.
  EXPECT_EQ(Trace(parser, "STOP 2"), "!110");
  EXPECT_EQ(Trace(parser, "SENS:FREQ:STAR 1;*OPC;STOP 2"), "126 5 128");
  // Reaching the end of a message also clears the path, not just the start of the next one.
  EXPECT_TRUE(parser.CurrentPath().empty());
}

TEST(ScpiParser, ParametersAndSuffixesReachTheUnit) {
  ScpiParser parser;
  const std::string message = "CALC3:MARK2:FUNC:TYPE LPE;:SENS:CORR:COLL:CKIT:STAN4:LAB 'Open 1'";
  std::size_t cursor = 0;
  ScpiUnit unit;
  ASSERT_EQ(parser.ParseMessageUnit(message, cursor, true, unit), 0);
  EXPECT_EQ(unit.Params[0].Kind, ScpiParamKind::Choice);
  EXPECT_EQ(unit.Params[0].Item, 3);
  // LPE is the only parameter sent, and the place after it reads as None.
  EXPECT_EQ(unit.Params[1].Kind, ScpiParamKind::None);
  EXPECT_EQ(parser.CurrentPath(), "CALC3:MARK2:FUNC:");
  ASSERT_EQ(parser.ParseMessageUnit(message, cursor, false, unit), 0);
  EXPECT_EQ(unit.Row, Row::SENSe_CORRection_COLLect_CKIT_STAN_LABel);
  // SENS was sent without a number and counts as 1, so the 4 of STAN4 comes second.
  EXPECT_EQ(unit.Suffixes[0], 1u);
  EXPECT_EQ(unit.Suffixes[1], 4u);
  EXPECT_EQ(unit.Params[0].Kind, ScpiParamKind::String);
  EXPECT_EQ(unit.Params[0].Text, "Open 1");
  // The text is a view into the message and no copy, so the message must outlive the unit.
  EXPECT_EQ(unit.Params[0].Text.data(), message.data() + message.find("Open"));
  EXPECT_EQ(parser.ParseMessageUnit(message, cursor, false, unit), ScpiNoMoreUnits);
  EXPECT_EQ(cursor, message.size());
}

// The header is judged before the parameters: a quote alone is an unknown header with 110, but the
// same quote after a valid header is an open string with 101. Empty units between semicolons are
// skipped without a code.
TEST(ScpiParser, HostileMessagesEndInTheirCode) {
  const std::string longHeader(1 << 20, 'A');
  const std::string semicolons(100000, ';');
  const std::string deep = "SENS:SEGM:DATA " + std::string(100000, '(');
  const std::string manyCommas = "SENS:SEGM:DATA 1" + std::string(100000, ',');
  const std::string longPath = "SENS:FREQ:STAR 1;" + std::string(100000, 'S');
  const std::vector<Case> cases{
      {longHeader, "!110"},
      {semicolons, ""},
      {semicolons + "*CLS" + semicolons, "0"},
      {deep, "!102"},
      {manyCommas, "!104"},
      {longPath, "126 !110"},
      {"\x80\xff:FREQ 1", "!110"},
      {"SENS:FREQ:STAR 1\xb5HZ", "!107"},
      {"::SYST:ERR?", "!110"},
      {":", "!110"},
      {"*", "!110"},
      {"\"", "!110"},
      {"SENS:FREQ:STAR \"", "!101"},
      {"SENS:FREQ:", "!110"},
  };
  // Only the first 40 characters are printed on failure, as some messages run to a million.
  for (const Case& c : cases) EXPECT_EQ(RunBoth(c.Message), c.Trace) << c.Message.substr(0, 40);
}

TEST(ScpiParser, ParsingEveryExpansionAllocatesNothing) {
  const std::vector<ScpiExpansion> expansions = ScpiExpandTable();
  ScpiParser indexed;
  ScpiParser plain(ScpiParser::Walk::Plain);
  ScpiUnit unit;
  std::size_t parsed = 0;
  // The expansions and both parsers are built before this reading, so their own allocations do not
  // count.
  const std::size_t before = Allocations.load();
  for (const ScpiExpansion& e : expansions) {
    for (ScpiParser* parser : {&indexed, &plain}) {
      std::size_t cursor = 0;
      // The comparison binds tighter than +=, so this adds 1 for a success. Results are summed and
      // checked after the loop, which keeps test macros and what they may allocate out of the
      // measured stretch.
      parsed += parser->ParseMessageUnit(e.Text, cursor, true, unit) == 0;
      parsed += parser->ParseMessageUnit(e.Text, cursor, false, unit) == ScpiNoMoreUnits;
    }
  }
  const std::size_t after = Allocations.load();
  EXPECT_EQ(after - before, 0u);
  // Two parsers with two expected results each make four per expansion, which also proves that the
  // measured calls did parse.
  EXPECT_EQ(parsed, 4 * expansions.size());
}

}  // namespace
