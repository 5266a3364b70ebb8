/*
 * Emulates registry reads and writes on ini files. SectionOfKey turns a key into a section name;
 * reads then go through ReadIniValue, and writes through WriteValues. The store holds just the two
 * file names and parses the file afresh in each call, so a change on disk shows at the next read.
 * QuoteValue on the way in and UnquoteValue on the way out must stay exact opposites.
 */
#include "platform/base/SettingsStore.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/FastIni.h"

namespace {

constexpr std::string_view KeyPrefix = "\\Software\\MERVAK\\";

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty variable fails this test too and falls through to HOME; with HOME unset as well, the
  // result is "/.config".
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

// The ini store trims blanks around values, but a registry value is exact: a value with a
// blank at either end, or one that is itself quoted, goes into the file in double quotes.
std::string QuoteValue(const std::string& value) {
  const bool blank = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                        value.back() == '\t');
  // A value with its own quotes gets a second pair: "a" is stored as ""a"", and reading takes off
  // just the outer one. A lone quote character is too short to count as quoted and is stored bare.
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  return blank || quoted ? '"' + value + '"' : value;
}

std::string UnquoteValue(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

// On false, `value` keeps what the caller had in it.
bool ReadIniValue(const std::string& file, const std::string& section, const std::string& name,
                  std::string& value) {
  if (file.empty()) return false;
  try {
    const TFastIni ini(file);
    if (!ini.ValueExists(section, name)) return false;
    value = UnquoteValue(ini.ReadString(section, name, ""));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string MachineSettingsFile() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  // Without a colon, find gives npos and substr takes the whole text; "/a:/b" gives "/a".
  std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
  if (first.empty() || first[0] != '/') first = "/etc/xdg";
  return first + "/MERVAK/settings.ini";
}

std::string UserConfigFolder() { return ConfigHome() + "/MERVAK/"; }

std::string DefaultSettingsFile() { return UserConfigFolder() + "settings.ini"; }

TSettingsStore::TSettingsStore(std::string fileName, std::string machineFileName)
    : File(std::move(fileName)), MachineFile(std::move(machineFileName)) {}

std::string TSettingsStore::SectionOfKey(const std::string& key) {
  // The bare prefix names no section, so it counts as outside too. The comparison is
  // case-sensitive.
  if (key.size() <= KeyPrefix.size() || key.compare(0, KeyPrefix.size(), KeyPrefix) != 0) return "";
  return key.substr(KeyPrefix.size());
}

bool TSettingsStore::ReadString(TSettingsScope scope, const std::string& key, const std::string& name,
                                std::string& value) const {
  const std::string section = SectionOfKey(key);
  if (section.empty()) return false;
  if (scope == TSettingsScope::Machine && ReadIniValue(MachineFile, section, name, value)) return true;
  return ReadIniValue(File, section, name, value);
}

void TSettingsStore::WriteString(const std::string& key, const std::string& name,
                                 const std::string& value) {
  WriteValues(key, {{name, value}}, true);
}

bool TSettingsStore::WriteStrings(const std::string& key,
                                  const std::vector<std::pair<std::string, std::string>>& values) {
  return WriteValues(key, values, false);
}

bool TSettingsStore::WriteValues(const std::string& key,
                                 const std::vector<std::pair<std::string, std::string>>& values, bool always) {
  const std::string section = SectionOfKey(key);
  if (section.empty()) throw std::invalid_argument("not a settings key: " + key);
  TFastIni ini(File);
  bool changed = always;
  for (const auto& [name, value] : values) {
    const std::string stored = QuoteValue(value);
    int copies = 0;
    // Duplicates of a name are deleted one by one and a single entry is written back. One equal
    // copy leaves `changed` false; none, two or a differing one sets it.
    while (ini.ValueExists(section, name)) {
      changed = changed || ini.ReadString(section, name, "") != stored;
      ini.DeleteKey(section, name);
      ++copies;
    }
    changed = changed || copies != 1;
    ini.WriteString(section, name, stored);
  }
  // The edits so far are in memory, so returning here leaves the file untouched.
  if (!changed) return false;
  std::error_code ec;
  // The error code is ignored on purpose: a folder that could not be made shows when UpdateFile
  // writes.
  std::filesystem::create_directories(std::filesystem::path(File).parent_path(), ec);
  ini.UpdateFile();
  return true;
}

void TSettingsStore::EraseKey(const std::string& key) {
  const std::string section = SectionOfKey(key);
  if (section.empty()) throw std::invalid_argument("not a settings key: " + key);
  if (!std::filesystem::exists(File)) return;
  TFastIni ini(File);
  if (!ini.SectionExists(section)) return;
  ini.EraseSection(section);
  ini.UpdateFile();
}
