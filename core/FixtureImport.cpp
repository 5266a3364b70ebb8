#include "core/FixtureImport.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"

std::string ImportFixtureFile(const std::string& chosenPath) {
  namespace fs = std::filesystem;
  const std::string bareName = fs::path(chosenPath).filename().string();
  std::error_code error;
  if (bareName.empty() || bareName == "." || bareName == ".." || fs::is_directory(chosenPath, error)) {
    ThrowFileError(TFileStep::Open, chosenPath, EISDIR);
  }
  const std::string target = MakeS2PPath(bareName, true);
  // Compared as files, never as texts: the same file under another spelling would
  // otherwise be read and written onto itself.
  if (fs::equivalent(chosenPath, target, error)) return bareName;
  const std::optional<std::string> bytes = ReadFileBytes(chosenPath, MaxTouchstoneFileBytes);
  if (!bytes) ThrowFileError(TFileStep::Open, chosenPath, ENOENT);
  SaveFileBytes(target, *bytes);
  return bareName;
}
