/*
 * Checks the text form of automation calls in both directions: lines read into a TPathCall or a
 * Variant, and calls, values, errors and successes written back as text. The reading tests compare
 * the parsed fields one by one, while the writing tests feed the output back through the parser or
 * compare it with the exact text. Malformed lines go straight to ParsePathCall, because the shared
 * helper treats a refusal as a test failure.
 */
#include "remote/PathText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A refused line is recorded as a failure with the parser's message, but the call is still
// returned, so callers assert the number of steps before indexing them.
TPathCall Parse(const std::string& text) {
  TPathCall call;
  std::string error;
  EXPECT_TRUE(ParsePathCall(text, call, error)) << text << ": " << error;
  return call;
}

TEST(PathText, ReadsQueriesPutsAndMethods) {
  TPathCall q = Parse("SENSe(1).FREQuency.STARt ?");
  ASSERT_EQ(q.Steps.size(), 2u);
  EXPECT_EQ(q.Steps[0].Name, "SENSe");
  EXPECT_EQ(q.Steps[0].Args, (std::vector<Variant>{Variant(std::int32_t{1})}));
  EXPECT_EQ(q.Steps[1].Name, "FREQuency");
  EXPECT_TRUE(q.Steps[1].Args.empty());
  EXPECT_EQ(q.Member, "STARt");
  EXPECT_EQ(q.Kind, TMemberKind::Get);
  EXPECT_TRUE(q.Args.empty());

  TPathCall p = Parse("SENSe(1).FREQuency.STARt = 1e6");
  EXPECT_EQ(p.Kind, TMemberKind::Put);
  EXPECT_EQ(p.Args, (std::vector<Variant>{Variant(1e6)}));

  TPathCall m = Parse("ABORt()");
  EXPECT_TRUE(m.Steps.empty());
  EXPECT_EQ(m.Member, "ABORt");
  EXPECT_EQ(m.Kind, TMemberKind::Method);

  // The last name is the member, not a step, so three steps remain. The assigned value follows the
  // member's own arguments: three in parentheses plus the list make four.
  TPathCall d = Parse("SENSe(1).CORRection.COEFficient.DATA(\"ER\",1,1) = [0.5,0,1,0]");
  EXPECT_EQ(d.Steps.size(), 3u);
  EXPECT_EQ(d.Member, "DATA");
  EXPECT_EQ(d.Kind, TMemberKind::Put);
  EXPECT_EQ(d.Args, (std::vector<Variant>{Variant("ER"), Variant(std::int32_t{1}), Variant(std::int32_t{1}),
                                          Variant(std::vector<double>{0.5, 0, 1, 0})}));
}

TEST(PathText, ValuesKeepTheirKinds) {
  struct Case {
    const char* Text;
    Variant Value;
  };
  // A whole number stays an integer while it fits 32 bits: 2147483648 is one above the largest, so
  // it becomes a double, as does -0, which an integer cannot hold. A list of numbers only, or an
  // empty one, is a vector of doubles; one string in it makes a VariantArray whose 2 and 1 stay
  // integers.
  const Case cases[] = {
      {"12", Variant(std::int32_t{12})},
      {"-2147483648", Variant(std::int32_t{INT32_MIN})},
      {"2147483648", Variant(2147483648.0)},
      {"-0", Variant(-0.0)},
      {"2.5", Variant(2.5)},
      {"1E-300", Variant(1e-300)},
      {"\"a \\\"b\\\" \\\\ c\"", Variant("a \"b\" \\ c")},
      {"[1, 2.5]", Variant(std::vector<double>{1, 2.5})},
      {"[\"SOLT2\",2,1]", Variant(VariantArray{Variant("SOLT2"), Variant(std::int32_t{2}), Variant(std::int32_t{1})})},
      {"[]", Variant(std::vector<double>{})},
  };
  for (const Case& k : cases) {
    Variant v;
    ASSERT_TRUE(ParsePathValue(k.Text, v)) << k.Text;
    EXPECT_EQ(v, k.Value) << k.Text;
    // Compared apart from the value, so a number read as the wrong type fails whatever equality
    // makes of it.
    EXPECT_EQ(v.kind(), k.Value.kind()) << k.Text;
  }
  // Written back, each reads as itself.
  for (const Case& k : cases) {
    Variant back;
    const std::string text = FormatPathValue(k.Value);
    ASSERT_TRUE(ParsePathValue(text, back)) << text;
    EXPECT_EQ(back, k.Value) << text;
  }
}

TEST(PathText, RefusesMalformedLines) {
  // Among these are a list within a list, text after the question mark, a backslash escape other
  // than the quote and backslash accepted above, an empty argument, and a comma outside brackets.
  for (const char* bad : {"", "SENSe(1", "SENSe(1).", ".STARt ?", "1SENSe ?", "STARt = ", "STARt = nan",
                          "STARt = \"open", "STARt = [[1]]", "STARt = [1,2", "A ? extra", "A = \"\\n\"",
                          "A(1,,2) ?", "A = 1,5"}) {
    TPathCall call;
    std::string error;
    EXPECT_FALSE(ParsePathCall(bad, call, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(PathText, CallsAndErrorsAreWrittenInTheSameForm) {
  for (const char* text : {"SENSe(1).FREQuency.STARt ?", "SENSe(1).FREQuency.STARt = 1000000", "ABORt()",
                           "SENSe(1).CORRection.COEFficient.DATA(\"ER\",1,1) = [0.5,0,1,0]"})
    EXPECT_EQ(FormatPathCall(Parse(text)), text);
  EXPECT_EQ(FormatPathError(0x800402C9u, "Channel index out of range", "ISCPI"),
            "error 0x800402C9 \"Channel index out of range\" [ISCPI]");
  // A success with a member's note carries it quoted, so a client reads it as one value.
  EXPECT_EQ(FormatPathDone(""), "ok");
  EXPECT_EQ(FormatPathDone("Not measured: \"S22\""), "ok \"Not measured: \\\"S22\\\"\"");
}

}  // namespace
