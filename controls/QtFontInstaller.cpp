#include "controls/QtFontInstaller.h"

#include <QApplication>
#include <QByteArray>
#include <QFontDatabase>

int TQtFontInstaller::InstallFont(const std::string&, std::string_view bytes) {
  return QFontDatabase::addApplicationFontFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TQtFontInstaller::RemoveFont(int handle) { QFontDatabase::removeApplicationFont(handle); }

QFont ProgramFont() {
  QFont font(QStringLiteral("Kvezo Tahoma"));
  font.setPixelSize(11);
  return font;
}

void UseProgramFont() { QApplication::setFont(ProgramFont()); }
