// The reply forms of the array queries of the ripple limit, analysis, limit report and
// power correction rows, and of the integer-list rows: the bytes are computed here from
// the values, never taken from the formatter under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/bridge/LinkFixture.h"

namespace {

// RfBytes takes the host's own byte image as the NORMal order and reverses it for SWAP, so on a
// big-endian host both expectations would be the wrong way round.
static_assert(std::endian::native == std::endian::little, "NORMal is the host's order only on a little-endian host");

// The test's own "%+.9E" with three exponent digits, for finite values.
std::string RfReal(double value) {
  // The C library writes at least two exponent digits, so the exponent is padded on the left to
  // three: 1e6 prints as "+1.000000000E+06", the part up to "E+" is kept, one zero goes in and
  // "06" follows, giving "+1.000000000E+006".
  char text[40];
  std::snprintf(text, sizeof text, "%+.9E", value);
  const char* mark = std::strchr(text, 'E');
  if (mark == nullptr) return text;
  const char* digits = mark + 2;
  std::string out(text, static_cast<std::size_t>(digits - text));
  for (std::size_t n = std::strlen(digits); n < 3; ++n) out += '0';
  return out + digits;
}

std::string RfAscii(const std::vector<double>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + RfReal(values[i]);
  return out;
}

// Bytes of the value as a block carries them, least significant first unless swapped: 1.0 as a
// double ends in F0 3F, swapped it begins with 3F F0.
template <class T>
std::string RfBytes(T value, bool swapped) {
  auto bits = std::bit_cast<std::array<char, sizeof(T)>>(value);
  if (swapped) std::reverse(bits.begin(), bits.end());
  return std::string(bits.begin(), bits.end());
}

// A definite-length block: "#", the count of length digits, the length in bytes, then the data
// without separators. Nine doubles are 72 bytes and start with "#6000072", as singles 36 bytes and
// "#6000036". Six digits reach 999999, so longer data takes eight.
std::string RfBlock(const std::vector<double>& values, bool single, bool swapped) {
  const std::size_t data = values.size() * (single ? 4 : 8);
  char header[32];
  if (data < 1000000)
    std::snprintf(header, sizeof header, "#6%06zu", data);
  else
    std::snprintf(header, sizeof header, "#8%08zu", data);
  std::string out(header);
  for (double v : values) out += single ? RfBytes(static_cast<float>(v), swapped) : RfBytes(v, swapped);
  return out;
}

// Eight bytes, most significant first.
std::uint64_t RfBigEndian64(const std::string& bytes) {
  std::uint64_t value = 0;
  // The loop variable is unsigned because a plain char from 0x80 up could be negative, and its
  // sign bits would then overwrite the bytes already shifted in.
  for (unsigned char c : bytes) value = value << 8 | c;
  return value;
}

// One query and the member it reads: Key is both the place where the fake server finds the value
// and the start of the line it logs. Row serves the failure trace only.
struct RfArrayRow {
  int Row;
  const char* Query;
  const char* Key;
  bool Blocks;  // false: always the ASCII list
  std::vector<double> Values;
};

const std::vector<RfArrayRow>& RfArrayRows() {
  // The suffixes in the queries differ, so the keys also show that channel, source and port reach
  // the path. In row 373 the value -3.1 has no exact binary form, so its REAL32 block also
  // exercises the rounding to single.
  static const std::vector<RfArrayRow> rows{
      {196, "CALC2:RLIM:DATA?", "CALCulate(2).SELected.RLIMit.DATA", true,
       {2, 1, 1e6, 2e6, 0.5, 0, 3e9, 4e9, 0.25}},
      {204, "CALC3:RLIM:REP?", "CALCulate(3).SELected.RLIMit.REPort.DATA", true, {2, 1, 0.125, 0, 2, 0.75, 1}},
      {373, "CALC:FUNC:DATA?", "CALCulate(1).SELected.FUNCtion.DATA", true, {-3.1, 1.5e9, -7.25, 2.1e9}},
      {399, "CALC4:LIM:REP:ALL?", "CALCulate(4).SELected.LIMit.REPort.ALL", false, {1e6, 1, 0.5, -0.5, 2e6, -1, 0, 0}},
      {400, "CALC:LIM:REP?", "CALCulate(1).SELected.LIMit.REPort.DATA", false, {1.5e6, 2.5e6}},
      {510, "SOUR2:POW:PORT2:CORR:DATA?", "SOURce(2).POWer.PORT(2).CORRection.DATA", false, {2, 1e9, -0.5, 3e9, 0.1}},
  };
  return rows;
}

}  // namespace

// Every array row in every data format and byte order: a block where the row allows one,
// else the ASCII list.
TEST(HandlerReplyForms, ArrayRowsInEveryFormatAndByteOrder) {
  // Block says what the format asks for; the row's Blocks has to agree before a block is expected.
  // Swapped has no effect on the ASC lines, which must give the same list in both orders.
  struct Form {
    const char* Format;
    const char* Order;
    bool Block;
    bool Single;
    bool Swapped;
  };
  const Form forms[] = {{"ASC", "NORM", false, false, false},  {"ASC", "SWAP", false, false, true},
                        {"REAL", "NORM", true, false, false},  {"REAL", "SWAP", true, false, true},
                        {"REAL32", "NORM", true, true, false}, {"REAL32", "SWAP", true, true, true}};
  for (const RfArrayRow& row : RfArrayRows()) {
    for (const Form& form : forms) {
      SCOPED_TRACE(std::to_string(row.Row) + " " + form.Format + " " + form.Order);
      // A new fixture for each of the 36 pairs starts with an empty server log, so the single
      // "get" expected below belongs to this query alone.
      LinkFixture f;
      f.Server.Values[row.Key] = Variant(row.Values);
      f.Send(std::string("FORM:DATA ") + form.Format + ";:FORM:BORD " + form.Order);
      const std::optional<std::string> reply = f.Ask(row.Query);
      ASSERT_TRUE(reply.has_value());
      const std::string expected =
          form.Block && row.Blocks ? RfBlock(row.Values, form.Single, form.Swapped) : RfAscii(row.Values);
      EXPECT_EQ(*reply, expected);
      EXPECT_EQ(f.Server.Log, std::vector<std::string>{std::string(row.Key) + " get"});
      EXPECT_TRUE(f.Errors().empty());
    }
  }
}

// A block of 1,000,000 data bytes or more takes the "#8" header: 125,000 doubles do,
// 124,999 do not.
TEST(HandlerReplyForms, RippleTableBlockHeaderWidens) {
  for (const std::size_t count : {std::size_t{124999}, std::size_t{125000}}) {
    SCOPED_TRACE(count);
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = 0.5 * static_cast<double>(i) - 7;
    // The default output buffer of 4096 bytes is far too small: the larger block needs 10 bytes of
    // header and 1,000,000 of data.
    LinkFixture f(4096, 2000000);
    f.Server.Values["CALCulate(1).SELected.RLIMit.DATA"] = Variant(values);
    f.Send("FORM:DATA REAL");
    const std::optional<std::string> reply = f.Ask("CALC:RLIM:DATA?");
    ASSERT_TRUE(reply.has_value());
    // 124,999 times 8 is 999,992, which still fits six digits; one more double makes 1,000,000,
    // and the header grows from 8 to 10 bytes.
    EXPECT_EQ(reply->substr(0, count == 125000 ? 10 : 8), count == 125000 ? "#801000000" : "#6999992");
    EXPECT_EQ(*reply, RfBlock(values, false, false));
    EXPECT_TRUE(f.Errors().empty());
  }
}

// Integer lists are always ASCII: fractions cut toward zero, negatives included; NaN is 0
// and whatever lies beyond 32 bits, infinities included, is held at the nearest end.
TEST(HandlerReplyForms, IntegerListRowsCutTowardZeroAndSaturate) {
  struct Row {
    int Number;
    const char* Query;
    const char* Key;
  };
  const Row rows[] = {{430, "DISP:COL:BACK?", "DISPlay.COLor.BACK"},
                      {432, "DISP:COL:GRAT?", "DISPlay.COLor.GRATicule"},
                      {435, "DISP:COL:TRAC5:DATA?", "DISPlay.COLor.TRACe(5).DATA"},
                      {437, "DISP:COL:TRAC16:MEM?", "DISPlay.COLor.TRACe(16).MEMory"},
                      {481, "MMEM:STOR:SNP:TYPE:S2P?", "MMEMory.STORe.SNP.TYPE.S2P"},
                      {498, "SYST:DATE?", "SYSTem.DATE"},
                      {500, "SYST:TIME?", "SYSTem.TIME"}};
  const double inf = std::numeric_limits<double>::infinity();
  // The last values sit at the edges: 2147483647.9 and -2147483648.9 are in range once the
  // fraction is cut, -2147483649 is the first whole number below it, and 4294967296 is 2 to the
  // 32nd, which would turn up as 0 if only the low 32 bits were taken.
  const std::vector<double> values{12.9,  -12.9, 0.5,       -0.5,       -1.0,         std::nan(""),  inf,
                                   -inf,  3e9,   -3e9,      4294967296, 2147483647.9, -2147483648.9, -2147483649.0};
  const std::string expected =
      "12,-12,0,0,-1,0,2147483647,-2147483648,2147483647,-2147483648,2147483647,2147483647,-2147483648,-2147483648";
  for (const Row& row : rows) {
    // The binary formats are set as well, to show that they do not turn these rows into blocks.
    for (const char* format : {"ASC", "REAL", "REAL32"}) {
      SCOPED_TRACE(std::to_string(row.Number) + " " + format);
      LinkFixture f;
      f.Server.Values[row.Key] = Variant(values);
      f.Send(std::string("FORM:DATA ") + format);
      EXPECT_EQ(f.Ask(row.Query), std::optional<std::string>(expected));
      EXPECT_TRUE(f.Errors().empty());
    }
  }
}

// Values that SCPI text cannot carry: NaN and the infinities as the standard's 9.91E+37 and
// +/-9.9E+37 in ASCII replies, their IEEE patterns in blocks.
TEST(HandlerReplyForms, NonFiniteRealsHaveADefinedForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values{1, std::nan(""), inf, -inf};
  {
    LinkFixture f;
    f.Server.Values["CALCulate(1).SELected.RLIMit.DATA"] = Variant(values);
    EXPECT_EQ(f.Ask("CALC:RLIM:DATA?"),
              std::optional<std::string>("+1.000000000E+000,+9.910000000E+037,+9.900000000E+037,-9.900000000E+037"));
    EXPECT_TRUE(f.Errors().empty());
  }
  {
    LinkFixture f;
    f.Server.Values["CALCulate(1).SELected.RLIMit.REPort.DATA"] = Variant(values);
    f.Send("FORM:DATA REAL;:FORM:BORD SWAP");
    const std::optional<std::string> reply = f.Ask("CALC:RLIM:REP?");
    ASSERT_TRUE(reply.has_value());
    // Eight bytes of header, "#6000032", and four doubles of eight bytes; the offsets 8, 16 and 24
    // below follow from it.
    ASSERT_EQ(reply->size(), 8u + 32u);
    EXPECT_EQ(reply->substr(8, 8), RfBytes(1.0, true));
    // NaN has many bit patterns and is unequal to itself, so the bytes are turned back into a
    // double and only its class is checked.
    const double nan = std::bit_cast<double>(RfBigEndian64(reply->substr(16, 8)));
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(reply->substr(24), RfBytes(inf, true) + RfBytes(-inf, true));
  }
  for (const auto& [query, key] : {std::pair{"SERV:SWE:FREQ:MAX?", "SERVice.SWEep.FREQuency.MAXimum"},
                                   std::pair{"CALC:FUNC:TARG?", "CALCulate(1).SELected.FUNCtion.TARGet"}}) {
    for (const auto& [value, text] : {std::pair{std::nan(""), "+9.910000000E+037"}, std::pair{inf, "+9.900000000E+037"},
                                      std::pair{-inf, "-9.900000000E+037"}}) {
      SCOPED_TRACE(std::string(query) + " " + text);
      LinkFixture f;
      f.Server.Values[key] = Variant(value);
      EXPECT_EQ(f.Ask(query), std::optional<std::string>(text));
      EXPECT_TRUE(f.Errors().empty());
    }
  }
}
