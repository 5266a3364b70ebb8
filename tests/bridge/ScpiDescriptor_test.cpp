// The engine on every shape the handler families need, with descriptors made up for the
// test on real command rows: the fake server logs what the member received, and the bus
// reads what the reply queued.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiDescriptor.h"
#include "tests/bridge/GoldenTable.h"
#include "tests/bridge/LinkFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Parses one unit directly, without the bus or a program message, so that a test can hand it to
// RunDescriptor with a descriptor of its own.
ScpiUnit Parse(const std::string& message) {
  ScpiParser parser;
  std::size_t cursor = 0;
  ScpiUnit unit;
  EXPECT_EQ(parser.ParseMessageUnit(message, cursor, true, unit), 0) << message;
  return unit;
}

// Runs the descriptor for the message outside any program message, as the handler would.
struct EngineRun {
  LinkFixture F;
  Strings Log;
  // "-" means that nothing was queued, which keeps that case apart from the reply texts the tests
  // expect.
  std::string Reply = "-";
  Strings Errors;

  // Everything happens in the constructor: the value is planted under its key, the message parsed,
  // the descriptor run, and the bus delivered before log, reply and errors are copied for the test
  // to compare. With a null key nothing is planted.
  EngineRun(const ScpiRowDescriptor& d, const std::string& message, const char* key = nullptr, Variant value = {}) {
    if (key) F.Server.Values[key] = value;
    const std::string text = message;
    const ScpiUnit unit = Parse(text);
    // The slots and suffixes a descriptor refers to by number are those of its row, so a message
    // that lands on another row would make the results meaningless.
    EXPECT_EQ(unit.Row, d.Row) << message;
    RunDescriptor(F.Client, *F.Device, d, unit);
    F.Bus.DeliverAll();
    Log = F.Server.Log;
    if (F.Bus.ResponseUnread()) Reply = *F.Bus.Read();
    Errors = F.Errors();
  }
};

// The order matters: KeywordArg takes the entry at the position of the choice that matched, not
// the text received, so EX picks the fifth.
const std::vector<std::string> Coefficients{"ER", "ED", "ES", "ET", "EX", "EL"};

}  // namespace

TEST(DescriptorEngine, ArgumentShapes) {
  // Shared by several cases. Index 0 is the first suffix of the header, so SENS2 gives SENSe(2)
  // and a header without a number SENSe(1).
  const std::vector<ScpiStep> coef{NodeAtSuffix("SENSe", 0), Node("CORRection"), Node("COEFficient")};
  // In the suffix case CALC2:MARK4 has suffixes 2 and 4: MARKer(3) on the path is 4 - 1, the
  // arguments are 4, 2 - 1 = 1 and the constant 7, and MAX travels as 1E+100. In the magnitude
  // case 4294967295 has all 32 bits set, which as a signed I4 is -1. An empty Log means that the
  // failure came before the member was called.
  struct Case {
    const char* What;
    ScpiRowDescriptor Descriptor;
    const char* Message;
    Strings Log;
    Strings Errors;
  } cases[] = {
      {"keyword, two ports and a list",
       {Row::SENSe_CORRection_COEFficient_DATA, coef, "DATA", TMemberKind::Put,
        {KeywordArg(0, Coefficients), Arg(ScpiRule::Signed, 1), Arg(ScpiRule::Signed, 2), Arg(ScpiRule::RealList, 3)}},
       "SENS2:CORR:COEF ES,1,2,(0.5,-1)",
       {"SENSe(2).CORRection.COEFficient.DATA put BSTR ES I4 1 I4 2 R8[+5.000000000E-001,-1.000000000E+000]"},
       {}},
      {"mixed-case keywords by choice position",
       {Row::SENSe_CORRection_COEFficient_DATA, coef, "DATA", TMemberKind::Put,
        {KeywordArg(0, {"Er", "eD", "Es", "Et", "Ex", "El"}), PairArg(1, 2), Arg(ScpiRule::RealList, 3)}},
       "SENS:CORR:COEF EX,2,1,(1)",
       {"SENSe(1).CORRection.COEFficient.DATA put BSTR Ex V[I4 2,I4 1] R8[+1.000000000E+000]"},
       {}},
      {"a list is built before connecting; a failing conversion after it ends the handler",
       {Row::SENSe_CORRection_COEFficient_DATA, coef, "DATA", TMemberKind::Put,
        {KeywordArg(0, Coefficients), Arg(ScpiRule::Signed, 1), Arg(ScpiRule::Signed, 2), Arg(ScpiRule::RealList, 3)}},
       "SENS:CORR:COEF ER,1,3E9,(1)",
       {},
       {"106, Numeric parameter overflow"}},
      {"a list whose first element is no plain number sends an empty value",
       {Row::CALCulate_SELected_LIMit_DATA, {NodeAtSuffix("CALCulate", 0), Node("SELected"), Node("LIMit")}, "DATA", TMemberKind::Put,
        {Arg(ScpiRule::RealList, 0)}},
       "CALC3:LIM:DATA (1:2)",
       {"CALCulate(3).SELected.LIMit.DATA put EMPTY"},
       {}},
      {"suffix as argument, suffix - 1 on the path, a constant on the path",
       {Row::CALCulate_SELected_MARKer_X, {NodeAt("SENSe", 1), NodeAtSuffixMinus1("MARKer", 1)}, "X", TMemberKind::Put,
        {Arg(ScpiRule::Number, 0), SuffixArg(1), SuffixArg(0, true), Arg(ScpiRule::Constant, 7)}},
       "CALC2:MARK4:X MAX",
       {"SENSe(1).MARKer(3).X put R8 +1.000000000E+100 I4 4 I4 1 I4 7"},
       {}},
      {"the constant SERVice.CHANnel(1) and a real in hertz",
       {Row::CALCulate_SELected_MARKer_X, {Node("SERVice"), NodeAt("CHANnel", 1)}, "X", TMemberKind::Put, {Arg(ScpiRule::Double, 0)}},
       "CALC:MARK:X 1.5GHZ",
       {"SERVice.CHANnel(1).X put R8 +1.500000000E+009"},
       {}},
      {"magnitude rule: the sign is dropped and the 32-bit pattern passed",
       {Row::CALCulate_SELected_MARKer_COUNt, {}, "COUNt", TMemberKind::Put, {Arg(ScpiRule::Magnitude, 0)}},
       "CALC:MARK:COUN -4294967295",
       {"COUNt put I4 -1"},
       {}},
      {"a boolean rule on a number is a data type error",
       {Row::CALCulate_SELected_MARKer_COUNt, {}, "COUNt", TMemberKind::Put, {Arg(ScpiRule::Boolean, 0)}},
       "CALC:MARK:COUN 1",
       {},
       {"-104, Data type error"}},
      {"text of a quoted string, code page 1251 on the bus",
       {Row::MMEMory_STORe_IMAGe, {Node("MMEMory"), Node("STORe")}, "IMAGe", TMemberKind::Put, {Arg(ScpiRule::Text, 0)}},
       "MMEM:STOR:IMAG \"\xCA\xE2.png\"",
       {"MMEMory.STORe.IMAGe put BSTR \xD0\x9A\xD0\xB2.png"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EngineRun run(c.Descriptor, c.Message);
    EXPECT_EQ(run.Log, c.Log);
    EXPECT_EQ(run.Errors, c.Errors);
    // The cases are all puts, so even the failing ones must leave no reply.
    EXPECT_EQ(run.Reply, "-");
  }
}

TEST(DescriptorEngine, ReplyShapes) {
  // The same row and member serve for every case; only the reply kind and the planted value
  // change.
  auto query = [](ScpiReply reply) {
    return ScpiRowDescriptor{Row::CALCulate_SELected_MARKer_COUNt_Q, {}, "COUNt", TMemberKind::Get, {}, reply};
  };
  // Register16 keeps the low 16 bits: -7 gives 65536 - 7 = 65529, and 0x12345 gives 0x2345, which
  // is 9029. Unsigned reads the same 32 bits without a sign, so -1 becomes 4294967295. IntegerList
  // cuts 1.9 to 1 and -2.5 to -2. Types are not converted for scalars: the text "12" is no Integer
  // and the integer 1 no Real.
  struct Case {
    ScpiReply Reply;
    Variant Value;
    std::string Text;
    Strings Errors;
  } cases[] = {
      {ScpiReply::Integer, Variant(std::int32_t{-3}), "-3", {}},
      {ScpiReply::Unsigned, Variant(std::int32_t{-1}), "4294967295", {}},
      {ScpiReply::Register16, Variant(std::int32_t{-1}), "65535", {}},
      {ScpiReply::Register16, Variant(std::int32_t{-7}), "65529", {}},
      {ScpiReply::Register16, Variant(std::int32_t{32768}), "32768", {}},
      {ScpiReply::Register16, Variant(std::int32_t{0x12345}), "9029", {}},
      {ScpiReply::Register16, Variant("1"), "-", {"-200, Execution error"}},
      {ScpiReply::Real, Variant(1.5), "+1.500000000E+000", {}},
      {ScpiReply::Boolean, Variant(true), "1", {}},
      {ScpiReply::Text, Variant("MLOG"), "MLOG", {}},
      {ScpiReply::RealArrayAscii, Variant(std::vector<double>{1, -2}), "+1.000000000E+000,-2.000000000E+000", {}},
      {ScpiReply::IntegerList, Variant(std::vector<double>{1.9, -2.5}), "1,-2", {}},
      {ScpiReply::StringList, Variant(VariantArray{Variant("S11"), Variant(std::int32_t{3})}), "S11,3", {}},
      // Replies of another shape than the row expects.
      {ScpiReply::Integer, Variant("12"), "-", {"-200, Execution error"}},
      {ScpiReply::Real, Variant(std::vector<double>{1.0}), "-", {"-200, Execution error"}},
      {ScpiReply::Real, Variant(std::int32_t{1}), "-", {"-200, Execution error"}},
      {ScpiReply::Text, Variant(), "-", {"-200, Execution error"}},
      {ScpiReply::RealArray, Variant(VariantArray{Variant("a")}), "-", {"-200, Execution error"}},
      {ScpiReply::IntegerList, Variant(2.0), "-", {"-200, Execution error"}},
      // The empty text is two quotes: a reply of no bytes would leave the read waiting.
      {ScpiReply::Text, Variant(""), "\"\"", {}},
      {ScpiReply::StringList, Variant(VariantArray{}), "\"\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EngineRun run(query(c.Reply), "CALC:MARK:COUN?", "COUNt", c.Value);
    EXPECT_EQ(run.Reply, c.Text);
    EXPECT_EQ(run.Errors, c.Errors);
  }
}

TEST(DescriptorEngine, BlocksOnlyWhereTheRowAllowsThem) {
  const Variant values(std::vector<double>{1.0});
  // Both kinds get the same value with REAL in force, so only the descriptor decides between block
  // and list.
  for (ScpiReply reply : {ScpiReply::RealArray, ScpiReply::RealArrayAscii}) {
    LinkFixture f;
    f.Send("FORM:DATA REAL");
    f.Server.Values["COUNt"] = values;
    RunDescriptor(f.Client, *f.Device, {Row::CALCulate_SELected_MARKer_COUNt_Q, {}, "COUNt", TMemberKind::Get, {}, reply}, Parse("CALC:MARK:COUN?"));
    f.Bus.DeliverAll();
    ASSERT_TRUE(f.Bus.ResponseUnread());
    const std::string got = *f.Bus.Read();
    // The hex digits are the text "#6000008" and then 1.0 as a double, least significant byte
    // first.
    if (reply == ScpiReply::RealArray)
      EXPECT_EQ(GoldenHex(got), "2336303030303038000000000000F03F");
    else
      EXPECT_EQ(got, "+1.000000000E+000");
  }
}

// This goes through the registered *IDN? handler, not a made-up descriptor. 5000 characters exceed
// the fixture's output buffer of 4096, so the reply ends exactly at the capacity.
TEST(DescriptorEngine, TextOverTheOutputCapacityIsCut) {
  LinkFixture f;
  f.Server.Values["NAME"] = Variant(std::string(5000, 'x'));
  const auto reply = f.Ask("*IDN?");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->size(), f.Device->OutputCapacity());
  EXPECT_EQ(f.Errors(), Strings{"404, Query truncated"});
}

namespace {
// A special is passed as a plain function, which cannot capture anything, so its runs are counted
// in a variable outside it.
int SpecialRuns = 0;
// Answers with the first suffix, so that the reply shows the parsed unit got through, and checks
// that client and device belong together.
void CountingSpecial(ScpiComClient& client, CDeviceFramework& device, const ScpiUnit& unit) {
  ++SpecialRuns;
  EXPECT_EQ(client.OwnerDevice, &device);
  device.QueueInteger(static_cast<std::int32_t>(unit.Suffixes[0]));
}
}  // namespace

// A member's error reaches the queue with the reason the server gave after its text
// ("<text>: <reason>"), as SCPI's device-dependent part after the bridge's own text; a
// message without a reason, a failure of the bridge's own steps and a reply of the wrong
// shape add none, also right after an error that had one.
TEST(DescriptorEngine, AServersReasonFollowsTheErrorText) {
  const ScpiRowDescriptor load{Row::MMEMory_LOAD_STATe, {Node("MMEMory"), Node("LOAD")}, "STATe", TMemberKind::Put,
                               {Arg(ScpiRule::Text, 0)}};
  // The server's positive code becomes the negative SCPI number, and the text in front of the
  // first ": " gives way to the bridge's own, as the entry for 211 shows. Only the first ": "
  // splits: the reason of the first case has another one inside and keeps it.
  const struct {
    std::uint32_t Code;
    const char* Message;
    const char* Entry;
  } cases[] = {
      {200, "Execution error: Cannot read file \"/d/State/a.sta\": it holds no state section",
       "-200, Execution error;Cannot read file \"/d/State/a.sta\": it holds no state section"},
      {256, "File name not found: \"a.sta\"", "-256, File name not found;\"a.sta\""},
      {240, "Hardware error: the instrument is not ready to sweep",
       "-240, Hardware error;the instrument is not ready to sweep"},
      {222, "Data out of range", "-222, Data out of range"},
      {211, "Trigger system is not in the trigger wait state", "-211, Trigger ignored"},
      {200, "", "-200, Execution error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    LinkFixture f;
    f.Server.Codes["MMEMory.LOAD.STATe"] = c.Code;
    // Beside an error code, the note is the error's message rather than a remark on a success.
    f.Server.Notes["MMEMory.LOAD.STATe"] = c.Message;
    RunDescriptor(f.Client, *f.Device, load, Parse("MMEM:LOAD:STAT 'a.sta'"));
    f.Bus.DeliverAll();
    EXPECT_EQ(f.Errors(), Strings{c.Entry});
  }
  // The next failure, of the bridge's own conversion or of the reply's shape, has none.
  LinkFixture f;
  // One fixture serves all three failures on purpose: a reason kept from the first would show up
  // behind the second or third entry.
  f.Server.Codes["MMEMory.LOAD.STATe"] = 200;
  f.Server.Notes["MMEMory.LOAD.STATe"] = "Execution error: first";
  RunDescriptor(f.Client, *f.Device, load, Parse("MMEM:LOAD:STAT 'a.sta'"));
  // 3E9 exceeds the largest signed 32-bit value, 2147483647, so the conversion fails here before
  // the server is called.
  RunDescriptor(f.Client, *f.Device,
                {Row::SENSe_CORRection_COEFficient_DATA,
                 {NodeAtSuffix("SENSe", 0), Node("CORRection"), Node("COEFficient")},
                 "DATA",
                 TMemberKind::Put,
                 {KeywordArg(0, Coefficients), Arg(ScpiRule::Signed, 1), Arg(ScpiRule::Signed, 2),
                  Arg(ScpiRule::RealList, 3)}},
                Parse("SENS:CORR:COEF ER,1,3E9,(1)"));
  // Text where the row expects an integer: the call itself succeeds and only the shape of its
  // reply is wrong.
  f.Server.Values["COUNt"] = Variant("12");
  RunDescriptor(f.Client, *f.Device,
                {Row::CALCulate_SELected_MARKer_COUNt_Q, {}, "COUNt", TMemberKind::Get, {}, ScpiReply::Integer},
                Parse("CALC:MARK:COUN?"));
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Errors(), (Strings{"-200, Execution error;first", "106, Numeric parameter overflow", "-200, Execution error"}));
}

TEST(DescriptorEngine, SpecialsAreRegisteredForTheirRow) {
  LinkFixture f;
  // Every row of the table gets a handler in the end: start from a registry holding one
  // family only, so that row 191 is free. Rows with a descriptor, and rows the core
  // answers, refuse a special.
  f.Handlers = ScpiHandlerRegistry{};
  const std::vector<ScpiRowDescriptor> count{*RowDescriptor(Row::CALCulate_SELected_MARKer_COUNt),
                                             *RowDescriptor(Row::CALCulate_SELected_MARKer_COUNt_Q)};
  // The device was built on this registry object, so the handlers put into it from here on are the
  // ones the Ask below reaches.
  ASSERT_TRUE(RegisterDescriptors(f.Handlers, f.Client, std::span(count)));
  EXPECT_TRUE(RegisterSpecial(f.Handlers, f.Client, Row::CALCulate_SELected_MARKer_FUNCtion_DOMain_COUPle_Q,
                              &CountingSpecial));
  EXPECT_FALSE(RegisterSpecial(f.Handlers, f.Client, Row::CALCulate_SELected_MARKer_COUNt_Q, &CountingSpecial));
  EXPECT_FALSE(RegisterSpecial(f.Handlers, f.Client, Row::Common_CLS, &CountingSpecial));
  EXPECT_FALSE(RegisterSpecial(f.Handlers, f.Client, Row::CALCulate_SELected_MARKer_SET, nullptr));
  // The suffix 5 of the header comes back as the reply, and the count of one shows a single run.
  EXPECT_EQ(f.Ask("CALC5:MARK:FUNC:DOM:COUP?"), "5");
  EXPECT_EQ(SpecialRuns, 1);
}
