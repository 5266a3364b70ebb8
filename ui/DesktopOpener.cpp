#include "ui/DesktopOpener.h"

#include <QDesktopServices>
#include <QString>
#include <filesystem>
#include <stdexcept>

#include "core/Lang.h"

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
  const bool opened = OpenUrl ? OpenUrl(url) : QDesktopServices::openUrl(url);
  if (!opened) throw std::runtime_error(NoViewerMessage(path));
}
