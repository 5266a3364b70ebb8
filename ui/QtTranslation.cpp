/*
 * Keeps one QTranslator, installed at most once and removed on destruction.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

TQtTranslation::~TQtTranslation() {
  if (FInstalled) QCoreApplication::removeTranslator(&FTranslator);
}

bool TQtTranslation::InstallRussian(const QString& folder) {
  // Once installed, a later call changes nothing, whatever folder it names.
  if (FInstalled) return true;
  if (!FTranslator.load(QStringLiteral("qtbase_ru"), folder)) return false;
  FInstalled = QCoreApplication::installTranslator(&FTranslator);
  return FInstalled;
}

QString TQtTranslation::DefaultFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }
