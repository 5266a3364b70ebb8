/*
 * Reads the stored language choice of both scopes, lets the language object settle on one, then
 * passes its English flag to the in-place editors.
 */
#include "controls/model/LanguageStart.h"

#include <optional>
#include <string>

#include "controls/model/Inplaced.h"
#include "core/Lang.h"
#include "platform/base/SettingsStore.h"

namespace {

std::optional<std::string> ReadLanguage(TSettingsScope scope) {
  std::string value;
  // Without a settings store, or when the read fails, the value counts as missing.
  if (Settings && Settings->ReadString(scope, TLang::GetRegistryKey(), "Language", value)) return value;
  return std::nullopt;
}

}  // namespace

void StartLanguage(TLang& lang, IFontInstaller* fonts) {
  lang.DataModuleCreate(ReadLanguage(TSettingsScope::Machine), ReadLanguage(TSettingsScope::User), fonts);
  InplacedUsedEnglish = lang.UsesEnglish != 0;
}
