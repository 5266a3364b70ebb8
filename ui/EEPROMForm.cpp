#include "ui/EEPROMForm.h"

#include <utility>

namespace {
TEEPROMFormFactory& InstalledEEPROMFormFactory() {
  static TEEPROMFormFactory factory;
  return factory;
}
}  // namespace

void SetEEPROMFormFactory(TEEPROMFormFactory factory) { InstalledEEPROMFormFactory() = std::move(factory); }

std::unique_ptr<IKeyEEPROMForm> MakeEEPROMForm() {
  if (const TEEPROMFormFactory& factory = InstalledEEPROMFormFactory()) {
    if (std::unique_ptr<IKeyEEPROMForm> form = factory()) return form;
  }
  return std::make_unique<TEEPROMFormStandIn>();
}
