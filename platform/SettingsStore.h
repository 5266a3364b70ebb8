#pragma once
// The user's settings in place of the registry: one ini file with a section per key
// below "\Software\MERVAK\" (the program's key "\Software\MERVAK\Kvezo" is section
// "Kvezo") and values by their exact names ("Language", "DemoMode").

#include <string>

#include "core/AppContext.h"

// Where a read looks. Both scopes read the user's file for now; the machine scope leaves
// room for a read-only machine-wide file read first.
enum class TSettingsScope { Machine, User };

// $XDG_CONFIG_HOME/MERVAK/ (with ~/.config when the variable is unset or not an absolute
// path): the user's settings and the files that replace built-in configuration.
std::string UserConfigFolder();

// $XDG_CONFIG_HOME/MERVAK/settings.ini, with ~/.config when the variable is unset or not
// an absolute path.
std::string DefaultSettingsFile();

class TSettingsStore {
 public:
  explicit TSettingsStore(std::string fileName = DefaultSettingsFile());

  const std::string& FileName() const { return File; }

  // False when the key, the value or a readable file is missing; a file that cannot be
  // read or makes no sense reads as holding no values.
  bool ReadString(TSettingsScope scope, const std::string& key, const std::string& name,
                  std::string& value) const;
  // Sets the value in the user's file, replacing the file safely and keeping everything
  // else in it. Throws EFileError when the file cannot be written, std::invalid_argument
  // for a key outside "\Software\MERVAK\".
  void WriteString(const std::string& key, const std::string& name, const std::string& value);

  // The section of a key, empty for a key outside "\Software\MERVAK\".
  static std::string SectionOfKey(const std::string& key);

 private:
  std::string File;
};

inline constexpr TModuleRef<TSettingsStore> Settings{};
