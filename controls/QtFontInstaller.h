#pragma once
// The private fonts as application fonts of the Qt program.

#include <QFont>

#include "core/FontInstaller.h"

class TQtFontInstaller : public IFontInstaller {
 public:
  int InstallFont(const std::string& name, std::string_view bytes) override;
  void RemoveFont(int handle) override;
};

// "Kvezo Tahoma" at 11 pixels: the font of the forms, and so of menus and message boxes,
// which then draw "`" and "@" as the keys do.
QFont ProgramFont();

// Makes ProgramFont the application's default font.
void UseProgramFont();
