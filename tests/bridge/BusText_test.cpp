// Text between the bus (code page 1251) and the automation link (UTF-8).

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bridge/BusText.h"

namespace {

TEST(BusText, ReceivedTextIsUtf8WhenItIsValidUtf8ElseCodePage1251) {
  const struct {
    std::string_view Bus;
    std::string_view Link;
  } rows[] = {
      {"State1.sta", "State1.sta"},
      {"", ""},
      {"\xCA\xE0\xEB.sta", "\u041A\u0430\u043B.sta"},          // 1251 "Кал"
      {"\xD0\x9A\xD0\xB0\xD0\xBB.sta", "\u041A\u0430\u043B.sta"},  // the same in UTF-8
      {"\xD0\x9A\xD0", "\u0420\u0459\u0420"},                    // cut UTF-8: read as 1251
      {"\xC0\x80", "\u0410\u0402"},                              // overlong form: 1251
      {"\xB9 5", "\u2116 5"},
  };
  for (const auto& row : rows) EXPECT_EQ(BstrFromText(row.Bus), row.Link) << row.Bus;
}

TEST(BusText, RepliesLeaveInCodePage1251) {
  EXPECT_EQ(TextFromBstr("SOLT2"), "SOLT2");
  EXPECT_EQ(TextFromBstr(""), "");
  EXPECT_EQ(TextFromBstr("\u041A\u0430\u043B 50 \u03A9"), "\xCA\xE0\xEB 50 ?");
  // Text of the bus round-trips byte for byte; UTF-8 from the bus comes back as 1251.
  std::string all;
  for (int c = 1; c < 256; ++c)
    if (c != 0x98) all += static_cast<char>(c);
  EXPECT_EQ(TextFromBstr(BstrFromText(all)), all);
  EXPECT_EQ(TextFromBstr(BstrFromText("\xD0\x9A\xD0\xB0\xD0\xBB")), "\xCA\xE0\xEB");
}

}  // namespace
