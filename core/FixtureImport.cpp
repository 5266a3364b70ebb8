/*
 * Takes a chosen fixture file into the program's folder, and guards files that a fixture network
 * reads. The import holds the whole file in memory, compares it with the target and passes the
 * result to the callback; writing comes last, so an exception on the way leaves the target
 * untouched. The two guards change nothing themselves: a caller runs one before its own write or
 * removal, and a normal return means go ahead.
 */
#include "core/FixtureImport.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"

std::string ImportFixtureFile(const std::string& chosenPath,
                              const std::function<void(const TFixtureFile& file)>& take) {
  namespace fs = std::filesystem;
  TFixtureFile file;
  file.ChosenPath = chosenPath;
  file.BareName = fs::path(chosenPath).filename().string();
  std::error_code error;
  // A path ending in a slash, such as "nets/", has an empty file name. Folders are caught here
  // because ReadFileBytes gives nothing for them, which would be reported as a missing file.
  if (file.BareName.empty() || file.BareName == "." || file.BareName == ".." || fs::is_directory(chosenPath, error))
    ThrowFileError(TFileStep::Open, chosenPath, EISDIR);
  std::optional<std::string> bytes = ReadFileBytes(chosenPath, MaxTouchstoneFileBytes);
  if (!bytes) ThrowFileMissing(chosenPath);
  file.Bytes = std::move(*bytes);
  // Made without its folder: a refused file leaves no trace, not even an empty folder.
  file.Target = MakeS2PPath(file.BareName, false);
  // Compared as files, never as texts: the same file under another spelling would
  // otherwise be read and written onto itself.
  const bool inPlace = fs::equivalent(chosenPath, file.Target, error);
  bool same = false;  // the target holds these bytes already
  if (!inPlace) {
    try {
      if (const std::optional<std::string> there = ReadFileBytes(file.Target, MaxTouchstoneFileBytes)) {
        same = *there == file.Bytes;
        file.ReplacesOther = !same;
      }
    } catch (const EFileError&) {
      file.ReplacesOther = true;  // there but unreadable: another file all the same
    }
  }
  // Called after the comparison, so that `take` can act on ReplacesOther, for instance by throwing
  // to keep the old network.
  if (take) take(file);
  if (!inPlace && !same) SaveFileBytes(MakeS2PPath(file.BareName, true), file.Bytes);
  return file.BareName;
}

namespace {

std::string UsedNetworkReason(const std::string& reader) {
  return std::string(LangText("it holds the fixture network that ", "в нём цепь, которую использует ")) + reader;
}

}  // namespace

void RefuseSaveOverFixtureFile(const std::string& path, const std::function<std::string()>& user,
                               const std::function<std::string()>& bytes) {
  const std::string reader = user ? user() : std::string();
  if (reader.empty()) return;
  try {
    const std::optional<std::string> there = ReadFileBytes(path, MaxTouchstoneFileBytes);
    // Without `bytes` the new content is unknown, so any file that is there is refused.
    if (!there || (bytes && *there == bytes())) return;
  } catch (const EFileError&) {
    // There but unreadable: other bytes all the same.
  }
  // Thrown outside the try block: ESaveRefused is an EFileError, and the handler above would
  // swallow it.
  throw ESaveRefused(std::string(LangText("Cannot write file", "Не удалось записать файл")) + " " +
                         QuotedUserText(path) + ": " + UsedNetworkReason(reader) +
                         LangText(" uses; save under another name", "; сохраните под другим именем"),
                     path, EBUSY);
}

void RefuseDeleteOfFixtureFile(const std::string& path, const std::function<std::string()>& user) {
  const std::string reader = user ? user() : std::string();
  if (reader.empty()) return;
  std::error_code error;
  // symlink_status does not follow links, so a link whose destination is gone still counts as
  // there.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return;
  throw ESaveRefused(std::string(LangText("Cannot delete file", "Не удалось удалить файл")) + " " +
                         QuotedUserText(path) + ": " + UsedNetworkReason(reader) +
                         LangText(" uses; it was not deleted", "; он не удалён"),
                     path, EBUSY);
}
