#include "platform/StartupFiles.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "platform/OperatorNotifier.h"

namespace {

// Compared by their spelling made plain: the modules sharing a file build its path alike.
std::string KeyOf(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

struct TRefusals {
  std::mutex Lock;
  std::set<std::string> Refused;
};

TRefusals& Refusals() {
  static TRefusals refusals;
  return refusals;
}

// Each refused file has its own notice: several refused at one start are each named, and
// a second reader of the same file replaces its notice rather than adding one.
std::string NoticeTopic(const std::string& path) { return "startup-file:" + KeyOf(path); }

}  // namespace

std::unique_ptr<TFastIni> ReadStartupFile(const std::string& path, std::uint64_t maxBytes,
                                          std::string_view section) {
  if (StartupFileRefused(path)) return nullptr;
  std::unique_ptr<TFastIni> ini;
  try {
    if (!section.empty()) return LoadNamedFile(path, maxBytes, section, TNamedEmpty::IsEmptyTable);
    // A file of several modules' sections, each of which may be missing: judged whole
    // only by its lines.
    ini = std::make_unique<TFastIni>(path, TIniOpen::Load, maxBytes);
    if (!ini->FileFound()) return nullptr;
    if (ini->FileCutInALine()) RefuseFileCutInALine(path);
  } catch (const EFileMissing&) {
    return nullptr;
  } catch (const EFileError& e) {
    RefuseStartupFile(path, e.what());
    return nullptr;
  }
  return ini;
}

void RefuseStartupFile(const std::string& path, const std::string& text) {
  {
    TRefusals& r = Refusals();
    const std::lock_guard<std::mutex> hold(r.Lock);
    r.Refused.insert(KeyOf(path));
  }
  // Said what happens to the file, too: the operator decides whether to mend it.
  ShowOperatorNotice(NoticeTopic(path),
                     text + ".\n" +
                         LangText("The program works without it and leaves the file as it is.",
                                  "Программа работает без него и оставляет файл как есть."));
}

bool StartupFileRefused(const std::string& path) {
  TRefusals& r = Refusals();
  const std::lock_guard<std::mutex> hold(r.Lock);
  return r.Refused.count(KeyOf(path)) != 0;
}

void KeepRefusedFileAside(const std::string& path) {
  const std::string key = KeyOf(path);
  TRefusals& r = Refusals();
  const std::lock_guard<std::mutex> hold(r.Lock);
  if (r.Refused.count(key) == 0) return;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    r.Refused.erase(key);
    return;
  }
  // A hard link made first, then the old name removed: link() never replaces a file, so
  // an earlier refused file kept beside this one stays as it is.
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = path + ".refused" + (n == 1 ? std::string() : "." + std::to_string(n));
    if (::link(path.c_str(), aside.c_str()) != 0) {
      if (errno == EEXIST) continue;
      ThrowFileError(TFileStep::Rename, path, errno);
    }
    if (::unlink(path.c_str()) != 0) {
      const int cause = errno;
      ::unlink(aside.c_str());
      ThrowFileError(TFileStep::Rename, path, cause);
    }
    r.Refused.erase(key);
    CloseOperatorNotices(NoticeTopic(path));
    return;
  }
  ThrowFileError(TFileStep::Rename, path, EEXIST);
}

TStrings SettingsWritten(const std::function<void(TCustomIniFile* ini)>& write) {
  TFastIni ini("");
  write(&ini);
  return ini.GetStrings();
}

void ForgetRefusedStartupFiles() {
  TRefusals& r = Refusals();
  const std::lock_guard<std::mutex> hold(r.Lock);
  r.Refused.clear();
}
