#pragma once
// The language module as the foundation sees it: the interface language chosen once at
// start, and the English-to-Russian lookup of captions.

#include <string>
#include <unordered_map>

#include "core/AppContext.h"

class TLang {
 public:
  virtual ~TLang() = default;

  // 0 Russian (the default), 1 English. Set once at start, before any other module.
  unsigned char UsesEnglish = 0;

  // The Russian text of the row whose English text equals `english` exactly, or the text
  // itself when no row matches (always so while the interface is English).
  std::string Translate(const std::string& english) const;

  // The program's settings key: "\Software\MERVAK\" followed by the program's name.
  static std::string GetRegistryKey();

  // Installs the English -> Russian table (loaded only for the Russian interface).
  void SetTable(std::unordered_map<std::string, std::string> table) { Table = std::move(table); }

 private:
  std::unordered_map<std::string, std::string> Table;
};

inline constexpr TModuleRef<TLang> Lang{};

// True when the interface is English; false (Russian) also when no language module exists.
inline bool UsesEnglish() { return Lang && Lang->UsesEnglish != 0; }

// Picks the text of the active language.
inline const char* LangText(const char* english, const char* russian) {
  return UsesEnglish() ? english : russian;
}
