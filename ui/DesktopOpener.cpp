#include "ui/DesktopOpener.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <stdexcept>

#include "core/Lang.h"
#include "platform/ChildProcess.h"

std::string NoViewerMessage(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  std::string type = QString::fromStdString(file.extension().string()).mid(1).toUpper().toStdString();
  if (type.empty()) type = name;
  // Short enough for one line in a message box: a long path would be wrapped, and then
  // at its "$$". The file sits where the program saves it; its name is enough.
  return UsesEnglish() ? "No program for " + type + " files: saved as " + name
                       : "Нет программы для файлов " + type + ": сохранено в " + name;
}

void TQtDesktopOpener::OpenFile(const std::string& path) {
  // A file URL, never a command line: "$$" and every other character stay literal.
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
  if (!(OpenUrl ? OpenUrl(url) : Open(url))) throw std::runtime_error(NoViewerMessage(path));
}

bool TQtDesktopOpener::Open(const QUrl& url) const {
  // The launcher is started here rather than by Qt's services, which would hand it the
  // variables the program set for itself alone (platform/base/ChildEnvironment.h). The
  // file goes as one argument of its own: no shell reads it.
  const std::string launcher =
      Launcher.empty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")).toStdString() : Launcher;
  if (launcher.empty()) return QDesktopServices::openUrl(url);
  return StartDetachedProcess(launcher, {url.toLocalFile().toStdString()});
}
