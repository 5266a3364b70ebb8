#pragma once
// The data root and its folders: every file the program keeps on its own account
// (settings, states, segment and limit files, kits, protocols, images, fonts, backups)
// lives below one root. Folder texts end with "/"; folders are made on demand only.

#include <string>

// The volume whose mount point, when mounted, becomes the data root (the instrument's
// data disk). Matched exactly, letter case included.
inline constexpr const char* DataVolumeLabel = "DORVEL_Q818_D";

// What the data root is chosen from. Empty texts mean "none".
struct TDataRootFacts {
  std::string ExplicitRoot;       // KVEZO_DATA_ROOT, or set by code
  std::string VolumeMountPoint;   // where the labelled data volume is mounted
  std::string ExeFolder;          // the program's folder
  bool ExeFolderWritable = false;
  std::string UserDataHome;       // $XDG_DATA_HOME, or ~/.local/share
};

// $XDG_DATA_HOME when set to an absolute path, else ~/.local/share; without "/".
std::string UserDataHome();

// The root by priority: explicit root, labelled volume, writable program folder, then
// "MERVAK/Kvezo/" below the user's data home. Always ends with "/".
std::string ChooseDataRoot(const TDataRootFacts& facts);

// Where the facts are read from; tests point these at temporary files.
struct TDataRootSources {
  std::string LabelFolder = "/dev/disk/by-label";
  std::string MountInfoFile = "/proc/self/mountinfo";
  std::string ExeFolder;  // empty: the folder of the running program
};

// Reads the environment (KVEZO_DATA_ROOT, XDG_DATA_HOME, HOME), the volume labels and the
// mount table. Unreadable label or mount data mean no volume.
TDataRootFacts GatherDataRootFacts(const TDataRootSources& sources = {});

// The mount point of the device `devicePath` in a mount table in the form of
// /proc/self/mountinfo (escapes decoded); a mount of the whole volume is preferred to a
// bind mount of a part of it. Empty when the device is not mounted. `resolve` turns a
// mount source into its real path (symbolic links followed); sources are matched as
// written and as resolved.
std::string FindMountPoint(const std::string& mountInfo, const std::string& devicePath,
                           std::string (*resolve)(const std::string&) = nullptr);

// The data root of this run, chosen on the first call and kept; made when missing.
std::string GetDataRoot();
// Sets the root of this run explicitly (a trailing "/" is added when missing).
void SetDataRoot(const std::string& root);
// Forgets the choice, so the next GetDataRoot chooses again (tests).
void ResetDataRoot();

// The folder of the running program, with "/".
std::string GetExeFolder();

// Folder getters: with Create the folder is made with every missing parent; either way
// the text is returned. Failures to make a folder are left to the caller's file access.
std::string GetCsvFolder(bool Create);
std::string GetSegmentFolder(bool Create);
std::string GetLimitFolder(bool Create);
std::string GetStateFolder(bool Create);
std::string GetFixtureSimFolder(bool Create);
std::string GetCalKitFolder(bool Create);
std::string GetSystemFolder(bool Create);
std::string GetFontFolder(bool Create);    // below System
std::string GetBackupFolder(bool Create);  // below System
std::string GetPerformanceTestFolder(bool Create);
std::string GetImageFolder(bool Create);

// Removes leftovers of killed saves from the root and each of these folders that exists.
void SweepDataFolders();

// Appends Ext (with its dot) when the file part, the text after the last "/", is not
// empty and holds no ".". A name ending with "." counts as having an extension.
void AddDefaultExt(std::string& FileName, const std::string& Ext);

// Path makers: Name with its default extension, in its folder unless Name has a folder
// part. For writing the folder is made and an existing file is kept until the save that
// follows replaces it whole. For reading nothing on disk changes.
std::string MakePerfReportPath(const std::string& Name, bool ForWrite);     // ".prf"
std::string MakeFactoryReportPath(const std::string& Name, bool ForWrite);  // ".fct"
std::string MakeStatePath(const std::string& Name, bool ForWrite);          // ".sta"
std::string MakeS2PPath(const std::string& Name, bool ForWrite);            // ".s2p"
std::string MakeImagePath(const std::string& Name, bool ForWrite);          // ".bmp"

// Removes the folder when it holds nothing; a folder with files stays. True when removed.
bool RemoveFolderIfEmpty(const std::string& folder);
