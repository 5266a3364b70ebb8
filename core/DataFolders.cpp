/*
 * Settles where the program's files live and builds their paths. GatherDataRootFacts reads the
 * environment, the volume labels and the mount table; ChooseDataRoot ranks what was found without
 * touching the system; GetDataRoot joins the two on first use and keeps the answer in ChosenRoot.
 * The folder getters append fixed names to that root, and the path makers reach a getter through
 * MakePath. Call SetDataRoot before the first getter if the whole run is to use one root, since
 * texts already handed out do not follow a later change.
 */
#include "core/DataFolders.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "core/FileIO.h"

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string path) {
  // An empty text becomes "/", the top of the file system, so ChooseDataRoot tests its first three
  // candidates for empty before calling this.
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Mount tables escape blanks, tabs, newlines and backslashes as three octal digits.
std::string DecodeMountText(const std::string& text) {
  const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) &&
        isOctal(text[i + 2]) && isOctal(text[i + 3])) {
      // The text \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three octal
      // digits after it is copied as it stands.
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result, hence the free below. Failure gives an
  // empty text, which cannot equal the non-empty device path that FindMountPoint compares it with.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return "";
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// The link of the labelled volume, found by listing the folder so that only the exact
// name matches whatever the file system's rules on letter case.
std::string FindLabelLink(const std::string& labelFolder) {
  DIR* dir = ::opendir(labelFolder.c_str());
  if (!dir) return "";
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string(entry->d_name) == DataVolumeLabel) {
      found = WithSlash(labelFolder) + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Guards ChosenRoot. It is not recursive, so nothing called while it is held, GatherDataRootFacts
// included, may call GetDataRoot.
std::mutex RootMutex;
std::optional<std::string> ChosenRoot;

std::string SubFolder(const std::string& parent, const char* name, bool Create) {
  const std::string folder = parent + name;
  if (Create) MakeFolder(folder, true);
  return folder + "/";
}

std::string DataFolder(const char* name, bool Create) {
  return SubFolder(GetDataRoot(), name, Create);
}

std::string MakePath(const std::string& Name, bool ForWrite, const char* ext,
                     std::string (*folderGetter)(bool)) {
  std::string path = Name;
  AddDefaultExt(path, ext);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    // The name "a" with ".sta" becomes State/a.sta below the root. ForWrite doubles as the
    // getter's Create, so a read does not make the subfolder. An empty Name gets no extension and
    // yields the bare folder text.
    path = folderGetter(ForWrite) + path;
  } else if (ForWrite) {
    MakeFolder(path.substr(0, slash + 1), true);
  }
  return path;
}

}  // namespace

std::string UserDataHome() {
  const std::string xdg = EnvText("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset, because its meaning would shift with the working
  // folder.
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = EnvText("HOME");
  if (home.empty()) {
    // Without HOME the account's password entry supplies the home folder; if that fails too, the
    // result is /.local/share.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return WithSlash(home) + ".local/share";
}

std::string ChooseDataRoot(const TDataRootFacts& facts) {
  if (!facts.ExplicitRoot.empty()) return WithSlash(facts.ExplicitRoot);
  if (!facts.VolumeMountPoint.empty()) return WithSlash(facts.VolumeMountPoint);
  if (!facts.ExeFolder.empty() && facts.ExeFolderWritable) return WithSlash(facts.ExeFolder);
  return WithSlash(facts.UserDataHome) + "MERVAK/Kvezo/";
}

std::string FindMountPoint(const std::string& mountInfo, const std::string& devicePath,
                           std::string (*resolve)(const std::string&)) {
  if (devicePath.empty()) return "";
  std::string partMount;
  std::istringstream lines(mountInfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // id parent major:minor root mount-point options [optional fields] - type source ...
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // In "36 35 98:0 / /mnt/d rw master:1 - ext4 /dev/sdb1 rw" the dash is field 7 and the source
    // field 9. The search starts at 6 because the optional fields vary in number; a line too short
    // to hold a source is skipped.
    if (fields.size() < 6 || dash + 2 >= fields.size()) continue;
    const std::string source = DecodeMountText(fields[dash + 2]);
    // Only sources starting with "/" are resolved: a bare name such as tmpfs would be looked up
    // relative to the working folder.
    const bool matches =
        source == devicePath || (resolve && source.front() == '/' && resolve(source) == devicePath);
    if (!matches) continue;
    const std::string mountPoint = DecodeMountText(fields[4]);
    // Field 3 is the part of the volume that is mounted. "/" means the whole and ends the search;
    // otherwise the first partial mount is remembered in case no whole one follows.
    if (fields[3] == "/") return mountPoint;
    if (partMount.empty()) partMount = mountPoint;
  }
  return partMount;
}

TDataRootFacts GatherDataRootFacts(const TDataRootSources& sources) {
  TDataRootFacts facts;
  facts.ExplicitRoot = EnvText("KVEZO_DATA_ROOT");
  const std::string link = FindLabelLink(sources.LabelFolder);
  if (!link.empty()) {
    const std::string device = RealPath(link);
    std::ifstream file(sources.MountInfoFile);
    if (!device.empty() && file) {
      std::ostringstream text;
      text << file.rdbuf();
      facts.VolumeMountPoint = FindMountPoint(text.str(), device, &RealPath);
    }
  }
  facts.ExeFolder = sources.ExeFolder.empty() ? GetExeFolder() : WithSlash(sources.ExeFolder);
  // The slash-ended folder itself is tested, and an unknown folder counts as not writable, so the
  // choice falls through to the user's data home.
  facts.ExeFolderWritable = !facts.ExeFolder.empty() && ::access(facts.ExeFolder.c_str(), W_OK) == 0;
  facts.UserDataHome = UserDataHome();
  return facts;
}

std::string GetDataRoot() {
  // Held through the whole choice, so threads arriving together agree on one root. The return
  // value is a copy and stays valid after a reset.
  std::lock_guard lock(RootMutex);
  if (!ChosenRoot) {
    const TDataRootFacts facts = GatherDataRootFacts();
    ChosenRoot = ChooseDataRoot(facts);
    std::error_code ec;
    // Passing ec keeps a failure from throwing; the root is kept even if it could not be made.
    fs::create_directories(*ChosenRoot, ec);
  }
  return *ChosenRoot;
}

void SetDataRoot(const std::string& root) {
  std::lock_guard lock(RootMutex);
  // Unlike the first GetDataRoot, this does not make the folder.
  ChosenRoot = WithSlash(root);
}

void ResetDataRoot() {
  std::lock_guard lock(RootMutex);
  ChosenRoot.reset();
}

std::string GetExeFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return WithSlash(exe.parent_path().string());
}

std::string GetCsvFolder(bool Create) { return DataFolder("CSV", Create); }
std::string GetSegmentFolder(bool Create) { return DataFolder("Segment", Create); }
std::string GetLimitFolder(bool Create) { return DataFolder("Limit", Create); }
std::string GetStateFolder(bool Create) { return DataFolder("State", Create); }
std::string GetFixtureSimFolder(bool Create) { return DataFolder("FixtureSim", Create); }
std::string GetCalKitFolder(bool Create) { return DataFolder("CalKit", Create); }
std::string GetSystemFolder(bool Create) { return DataFolder("System", Create); }
std::string GetFontFolder(bool Create) { return SubFolder(GetSystemFolder(Create), "Font", Create); }
std::string GetBackupFolder(bool Create) {
  return SubFolder(GetSystemFolder(Create), "Backup", Create);
}
std::string GetPerformanceTestFolder(bool Create) { return DataFolder("PerformanceTest", Create); }
std::string GetImageFolder(bool Create) { return DataFolder("Image", Create); }

void SweepDataFolders() {
  // Passing false keeps the getters from making subfolders just to sweep them, though the first
  // call may still choose and make the root.
  for (auto folder : {&GetCsvFolder, &GetSegmentFolder, &GetLimitFolder, &GetStateFolder, &GetFixtureSimFolder,
                      &GetCalKitFolder, &GetSystemFolder, &GetFontFolder, &GetBackupFolder,
                      &GetPerformanceTestFolder, &GetImageFolder})
    SweepLeftoverTemporaries(folder(false));
  SweepLeftoverTemporaries(GetDataRoot());
}

void AddDefaultExt(std::string& FileName, const std::string& Ext) {
  const size_t slash = FileName.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  // Only the file part is searched, so "run.1/data" gains the extension despite the dot in its
  // folder, while "data." and "run/" stay unchanged.
  if (start < FileName.size() && FileName.find('.', start) == std::string::npos) FileName += Ext;
}

std::string MakePerfReportPath(const std::string& Name, bool ForWrite) {
  return MakePath(Name, ForWrite, ".prf", &GetPerformanceTestFolder);
}
std::string MakeFactoryReportPath(const std::string& Name, bool ForWrite) {
  return MakePath(Name, ForWrite, ".fct", &GetPerformanceTestFolder);
}
std::string MakeStatePath(const std::string& Name, bool ForWrite) {
  return MakePath(Name, ForWrite, ".sta", &GetStateFolder);
}
std::string MakeS2PPath(const std::string& Name, bool ForWrite) {
  return MakePath(Name, ForWrite, ".s2p", &GetFixtureSimFolder);
}
std::string MakeImagePath(const std::string& Name, bool ForWrite) {
  return MakePath(Name, ForWrite, ".bmp", &GetImageFolder);
}

// rmdir itself refuses a folder with entries, so no separate emptiness test can go stale. A
// missing folder also gives false.
bool RemoveFolderIfEmpty(const std::string& folder) { return ::rmdir(folder.c_str()) == 0; }
