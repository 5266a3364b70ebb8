#pragma once
// The language module: the interface language chosen once at start, the English-to-Russian
// table of captions and the program's private fonts, installed for the module's lifetime.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/AppContext.h"
#include "core/UserText.h"

class IFontInstaller;

// One line of the language table: the Russian text in double quotes, "=", the English
// text in double quotes. False for a line without "=". The line splits at its first "=";
// a side that starts with a double quote is taken up to the next single double quote (a
// doubled one stands for one, an unclosed quote runs to the end of the line); a side
// that does not start with a quote, or whose quoted text is empty, is taken unchanged.
bool SplitLanguageLine(std::string_view line, std::string& russian, std::string& english);

// The resource names of the private fonts, installed in this order.
inline constexpr const char* LangFontNames[] = {"KvezoTahoma", "KvezoTahomaBold", "KvezoLucida",
                                                "KvezoLucidaBold", "KvezoSymbol"};

class TLang {
 public:
  TLang() = default;
  TLang(const TLang&) = delete;
  TLang& operator=(const TLang&) = delete;
  // Removes the fonts it installed.
  virtual ~TLang();

  // 0 Russian (the default), 1 English. Set once at start, before any other module.
  unsigned char UsesEnglish = 0;

  // The table in file order; entry i of both columns forms one pair.
  std::vector<std::string> Russian;
  std::vector<std::string> English;

  // The module's creation. `machineLanguage` and `userLanguage` are the settings value
  // "Language" as read with machine and with user scope (empty when missing or
  // unreadable): the machine value decides when it exists, else the user value; exactly
  // "EN" is English, exactly "RU" or anything else Russian. In Russian mode the resource
  // "ENGLISH" is loaded. Then the private fonts are installed through `fonts` (none when
  // null), which must outlive the module.
  void DataModuleCreate(const std::optional<std::string>& machineLanguage,
                        const std::optional<std::string>& userLanguage, IFontInstaller* fonts);

  // The Russian text of the first pair whose English text equals `english` exactly, or the
  // text itself when none does (always so while the interface is English).
  std::string Translate(const std::string& english) const;

  // The program's settings key: "\Software\MERVAK\" followed by the program's name.
  static std::string GetRegistryKey();

  // Appends the pairs of a table's bytes (code page 1251 or UTF-8, lines ended by CR LF
  // or LF).
  void LoadTable(std::string_view bytes);

  // Replaces the table with these pairs (tests and small tools).
  void SetTable(const std::unordered_map<std::string, std::string>& table);

  // Takes the installed fonts out of the font table; also at destruction.
  void RemoveFonts();

 private:
  void Append(std::string russian, std::string english);

  // English text -> index of its first pair, so a lookup costs no walk.
  std::unordered_map<std::string, std::size_t> FirstOf;
  IFontInstaller* Fonts = nullptr;
  std::vector<int> FontHandles;
};

inline constexpr TModuleRef<TLang> Lang{};

// True when the interface is English; false (Russian) also when no language module exists.
inline bool UsesEnglish() { return Lang && Lang->UsesEnglish != 0; }

// While one lives on a thread, every Russian text that LangText or Translated gives there is
// kept beside its English, so that a message made of such texts can be told again in
// English (InEnglish) for a reader that takes ASCII alone, the VXI-11 bus, while the screen
// keeps the interface's language and no caller needs to know who reads its words. Scopes
// nest; the innermost keeps. It keeps at most KeptPairs pairs: a call that pumps the loop
// lets the screen's captions pass through too.
class TEnglishWords {
 public:
  TEnglishWords();
  ~TEnglishWords();
  TEnglishWords(const TEnglishWords&) = delete;
  TEnglishWords& operator=(const TEnglishWords&) = delete;

  static constexpr std::size_t KeptPairs = 4096;
  static constexpr std::size_t KeptUserTexts = 256;

  // The text with every kept Russian text in the program's words replaced by its English,
  // the longest first (a word may lie inside a longer phrase); a user's text quoted through
  // QuotedUserText stays as it is, whatever it holds. What no scope kept stays as it is.
  std::string InEnglish(std::string text) const;

  // The message's parts: each user's text quoted through QuotedUserText while this scope
  // lived (its quotes belong to the program's words), the leftmost first and the longer
  // where two begin together; all the rest the program's words.
  TMessageParts Parts(std::string_view message) const;

  // The parts with the program's words in English, as InEnglish tells them.
  TMessageParts PartsInEnglish(std::string_view message) const;

  // The scope of this thread, or null.
  static TEnglishWords* Current();
  void Keep(std::string_view russian, std::string_view english);
  void KeepUserText(std::string_view text);

 private:
  std::string WordsInEnglish(std::string text) const;

  std::unordered_map<std::string, std::string> Pairs;
  std::vector<std::string> UserTexts;
  TEnglishWords* Outer;
};

// Keeps the pair in this thread's scope, if one lives.
inline void KeepEnglishOf(std::string_view russian, std::string_view english) {
  if (TEnglishWords* words = TEnglishWords::Current()) words->Keep(russian, english);
}

// A user's text (a file's name or path, a line of a file) in double quotes, for a message;
// kept in this thread's scope, if one lives, as the user's and never the program's words.
inline std::string QuotedUserText(std::string_view text) {
  if (TEnglishWords* words = TEnglishWords::Current()) words->KeepUserText(text);
  return "\"" + std::string(text) + "\"";
}

// The text in the interface's language; the English text itself where no language module
// exists (tests, tools).
inline std::string Translated(const std::string& english) {
  if (!Lang) return english;
  std::string text = Lang->Translate(english);
  if (text != english) KeepEnglishOf(text, english);
  return text;
}

// Picks the text of the active language.
inline const char* LangText(const char* english, const char* russian) {
  if (UsesEnglish()) return english;
  KeepEnglishOf(russian, english);
  return russian;
}

// The Russian form of a noun after the count `n`: `one` after 1, 21, 31... (not 11), `few`
// after 2-4, 22-24... (not 12-14), `many` after the rest.
inline const char* RussianCountForm(std::size_t n, const char* one, const char* few, const char* many) {
  const std::size_t last = n % 10, lastTwo = n % 100;
  if (last == 1 && lastTwo != 11) return one;
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return few;
  return many;
}

// A count and its noun in the active language, as each language counts: "1 number", "3
// numbers"; "1 число", "3 числа", "5 чисел". The whole phrase is kept beside its English
// as LangText keeps its texts, so a reader of English gets "5 numbers", not a Russian word.
inline std::string LangCount(std::size_t n, const char* englishOne, const char* englishMany, const char* russianOne,
                             const char* russianFew, const char* russianMany) {
  const std::string count = std::to_string(n) + " ";
  const std::string english = count + (n == 1 ? englishOne : englishMany);
  if (UsesEnglish()) return english;
  const std::string russian = count + RussianCountForm(n, russianOne, russianFew, russianMany);
  KeepEnglishOf(russian, english);
  return russian;
}
