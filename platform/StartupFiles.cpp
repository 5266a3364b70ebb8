#include "platform/StartupFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <system_error>

#include "core/AppContext.h"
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
constexpr std::string_view NoticeTopicPrefix = "startup-file:";

std::string NoticeTopic(const std::string& path) { return std::string(NoticeTopicPrefix) + KeyOf(path); }

}  // namespace

namespace {

std::unique_ptr<TFastIni> ReadStartupFileOfSections(const std::string& path, std::uint64_t maxBytes,
                                                    std::string_view section,
                                                    std::span<const std::string_view> anyOf) {
  if (StartupFileRefused(path)) return nullptr;
  std::unique_ptr<TFastIni> ini;
  try {
    if (!section.empty()) return LoadNamedFile(path, maxBytes, section, TNamedEmpty::IsEmptyTable);
    // A file of several modules' sections, each of which may be missing: judged whole
    // only by its lines.
    ini = std::make_unique<TFastIni>(path, TIniOpen::Load, maxBytes);
    if (!ini->FileFound()) return nullptr;
    if (ini->FileCutInALine()) RefuseFileCutInALine(path);
    // Read as a file of none of its sections, another kind of file (a state, a table, a
    // Touchstone file copied over it) would be taken without a word and rewritten at the end.
    if (!anyOf.empty() && !ini->FileBlank() &&
        std::none_of(anyOf.begin(), anyOf.end(), [&ini](std::string_view s) { return ini->SectionExists(s); })) {
      std::string names;
      for (std::string_view s : anyOf) names += (names.empty() ? "[" : ", [") + std::string(s) + "]";
      RefuseNamedFile(path, std::string(LangText("it holds none of its sections", "в нём нет ни одного из его разделов")) +
                                " " + names);
    }
  } catch (const EFileMissing&) {
    return nullptr;
  } catch (const EFileError& e) {
    RefuseStartupFile(path, e.what());
    return nullptr;
  }
  return ini;
}

}  // namespace

std::unique_ptr<TFastIni> ReadStartupFile(const std::string& path, std::uint64_t maxBytes,
                                          std::string_view section) {
  return ReadStartupFileOfSections(path, maxBytes, section, {});
}

std::unique_ptr<TFastIni> ReadSetupFile(const std::string& path, std::uint64_t maxBytes) {
  return ReadStartupFileOfSections(path, maxBytes, {}, SetupFileSections);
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

bool IsStartupFileNoticeTopic(const std::string& topic) { return topic.starts_with(NoticeTopicPrefix); }

bool StartupFileRefused(const std::string& path) {
  TRefusals& r = Refusals();
  const std::lock_guard<std::mutex> hold(r.Lock);
  return r.Refused.count(KeyOf(path)) != 0;
}

namespace {

// The test seam at a step, or 0.
int InjectedFault(TFileStep step, const std::string& path) {
  const TFileFaults* faults = TAppContext::Instance().Get<TFileFaults>();
  return faults && faults->Inject ? faults->Inject(step, path) : 0;
}

// Moves `from` to `to` unless something is at `to`: 0, or the errno value (EEXIST when
// taken). A hard link first, then the old name removed: link() never replaces a file. Where
// the file system has no hard links (FAT, SMB) or does not give one (protected hard links
// on a file of another owner), a rename told never to replace; where that flag is not
// known either, a plain rename after a look that the name is free.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  const int fault = InjectedFault(TFileStep::Link, to);
  if ((fault == 0 ? ::link(from.c_str(), to.c_str()) : (errno = fault, -1)) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    const int cause = errno;
    ::unlink(to.c_str());
    return cause;
  }
  if (errno == EEXIST) return EEXIST;
  const int renameFault = InjectedFault(TFileStep::Rename, to);
  if ((renameFault == 0 ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                        : (errno = renameFault, -1)) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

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
  // Nothing is replaced, so an earlier refused file kept beside this one stays as it is.
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = path + ".refused" + (n == 1 ? std::string() : "." + std::to_string(n));
    const int cause = MoveWithoutReplacing(path, aside);
    if (cause == EEXIST) continue;
    if (cause != 0) ThrowFileError(TFileStep::Rename, path, cause);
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
