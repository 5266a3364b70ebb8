/*
 * Checks the settings store, which keeps registry-style keys as sections of an INI file, in a user
 * file that it writes and a machine file that it only reads. Most tests write through the store
 * and compare either the raw bytes or what a second read returns. File faults are injected through
 * the application context and stay until Reset, so the order of Install, the call and Reset
 * matters. The tests of default paths change process-wide environment variables and put them back
 * at the end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace {

// Maps to the section [KvezoTest], which the raw file contents below spell out.
const std::string Key = "\\Software\\MERVAK\\KvezoTest";

std::string Read(const TSettingsStore& store, const std::string& name,
                 TSettingsScope scope = TSettingsScope::User) {
  std::string value = "<none>";
  return store.ReadString(scope, Key, name, value) ? value : "<none>";
}

// The company prefix must match exactly, with its leading backslash and its case; otherwise the
// section is empty. What follows the prefix is kept whole, so a subkey keeps its backslash:
// "Kvezo\Sub".
TEST(SettingsStore, KeysMapToSectionsBelowTheCompanyKey) {
  struct Row {
    const char* key;
    const char* section;
  } rows[] = {
      {"\\Software\\MERVAK\\Kvezo", "Kvezo"},
      {"\\Software\\MERVAK\\Kvezo\\Sub", "Kvezo\\Sub"},
      {"\\Software\\MERVAK\\", ""},
      {"\\Software\\Other\\Kvezo", ""},
      {"Software\\MERVAK\\Kvezo", ""},
      {"\\software\\mervak\\Kvezo", ""},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(TSettingsStore::SectionOfKey(r.key), r.section) << r.key;
}

TEST(SettingsStore, ValuesByExactNameInBothScopesAndWritesKeepTheRest) {
  TTempDir dir;
  // The folders cfg and MERVAK do not exist yet; the first write has to create them.
  const std::string file = dir.Path("cfg/MERVAK/settings.ini");
  TSettingsStore store(file);
  EXPECT_EQ(Read(store, "Language"), "<none>");  // no file yet

  store.WriteString(Key, "Language", "EN");
  store.WriteString(Key, "DemoMode", "Yes");
  store.WriteString("\\Software\\MERVAK\\Other", "Language", "RU");
  store.WriteString(Key, "Language", "RU");  // replaces, no second line
  // DemoMode was written after Language but stands before it, and the replaced Language appears
  // once. Lines end in CR LF and a blank line closes each section.
  EXPECT_EQ(ReadBytes(file),
            "[KvezoTest]\r\nDemoMode=Yes\r\nLanguage=RU\r\n\r\n[Other]\r\nLanguage=RU\r\n\r\n");

  for (TSettingsScope scope : {TSettingsScope::Machine, TSettingsScope::User}) {
    EXPECT_EQ(Read(store, "Language", scope), "RU");
    EXPECT_EQ(Read(store, "DemoMode", scope), "Yes");
    EXPECT_EQ(Read(store, "demomode", scope), "<none>");
    EXPECT_EQ(Read(store, "Missing", scope), "<none>");
  }
  std::string value;
  EXPECT_FALSE(store.ReadString(TSettingsScope::User, "\\Software\\Other", "Language", value));
  // Outside the company key a read just finds nothing, but a write throws, so the value cannot be
  // lost unnoticed.
  EXPECT_THROW(store.WriteString("\\Software\\Other", "Language", "EN"), std::invalid_argument);
}

TEST(SettingsStore, GarbledOrUnreadableFilesHoldNoValues) {
  TTempDir dir;
  const std::string file = dir.Path("settings.ini");
  TSettingsStore store(file);
  // The length is passed because the text starts with a NUL, at which a plain C string would end.
  WriteBytes(file, std::string("\x00\xff\xfe[KvezoTest\x01\nDemoMode\x00Yes\n", 24));
  EXPECT_EQ(Read(store, "DemoMode"), "<none>");

  WriteBytes(file, "[KvezoTest]\r\nDemoMode=Yes\r\n");
  auto faults = std::make_unique<TFileFaults>();
  // Fails the read step alone and lets the others pass.
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Read ? EIO : 0; };
  TAppContext::Instance().Install(std::move(faults));
  EXPECT_EQ(Read(store, "DemoMode"), "<none>");
  // A write has to read the present file first to keep its other values. If that fails it must
  // throw and not replace the file; the read after Reset shows that DemoMode survived.
  EXPECT_THROW(store.WriteString(Key, "Language", "EN"), EFileError);
  TAppContext::Instance().Reset();
  EXPECT_EQ(Read(store, "DemoMode"), "Yes");
  EXPECT_EQ(Read(TSettingsStore(dir.Path("folder-not-file/")), "DemoMode"), "<none>");
}

TEST(SettingsStore, DefaultFileFollowsTheConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copies are needed because setenv may invalidate the pointers that getenv returned.
  const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/op", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(DefaultSettingsFile(), "/cfg/MERVAK/settings.ini");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME.
  EXPECT_EQ(DefaultSettingsFile(), "/home/op/.config/MERVAK/settings.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultSettingsFile(), "/home/op/.config/MERVAK/settings.ini");
  // Needs no else branch: the variable was unset just above, which is already right if it had no
  // value before.
  if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (oldHome) {
    ::setenv("HOME", savedHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST(SettingsStore, MachineScopeReadsTheMachineFileFirstAndNeverWritesIt) {
  TTempDir dir;
  const std::string machine = dir.Path("xdg/MERVAK/settings.ini");
  const std::string user = dir.Path("home/MERVAK/settings.ini");
  TSettingsStore store(user, machine);
  EXPECT_EQ(store.MachineFileName(), machine);
  store.WriteString(Key, "Language", "RU");
  store.WriteString(Key, "DemoMode", "Yes");
  // The machine scope falls back value by value: here there is no machine file at all, and further
  // down DemoMode still comes from the user's file when the machine file holds only Language.
  EXPECT_EQ(Read(store, "Language", TSettingsScope::Machine), "RU") << "no machine file: the user's stands for it";

  std::filesystem::create_directories(dir.Path("xdg/MERVAK"));
  WriteBytes(machine, "[KvezoTest]\r\nLanguage=EN\r\n");
  EXPECT_EQ(Read(store, "Language", TSettingsScope::Machine), "EN");
  EXPECT_EQ(Read(store, "Language", TSettingsScope::User), "RU");
  EXPECT_EQ(Read(store, "DemoMode", TSettingsScope::Machine), "Yes") << "a value the machine file lacks";

  // The user's value changes while the bytes of the machine file stay as they were.
  store.WriteString(Key, "Language", "XX");
  EXPECT_EQ(ReadBytes(machine), "[KvezoTest]\r\nLanguage=EN\r\n");
  EXPECT_EQ(Read(store, "Language", TSettingsScope::User), "XX");
}

TEST(SettingsStore, ValuesKeepTheirBlanks) {
  TTempDir dir;
  TSettingsStore store(dir.Path("settings.ini"), "");
  // Blanks at either end, quotes that belong to the value, a lone quote and an empty value must
  // all come back exactly as written.
  for (const char* value : {"EN ", " EN", "  ", "\"EN\"", "\"", "", "a b"}) {
    store.WriteString(Key, "Language", value);
    EXPECT_EQ(Read(store, "Language"), value) << value;
  }
  // In a file written by hand, one pair of quotes around a value is dropped, and so are unquoted
  // blanks around the name and the value.
  WriteBytes(dir.Path("settings.ini"), "[KvezoTest]\r\nLanguage=\"RU\"\r\nDemoMode = Yes \r\n");
  EXPECT_EQ(Read(store, "Language"), "RU") << "quotes in a hand-written file";
  EXPECT_EQ(Read(store, "DemoMode"), "Yes") << "unquoted blanks are the file's layout";
}

TEST(SettingsStore, SeveralValuesReplaceTheFileOnlyWhenOneDiffers) {
  const std::vector<std::pair<std::string, std::string>> values = {{"Language", " EN"}, {"DemoMode", "Yes"}};
  const struct {
    const char* Name;
    const char* Before;  // nullptr: no file
    // Whether WriteStrings has to replace the file. A duplicate line counts as a difference even
    // when both lines agree, and so does EN where " EN" with its blank is wanted.
    bool Replaced;
  } cases[] = {
      {"no file", nullptr, true},
      {"every value there once", "[KvezoTest]\r\nLanguage=\" EN\"\r\nDemoMode=Yes\r\nOther=1\r\n", false},
      {"one value differs", "[KvezoTest]\r\nLanguage=\" EN\"\r\nDemoMode=No\r\n", true},
      {"one value missing", "[KvezoTest]\r\nDemoMode=Yes\r\n", true},
      {"a value twice", "[KvezoTest]\r\nLanguage=\" EN\"\r\nDemoMode=Yes\r\nDemoMode=Yes\r\n", true},
      {"blanks lost", "[KvezoTest]\r\nLanguage=EN\r\nDemoMode=Yes\r\n", true},
  };
  for (const auto& c : cases) {
    TTempDir dir;
    const std::string file = dir.Path("MERVAK/settings.ini");
    if (c.Before) {
      std::filesystem::create_directories(dir.Path("MERVAK"));
      WriteBytes(file, c.Before);
    }
    // Every write fails: a store that writes where nothing changed throws.
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
    TAppContext::Instance().Install(std::move(faults));
    TSettingsStore store(file, "");
    // With writes failing, an exception proves that a write was tried, and a plain false proves
    // that the store found nothing to change.
    if (c.Replaced) {
      EXPECT_THROW(store.WriteStrings(Key, values), EFileError) << c.Name;
    } else {
      EXPECT_FALSE(store.WriteStrings(Key, values)) << c.Name;
    }
    TAppContext::Instance().Reset();
    if (!c.Replaced) continue;
    // The same call now succeeds and returns true, so the failed attempt before it did not make
    // the values look stored.
    EXPECT_TRUE(store.WriteStrings(Key, values)) << c.Name;
    EXPECT_EQ(Read(store, "Language"), " EN") << c.Name;
    EXPECT_EQ(Read(store, "DemoMode"), "Yes") << c.Name;
    const std::string bytes = ReadBytes(file);
    // The first and the last place of the name are the same, so the duplicate line has been merged
    // into one.
    EXPECT_EQ(bytes.find("DemoMode"), bytes.rfind("DemoMode")) << c.Name << ": one line per value";
    EXPECT_FALSE(store.WriteStrings(Key, values)) << c.Name << ": written again unchanged";
  }
}

TEST(SettingsStore, MachineFileIsInTheFirstConfigDir) {
  const char* old = std::getenv("XDG_CONFIG_DIRS");
  const std::string saved = old ? old : "";
  struct Row {
    const char* dirs;  // null: unset
    // Only the first entry of the list counts. If it is relative or empty, the default /etc/xdg is
    // used and the second entry is not tried: "relative:/opt/cfg" does not lead to /opt/cfg.
    const char* file;
  } rows[] = {
      {nullptr, "/etc/xdg/MERVAK/settings.ini"},
      {"", "/etc/xdg/MERVAK/settings.ini"},
      {"/opt/cfg:/etc/xdg", "/opt/cfg/MERVAK/settings.ini"},
      {"/opt/cfg", "/opt/cfg/MERVAK/settings.ini"},
      {"relative:/opt/cfg", "/etc/xdg/MERVAK/settings.ini"},
      {":/opt/cfg", "/etc/xdg/MERVAK/settings.ini"},
  };
  for (const Row& r : rows) {
    if (r.dirs) {
      ::setenv("XDG_CONFIG_DIRS", r.dirs, 1);
    } else {
      ::unsetenv("XDG_CONFIG_DIRS");
    }
    EXPECT_EQ(MachineSettingsFile(), r.file) << (r.dirs ? r.dirs : "unset");
  }
  // A variable that was unset before is unset again, not left empty.
  if (old) {
    ::setenv("XDG_CONFIG_DIRS", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_DIRS");
  }
}

}  // namespace
