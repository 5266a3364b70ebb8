#pragma once
// What the service page's "EEPROM..." key opens. The form itself comes with the EEPROM
// identity and backup tools; until then the key opens nothing.

#include "ui/model/keys/KeyContext.h"

class TEEPROMFormStandIn : public IKeyEEPROMForm {
 public:
  void ShowModal() override {}
};
