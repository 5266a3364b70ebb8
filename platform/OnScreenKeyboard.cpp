/*
 * Runs the configured keyboard as a single child process, tracked by a process object that is kept
 * only after a successful start. Show and Toggle ask IsRunning first, so a keyboard the operator
 * closed by hand can be started again. The free functions share one installed object, which reads
 * the setting once, when it is made.
 */
#include "platform/OnScreenKeyboard.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/Lang.h"
#include "platform/ChildProcess.h"
#include "platform/base/SettingsStore.h"

namespace {

// How long a keyboard gets to start, and to end after being asked, before we give up on
// it or kill it.
constexpr int StartWaitMs = 5000;
constexpr int EndWaitMs = 3000;

// A name with a slash, such as "bin/kbd", is a path taken against the working directory; "onboard"
// is looked up on PATH. Empty means nothing to start.
QString FindProgram(const std::string& program) {
  if (program.empty()) return {};
  const QString name = QString::fromStdString(program);
  if (name.contains('/')) {
    const QFileInfo file(name);
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(name);
}

TOnScreenKeyboard& InstalledKeyboard() {
  if (!OnScreenKeyboard) {
    TAppContext::Instance().Install(std::make_unique<TOnScreenKeyboard>(OnScreenKeyboardProgram()));
  }
  return *OnScreenKeyboard;
}

}  // namespace

struct TOnScreenKeyboard::TProcess {
  QProcess Process;
};

TOnScreenKeyboard::TOnScreenKeyboard(std::string program) : Program(std::move(program)) {}

TOnScreenKeyboard::~TOnScreenKeyboard() { Close(); }

bool TOnScreenKeyboard::IsRunning() {
  if (!Process) return false;
  Process->Process.waitForFinished(0);  // notices an end without an event loop
  return Process->Process.state() != QProcess::NotRunning;
}

void TOnScreenKeyboard::Show() {
  if (IsRunning()) return;
  Process.reset();
  const QString path = FindProgram(Program);
  if (path.isEmpty()) return;
  auto started = std::make_unique<TProcess>();
  started->Process.setProcessChannelMode(QProcess::ForwardedChannels);
  started->Process.setStandardInputFile(QProcess::nullDevice());
  UseChildEnvironment(started->Process);
  started->Process.start(path, {});
  // On a failed start the local object is destroyed and Process stays null, so the next Show tries
  // afresh.
  if (!started->Process.waitForStarted(StartWaitMs)) return;
  Process = std::move(started);
}

void TOnScreenKeyboard::Close() {
  if (!Process) return;
  QProcess& process = Process->Process;
  if (process.state() != QProcess::NotRunning) {
    // A keyboard may ignore terminate but not kill; the second wait collects the killed process.
    // Together they can block the caller for up to 3000 + 3000 ms.
    process.terminate();
    if (!process.waitForFinished(EndWaitMs)) {
      process.kill();
      process.waitForFinished(EndWaitMs);
    }
  }
  Process.reset();
}

void TOnScreenKeyboard::Toggle() {
  if (IsRunning()) {
    Close();
  } else {
    Show();
  }
}

std::string OnScreenKeyboardProgram() {
  std::string program = "onboard";
  if (Settings) {
    Settings->ReadString(TSettingsScope::User, TLang::GetRegistryKey(), "OnScreenKeyboard", program);
  }
  return program;
}

void ShowOnScreenKeyboard() { InstalledKeyboard().Show(); }
void CloseOnScreenKeyboard() { InstalledKeyboard().Close(); }
void ToggleOnScreenKeyboard() { InstalledKeyboard().Toggle(); }
