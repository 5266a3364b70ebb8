/*
 * Checks how the data root is chosen, how folder and file paths are built below it, and when
 * folders and files are really made, replaced or removed. Facts about the system are gathered
 * first and turned into a root by a separate function, so the choice can be tested with plain
 * values. The getters and path makers share one root, which their tests point at a temporary
 * folder before calling them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

bool PathExists(const std::string& path) { return fs::exists(path); }

// A temporary folder as the data root; R("x") is the text of x below it.
class DataFoldersTest : public ::testing::Test {
 protected:
  // The getters take no root argument, so the shared root is set before the test body; R("") gives
  // the temporary folder with a trailing slash.
  void SetUp() override { SetDataRoot(R("")); }
  std::string R(const std::string& name) const { return Dir.Root.string() + "/" + name; }
  TTempDir Dir;
};

TEST_F(DataFoldersTest, GettersNameTheirFoldersAndMakeThemOnlyWhenAsked) {
  struct Row {
    std::string (*getter)(bool);
    const char* folder;
  } rows[] = {
      {GetCsvFolder, "CSV/"},
      {GetSegmentFolder, "Segment/"},
      {GetLimitFolder, "Limit/"},
      {GetStateFolder, "State/"},
      {GetFixtureSimFolder, "FixtureSim/"},
      {GetCalKitFolder, "CalKit/"},
      {GetSystemFolder, "System/"},
      {GetFontFolder, "System/Font/"},
      {GetBackupFolder, "System/Backup/"},
      {GetPerformanceTestFolder, "PerformanceTest/"},
      {GetImageFolder, "Image/"},
  };
  for (const Row& r : rows) {
    const std::string expected = R(r.folder);
    EXPECT_EQ(r.getter(false), expected);
    EXPECT_FALSE(PathExists(expected)) << r.folder;
  }
  EXPECT_FALSE(PathExists(R("System")));
  for (const Row& r : rows) {
    EXPECT_EQ(r.getter(true), R(r.folder));
    EXPECT_TRUE(fs::is_directory(R(r.folder))) << r.folder;
  }
}

TEST_F(DataFoldersTest, PathMakersAddExtensionsAndFoldersAndKeepOldFiles) {
  struct Row {
    std::string (*maker)(const std::string&, bool);
    std::string name;  // "@" stands for the temporary root
    bool forWrite;
    std::string expected;
    std::string folderMade;  // empty: no folder may appear
  } rows[] = {
      {MakeStatePath, "run7", true, "@State/run7.sta", "@State"},
      {MakePerfReportPath, "p1", true, "@PerformanceTest/p1.prf", "@PerformanceTest"},
      {MakeFactoryReportPath, "f1", true, "@PerformanceTest/f1.fct", "@PerformanceTest"},
      {MakeS2PPath, "fix", true, "@FixtureSim/fix.s2p", "@FixtureSim"},
      {MakeImagePath, "shot", true, "@Image/shot.bmp", "@Image"},
      {MakeStatePath, "trace.", true, "@State/trace.", "@State"},
      {MakeStatePath, "a.b", true, "@State/a.b", "@State"},
      {MakeStatePath, "@given/deep/x", true, "@given/deep/x.sta", "@given/deep"},
      {MakeStatePath, "", true, "@State/", "@State"},
      {MakeStatePath, "run7", false, "@State/run7.sta", ""},
      {MakeStatePath, "@given/deep/x", false, "@given/deep/x.sta", ""},
      {MakeImagePath, "a.png", false, "@Image/a.png", ""},
  };
  // A fresh root per row keeps a folder made for one row from passing the check of another. Rows
  // for writing expect their folder, nested ones included; rows for reading expect an empty root.
  for (const Row& r : rows) {
    TTempDir fresh;
    const std::string root = fresh.Root.string() + "/";
    SetDataRoot(root);
    // The root ends in a slash, so "@State" becomes root + "State"; a text without "@", such as
    // "run7" or the empty name, goes through unchanged.
    const auto at = [&](const std::string& text) {
      return text.empty() || text[0] != '@' ? text : root + text.substr(1);
    };
    const std::string path = r.maker(at(r.name), r.forWrite);
    EXPECT_EQ(path, at(r.expected)) << r.name;
    if (r.folderMade.empty()) {
      EXPECT_TRUE(fs::is_empty(fresh.Root)) << r.name;
    } else {
      EXPECT_TRUE(fs::is_directory(at(r.folderMade))) << r.name;
    }
    // An existing file is never touched by asking for its path.
    if (!path.empty() && path.back() != '/') {
      // After a row for reading no folder exists yet, so the parent is made before the old file is
      // put in it.
      fs::create_directories(fs::path(path).parent_path());
      WriteBytes(path, "old");
      EXPECT_EQ(r.maker(at(r.name), r.forWrite), path);
      EXPECT_EQ(ReadBytes(path), "old") << r.name;
    }
  }
}

// The path maker keeps the old file; the saver's replacing store swaps it for the new one
// only when the save succeeds, and a save of nothing leaves no file, as a delete-first
// saver would.
TEST_F(DataFoldersTest, OldFileStaysUntilASaveCommits) {
  const std::string path = MakeStatePath("run7", true);
  const std::string old = "[Old]\r\nx=1\r\n\r\n";
  WriteBytes(path, old);

  auto faults = std::make_unique<TFileFaults>();
  // Only the rename step fails, so the save gets as far as swapping the files before it throws;
  // other steps get 0, meaning no error.
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Rename ? ENOSPC : 0; };
  TAppContext::Instance().Install(std::move(faults));
  {
    // The block destroys the failed object before the file is read, so a write from its destructor
    // would show up too.
    TFastIni failing(MakeStatePath("run7", true), TIniOpen::Replace);
    failing.WriteString("NWA State", "Version", "2");
    EXPECT_THROW(failing.UpdateFile(), EFileError);
  }
  EXPECT_EQ(ReadBytes(path), old);
  // The next save has to get past the rename step, so the injected fault must be gone by now.
  TAppContext::Instance().Reset();

  {
    TFastIni ini(MakeStatePath("run7", true), TIniOpen::Replace);
    ini.WriteString("NWA State", "Version", "2");
    // WriteString alone leaves the disk unchanged; the file is replaced at UpdateFile, after which
    // the [Old] section is gone.
    EXPECT_EQ(ReadBytes(path), old);
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(path), "[NWA State]\r\nVersion=2\r\n\r\n");
  {
    TFastIni nothing(MakeStatePath("run7", true), TIniOpen::Replace);
    nothing.UpdateFile();
  }
  EXPECT_FALSE(PathExists(path));
}

// A slash, backslash or colon ends the folder part, and only a dot after it counts. So
// "dir.v2/name" gains ".sta", while ".hidden" and "trace." already hold a dot and "dir/" has no
// file part to extend.
TEST(AddDefaultExt, AppendsOnlyToAFilePartWithoutDot) {
  struct Row {
    const char* name;
    const char* expected;
  } rows[] = {
      {"sweep1", "sweep1.sta"},
      {"trace.", "trace."},
      {"data.bin", "data.bin"},
      {"dir.v2/name", "dir.v2/name.sta"},
      {"a\\b", "a\\b.sta"},
      {"c:x", "c:x.sta"},
      {"dir/", "dir/"},
      {"", ""},
      {".hidden", ".hidden"},
  };
  for (const Row& r : rows) {
    std::string name = r.name;
    AddDefaultExt(name, ".sta");
    EXPECT_EQ(name, r.expected) << r.name;
  }
}

// The order is explicit root, volume, program folder if named and writable, then the per-user
// folder. The last row sets the writable flag with an empty program folder and still falls
// through. A slash is added only where absent: "/exp" becomes "/exp/", "/opt/k/" stays.
TEST(DataRoot, ChoiceFollowsPriority) {
  struct Row {
    const char* what;
    TDataRootFacts facts;
    const char* expected;
  } rows[] = {
      {"explicit wins", {"/exp", "/mnt/d", "/opt/k/", true, "/home/u/.local/share"}, "/exp/"},
      {"labelled volume", {"", "/mnt/d", "/opt/k/", true, "/home/u/.local/share"}, "/mnt/d/"},
      {"program folder", {"", "", "/opt/k/", true, "/home/u/.local/share"}, "/opt/k/"},
      {"read-only program folder",
       {"", "", "/opt/k/", false, "/home/u/.local/share"},
       "/home/u/.local/share/MERVAK/Kvezo/"},
      {"no program folder", {"", "", "", true, "/x/"}, "/x/MERVAK/Kvezo/"},
  };
  for (const Row& r : rows) EXPECT_EQ(ChooseDataRoot(r.facts), r.expected) << r.what;
}

// In a well-formed line the fourth field is the mounted part of the volume, the fifth the mount
// point, and the device comes second after the lone "-", since the number of fields before it
// varies. /dev/sdb1 first matches /srv/bind, but that shows only /sub, so the later line with "/"
// wins; /dev/sdc1 has no whole mount and gets its partial one. Octal \040 is a space, \134 a
// backslash.
TEST(DataRoot, MountTableLookupDecodesEscapesAndPrefersWholeVolume) {
  const std::string table =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "40 22 8:17 /sub /srv/bind rw shared:5 - vfat /dev/sdb1 rw\n"
      "41 22 8:17 / /media/u/DATA\\040DISK rw shared:6 master:1 - vfat /dev/sdb1 rw\n"
      "42 22 0:50 / /mnt/odd\\134name rw - fuse /dev/odd\\040dev rw\n"
      "garbled line\n"
      "43 22 8:33 /part /only/bind rw - ext4 /dev/sdc1 rw\n";
  struct Row {
    const char* device;
    const char* expected;
  } rows[] = {
      {"/dev/sdb1", "/media/u/DATA DISK"},
      {"/dev/odd dev", "/mnt/odd\\name"},
      {"/dev/sdc1", "/only/bind"},
      {"/dev/sda1", "/"},
      {"/dev/sdz9", ""},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(FindMountPoint(table, r.device), r.expected) << r.device;
}

// A fake label folder and mount table stand for the system's; the environment variable
// of an explicit root is cleared for the test.
class DataRootGatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HadRoot is kept apart from the text, so a variable set to empty is restored as well.
    if (const char* old = std::getenv("KVEZO_DATA_ROOT")) SavedRoot = old, HadRoot = true;
    ::unsetenv("KVEZO_DATA_ROOT");
    fs::create_directories(T("labels"));
    fs::create_directories(T("dev"));
    WriteBytes(T("dev/sdq1"), "");
    Sources.LabelFolder = T("labels");
    Sources.MountInfoFile = T("mountinfo");
    Sources.ExeFolder = T("");
    WriteBytes(Sources.MountInfoFile,
               "50 1 8:1 / / rw - ext4 /dev/root rw\n"
               "51 50 8:65 / " + T("media/vol\\040D") + " rw - vfat " + T("dev/sdq1") + " rw\n");
  }
  void TearDown() override {
    if (HadRoot) ::setenv("KVEZO_DATA_ROOT", SavedRoot.c_str(), 1);
  }
  // The link target is relative to the labels folder and leads to dev/sdq1, the device the fake
  // mount table lists.
  void Label(const std::string& name) { fs::create_symlink("../dev/sdq1", T("labels/" + name)); }
  std::string T(const std::string& name) const { return Tmp.Root.string() + "/" + name; }
  TTempDir Tmp;
  TDataRootSources Sources;
  std::string SavedRoot;
  bool HadRoot = false;
};

TEST_F(DataRootGatherTest, FindsTheExactlyLabelledVolumeOnly) {
  EXPECT_EQ(GatherDataRootFacts(Sources).VolumeMountPoint, "");
  Label("dorvel_q818_d");
  Label("DORVEL_Q818_DX");
  // Neither lower case nor an extra last letter is accepted as the label.
  EXPECT_EQ(GatherDataRootFacts(Sources).VolumeMountPoint, "");
  Label(DataVolumeLabel);
  const TDataRootFacts facts = GatherDataRootFacts(Sources);
  EXPECT_EQ(facts.VolumeMountPoint, T("media/vol D"));
  EXPECT_EQ(ChooseDataRoot(facts), T("media/vol D/"));
  EXPECT_EQ(facts.ExeFolder, T(""));
  EXPECT_TRUE(facts.ExeFolderWritable);

  // A missing table or label folder counts as no volume found, not as an error.
  Sources.MountInfoFile = T("missing");
  EXPECT_EQ(GatherDataRootFacts(Sources).VolumeMountPoint, "");
  Sources.LabelFolder = T("no-such-folder");
  EXPECT_EQ(GatherDataRootFacts(Sources).VolumeMountPoint, "");
}

TEST_F(DataRootGatherTest, ExplicitRootComesFromTheEnvironmentAndIsKeptForTheRun) {
  ::setenv("KVEZO_DATA_ROOT", (T("a")).c_str(), 1);
  EXPECT_EQ(GatherDataRootFacts(Sources).ExplicitRoot, T("a"));
  EXPECT_EQ(GetDataRoot(), T("a/"));
  ::setenv("KVEZO_DATA_ROOT", (T("b")).c_str(), 1);
  // GetDataRoot keeps its first answer although the variable now names b; ResetDataRoot makes it
  // look again.
  EXPECT_EQ(GetDataRoot(), T("a/"));
  ResetDataRoot();
  EXPECT_EQ(GetDataRoot(), T("b/"));
  SetDataRoot(T("c"));
  EXPECT_EQ(GetDataRoot(), T("c/"));
}

TEST(DataFolders, ProgramFolderIsTheRunningExecutables) {
  EXPECT_EQ(GetExeFolder(), fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

TEST_F(DataFoldersTest, OnlyEmptyFoldersAreRemoved) {
  const std::string state = GetStateFolder(true);
  const std::string limit = GetLimitFolder(true);
  WriteBytes(limit + "keep.lim", "x");
  EXPECT_TRUE(RemoveFolderIfEmpty(state));
  EXPECT_FALSE(PathExists(state));
  EXPECT_FALSE(RemoveFolderIfEmpty(limit));
  EXPECT_TRUE(PathExists(limit + "keep.lim"));
  // This folder was never made, and the result is false for that case too.
  EXPECT_FALSE(RemoveFolderIfEmpty(GetSegmentFolder(false)));
}

}  // namespace
