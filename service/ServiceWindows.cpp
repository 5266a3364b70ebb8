/*
 * Registers a factory that makes a new EEPROM form launcher per call.
 */
#include "service/ServiceWindows.h"

#include <memory>

#include "service/EEPROMForm.h"
#include "ui/EEPROMForm.h"

void InstallServiceWindows() {
  SetEEPROMFormFactory([] { return std::make_unique<TEEPROMFormLauncher>(); });
}
