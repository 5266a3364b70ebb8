/*
 * Holds the display settings, reports changes to them and keeps them in a settings file. Every
 * setter goes through Store, which calls OnChange only when a value really changes, and loading
 * uses the same setters, so values from the file are limited and reported like the operator's own.
 * Saving writes only what differs from the defaults, and loading puts the defaults back for
 * missing keys, so the default values in SaveToIni and LoadFromIni must match. DataModuleCreate
 * has to run before Save, because it records the starting settings that Save compares with when
 * the file on disk was refused.
 */
#include "display/model/DisplayProperties.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "core/AsciiText.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileLimits.h"
#include "core/IniFiles.h"
#include "platform/OperatorNotifier.h"
#include "platform/StartupFiles.h"

namespace {

constexpr std::array<TColor, TDisplayProperties::TraceCount> TraceColors = {
    0x00FFFF, 0xFFFF00, 0xFF33FF, 0x00FF00, 0x99CC99, 0x3366FF, 0x9999FF, 0xFFCCCC,
    0xCC66CC, 0xFF6633, 0x3333FF, 0x33CCFF, 0xFF9933, 0x99FF00, 0x0099FF, 0xFF3399,
};

// Halves each colour channel in whole numbers, giving a memory trace a darker shade of its trace:
// 255 becomes 127, 204 becomes 102 and 51 becomes 25.
constexpr std::array<TColor, TDisplayProperties::TraceCount> Halved(const std::array<TColor, TDisplayProperties::TraceCount>& colors) {
  std::array<TColor, TDisplayProperties::TraceCount> out{};
  for (std::size_t i = 0; i < colors.size(); ++i)
    out[i] = RGBColor(GetRValue(colors[i]) / 2, GetGValue(colors[i]) / 2, GetBValue(colors[i]) / 2);
  return out;
}

// File values of byte fields keep their low byte, as a byte field of the file format does.
std::uint8_t ByteOf(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

// Both tables are built from constants at compile time, so they are ready before any start-up code
// that reads them.
const std::array<TColor, TDisplayProperties::TraceCount> TDisplayProperties::DefaultTraceColor = TraceColors;
const std::array<TColor, TDisplayProperties::TraceCount> TDisplayProperties::DefaultMemColor = Halved(TraceColors);

// Resolves the colour to plain RGB first, then mirrors each channel: 200 becomes 55, and 0 becomes
// 255. Applied twice, it gives back the resolved colour.
TColor ComplementColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return RGBColor(255 - GetRValue(rgb), 255 - GetGValue(rgb), 255 - GetBValue(rgb));
}

// Sets the fields directly, so no OnChange is sent. The default is kept beside the current value
// because it depends on the screen: saving and loading both measure FullScreen against it.
TDisplayProperties::TDisplayProperties(int screenWidth)
    : FullScreen(screenWidth <= FullScreenMaxWidth), DefaultFullScreen(screenWidth <= FullScreenMaxWidth) {}

// The field already holds the new value when OnChange runs, so a handler that reads the settings
// sees it. Storing an equal value does nothing.
template <class T>
void TDisplayProperties::Store(T& field, T value) {
  if (field == value) return;
  field = value;
  if (OnChange) OnChange(this);
}

// The trace index is not checked and must lie between 0 and TraceCount - 1.
void TDisplayProperties::SetTraceColor(int trace, TColor value) { Store(TraceColor[static_cast<std::size_t>(trace)], value); }
void TDisplayProperties::SetMemColor(int trace, TColor value) { Store(MemColor[static_cast<std::size_t>(trace)], value); }
void TDisplayProperties::SetFrequencyLabel(bool value) { Store(FrequencyLabel, value); }
void TDisplayProperties::SetGraticuleStyle(std::uint8_t value) { Store(GraticuleStyle, value); }
void TDisplayProperties::SetFullScreen(bool value) { Store(FullScreen, value); }
void TDisplayProperties::SetInvertColor(bool value) { Store(InvertColor, value); }
void TDisplayProperties::SetMainMenu(bool value) { Store(MainMenu, value); }
void TDisplayProperties::SetBkgndColor(TColor value) { Store(BkgndColor, value); }
void TDisplayProperties::SetGridColor(TColor value) { Store(GridColor, value); }
void TDisplayProperties::SetMenuBarColor(TColor value) { Store(MenuBarColor, value); }
void TDisplayProperties::SetMenuBarFontColor(TColor value) { Store(MenuBarFontColor, value); }
void TDisplayProperties::SetTraceStyle(std::uint8_t value) { Store(TraceStyle, value); }
void TDisplayProperties::SetMemStyle(std::uint8_t value) { Store(MemStyle, value); }
void TDisplayProperties::SetGridStyle(std::uint8_t value) { Store(GridStyle, value); }
// The limit is applied before the comparison in Store: with a width of 3, asking for 7 gives 3
// again and sends no OnChange.
void TDisplayProperties::SetTraceWidth(int value) { Store(TraceWidth, std::clamp(value, 1, 3)); }
void TDisplayProperties::SetMemWidth(int value) { Store(MemWidth, std::clamp(value, 1, 3)); }
// The four font sizes share the range 10 to 13, so 8 becomes 10 and 20 becomes 13.
void TDisplayProperties::SetChanFontSize(int value) { Store(ChanFontSize, std::clamp(value, 10, 13)); }
void TDisplayProperties::SetChanStateFontSize(int value) { Store(ChanStateFontSize, std::clamp(value, 10, 13)); }
void TDisplayProperties::SetStatusFontSize(int value) { Store(StatusFontSize, std::clamp(value, 10, 13)); }
void TDisplayProperties::SetBtnFontSize(int value) { Store(BtnFontSize, std::clamp(value, 10, 13)); }

// With every setting at its default nothing is written, which Save relies on to have the file
// removed. A new setting needs a line here and one in LoadFromIni with the same key and default.
void TDisplayProperties::SaveToIni(TCustomIniFile* ini, const std::string& section) const {
  const auto colour = [&](const char* key, TColor value, TColor def) {
    WriteIntegerIfNotDefault(ini, section, key, static_cast<int>(value), static_cast<int>(def));
  };
  // Compared with this screen's default, so a setting left alone is not stored and follows the
  // screen width at the next start.
  WriteBoolIfNotDefault(ini, section, "FullScreen", FullScreen, DefaultFullScreen);
  WriteBoolIfNotDefault(ini, section, "InvertColor", InvertColor, false);
  WriteBoolIfNotDefault(ini, section, "MainMenu", MainMenu, true);
  colour("BkgndColor", BkgndColor, DefaultBkgndColor);
  colour("GridColor", GridColor, DefaultGridColor);
  colour("MenuBarColor", MenuBarColor, DefaultMenuBarColor);
  colour("MenuBarFontColor", MenuBarFontColor, DefaultMenuBarFontColor);
  WriteIntegerIfNotDefault(ini, section, "TraceWidth", TraceWidth, 1);
  WriteIntegerIfNotDefault(ini, section, "MemWidth", MemWidth, 1);
  WriteIntegerIfNotDefault(ini, section, "TraceStyle", TraceStyle, 0);
  WriteIntegerIfNotDefault(ini, section, "MemStyle", MemStyle, 0);
  WriteIntegerIfNotDefault(ini, section, "GridStyle", GridStyle, 0);
  WriteIntegerIfNotDefault(ini, section, "ChanFontSize", ChanFontSize, 11);
  WriteIntegerIfNotDefault(ini, section, "ChanStateFontSize", ChanStateFontSize, 11);
  WriteIntegerIfNotDefault(ini, section, "StatusFontSize", StatusFontSize, 11);
  WriteIntegerIfNotDefault(ini, section, "BtnFontSize", BtnFontSize, 11);
  WriteIntegerIfNotDefault(ini, section, "GraticuleStyle", GraticuleStyle, 1);
  WriteBoolIfNotDefault(ini, section, "FrequencyLabel", FrequencyLabel, true);
  for (int i = 0; i < TraceCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    colour(IndexedKey("TraceColor", i).c_str(), TraceColor[k], DefaultTraceColor[k]);
    colour(IndexedKey("MemColor", i).c_str(), MemColor[k], DefaultMemColor[k]);
  }
}

// Sets every field, whether its key is present or not, so nothing from before the call survives.
// OnChange can run many times, once for each field that changes, and a handler may see a
// half-loaded set.
void TDisplayProperties::LoadFromIni(const TCustomIniFile* ini, const std::string& section) {
  const auto colour = [&](const std::string& key, TColor def) {
    return static_cast<TColor>(ini->ReadInteger(section, key, static_cast<int>(def)));
  };
  SetFullScreen(ini->ReadBool(section, "FullScreen", DefaultFullScreen));
  SetInvertColor(ini->ReadBool(section, "InvertColor", false));
  SetMainMenu(ini->ReadBool(section, "MainMenu", true));
  SetBkgndColor(colour("BkgndColor", DefaultBkgndColor));
  SetGridColor(colour("GridColor", DefaultGridColor));
  SetMenuBarColor(colour("MenuBarColor", DefaultMenuBarColor));
  SetMenuBarFontColor(colour("MenuBarFontColor", DefaultMenuBarFontColor));
  SetTraceWidth(ini->ReadInteger(section, "TraceWidth", 1));
  SetMemWidth(ini->ReadInteger(section, "MemWidth", 1));
  // Byte settings keep the low eight bits of the number and have no other limit: 256 becomes 0 and
  // -1 becomes 255.
  SetTraceStyle(ByteOf(ini->ReadInteger(section, "TraceStyle", 0)));
  SetMemStyle(ByteOf(ini->ReadInteger(section, "MemStyle", 0)));
  SetGridStyle(ByteOf(ini->ReadInteger(section, "GridStyle", 0)));
  SetChanFontSize(ini->ReadInteger(section, "ChanFontSize", 11));
  SetChanStateFontSize(ini->ReadInteger(section, "ChanStateFontSize", 11));
  SetStatusFontSize(ini->ReadInteger(section, "StatusFontSize", 11));
  SetBtnFontSize(ini->ReadInteger(section, "BtnFontSize", 11));
  SetGraticuleStyle(ByteOf(ini->ReadInteger(section, "GraticuleStyle", 1)));
  // Read as a number, so any value other than 0 turns the label on.
  SetFrequencyLabel(ini->ReadInteger(section, "FrequencyLabel", 1) != 0);
  for (int i = 0; i < TraceCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    SetTraceColor(i, colour(IndexedKey("TraceColor", i), DefaultTraceColor[k]));
    SetMemColor(i, colour(IndexedKey("MemColor", i), DefaultMemColor[k]));
  }
}

std::string TDisplayProperties::FilePath(bool create) { return GetSystemFolder(create) + FileName; }

// Without a usable file the settings stay as constructed. The starting settings are recorded after
// the load, in the form they would be written, so they include any values the setters limited.
void TDisplayProperties::DataModuleCreate() {
  if (const std::unique_ptr<TFastIni> ini = ReadStartupFile(FilePath(false), MaxSettingsFileBytes, Section))
    LoadFromIni(ini.get(), Section);
  StartSettings = SettingsWritten([this](TCustomIniFile* ini) { SaveToIni(ini, Section); });
}

// File errors end in a message to the operator and do not reach the caller; other exceptions pass
// through.
void TDisplayProperties::Save() {
  try {
    // A refused file stays until a setting was chosen; then it is kept beside itself.
    if (StartupFileRefused(FilePath(false))) {
      // Nothing has changed since the start, so there is nothing worth replacing the refused file
      // for.
      if (SettingsWritten([this](TCustomIniFile* ini) { SaveToIni(ini, Section); }) == StartSettings) return;
      // Must come before the store below is opened for replacement, which would otherwise
      // overwrite or remove the refused file.
      KeepRefusedFileAside(FilePath(false));
    }
    // Replacement: the store starts empty and its UpdateFile either replaces the file
    // whole or, with nothing written, removes it; the old file survives a failed write.
    TFastIni ini(FilePath(true), TIniOpen::Replace);
    SaveToIni(&ini, Section);
    ini.UpdateFile();
  } catch (const EFileError& e) {
    ShowOperatorMessage(e.what());
  }
}

// Runs the normal load with nothing to read, so every read returns the default given beside it.
// OnChange is sent only for settings that were not at their default, and the file is untouched
// until Save.
void TDisplayProperties::ResetToDefaults() {
  const TFastIni empty("");
  LoadFromIni(&empty, "");
}

// Only the start of the text counts, in either case: norm and NORMAL both turn inversion off. Text
// matching neither word leaves the setting as it was, without an error.
void TDisplayProperties::SetImageText(const std::string& text) {
  if (StartsWithIgnoringCase(text, "NORM")) SetInvertColor(false);
  else if (StartsWithIgnoringCase(text, "INV")) SetInvertColor(true);
}
