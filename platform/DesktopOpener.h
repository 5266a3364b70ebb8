#pragma once
// Opening a file in the program the desktop associates with its type, as the operator's
// file manager does. The path is handed over as a file, never through a shell command
// line, so no character of a name has a meaning of its own.

#include <string>

#include "core/AppContext.h"

class IDesktopOpener {
 public:
  virtual ~IDesktopOpener() = default;
  // Throws std::runtime_error naming the path when the desktop cannot open it.
  virtual void OpenFile(const std::string& path) = 0;
};

inline constexpr TModuleRef<IDesktopOpener> DesktopOpener{};
