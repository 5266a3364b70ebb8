#pragma once
// The desktop opener of the program: the desktop's services open a file URL.

#include <QUrl>
#include <functional>
#include <string>

#include "platform/DesktopOpener.h"

class TQtDesktopOpener : public IDesktopOpener {
 public:
  // Throws, when the desktop has no program for the file's type, a message in the
  // interface's language naming the type and, on a line of its own, the saved file's path.
  void OpenFile(const std::string& path) override;

  // How the URL is handed to the desktop; tests put a refusal here.
  std::function<bool(const QUrl& url)> OpenUrl;
  // The desktop's launcher; empty: "xdg-open" where the path has it, else Qt's services.
  std::string Launcher;

 private:
  bool Open(const QUrl& url) const;
};

// The message of a file the desktop could not open: "BMP" from "$$temp.bmp", then the path.
std::string NoViewerMessage(const std::string& path);
