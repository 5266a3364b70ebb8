#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FontInstaller.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "core/TextCodec.h"

namespace {

// Records what the language module installs and removes.
class TFakeFonts : public IFontInstaller {
 public:
  int InstallFont(const std::string& name, std::string_view bytes) override {
    if (Refuse == name) return -1;
    Installed[Next] = name + ":" + std::string(bytes);
    return Next++;
  }
  void RemoveFont(int handle) override { Removed.push_back(Installed.at(handle)); }

  std::string Refuse;
  std::map<int, std::string> Installed;
  std::vector<std::string> Removed;
  int Next = 7;
};

class LangTest : public ::testing::Test {
 protected:
  // Installs a resource table of these entries; the bytes live as long as the test.
  void InstallResources(std::vector<std::pair<std::string, std::string>> entries) {
    Bytes = std::move(entries);
    Entries.clear();
    for (const auto& [name, bytes] : Bytes)
      Entries.push_back({name.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(Entries.data(), Entries.size()));
  }

  std::vector<std::pair<std::string, std::string>> Bytes;
  std::vector<TResourceEntry> Entries;
};

TEST(Lang, RegistryKeyCarriesTheProgramName) {
  EXPECT_EQ(TLang::GetRegistryKey(), "\\Software\\MERVAK\\Kvezo");
  TAppContext::Instance().ProgramName = "KvezoTest";
  EXPECT_EQ(TLang::GetRegistryKey(), "\\Software\\MERVAK\\KvezoTest");
  TAppContext::Instance().Reset();
  EXPECT_EQ(TAppContext::Instance().ProgramName, "Kvezo");
}

TEST(Lang, TableLinesSplitAtTheFirstEqualsAndUnquote) {
  struct Row {
    std::string line;
    bool pair;
    std::string russian, english;
  } rows[] = {
      {"\"Готов\"=\"Ready\"", true, "Готов", "Ready"},
      {"\"a \"\"b\"\"\"=\"say \"\"hi\"\"\"", true, "a \"b\"", "say \"hi\""},
      {"\"x\"=\"y\"=\"z\"", true, "x", "y"},  // the second "=" ends in the quoted text's tail
      {"\"x=y\"=\"z\"", true, "x", "y\"=\"z\""},  // even inside quotes the first "=" splits
      {"plain=text", true, "plain", "text"},
      {"\"\"=\"Empty\"", true, "\"\"", "Empty"},  // empty quoted text: the side unchanged
      {"\"Off\"=", true, "Off", ""},
      {"=", true, "", ""},
      {"\"open=\"closed", true, "open", "closed"},
      {"\"unclosed\"=\"runs to the end", true, "unclosed", "runs to the end"},
      {"\"a\" = \"b\"", true, "a", " \"b\""},  // a side starting with a blank is taken as it is
      {"\"tail\"junk=\"b\"tail", true, "tail", "b"},
      {"\"no equals\"", false, "", ""},
      {"", false, "", ""},
  };
  for (const Row& r : rows) {
    std::string russian = "<none>", english = "<none>";
    EXPECT_EQ(SplitLanguageLine(r.line, russian, english), r.pair) << r.line;
    if (!r.pair) continue;
    EXPECT_EQ(russian, r.russian) << r.line;
    EXPECT_EQ(english, r.english) << r.line;
  }
}

TEST(Lang, TableLoadsCp1251AndUtf8AlikeAndTheFirstPairWins) {
  const std::string utf8 =
      "\"Не опред.\"=\"Not Def\"\r\n"
      "\r\n"
      "\"Готов\"=\"Ready\"\r\n"
      "skipped line without equals\r\n"
      "\"Неизв.\"=\"Not Def\"\n"
      "\"Вкл.\"=\"ON\"";
  for (const std::string& bytes : {utf8, Utf8ToCp1251(utf8)}) {
    TLang lang;
    lang.LoadTable(bytes);
    EXPECT_EQ(lang.English, (std::vector<std::string>{"Not Def", "Ready", "Not Def", "ON"}));
    EXPECT_EQ(lang.Russian, (std::vector<std::string>{"Не опред.", "Готов", "Неизв.", "Вкл."}));
    EXPECT_EQ(lang.Translate("Not Def"), "Не опред.");
    EXPECT_EQ(lang.Translate("Ready"), "Готов");
    EXPECT_EQ(lang.Translate("ON"), "Вкл.");
    for (const char* untouched : {"READY", "Ready ", "ready", "", "Готов"})
      EXPECT_EQ(lang.Translate(untouched), untouched);
  }
}

TEST_F(LangTest, RussianLoadsTheTableEnglishNeither) {
  InstallResources({{"ENGLISH", "\"Готов\"=\"Ready\"\r\n\"Вкл.\"=\"ON\"\r\n"}});
  TLang russian;
  russian.DataModuleCreate(std::nullopt, std::nullopt, nullptr);
  EXPECT_EQ(russian.UsesEnglish, 0);
  EXPECT_EQ(russian.Translate("Ready"), "Готов");

  TLang english;
  english.DataModuleCreate("EN", std::nullopt, nullptr);
  EXPECT_EQ(english.UsesEnglish, 1);
  EXPECT_TRUE(english.English.empty());
  EXPECT_EQ(english.Translate("Ready"), "Ready");
  EXPECT_EQ(english.Translate("ON"), "ON");
}

TEST_F(LangTest, WithoutTheTableRussianShowsEnglish) {
  InstallResources({});
  TLang lang;
  lang.DataModuleCreate("RU", std::nullopt, nullptr);
  EXPECT_EQ(lang.UsesEnglish, 0);
  EXPECT_EQ(lang.Translate("Ready"), "Ready");
}

TEST_F(LangTest, FontsStayInstalledForTheModulesLifetime) {
  // Every font the table holds is installed, in order; a missing one is skipped, one the
  // installer refuses is not removed later.
  InstallResources({{"KvezoTahoma", "T"},
                    {"KvezoTahomaBold", "TB"},
                    {"KvezoLucida", "L"},
                    {"KvezoSymbol", "S"}});
  TFakeFonts fonts;
  fonts.Refuse = "KvezoLucida";
  {
    TLang lang;
    lang.DataModuleCreate("EN", std::nullopt, &fonts);
    EXPECT_EQ(fonts.Installed, (std::map<int, std::string>{{7, "KvezoTahoma:T"}, {8, "KvezoTahomaBold:TB"},
                                                           {9, "KvezoSymbol:S"}}));
    EXPECT_TRUE(fonts.Removed.empty());
  }
  EXPECT_EQ(fonts.Removed, (std::vector<std::string>{"KvezoTahoma:T", "KvezoTahomaBold:TB", "KvezoSymbol:S"}));

  // RemoveFonts runs once, whether called or left to the destructor.
  fonts.Removed.clear();
  TLang lang;
  lang.DataModuleCreate(std::nullopt, std::nullopt, &fonts);
  lang.RemoveFonts();
  EXPECT_EQ(fonts.Removed.size(), 3u);
  lang.RemoveFonts();
  EXPECT_EQ(fonts.Removed.size(), 3u);
}

}  // namespace

// While a scope of English words lives, the texts the Russian interface gives keep their
// Russian for the screen and can be told again in English, phrase before word; outside a
// scope, and in English, nothing is kept.
TEST(Lang, AScopeOfEnglishWordsTellsARussianMessageAgainInEnglish) {
  TLang russian;
  russian.SetTable({{"Ready", "Готов"}});
  TAppContext::Instance().Attach<TLang>(&russian);
  const std::string before = LangText("Cancel", "Отмена");
  {
    const TEnglishWords words;
    const std::string message = std::string(LangText("Cannot read file", "Не удалось прочитать файл")) +
                                " \"Файл.lim\": " + LangText("section", "раздела") + "; " +
                                LangText("it holds no section", "в нём нет раздела") + " / " + Translated("Ready") +
                                " " + LangText("ok", "ok");
    EXPECT_EQ(message,
              "Не удалось прочитать файл \"Файл.lim\": раздела; в нём нет раздела / Готов ok")
        << "the screen keeps its language";
    EXPECT_EQ(words.InEnglish(message), "Cannot read file \"Файл.lim\": section; it holds no section / Ready ok")
        << "a name's own letters stay as they are";
    {
      const TEnglishWords inner;
      EXPECT_EQ(inner.InEnglish(message), message) << "the innermost scope keeps";
    }
    EXPECT_EQ(TEnglishWords::Current(), &words);
    EXPECT_EQ(words.InEnglish(before), before) << "said before the scope began";
  }
  EXPECT_EQ(TEnglishWords::Current(), nullptr);
  TAppContext::Instance().Attach<TLang>(nullptr);
}

// A user's text quoted into a message is never told again in English, whatever phrase of
// the program's it holds; the program's words around it are, also where the same phrase
// stands in both. The parts say where each user's text begins and ends, quotes inside it
// included, and hold nothing the scope did not see quoted.
TEST(Lang, AUsersQuotedTextIsNeverToldAgainInEnglish) {
  TLang russian;
  TAppContext::Instance().Attach<TLang>(&russian);
  const std::string phrase = "Не удалось прочитать файл";
  const struct {
    const char* What;
    std::string Name;
  } names[] = {
      {"the reason's own phrase", phrase + ".lim"},
      {"a phrase that ends the reason", "в нём нет раздела.lim"},
      {"quotes inside the name", "qq\"qq\": \"в нём нет раздела\".lim"},
      {"an empty name", ""},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.What);
    const TEnglishWords words;
    const std::string message = std::string(LangText("Cannot read file", "Не удалось прочитать файл")) + " " +
                                QuotedUserText(n.Name) + ": " + LangText("it holds no section", "в нём нет раздела") +
                                " \"" + "в нём нет раздела" + "\"";
    EXPECT_EQ(words.InEnglish(message),
              "Cannot read file \"" + n.Name + "\": it holds no section \"it holds no section\"")
        << "a quoted text the scope did not see quoted is the program's";
    const TMessageParts parts = words.Parts(message);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1], (TMessagePart{n.Name, true}));
    EXPECT_EQ(JoinedParts(parts), message);
    EXPECT_FALSE(parts[0].User || parts[2].User);
  }
  {
    const TEnglishWords words;
    const std::string plain = "Ready \"Не удалось прочитать файл\"";
    EXPECT_EQ(words.Parts(plain), (TMessageParts{{plain, false}}));
  }
  TAppContext::Instance().Attach<TLang>(nullptr);
}
