#pragma once
// Qt's own texts in the interface language: the file dialogs' labels and buttons, the
// standard buttons of message boxes and the system print dialog come from Qt, not from
// the program's table, and read Russian only through Qt's own translation file.

#include <QString>
#include <QTranslator>

class TQtTranslation {
 public:
  TQtTranslation() = default;
  // Takes the translation off the application again.
  ~TQtTranslation();
  TQtTranslation(const TQtTranslation&) = delete;
  TQtTranslation& operator=(const TQtTranslation&) = delete;

  // Loads Qt's Russian file ("qtbase_ru.qm") from `folder` and installs it on the
  // application. False when there is no such file or it does not load: Qt's texts then
  // stay English, and that is no error for the operator.
  bool InstallRussian(const QString& folder = DefaultFolder());
  bool Installed() const { return FInstalled; }

  // Where the system keeps Qt's translations.
  static QString DefaultFolder();

 private:
  QTranslator FTranslator;
  bool FInstalled = false;
};
