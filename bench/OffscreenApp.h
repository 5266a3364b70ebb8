#pragma once
// The Qt application of a bench program on the offscreen platform, made on the first call
// (true then, false after). It lives until the process ends: destroying it among the
// other statics at exit would outlive the font database it uses.

#include <QByteArray>
#include <QFontDatabase>
#include <QString>
#include <string>

template <class TApp>
bool MakeOffscreenApp(const char* programName) {
  static TApp* app = nullptr;
  if (app != nullptr) return false;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  app = new TApp(argc, argv);
  return true;
}

// The program's own faces from the resources folder, as the graphs are measured in them.
inline void AddBenchFonts(const char* folder) {
  for (const char* file : {"KvezoTahoma.ttf", "KvezoLucida.ttf"})
    QFontDatabase::addApplicationFont(QString::fromUtf8(folder) + "/" + file);
}
