/*
 * Shows the EEPROM dialog once, as a modal. The services given to the form borrow the file dialogs
 * and the dialog pointer from this stack frame, so they must not be used after runModal returns.
 */
#include "program/EEPROMForm.h"

#include <memory>

#include "service/EEPROMBackupWindow.h"
#include "service/EEPROMForm.h"
#include "ui/FileDialogs.h"
#include "ui/MainForm.h"
#include "ui/Modal.h"
#include "ui/model/Main.h"

void TEEPROMFormLauncher::ShowModal() {
  TQtFileDialogs dialogs;
  TEEPROMModel::TServices services;
  services.FileDialogs = &dialogs;
  // Main is looked up when the bracket runs; with none there, it does nothing.
  services.BeforeFileDialog = [] {
    if (TMain* main = Main.get()) main->BeforeFileDialog();
  };
  services.AfterFileDialog = [](PageId page) {
    if (TMain* main = Main.get()) main->AfterFileDialog(page);
  };
  // The backup window sits on the dialog, which exists by the time a button makes one.
  QWidget* dialog = nullptr;
  // Captured by reference because the form is made later: the pointer is null here and gets its
  // value before the modal loop runs.
  services.MakeProgress = [&dialog]() -> std::unique_ptr<IEepromProgress> {
    return std::make_unique<TEEPROM_Backup>(dialog);
  };
  TEEPROMFrm form(MainForm.get(), std::move(services));
  dialog = &form;
  runModal(form);
}
