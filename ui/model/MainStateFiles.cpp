// State files: the whole instrument setup written to and read from one ini file, the
// preset, and the setters of the stored choices the files carry.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "calibration/Calibrator.h"
#include "core/AsciiText.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/IniFiles.h"
#include "core/Lang.h"
#include "display/model/MarkerProperties.h"
#include "engine/power/Synthez716.h"
#include "engine/sweep/Scanner.h"
#include "engine/sweep/ServiceSettings.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/StartupHeap.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/StartupTrace.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

constexpr const char* StateSection = "NWA State";

std::string ChannelSection(int index) { return "Channel" + std::to_string(index); }

TScanner* TheScanner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

// A section the state saver writes: its own, a channel's, or one of a channel's.
bool IsStateSection(std::string_view name) {
  if (name == StateSection) return true;
  constexpr std::string_view channel = "Channel";
  if (!name.starts_with(channel)) return false;
  name.remove_prefix(channel.size());
  const std::string_view number = name.substr(0, name.find('\\'));
  for (int i = 0; i < TMain::ViewCount; ++i) {
    if (number == std::to_string(i)) return true;
  }
  return false;
}

bool HoldsStateSection(const TFastIni& ini) {
  TStrings sections;
  ini.ReadSections(sections);
  return std::any_of(sections.begin(), sections.end(), [](const std::string& s) { return IsStateSection(s); });
}

// The save type as the channels get it: a file's value beyond a byte must not wrap into a
// type that reads coefficients or data.
std::uint8_t ChannelSaveType(int value) {
  return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 255;
}

}  // namespace

bool TMain::SaveStateFile(const std::string& name, bool ask, TFileErrorTo errors) {
  if (ask) {
    std::error_code error;
    if (std::filesystem::is_regular_file(MakeStatePath(name, false), error)) {
      const std::string text =
          name + LangText(" already exists.\nDo you want to replace it ?", " уже существует.\nЗаменить его ?");
      if (!AskYesNo(Translated("Save State"), text)) return false;
    }
  }
  try {
    // Replacement: the store starts empty, and its UpdateFile replaces the file whole; a
    // failed write leaves the old file. A state of nothing but defaults writes an empty
    // file, not none: a recall by name refuses a name with no file.
    TFastIni ini(MakeStatePath(name, true), TIniOpen::ReplaceEvenEmpty);
    WriteIntegerIfNotDefault(&ini, StateSection, "SaveType", SaveType, 1);
    WriteIntegerIfNotDefault(&ini, StateSection, "TouchFormat", TouchFormat, 0);
    WriteIntegerIfNotDefault(&ini, StateSection, "TouchType", TouchType, 1);
    WriteIntegerIfNotDefault(&ini, StateSection, "S1PPort", S1PPort, 0);
    WriteBoolIfNotDefault(&ini, StateSection, "DisplayUpdate", DisplayUpdate, true);
    WriteStateBody(&ini, SaveType);
    // The recall takes no state over its bound: a larger one (large limit tables) is
    // refused here, both sizes named, and the old file stays.
    const TSaveBound bound(MaxStateFileBytes);
    ini.UpdateFile();
    return true;
  } catch (const EFileError& e) {
    if (errors == TFileErrorTo::Caller) throw;
    ShowFileError(e);
    return false;
  }
}

void TMain::WriteStateBody(TCustomIniFile* ini, std::uint8_t saveType) {
  WriteIntegerIfNotDefault(ini, StateSection, "ChannelLayout", ChannelLayout, 0);
  WriteIntegerIfNotDefault(ini, StateSection, "ActiveViewIndex", ActiveViewIndex, 0);
  WriteBoolIfNotDefault(ini, StateSection, "MaximizeChannel", MaximizeChannel, false);
  if (const TMarkerProperties* markers = GetMarkerProperties()) markers->SaveToIni(ini, StateSection);
  if (const TScanner* scanner = TheScanner()) scanner->SaveToIni(ini, StateSection);
  if (PerformanceTest) PerformanceTest->SaveToIni(ini, StateSection);
  if (MiscSetup) MiscSetup->WriteState(ini, StateSection);
  for (int i = 0; i < ChannelCount; ++i) {
    if (TView* view = Views[static_cast<std::size_t>(i)]) view->SaveToIni(ini, ChannelSection(i), saveType);
  }
}

bool TMain::RecallStateFile(const std::string& name, TFileErrorTo errors, TMissingState missing) {
  // A missing file and the empty name (the folder itself) give an empty store; a file that
  // is there but cannot be read throws, before any setting has changed. Whether a file was
  // there is the read's own answer: one that vanished after any look at it is no empty one.
  // A file with text but no section a state is made of (a table, a Touchstone or CSV file,
  // random bytes), or one whose last line lacks its line end (cut short), is refused, not
  // read as every default: that would wipe the set-up and count as recalled. A file of
  // blanks is the state of every default a preset saves.
  std::unique_ptr<TFastIni> ini;
  try {
    const std::string path = MakeStatePath(name, false);
    ini = std::make_unique<TFastIni>(path, TIniOpen::Load, MaxStateFileBytes);
    if (!ini->FileFound() && missing == TMissingState::Refuse) ThrowFileMissing(path);
    if (ini->FileFound() && !ini->FileBlank() && !HoldsStateSection(*ini)) {
      RefuseNamedFile(path, LangText("it holds no state section ([NWA State] or [Channel<n>])",
                                     "в нём нет раздела состояния ([NWA State] или [Channel<n>])"));
    }
    // A copy cut anywhere but right after a line end lost the settings after the cut (or
    // the rest of a value's digits): read, they would be defaults, or values, the operator
    // never saved.
    if (ini->FileFound() && ini->FileCutInALine()) RefuseFileCutInALine(path);
  } catch (const EFileError& e) {
    if (errors == TFileErrorTo::Caller) throw;
    ShowFileError(e);
    return false;
  }
  // The model made from a large state grows by up to about three times the file, in
  // blocks made one after the other: on pages of 2 MB they cost a few hundred page faults
  // instead of a hundred thousand. Grown after the file is read, which is mapped apart and
  // handed back whole when the store goes.
  const THeapGrowth growth(std::min(ini->LoadedFileBytes(), SIZE_MAX / 4) * 3);
  const TProgramPageChange takes(FrameKeys());
  // A measurement that holds a channel would put its own set-up back over the recalled one
  // at its end: it ends first, as the preset ends it.
  if (Calibrator) Calibrator->CancelForNewSetUp();
  const int saveType = ini->ReadInteger(StateSection, "SaveType", 1);
  SetSaveType(saveType);
  SetTouchFormat(ini->ReadInteger(StateSection, "TouchFormat", 0));
  SetTouchType(ini->ReadInteger(StateSection, "TouchType", 1));
  SetS1PPort(ini->ReadInteger(StateSection, "S1PPort", 0));
  SetDisplayUpdate(ini->ReadBool(StateSection, "DisplayUpdate", true));
  ReadStateBody(ini.get(), ChannelSaveType(saveType));
  TellFixturesLeftOff(name);
  return true;
}

void TMain::RecallAutorecallState() {
  try {
    RecallStateFile("Autorecall", TFileErrorTo::Caller, TMissingState::Defaults);
    return;
  } catch (const EFileError& e) {
    TraceStartup(std::string("Autorecall refused: ") + e.what());
    ShowOperatorNotice(AutorecallNoticeTopic, std::string(LangText("The start-up state was not recalled. ",
                                                                   "Состояние для запуска не восстановлено. ")) +
                                                  e.what() +
                                                  LangText(". The program starts as after Preset.",
                                                           ". Программа запущена как после Сброса."));
  }
  RecallStateFile("", TFileErrorTo::Operator, TMissingState::Defaults);
}

void TMain::ReadStateBody(TCustomIniFile* ini, std::uint8_t saveType) {
  SetChannelLayout(ini->ReadInteger(StateSection, "ChannelLayout", 0));
  SetActiveView(ini->ReadInteger(StateSection, "ActiveViewIndex", 0));
  SetMaximize(ini->ReadBool(StateSection, "MaximizeChannel", false));
  if (TMarkerProperties* markers = GetMarkerProperties()) markers->LoadFromIni(ini, StateSection);
  if (TScanner* scanner = TheScanner()) scanner->LoadFromIni(ini, StateSection);
  if (PerformanceTest) PerformanceTest->LoadFromIni(ini, StateSection);
  if (MiscSetup) MiscSetup->ReadState(ini, StateSection);
  // Every channel, shown or not: those the file lacks take their defaults.
  for (int i = 0; i < ViewCount; ++i) {
    if (TView* view = Views[static_cast<std::size_t>(i)]) view->LoadFromIni(ini, ChannelSection(i), saveType);
  }
}

void TMain::Preset() {
  const TProgramPageChange takes(FrameKeys());
  if (Synt716) Synt716->RestoreDefaults();
  if (Service) Service->Reset();
  if (Calibrator) Calibrator->CancelForNewSetUp();
  RecallStateFile("", TFileErrorTo::Operator, TMissingState::Defaults);
  // What a large recall's model held goes back to the system, not kept for the next one.
  TrimHeapGrownByLoad();
}

// --- Stored choices ----------------------------------------------------------------------------

void TMain::SetSaveType(int type) {
  if (type < 0 || type > 3 || type == SaveType) return;
  SaveType = static_cast<std::uint8_t>(type);
  if (ISoftKeys* keys = FrameKeys()) keys->CheckAtIndex(PageId::bbSaveType, type);
}

namespace {

constexpr std::array<const char*, 4> SaveTypeWords = {"STAT", "CST", "DST", "CDST"};

}  // namespace

std::string TMain::GetSaveTypeText() const {
  return SaveType < SaveTypeWords.size() ? SaveTypeWords[SaveType] : "";
}

void TMain::SetSaveTypeText(const std::string& text) {
  for (std::size_t type = 0; type < SaveTypeWords.size(); ++type) {
    if (StartsWithIgnoringCase(text, SaveTypeWords[type])) {
      SetSaveType(static_cast<int>(type));
      return;
    }
  }
  RaiseCommandError(205, "Invalid save type specifier");
}

void TMain::SetTouchFormat(int format) {
  if (format < 0 || format > 2 || format == TouchFormat) return;
  TouchFormat = static_cast<std::uint8_t>(format);
  if (ISoftKeys* keys = FrameKeys()) keys->CheckAtIndex(PageId::bbS2PFormat, format);
}

void TMain::SetTouchType(int type) {
  if (type < 0 || type > 1 || type == TouchType) return;
  TouchType = static_cast<std::uint8_t>(type);
  if (ISoftKeys* keys = FrameKeys()) {
    keys->CheckAtIndex(PageId::bbTouchType, type);
    keys->SetEnabled(KeyId::btS1PPort, type == 0);
  }
}

void TMain::SetS1PPort(int port) {
  if (port < 0 || port > 1 || port == S1PPort) return;
  S1PPort = port;
  if (ISoftKeys* keys = FrameKeys()) keys->SetSubCaption(KeyId::btS1PPort, std::to_string(port + 1));
}

void TMain::SetDisplayUpdate(bool on) {
  if (on == DisplayUpdate) return;
  DisplayUpdate = on;
  if (ISoftKeys* keys = FrameKeys()) {
    keys->SetSubCaption(KeyId::btDisplayUpdate, on ? LangText("ON", "Вкл.") : LangText("OFF", "Откл."));
  }
  SetPanelVisible(TStatusPanel::UpdateOff, !on);
}
