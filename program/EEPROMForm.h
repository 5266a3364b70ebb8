#pragma once
// What the service page's "EEPROM..." key opens: the EEPROM dialog of the service tools,
// made for one showing with the program's file dialogs, the main window's file-dialog
// bracket and the backup window, shown through the modal runner and freed when it closes.

#include "ui/model/keys/KeyContext.h"

class TEEPROMFormLauncher : public IKeyEEPROMForm {
 public:
  void ShowModal() override;
};
