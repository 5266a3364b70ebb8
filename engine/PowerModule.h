#pragma once
// The source power module as the sweep plan sees it: the upper frequency of the factory
// calibration, which may lie above the model's own maximum and then widens the range.

#include "core/AppContext.h"

class TPowerModule {
 public:
  virtual ~TPowerModule() = default;

  // Hz. Read at every use, so a new value from the instrument takes effect at once.
  double MaxCalFrequency = 3.2e9;
};

inline constexpr TModuleRef<TPowerModule> PowerModule{};
