// The marks that carry a message's parts to the bus bridge, and the names of control bytes.

#include "core/UserText.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Whatever bytes the parts hold, the marked text gives them back as they were, each in its
// part: the marks' own byte in a name or in the program's words included.
TEST(UserText, MarkedPartsComeBackAsTheyWere) {
  const TMessageParts cases[] = {
      {},
      {{"Execution error", false}},
      {{"Cannot read file \"", false}, {"a\x10\x02 b\x10\x03\x10.lim", true}, {"\": it holds no section", false}},
      {{"\0\x01\x10\x7F\xFF"s, true}},
      {{"line ", false}, {"", true}, {" and ", false}, {"x", true}},
      {{"\x10", false}, {"q\"q\"q", true}},
  };
  for (const TMessageParts& parts : cases) {
    const std::string marked = MarkedParts(parts);
    EXPECT_EQ(PartsOfMarked(marked), parts) << ::testing::PrintToString(marked);
  }
  // A text of no marks is the program's words; a stray mark stands for itself.
  EXPECT_EQ(PartsOfMarked("plain \"name\""), (TMessageParts{{"plain \"name\"", false}}));
  EXPECT_EQ(PartsOfMarked("a\x10\x03z\x10"), (TMessageParts{{"a\x10\x03z\x10", false}}));
  EXPECT_EQ(PartsOfMarked("a\x10\x02open"), (TMessageParts{{"a", false}, {"open", true}}));
}

// A reader of the automation socket gets letters as they are and control bytes by name,
// in the user's texts; the program's words are left as they are.
TEST(UserText, ControlBytesOfAUsersTextAreNamed) {
  const TMessageParts parts = {{"line 5 holds \"", false}, {"0.5\tx \x1B[1m\x7F\0ж\\"s, true}, {"\"\n", false}};
  EXPECT_EQ(JoinedWithControlBytesNamed(parts), "line 5 holds \"0.5\\x09x \\x1B[1m\\x7F\\x00ж\\\"\n");
  EXPECT_EQ(FirstControlByte("abc"), -1);
  EXPECT_EQ(FirstControlByte("ab\x7F\x01"), 0x7F);
  EXPECT_EQ(ControlByteName(0x01), "\\x01");
}

}  // namespace
