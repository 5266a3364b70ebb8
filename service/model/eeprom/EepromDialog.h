#pragma once
// The EEPROM dialog's model: the identity controls (model item and serial), the pattern
// test's result, button and progress, and the backup buttons' work. The window shows these
// fields and passes the operator's edits and clicks in; it refreshes itself on OnChange.
// Boxes go through the operator notifier, file dialogs through the dialog service inside
// the host's file-dialog bracket, the backup progress to a window the factory makes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/model/eeprom/EepromIdentity.h"
#include "service/model/eeprom/EepromWriter.h"
#include "ui/model/softkeys/SoftKeyTable.h"

class IKeyFileDialogs;
class IServiceHost;
class TScanner;

// The services' file-dialog bracket of a service host.
std::function<void()> BeforeFileDialogOf(IServiceHost& host);
std::function<void(PageId page)> AfterFileDialogOf(IServiceHost& host);

// The backup file dialogs' filter.
inline constexpr const char* EepromBackupFilter = "EEPROM Backup (*.bin)|*.bin|All files (*.*)|*.*";

// The serial as the default file names use it: trimmed, padded on the left with "0" to 8.
std::string PaddedSerialText(const std::string& text);

class TEEPROMModel {
 public:
  struct TServices {
    IKeyFileDialogs* FileDialogs = nullptr;
    // The main window's bracket around every file dialog; either may be empty.
    std::function<void()> BeforeFileDialog;
    std::function<void(PageId page)> AfterFileDialog;
    // The backup window for one operation; null: no window.
    std::function<std::unique_ptr<IEepromProgress>()> MakeProgress;
  };
  explicit TEEPROMModel(TServices services);

  static constexpr int SerialMaxLength = 8;

  // --- The controls' state.
  int Item = 2;  // -1: none selected
  std::string Serial = "00000000";
  std::string LinearTest = "?";
  bool StartEnabled = true;
  int TestPosition = 0;
  // Set when the dialog closes; a running test stops at its next chunk.
  int ModalResult = 0;
  // After the fields changed.
  std::function<void()> OnChange;

  // The operator's edits: an item outside the list selects none; the serial keeps its
  // first 8 characters.
  void SetItem(int item);
  void SetSerial(const std::string& text);

  // The dialog is made: the identity into the controls, the test's result "?".
  void FormCreate();
  // The record into the controls; a short read selects no item and empties the serial.
  void ReadIdentity();
  // The record from the controls, written and read back; a refusal or a record that did not
  // take is told ("EEPROM Write Error!" for the latter). True when it took.
  bool WriteIdentity();
  // The pattern test over from .. to - 1 after its snapshot, its progress in TestPosition;
  // false too when the snapshot refused it.
  bool TestRange(std::uint32_t from, std::uint32_t to);

  void btWriteClick();
  void btStartTestClick();
  void btSaveBackupClick();
  void btLoadBackupClick();

 private:
  TScanner* CurrentScanner() const;
  void Changed();
  bool RunPatternTest(TEepromWriter& writer, std::uint32_t from, std::uint32_t to);
  std::optional<std::string> ChooseBackupFile(bool save);

  TServices Services;
  // The record as last read in full; what a write with no item selected keeps.
  std::optional<TIdentityRecord> LastRecord;
};
