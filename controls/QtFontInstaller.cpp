#include "controls/QtFontInstaller.h"

#include <QApplication>
#include <QByteArray>
#include <QFontDatabase>
#include <utility>

int TQtFontInstaller::InstallFont(const std::string&, std::string_view bytes) {
  if (BeforeFirstFont) std::exchange(BeforeFirstFont, nullptr)();
  // The bytes are the program's own resources, which live as long as the program: Qt reads
  // them where they are, without a copy of every font at start.
  return QFontDatabase::addApplicationFontFromData(
      QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TQtFontInstaller::RemoveFont(int handle) { QFontDatabase::removeApplicationFont(handle); }

QFont ProgramFont() {
  QFont font(QStringLiteral("Kvezo Tahoma"));
  font.setPixelSize(11);
  return font;
}

void UseProgramFont() { QApplication::setFont(ProgramFont()); }
