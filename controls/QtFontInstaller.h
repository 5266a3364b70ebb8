#pragma once
// The private fonts as application fonts of the Qt program.

#include <QFont>
#include <functional>
#include <utility>

#include "core/FontInstaller.h"

class TQtFontInstaller : public IFontInstaller {
 public:
  // `beforeFirstFont` runs once, before the first font is added (the program waits there
  // for the font system's warm-up).
  explicit TQtFontInstaller(std::function<void()> beforeFirstFont = {}) : BeforeFirstFont(std::move(beforeFirstFont)) {}
  int InstallFont(const std::string& name, std::string_view bytes) override;
  void RemoveFont(int handle) override;

 private:
  std::function<void()> BeforeFirstFont;
};

// "Kvezo Tahoma" at 11 pixels: the font of the forms, and so of menus and message boxes,
// which then draw "`" and "@" as the keys do.
QFont ProgramFont();

// Makes ProgramFont the application's default font.
void UseProgramFont();
