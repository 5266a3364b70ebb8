#include "ui/DesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>
#include <stdexcept>

#include "core/Lang.h"

void TQtDesktopOpener::OpenFile(const std::string& path) {
  // A file URL, never a command line: "$$" and every other character stay literal.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
    throw std::runtime_error(std::string(LangText("Cannot open the file in its viewer: ",
                                                  "Не удалось открыть файл в программе просмотра: ")) +
                             path);
  }
}
