/*
 * Checks how the interface language is chosen at start and how the shipped fonts come and go with
 * the TLang object. The fixture puts a resource table and a settings store, backed by files in a
 * temporary folder, into the application context, where StartLanguage looks for them. Each case
 * writes its settings first, then starts a fresh TLang and reads the result from it and from the
 * global InplacedUsedEnglish.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "controls/model/Inplaced.h"
#include "controls/model/LanguageStart.h"
#include "core/AppContext.h"
#include "core/FileIO.h"
#include "core/FontInstaller.h"
#include "core/Lang.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace {

// Stands in for the system's font installer and keeps a log. A handle is the index into Installed,
// so RemoveFont can log the same text again, and at() throws for a handle that was never given
// out.
class TFakeFonts : public IFontInstaller {
 public:
  int InstallFont(const std::string& name, std::string_view bytes) override {
    Installed.push_back(name + " " + std::to_string(bytes.size()));
    return static_cast<int>(Installed.size()) - 1;
  }
  void RemoveFont(int handle) override { Removed.push_back(Installed.at(static_cast<std::size_t>(handle))); }
  std::vector<std::string> Installed;
  std::vector<std::string> Removed;
};

class LanguageStartTest : public ::testing::Test {
 protected:
  LanguageStartTest() {
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
    std::filesystem::create_directories(Dir.Path("etc/MERVAK"));
    // The context takes the store over, so Store is a plain pointer for the tests to reach it
    // with.
    Store = TAppContext::Instance().Install(
        std::make_unique<TSettingsStore>(Dir.Path("home/MERVAK/settings.ini"), Dir.Path("etc/MERVAK/settings.ini")));
  }

  // Writes (or, for null, leaves out) the machine-wide and the user's value.
  void SetLanguage(const char* machine, const char* user) {
    // Both files go first, so no value of the row before remains; removing a missing file is no
    // error.
    std::filesystem::remove(Store->MachineFileName());
    std::filesystem::remove(Store->FileName());
    // The machine-wide file is written directly, while the user's value goes through the store.
    if (machine) WriteBytes(Store->MachineFileName(), std::string("[Kvezo]\r\nLanguage=") + machine + "\r\n");
    if (user) Store->WriteString(TLang::GetRegistryKey(), "Language", user);
  }

  TTempDir Dir;
  TSettingsStore* Store = nullptr;
};

TEST_F(LanguageStartTest, MachineValueDecidesWhenItExists) {
  struct Row {
    const char* machine;  // null: missing
    const char* user;
    bool english;
  } rows[] = {
      {nullptr, nullptr, false}, {nullptr, "EN", true},  {"EN", nullptr, true}, {"EN", "RU", true},
      {"RU", "EN", false},       {"XX", "EN", false},    {"", "EN", false},     {nullptr, "RU", false},
      {nullptr, "En", false},    {nullptr, "EN ", false}, {nullptr, " EN", false}, {nullptr, "en", false},
      {nullptr, "", false},
  };
  for (const Row& r : rows) {
    SetLanguage(r.machine, r.user);
    // Set to the opposite of what is expected, so the check passes only if StartLanguage writes
    // the flag.
    InplacedUsedEnglish = !r.english;
    TLang lang;
    StartLanguage(lang, nullptr);
    const std::string where = std::string("machine ") + (r.machine ? r.machine : "<none>") + ", user " +
                              (r.user ? r.user : "<none>");
    EXPECT_EQ(lang.UsesEnglish != 0, r.english) << where;
    EXPECT_EQ(InplacedUsedEnglish, r.english) << where;
    EXPECT_EQ(lang.Translate("Ready"), r.english ? "Ready" : "Готов") << where;
  }
}

TEST_F(LanguageStartTest, NoSettingsStoreMeansRussian) {
  TAppContext::Instance().Attach<TSettingsStore>(nullptr);
  TLang lang;
  StartLanguage(lang, nullptr);
  EXPECT_EQ(lang.UsesEnglish, 0);
  EXPECT_FALSE(InplacedUsedEnglish);
}

TEST_F(LanguageStartTest, EveryShippedFontIsInstalledAtCreationAndRemovedAtDestruction) {
  SetLanguage(nullptr, "EN");
  TFakeFonts fonts;
  std::vector<std::string> expected;
  for (const char* name : LangFontNames) {
    const TResourceFile file(name);
    // The size shows that a real font lies behind the name, not an empty entry.
    ASSERT_GT(file.Size(), 10000u) << name;
    expected.push_back(std::string(name) + " " + std::to_string(file.Size()));
  }
  {
    // The inner scope destroys lang before the last check, while fonts, declared outside, is still
    // alive to log the removals.
    TLang lang;
    StartLanguage(lang, &fonts);
    EXPECT_EQ(fonts.Installed, expected);
    EXPECT_TRUE(fonts.Removed.empty());
  }
  // Fonts are removed in the order they were installed.
  EXPECT_EQ(fonts.Removed, expected);
}

}  // namespace
