/*
 * Turns English captions into Russian through a table loaded from a resource, and can turn
 * finished Russian messages back into English. DataModuleCreate picks the language first, because
 * the table is loaded only for Russian, and then installs the fonts, whose handles are kept until
 * RemoveFonts. In the other direction, live TEnglishWords scopes form a per-thread stack. Pairs
 * and quoted user texts gathered in the innermost scope let InEnglish split a message into parts
 * and replace only the program's words.
 */
#include "core/Lang.h"

#include <algorithm>

#include "core/FontInstaller.h"
#include "core/ResourceFile.h"
#include "core/StackLocal.h"
#include "core/TextCodec.h"

namespace {

// A doubled quote yields one and the scan skips its second half, so "a""b" gives a"b. Text after
// the closing quote is dropped. An empty result returns the side unchanged, so "" keeps its two
// quotes.
std::string Unquote(std::string_view side) {
  if (side.empty() || side.front() != '"') return std::string(side);
  std::string text;
  for (std::size_t i = 1; i < side.size(); ++i) {
    if (side[i] != '"') {
      text += side[i];
    } else if (i + 1 < side.size() && side[i + 1] == '"') {
      text += '"';
      ++i;
    } else {
      break;
    }
  }
  return text.empty() ? std::string(side) : text;
}

// Machine scope decides whenever the value exists, even when it names no language.
bool ChooseEnglish(const std::optional<std::string>& machine, const std::optional<std::string>& user) {
  const std::optional<std::string>& value = machine ? machine : user;
  return value && *value == "EN";
}

}  // namespace

bool SplitLanguageLine(std::string_view line, std::string& russian, std::string& english) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  russian = Unquote(line.substr(0, eq));
  english = Unquote(line.substr(eq + 1));
  return true;
}

TLang::~TLang() { RemoveFonts(); }

void TLang::DataModuleCreate(const std::optional<std::string>& machineLanguage,
                             const std::optional<std::string>& userLanguage, IFontInstaller* fonts) {
  UsesEnglish = ChooseEnglish(machineLanguage, userLanguage) ? 1 : 0;
  // The temporary resource lives until the end of this statement, long enough for LoadTable to
  // decode its bytes into a string of its own.
  if (!UsesEnglish) LoadTable(TResourceFile("ENGLISH").Bytes());
  Fonts = fonts;
  if (!Fonts) return;
  for (const char* name : LangFontNames) {
    const TResourceFile font(name);
    if (font.Size() == 0) continue;
    const int handle = Fonts->InstallFont(name, font.Bytes());
    // A negative handle is not kept, so RemoveFonts passes back only handles that InstallFont gave
    // as zero or more.
    if (handle >= 0) FontHandles.push_back(handle);
  }
}

std::string TLang::Translate(const std::string& english) const {
  // English mode loads no table; a table set by hand does not make it translate.
  if (UsesEnglish) return english;
  auto it = FirstOf.find(english);
  return it == FirstOf.end() ? english : Russian[it->second];
}

std::string TLang::GetRegistryKey() {
  return "\\Software\\MERVAK\\" + TAppContext::Instance().ProgramName;
}

void TLang::LoadTable(std::string_view bytes) {
  const std::string text = DecodeFileText(bytes);
  std::string_view rest = text;
  std::string russian, english;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    // Only one end character is removed. After CR LF the next line is therefore empty, has no "="
    // and is skipped.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (SplitLanguageLine(line, russian, english)) Append(std::move(russian), std::move(english));
  }
}

void TLang::SetTable(const std::unordered_map<std::string, std::string>& table) {
  Russian.clear();
  English.clear();
  FirstOf.clear();
  // The map's order is unspecified, so the columns do not follow any file order here.
  for (const auto& [english, russian] : table) Append(russian, english);
}

void TLang::Append(std::string russian, std::string english) {
  // The index must be taken before English grows and before the text is moved away. try_emplace
  // leaves an existing entry alone, so the first of duplicate English texts wins.
  FirstOf.try_emplace(english, English.size());
  Russian.push_back(std::move(russian));
  English.push_back(std::move(english));
}

void TLang::RemoveFonts() {
  if (Fonts)
    for (int handle : FontHandles) Fonts->RemoveFont(handle);
  // Clearing the handles makes a second call harmless, such as the destructor's after an explicit
  // one.
  FontHandles.clear();
}

namespace {
thread_local TEnglishWords* CurrentWords = nullptr;
// A bridge call that parks keeps its words; whatever runs meanwhile speaks the interface's.
KVEZO_FOLLOWS_STACK(CurrentWords);
}

TEnglishWords::TEnglishWords() : Outer(CurrentWords) { CurrentWords = this; }

// Restoring Outer is right only when scopes on a thread end in the reverse order of their
// creation.
TEnglishWords::~TEnglishWords() { CurrentWords = Outer; }

TEnglishWords* TEnglishWords::Current() { return CurrentWords; }

// An empty Russian text is refused too, since all_of holds for an empty range. WordsInEnglish
// relies on this: an empty key would match at every position.
void TEnglishWords::Keep(std::string_view russian, std::string_view english) {
  // A text the same in both languages, or one without a letter beyond ASCII, says nothing
  // a reader of ASCII cannot read.
  if (russian == english || std::all_of(russian.begin(), russian.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      }))
    return;
  if (Pairs.size() >= KeptPairs) return;
  Pairs.try_emplace(std::string(russian), std::string(english));
}

void TEnglishWords::KeepUserText(std::string_view text) {
  if (UserTexts.size() >= KeptUserTexts) return;
  if (std::find(UserTexts.begin(), UserTexts.end(), text) == UserTexts.end()) UserTexts.emplace_back(text);
}

TMessageParts TEnglishWords::Parts(std::string_view message) const {
  TMessageParts parts;
  std::size_t from = 0;  // where the program's words not yet taken begin
  for (std::size_t at = 0; at < message.size();) {
    // The user's text quoted here, the longest of those that are.
    const std::string* found = nullptr;
    if (message[at] == '"')
      for (const std::string& text : UserTexts)
        if ((!found || text.size() > found->size()) && at + text.size() + 2 <= message.size() &&
            message.compare(at + 1, text.size(), text) == 0 && message[at + 1 + text.size()] == '"')
          found = &text;
    if (!found) {
      ++at;
      continue;
    }
    // In Open "a.txt" failed, with a.txt kept, the quote is at 5: the parts are Open ", then a.txt
    // as the user's, and at becomes 11, the closing quote.
    parts.push_back({std::string(message.substr(from, at + 1 - from)), false});
    parts.push_back({*found, true});
    at += 1 + found->size();
    from = at;  // the closing quote opens the next words
  }
  // An empty message still gives one empty part, so the result is never empty.
  if (from < message.size() || parts.empty()) parts.push_back({std::string(message.substr(from)), false});
  return parts;
}

TMessageParts TEnglishWords::PartsInEnglish(std::string_view message) const {
  TMessageParts parts = Parts(message);
  for (TMessagePart& part : parts)
    if (!part.User) part.Text = WordsInEnglish(std::move(part.Text));
  return parts;
}

std::string TEnglishWords::InEnglish(std::string text) const { return JoinedParts(PartsInEnglish(text)); }

std::string TEnglishWords::WordsInEnglish(std::string text) const {
  std::vector<const std::pair<const std::string, std::string>*> longestFirst;
  // The pointers stay valid because this const method leaves Pairs untouched.
  for (const auto& pair : Pairs)
    if (text.find(pair.first) != std::string::npos) longestFirst.push_back(&pair);
  std::sort(longestFirst.begin(), longestFirst.end(),
            [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
  for (const auto* pair : longestFirst) {
    for (std::size_t at = 0; (at = text.find(pair->first, at)) != std::string::npos;) {
      text.replace(at, pair->first.size(), pair->second);
      // Stepping past the inserted English keeps this pair from matching inside its own
      // replacement, which could otherwise loop forever.
      at += pair->second.size();
    }
  }
  return text;
}
