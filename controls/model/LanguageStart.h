#pragma once
// The language module's creation as the program entry runs it: the settings value
// "Language" read with machine and with user scope, the table, the fonts, and the
// in-place editors' flag.

class IFontInstaller;
class TLang;

// Reads "Language" under the program's key through the settings store in the context
// (both reads missing when there is none), creates the module's state through
// TLang::DataModuleCreate with `fonts` (null: no fonts) and copies its choice into
// InplacedUsedEnglish.
void StartLanguage(TLang& lang, IFontInstaller* fonts);
