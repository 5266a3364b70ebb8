#pragma once
// What the service page's "EEPROM..." key opens: the form the service tools install at
// start, or a stand-in that opens nothing where they are not linked (the widget suites).

#include <functional>
#include <memory>

#include "ui/model/keys/KeyContext.h"

class TEEPROMFormStandIn : public IKeyEEPROMForm {
 public:
  void ShowModal() override {}
};

using TEEPROMFormFactory = std::function<std::unique_ptr<IKeyEEPROMForm>()>;
// Installed once before the main window is made; an empty one brings the stand-in back.
void SetEEPROMFormFactory(TEEPROMFormFactory factory);
// The installed form, else the stand-in.
std::unique_ptr<IKeyEEPROMForm> MakeEEPROMForm();
