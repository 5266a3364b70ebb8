/*
 * Runs a table of text pairs through the two ASCII comparisons that ignore case, one for equality
 * and one for a prefix.
 */
#include "core/AsciiText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Only ASCII letters fold: neighbours of the letters ("@", "[", "`", "{") and bytes above
// 127 stay as they are.
TEST(AsciiText, LettersFoldAndNothingElse) {
  struct TCase {
    std::string_view Text, Keyword;
    bool Same, Starts;
  };
  // An empty keyword is a prefix of any text but equals only an empty one.
  const TCase cases[] = {
      {"bpass", "BPAS", false, true},  {"BPAS", "BPAS", true, true},   {"BpAs", "bPaS", true, true},
      {"bp", "BPAS", false, false},    {"", "", true, true},           {"MA", "", false, true},
      {"", "MA", false, false},        {"ma", "MA", true, true},       {"m@", "M`", false, false},
      {"\xe9", "\xc9", false, false},  {"int", "INT", true, true},     {"[nt", "{NT", false, false},
      {"zz", "ZZ", true, true},        {"aZ", "Az", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " / " + std::string(c.Keyword));
    EXPECT_EQ(SameNameIgnoringCase(c.Text, c.Keyword), c.Same);
    // Equality must hold in both directions; the prefix test is one-way, as "bpass" starts with
    // "BPAS" but not the reverse.
    EXPECT_EQ(SameNameIgnoringCase(c.Keyword, c.Text), c.Same);
    EXPECT_EQ(StartsWithIgnoringCase(c.Text, c.Keyword), c.Starts);
  }
}

}  // namespace
