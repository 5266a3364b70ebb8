#include "core/Lang.h"

std::string TLang::Translate(const std::string& english) const {
  if (UsesEnglish) return english;
  auto it = Table.find(english);
  return it == Table.end() ? english : it->second;
}

std::string TLang::GetRegistryKey() {
  return "\\Software\\MERVAK\\" + TAppContext::Instance().ProgramName;
}
