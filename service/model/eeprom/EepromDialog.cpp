/*
 * Carries the operator's edits and clicks to the identity, pattern test and backup code and puts
 * the results back into public fields, calling OnChange so that the window can refresh.
 * ReadIdentity fills the controls and LastRecord together, and WriteIdentity builds the next
 * record from both. The pattern test overwrites the identity record, so its click handler reads
 * the record first and writes one back afterwards. Long operations pump events, so fields can
 * change while they run, and the scanner is looked up anew for each operation.
 */
#include "service/model/eeprom/EepromDialog.h"

#include <algorithm>
#include <utility>

#include "core/DataFolders.h"
#include "core/FloatText.h"
#include "engine/link/Eeprom.h"
#include "engine/sweep/Scanner.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/EventLoop.h"
#include "service/model/ServiceHost.h"
#include "service/model/eeprom/EepromBackup.h"
#include "service/model/eeprom/EepromPatternTest.h"
#include "ui/model/keys/KeyContext.h"

namespace {

// The test's progress into the dialog's bar.
class TTestBarProgress : public IEepromProgress {
 public:
  // Keeps a reference to the position, so the object must not outlive the model's field.
  TTestBarProgress(int& position, std::function<void()> changed) : Position(position), Changed(std::move(changed)) {}
  void SetLabel(const std::string&) override {}
  void SetPosition(int percent) override {
    Position = percent;
    Changed();
  }
  // Lets the dialog handle a close during the test. That sets ModalResult, which the stop check
  // reads before the next chunk.
  void Pump() override { ProcessPendingEvents(); }

 private:
  int& Position;
  std::function<void()> Changed;
};

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(const std::string& text, int count) {
  std::size_t at = 0;
  for (int n = 0; n < count && at < text.size(); ++n) {
    // Steps over the lead byte, then over its continuation bytes (10xxxxxx), so a cut never splits
    // a character. With count 1, a two-byte Cyrillic letter followed by "7" gives 2 bytes.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

// " 123 " becomes "00000123" and blank text "00000000"; text longer than 8 bytes is not cut. The
// unsigned cast keeps UTF-8 bytes from 0x80 up from counting as blanks where char is signed.
std::string PaddedSerialText(const std::string& text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::string serial = text;
  while (!serial.empty() && blank(serial.back())) serial.pop_back();
  serial.erase(serial.begin(), std::find_if_not(serial.begin(), serial.end(), blank));
  if (serial.size() < 8) serial.insert(0, 8 - serial.size(), '0');
  return serial;
}

std::function<void()> BeforeFileDialogOf(IServiceHost& host) {
  // Holds the host by reference: the host must outlive the returned function.
  return [&host] { host.BeforeFileDialog(); };
}
std::function<void(PageId page)> AfterFileDialogOf(IServiceHost& host) {
  return [&host](PageId page) { host.AfterFileDialog(page); };
}

TEEPROMModel::TEEPROMModel(TServices services) : Services(std::move(services)) {}

// Null when there is no scanner module or the module has no scanner, so callers test the result
// before each use.
TScanner* TEEPROMModel::CurrentScanner() const {
  TScannerModule* module = ScannerModule.get();
  return module ? module->Scanner.get() : nullptr;
}

void TEEPROMModel::Changed() {
  if (OnChange) OnChange();
}

void TEEPROMModel::SetItem(int item) {
  Item = item >= 0 && item < IdentityItemCount ? item : -1;
  Changed();
}

void TEEPROMModel::SetSerial(const std::string& text) {
  Serial = FirstCharacters(text, SerialMaxLength);
  Changed();
}

void TEEPROMModel::FormCreate() {
  ReadIdentity();
  LinearTest = "?";
  Changed();
}

void TEEPROMModel::ReadIdentity() {
  // Without a scanner the default reading applies: no item, an empty serial and no record.
  // LastRecord is replaced even then, so a later write cannot reuse ids from an earlier reading.
  TIdentityReading reading;
  if (TScanner* scanner = CurrentScanner()) reading = ReadIdentityRecord(*scanner);
  Item = reading.Item;
  Serial = FirstCharacters(reading.Serial, SerialMaxLength);
  LastRecord = reading.Record;
  Changed();
}

bool TEEPROMModel::WriteIdentity() {
  std::string error;
  // With no item selected, LastRecord supplies the ids and only the serial comes from the
  // controls.
  const std::optional<TIdentityRecord> record = BuildIdentityRecord(Item, Serial, LastRecord, error);
  if (!record) {
    ShowOperatorMessageBox("Error", error, TMessageIcon::Warning);
    return false;
  }
  TScanner* scanner = CurrentScanner();
  if (!scanner || !WriteIdentityRecord(*scanner, *record)) {
    ShowOperatorMessageBox("Error", "EEPROM Write Error!", TMessageIcon::Error);
    return false;
  }
  return true;
}

// Takes its own snapshot but does not put the identity record back; a range that covers the record
// leaves that to the caller.
bool TEEPROMModel::TestRange(std::uint32_t from, std::uint32_t to) {
  TScanner* scanner = CurrentScanner();
  if (!scanner) return false;
  TEepromWriter writer(*scanner, TEepromCaller::PatternTest);
  if (!writer.BeginAreaWrite()) return false;
  return RunPatternTest(writer, from, to);
}

bool TEEPROMModel::RunPatternTest(TEepromWriter& writer, std::uint32_t from, std::uint32_t to) {
  TTestBarProgress progress(TestPosition, [this] { Changed(); });
  // The program ending stops it as closing the dialog does: the record goes back at once.
  return EepromPatternTest(writer, from, to, &progress, [this] {
    const IEventLoop* loop = EventLoop.get();
    return ModalResult != 0 || (loop && loop->shuttingDown());
  });
}

void TEEPROMModel::btWriteClick() {
  WriteIdentity();
  // Runs after a failed write too, so the controls show what the EEPROM holds and not what was
  // typed.
  ReadIdentity();
}

void TEEPROMModel::btStartTestClick() {
  // Saved because ReadIdentity overwrites both controls, with nothing selected if the read fails.
  const int chosenItem = Item;
  const std::string chosenSerial = Serial;
  ReadIdentity();
  // A copy, since LastRecord can change through events handled during the test.
  const std::optional<TIdentityRecord> before = LastRecord;
  if (!before) {
    // The record cannot be read: the controls keep what the operator chose, or the advice
    // to choose the model could never be followed.
    Item = chosenItem;
    Serial = chosenSerial;
    Changed();
    // The test erases the record; without a model and a serial to write instead, the
    // instrument would be left without its ids or its serial number.
    const char* missing = nullptr;
    if (Item < 0) {
      missing = "The identity record could not be read: select the model first.";
    } else if (TrimBlanks(Serial).empty()) {
      missing = "The identity record could not be read: enter the serial number first.";
    }
    if (missing) {
      ShowOperatorMessageBox("Error", missing, TMessageIcon::Warning);
      return;
    }
  }
  TScanner* scanner = CurrentScanner();
  if (!scanner) return;
  TEepromWriter writer(*scanner, TEepromCaller::PatternTest);
  // A refused snapshot returns before the button is disabled, so the button stays usable and the
  // record untouched.
  if (!writer.BeginAreaWrite()) return;

  // The test pumps events, so the button has to be off for a second click not to start another
  // test inside this one.
  StartEnabled = false;
  Changed();
  const bool passed = RunPatternTest(writer, 0, EepromMap::EepromSize);
  LinearTest = passed ? "Pass" : "Fail";
  StartEnabled = true;
  Changed();

  // Done after a pass and a fail alike, because the test ran over the record. A selected item is
  // written from the controls; otherwise the 16 bytes read before go back unchanged, which also
  // suits a record whose ids match no item. The scanner is fetched again because events ran in
  // between.
  if (Item >= 0) {
    WriteIdentity();
  } else if (TScanner* now = CurrentScanner(); !now || !WriteIdentityRecord(*now, *before)) {
    ShowOperatorMessageBox("Error", "EEPROM Write Error!", TMessageIcon::Error);
  }
  ReadIdentity();
}

std::optional<std::string> TEEPROMModel::ChooseBackupFile(bool save) {
  if (!Services.FileDialogs) return std::nullopt;
  const std::string serial = PaddedSerialText(Serial);
  TFileDialogRequest request;
  request.Kind = save ? TFileDialogKind::Save : TFileDialogKind::Open;
  request.Filter = EepromBackupFilter;
  request.DefaultExt = "bin";
  // A save offers the bare serial and leaves the extension to DefaultExt; an open names the file
  // in full, such as "00000123.bin".
  request.FileName = save ? serial : serial + ".bin";
  // Only a save makes the folder.
  request.InitialDir = GetBackupFolder(save);
  request.OverwritePrompt = save;
  request.HideReadOnly = save;
  request.EnableSizing = save;
  request.NoPlacesBar = true;
  if (Services.BeforeFileDialog) Services.BeforeFileDialog();
  std::optional<std::string> file = Services.FileDialogs->Execute(request);
  // Also called after a cancelled dialog, so that each BeforeFileDialog gets its counterpart.
  if (Services.AfterFileDialog) Services.AfterFileDialog(PageId::bbService);
  return file;
}

void TEEPROMModel::btSaveBackupClick() {
  const std::optional<std::string> file = ChooseBackupFile(true);
  if (!file) return;
  // Looked up only after the file dialog has closed, as the scanner may have changed while it was
  // open.
  TScanner* scanner = CurrentScanner();
  std::unique_ptr<IEepromProgress> window = Services.MakeProgress ? Services.MakeProgress() : nullptr;
  const bool saved = scanner && TEepromBackup(*scanner, window.get()).SaveToFile(*file);
  // Closes the progress window before a message box can appear.
  window.reset();
  if (!saved) ShowOperatorMessageBox("Error", "EEPROM Backup Error. Backup file not saved.", TMessageIcon::Error);
}

void TEEPROMModel::btLoadBackupClick() {
  const std::optional<std::string> file = ChooseBackupFile(false);
  if (!file) return;
  TScanner* scanner = CurrentScanner();
  std::unique_ptr<IEepromProgress> window = Services.MakeProgress ? Services.MakeProgress() : nullptr;
  // Stands only when there is no scanner; otherwise RestoreFromFile sets or clears the text on
  // each refusal.
  std::string reason = "No instrument is connected. Nothing written.";
  const TRestoreResult result =
      scanner ? TEepromBackup(*scanner, window.get()).RestoreFromFile(*file, reason) : TRestoreResult::Refused;
  window.reset();
  switch (result) {
    case TRestoreResult::Written:
      ShowOperatorMessageBox("Success",
                             "Factory Calibration Data is successfully written to EEPROM.\nRestart the Analyzer.",
                             TMessageIcon::Information);
      break;
    case TRestoreResult::Failed:
      ShowOperatorMessageBox("Error", "EEPROM write Error. Factory Calibration Data is probably lost.",
                             TMessageIcon::Warning);
      break;
    case TRestoreResult::Refused:
      if (!reason.empty()) ShowOperatorMessageBox("Error", reason, TMessageIcon::Warning);
      break;
  }
}
