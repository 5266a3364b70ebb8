/*
 * Takes a registration record through its whole life in a settings file of a temporary folder:
 * absent, written, replaced and erased, beside a setting that must survive. The steps share one
 * store and build on each other, so their order matters. A separate test checks the path the
 * program reports for itself.
 */
#include "remote/ServerRegistration.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

TEST(ServerRegistration, TheRecordIsWrittenReadAndErasedLeavingOtherSettings) {
  TTempDir dir;
  TSettingsStore store(dir.Path("MERVAK/settings.ini"), "");
  store.WriteString("\\Software\\MERVAK\\Kvezo716\\Options", "DemoMode", "1");
  TRegistrationRecord record;
  EXPECT_FALSE(ReadRegistrationRecord(store, record));
  EraseRegistrationRecord(store);  // nothing to erase is no failure

  WriteRegistrationRecord(store, "/opt/kvezo/bin/Kvezo");
  ASSERT_TRUE(ReadRegistrationRecord(store, record));
  EXPECT_EQ(record.Program, "/opt/kvezo/bin/Kvezo");
  EXPECT_EQ(record.Arguments, "/Automation");
  const struct {
    const char* Name;
    const char* Value;
  } expected[] = {
      {"Description", "Kvezo716 Object"},
      {"CLSID", "{CFDE8870-D3CF-4F1E-BC0F-8DA88D070458}"},
      {"ThreadingModel", "Single"},
      {"Version", "1.0"},
      {"Typelib", "{6DF23ADF-467C-416A-9E3C-BD8CBF412423}"},
  };
  // Read from the store directly, since the record read above is checked only for its program and
  // arguments.
  for (const auto& e : expected) {
    std::string value;
    EXPECT_TRUE(store.ReadString(TSettingsScope::User, AutomationRegistrationKey, e.Name, value)) << e.Name;
    EXPECT_EQ(value, e.Value) << e.Name;
  }
  // Registering again replaces the record, not adds to it.
  WriteRegistrationRecord(store, "/usr/bin/Kvezo");
  ASSERT_TRUE(ReadRegistrationRecord(store, record));
  EXPECT_EQ(record.Program, "/usr/bin/Kvezo");

  EraseRegistrationRecord(store);
  EXPECT_FALSE(ReadRegistrationRecord(store, record));
  std::string kept;
  EXPECT_TRUE(store.ReadString(TSettingsScope::User, "\\Software\\MERVAK\\Kvezo716\\Options", "DemoMode", kept));
  EXPECT_EQ(kept, "1");
  // Searching the file itself also catches a leftover section name that reading the record back
  // might not show.
  EXPECT_EQ(ReadBytes(dir.Path("MERVAK/settings.ini")).find("Kvezo716.Application"), std::string::npos);
}

TEST(ServerRegistration, OwnProgramIsAbsolute) {
  const std::string self = OwnProgramPath();
  // Stops here on an empty path, as the next check reads its first character.
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
}

}  // namespace
