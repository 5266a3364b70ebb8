// The language table over arbitrary bytes: every line with "=" gives one pair, the two
// columns stay the same length, and a lookup gives the first pair of its English text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Lang.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TLang lang;
  lang.LoadTable(bytes);
  FuzzCheck(lang.English.size() == lang.Russian.size(), "the columns differ in length");

  std::unordered_map<std::string, std::string> first;
  for (std::size_t i = 0; i < lang.English.size(); ++i) {
    const std::string& english = lang.English[i];
    FuzzCheck(english.find_first_of("\r\n") == std::string::npos, "a text holds a line end");
    first.try_emplace(english, lang.Russian[i]);
  }
  for (const auto& [english, russian] : first) FuzzCheck(lang.Translate(english) == russian, "not the first pair");

  // One line as it is, line ends and all.
  std::string russian, english;
  const bool pair = SplitLanguageLine(bytes, russian, english);
  FuzzCheck(pair == (bytes.find('=') != std::string::npos), "a line with \"=\" is a pair");
  return 0;
}
