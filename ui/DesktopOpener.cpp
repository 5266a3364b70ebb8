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
  std::string type = QString::fromStdString(file.extension().string()).mid(1).toUpper().toStdString();
  if (type.empty()) type = file.filename().string();
  // The operator has to find the file without the viewer: the whole path, on a line of its
  // own so that a break the box makes in the reason never splits it.
  return UsesEnglish() ? "No program for " + type + " files: saved as\n" + path
                       : "Нет программы для файлов " + type + ": сохранено в\n" + path;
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
