// The map from the program's error codes to what the bus sees, class by class.

#include "bridge/DeviceErrors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/UserText.h"

namespace {

struct Expected {
  int Code;
  int Number;
  const char* Text;
  int EventBit;
};

void CheckAll(std::initializer_list<Expected> cases) {
  for (const Expected& e : cases) {
    const ScpiErrorMapping m = MapErrorCode(e.Code);
    EXPECT_EQ(m.Number, e.Number) << "code " << e.Code;
    EXPECT_STREQ(m.Text, e.Text) << "code " << e.Code;
    EXPECT_EQ(m.EventBit, e.EventBit) << "code " << e.Code;
  }
}

TEST(DeviceErrors, CommandErrorsOfTheParserAndTheBus) {
  CheckAll({
      {100, -100, "Command error", 32},  {101, 101, "Unmatched quote", 32},
      {102, 102, "Unmatched bracket", 32}, {103, 103, "Invalid value in numeric list", 32},
      {104, -104, "Data type error", 32}, {105, -105, "GET not allowed", 32},
      {106, 106, "Numeric parameter overflow", 32}, {107, 107, "Wrong units in numeric data", 32},
      {108, -108, "Parameter not allowed", 32}, {109, -109, "Missing parameter", 32},
      {110, -110, "Command header error", 32}, {111, -100, "Command error", 32},
      {113, -100, "Command error", 32}, {114, -114, "Header suffix out of range", 32},
      {115, 115, "Input buffer is full", 32}, {116, -100, "Command error", 32},
      {129, -100, "Command error", 32}, {130, -130, "Suffix eror", 32},
      {131, -100, "Command error", 32}, {199, -100, "Command error", 32},
  });
}

TEST(DeviceErrors, ExecutionErrorsOfTheMainProgram) {
  CheckAll({
      {201, 201, "Invalid channel index", 16}, {202, 202, "Invalid trace index", 16},
      {203, 203, "Invalid marker index", 16}, {204, 204, "Marker is not active", 16},
      {205, 205, "Invalid save type specifier", 16}, {206, 206, "Invalid sweep type specifier", 16},
      {207, 207, "Invalid trigger source specifier", 16},
      {208, 208, "Invalid measurement parameter specifier", 16}, {209, 209, "Invalid format specifier", 16},
      {210, 210, "Invalid data math specifier", 16}, {211, -211, "Trigger ignored", 16},
      {213, -213, "Init ignored", 16}, {214, 214, "Invalid limit data", 16},
      {215, 215, "Invalid segment data", 16}, {216, 216, "Invalid standard type specifier", 16},
      {217, 217, "Invalid conversion specifier", 16}, {218, 218, "Invalid gating shape specifier", 16},
      {219, 219, "Invalid gating type specifier", 16}, {220, -220, "Parameter error", 16},
      {222, -222, "Data out of range", 16}, {224, -224, "Illegal parameter value", 16},
      {240, -240, "Hardware error", 16}, {256, -256, "File name not found", 16},
  });
}

TEST(DeviceErrors, DeviceAndQueryErrors) {
  CheckAll({
      {300, -300, "Device-specific error", 8}, {301, -300, "Device-specific error", 8},
      {302, 302, "Status reporting system error", 8}, {303, -300, "Device-specific error", 8},
      {310, -310, "System error", 8}, {399, -300, "Device-specific error", 8},
      {400, -400, "Query error", 4}, {402, -400, "Query error", 4},
      {403, 403, "Query ignored", 4}, {404, 404, "Query truncated", 4},
      {405, -400, "Query error", 4}, {410, -410, "Query INTERRUPTED", 4},
      {411, -400, "Query error", 4}, {420, -420, "Query UNTERMINATED", 4},
      {421, -400, "Query error", 4}, {499, -400, "Query error", 4},
  });
}

TEST(DeviceErrors, EveryOtherCodeIsAnExecutionError) {
  for (int code : {-5, 0, 99, 200, 212, 221, 223, 225, 239, 241, 255, 257, 299, 500, 600, 100000})
    CheckAll({{code, -200, "Execution error", 16}});
}

// The reason that follows an entry's text (SCPI's device-dependent part) is 7-bit ASCII: a
// byte of the bus's code page above 127, a control byte and a name's backslash as \xNN, so that
// a controller's default decoding reads it and nothing ends the reply early; the whole stays
// within SCPI's 255 characters; no reason, no ";".
TEST(DeviceErrors, AReasonFollowsTheTextInAsciiWithinTheBound) {
  const std::string longReason(400, 'x');
  const struct {
    const char* What;
    std::string Reason;
    std::string Entry;
  } cases[] = {
      {"none", "", "Execution error"},
      {"a file's refusal", "Cannot read file \"/d/State/a.sta\": it holds no state section",
       "Execution error;Cannot read file \"/d/State/a.sta\": it holds no state section"},
      {"line ends, a tab, DEL", "one\r\ntwo\tthree\x7f", "Execution error;one\\x0D\\x0Atwo\\x09three\\x7F"},
      {"Cyrillic in the code page's bytes", "\u041d\u0435\u0442 \u0444\u0430\u0439\u043b\u0430",
       "Execution error;\\xCD\\xE5\\xF2 \\xF4\\xE0\\xE9\\xEB\\xE0"},
      {"a name's backslash is no escape of its own", MarkedParts({{"a\\xC0.lim", true}}),
       "Execution error;a\\x5CxC0.lim"},
      {"the program's own words keep theirs", "the name holds the control character \\x01",
       "Execution error;the name holds the control character \\x01"},
      {"a character the code page lacks", "\u4e2d.lim", "Execution error;?.lim"},
      {"cut to the bound", longReason, "Execution error;" + std::string(ErrorTextBytes - 16, 'x')},
      {"just within it", std::string(ErrorTextBytes - 16, 'y'),
       "Execution error;" + std::string(ErrorTextBytes - 16, 'y')},
      {"an escape is never split", std::string(ErrorTextBytes - 18, 'z') + "\n",
       "Execution error;" + std::string(ErrorTextBytes - 18, 'z')},
      {"files named from the data folder",
       "Cannot copy \"/home/u/data/State/a.sta\" to \"/home/u/data/b.sta\", not \"/home/u/database/c\"",
       "Execution error;Cannot copy \"State/a.sta\" to \"b.sta\", not \"/home/u/database/c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string entry = ErrorTextWithReason("Execution error", c.Reason, "/home/u/data/");
    EXPECT_EQ(entry, c.Entry);
    EXPECT_LE(entry.size(), ErrorTextBytes);
  }
}

// A file's refusal as the program sends it: the name marked as the user's text.
std::string Refusal(const std::string& name, const std::string& tail = ": it holds no section [Limit Line Data]") {
  return MarkedParts({{"Cannot read file \"", false}, {name, true}, {"\"" + tail, false}});
}

// Every escape is whole: a backslash, "x" and two hex digits.
void ExpectWholeEscapes(const std::string& entry) {
  for (std::size_t at = entry.find('\\'); at != std::string::npos; at = entry.find('\\', at + 1))
    EXPECT_TRUE(at + 3 < entry.size() && entry[at + 1] == 'x' &&
                std::isxdigit(static_cast<unsigned char>(entry[at + 2])) &&
                std::isxdigit(static_cast<unsigned char>(entry[at + 3])))
        << entry;
}

// A reason too long for the bound keeps its end: the user's text gives way in its middle,
// marked "...", the widest first; only a reason with no user's text to shorten is cut at
// its end.
TEST(DeviceErrors, ALongNameGivesWayInItsMiddleAndTheReasonKeepsItsEnd) {
  const std::string tail = "\": it holds no section [Limit Line Data]";
  const std::string head = "Cannot read file \"";
  const struct {
    const char* What;
    std::string Name;
  } names[] = {
      {"230 letters", std::string(115, 'a') + std::string(111, 'b') + ".lim"},
      {"Cyrillic letters, four characters each", std::string(60, 'a') + [] {
         std::string cyr;
         for (int i = 0; i < 60; ++i) cyr += "\u0436";
         return cyr;
       }() + ".lim"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.What);
    const std::string entry = ErrorTextWithReason("Execution error", Refusal("/d/" + n.Name), "/d");
    EXPECT_EQ(entry.size(), ErrorTextBytes) << entry;
    EXPECT_TRUE(entry.starts_with("Execution error;" + head + "aaaaaaaa")) << entry;
    EXPECT_TRUE(entry.ends_with(".lim" + tail)) << entry;
    EXPECT_NE(entry.find("..."), std::string::npos) << entry;
    ExpectWholeEscapes(entry);
  }
  // Just within the bound nothing gives way.
  const std::string fitting(ErrorTextBytes - 16 - head.size() - tail.size(), 'n');
  EXPECT_EQ(ErrorTextWithReason("Execution error", Refusal(fitting)), "Execution error;" + head + fitting + tail);
  // One more byte and the name gives four: the mark and one byte more than the excess.
  const std::string shortened = ErrorTextWithReason(
      "Execution error", Refusal(std::string(ErrorTextBytes - 15 - head.size() - tail.size(), 'n')));
  EXPECT_EQ(shortened.size(), ErrorTextBytes);
  EXPECT_TRUE(shortened.ends_with("nnn" + tail)) << shortened;
  // Two user's texts: the wider gives way, the other stays whole.
  const std::string two = MarkedParts({{"line 5 holds \"", false},
                                       {"9.25E-", true},
                                       {"\", which is no finite number: \"", false},
                                       {std::string(300, 'w'), true},
                                       {"\"", false}});
  const std::string both = ErrorTextWithReason("Execution error", two);
  EXPECT_EQ(both.size(), ErrorTextBytes);
  EXPECT_NE(both.find("\"9.25E-\""), std::string::npos) << both;
  EXPECT_TRUE(both.ends_with("wwww\"")) << both;
  // No user's text: the end is cut.
  EXPECT_EQ(ErrorTextWithReason("Execution error", std::string(300, 'q')),
            "Execution error;" + std::string(ErrorTextBytes - 16, 'q'));
}

// Where the name ends is the program's knowledge, not the quotes': a name made of short
// quoted pieces gives way in its middle as any other, and the quotes in the program's own
// words are never taken for a name's. Where cutting names to eight bytes of either end is
// not enough, they give way down to one, and the reason still ends whole.
TEST(DeviceErrors, TheNameIsCutWhereverItsQuotesStandAndTheReasonEndsWhole) {
  const std::string tail = "\": it holds no section [Limit Line Data]";
  std::string pieces;
  while (pieces.size() < 240) pieces += "qq\"";
  pieces += ".lim";
  const std::string entry = ErrorTextWithReason("Execution error", Refusal(pieces));
  EXPECT_EQ(entry.size(), ErrorTextBytes);
  EXPECT_TRUE(entry.starts_with("Execution error;Cannot read file \"qq\"qq\"qq\"")) << entry;
  EXPECT_NE(entry.find("..."), std::string::npos) << entry;
  EXPECT_TRUE(entry.ends_with("qq\".lim" + tail)) << entry;

  // Ten names of 40 bytes, 154 characters shown each: eight bytes of either end are too many.
  TMessageParts many;
  for (int i = 0; i < 10; ++i) {
    many.push_back({std::string(i == 0 ? "copy \"" : "\", \""), false});
    many.push_back({std::string(1, static_cast<char>('a' + i)) + std::string(38, '\x01') + "z", true});
  }
  many.push_back({"\": the names hold control characters", false});
  const std::string crowded = ErrorTextWithReason("Execution error", MarkedParts(many));
  EXPECT_LE(crowded.size(), ErrorTextBytes);
  EXPECT_TRUE(crowded.ends_with("z\": the names hold control characters")) << crowded;
  for (char first = 'a'; first <= 'j'; ++first)
    EXPECT_NE(crowded.find(std::string("\"") + first), std::string::npos) << crowded;
  ExpectWholeEscapes(crowded);

  // A control byte, a backslash and a letter beyond ASCII in a name come as \xNN; the marks
  // themselves never reach the bus.
  EXPECT_EQ(ErrorTextWithReason("Execution error", Refusal("a\x01\x1B[1m\x7F\\\u0436\x10.lim", ": why")),
            "Execution error;Cannot read file \"a\\x01\\x1B[1m\\x7F\\x5C\\xE6\\x10.lim\": why");
}

}  // namespace
