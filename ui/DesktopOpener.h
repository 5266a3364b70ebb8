#pragma once
// The desktop opener of the program: the desktop's services open a file URL.

#include "platform/DesktopOpener.h"

class TQtDesktopOpener : public IDesktopOpener {
 public:
  void OpenFile(const std::string& path) override;
};
