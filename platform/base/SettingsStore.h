#pragma once
// The user's settings in place of the registry: one ini file with a section per key
// below "\Software\MERVAK\" (the program's key "\Software\MERVAK\Kvezo" is section
// "Kvezo") and values by their exact names ("Language", "DemoMode").

#include <string>
#include <utility>
#include <vector>

#include "core/AppContext.h"

// Where a read looks. The machine scope reads the read-only machine file first and then
// the user's file, which stands for both scopes when the machine file lacks the value;
// the user scope reads the user's file only.
enum class TSettingsScope { Machine, User };

// $XDG_CONFIG_HOME/MERVAK/ (with ~/.config when the variable is unset or not an absolute
// path): the user's settings and the files that replace built-in configuration.
std::string UserConfigFolder();

// $XDG_CONFIG_HOME/MERVAK/settings.ini, with ~/.config when the variable is unset or not
// an absolute path.
std::string DefaultSettingsFile();

// MERVAK/settings.ini in the first folder of $XDG_CONFIG_DIRS (/etc/xdg when the variable
// is unset or its first folder is not an absolute path): settings an administrator gives
// every user. The program never writes it.
std::string MachineSettingsFile();

class TSettingsStore {
 public:
  explicit TSettingsStore(std::string fileName = DefaultSettingsFile(),
                          std::string machineFileName = MachineSettingsFile());

  const std::string& FileName() const { return File; }
  const std::string& MachineFileName() const { return MachineFile; }

  // False when the key, the value or a readable file is missing; a file that cannot be
  // read or makes no sense reads as holding no values.
  bool ReadString(TSettingsScope scope, const std::string& key, const std::string& name,
                  std::string& value) const;
  // Sets the value in the user's file (kept exactly: one with a blank at either end is
  // written in double quotes, which reading takes off again), replacing the file safely and keeping everything
  // else in it. Throws EFileError when the file cannot be written, std::invalid_argument
  // for a key outside "\Software\MERVAK\".
  void WriteString(const std::string& key, const std::string& name, const std::string& value);
  // Sets several values of one key as WriteString does, replacing the file once, and not at
  // all when it already holds each value exactly once: a record written at every start
  // costs no disk flush when nothing changed. Returns whether the file was replaced.
  bool WriteStrings(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values);

  // Removes the key's whole section from the user's file in the same safe way; nothing
  // happens when the file has no such section. Throws as WriteString.
  void EraseKey(const std::string& key);

  // The section of a key, empty for a key outside "\Software\MERVAK\".
  static std::string SectionOfKey(const std::string& key);

 private:
  bool WriteValues(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values,
                   bool always);

  std::string File;
  std::string MachineFile;
};

inline constexpr TModuleRef<TSettingsStore> Settings{};
